// Damaged preset files: texts derived from a saved preset by cutting and flipping characters,
// with a fixed seed so a failure can be replayed.
#include "presets/UserPresets.h"
#include "tests/plugin/StateTestSupport.h"

#include <cmath>
#include <random>

using namespace bw::test;

namespace
{
// Takes the text from a real save, so the damage is done to the form that save writes. The result
// is empty when the file cannot be read, which the test rules out first.
std::string savedPresetText()
{
    BandwardenAudioProcessor source;
    setNonDefaults (source);
    const auto file = homeFolder().getChildFile ("robustness.bwpreset");
    bw::userpresets::save (source.apvts, file);
    const auto text = file.loadFileAsString().toStdString();
    file.deleteFile();
    return text;
}

struct Outcome
{
    int refused = 0, accepted = 0, failures = 0;
};

void tryText (BandwardenAudioProcessor& processor, const std::string& text, Outcome& outcome)
{
    // Puts all parameters back to one known position, since an accepted text from an earlier call
    // may have moved them.
    for (auto* p : processor.getParameters())
        p->setValueNotifyingHost (0.37f);
    const auto before = realValues (processor);
    const bool loaded =
        bw::userpresets::loadFromText (processor.apvts, juce::String::fromUTF8 (text.data(), (int) text.size()));
    const auto after = realValues (processor);

    if (loaded)
    {
        ++outcome.accepted;
    }
    else
    {
        ++outcome.refused;
        // The counter goes up for each failure but only the first five are printed, so a broken
        // loader does not flood the log and the final check still sees the full number.
        if (after != before && outcome.failures++ < 5)
            ADD_FAILURE() << "a refused preset changed the parameters: " << text;
    }

    // Runs after refused and accepted texts alike: whatever was loaded, the normalised value must
    // be finite and within 0 to 1.
    for (auto* p : processor.getParameters())
        if (! (std::isfinite (p->getValue()) && p->getValue() >= 0.0f && p->getValue() <= 1.0f) &&
            outcome.failures++ < 5)
            ADD_FAILURE() << "parameter " << p->getName (32) << " at " << p->getValue() << " after " << text;
}
} // namespace

TEST (UserPresetRobustness, CutAndFlippedPresetTextsNeverCorruptTheInstance)
{
    const auto valid = savedPresetText();
    ASSERT_FALSE (valid.empty());
    BandwardenAudioProcessor processor;
    Outcome outcome;

    // Covers every cut, from the empty text at length 0 up to the undamaged one at full length.
    for (size_t length = 0; length <= valid.size(); ++length)
        tryText (processor, valid.substr (0, length), outcome);

    std::mt19937 random (77u);
    std::uniform_int_distribution<size_t> position (0, valid.size() - 1);
    // Leaves out 0, which would end the text early.
    std::uniform_int_distribution<int> byte (1, 255);
    const std::string interesting[] = { "nan", "inf", "-1e999", "1e300", "\xc3", "&#0;", "<", "\"", "base64:" };
    std::uniform_int_distribution<size_t> pick (0, std::size (interesting) - 1);
    for (int round = 0; round < 3000; ++round)
    {
        auto damaged = valid;
        // Rounds rotate through three kinds of damage: remainder 0 overwrites one character, 1
        // overwrites two, and 2 inserts one of the fragments above.
        if (round % 3 == 2)
            damaged.insert (position (random), interesting[pick (random)]);
        else
            for (int i = 0; i <= round % 3; ++i)
                damaged[position (random)] = (char) byte (random);
        tryText (processor, damaged, outcome);
    }

    EXPECT_EQ (outcome.failures, 0);
    // Both counts must be above zero, otherwise one of the two branches in tryText was never put
    // to the test.
    EXPECT_GT (outcome.refused, 0);
    EXPECT_GT (outcome.accepted, 0);
}
