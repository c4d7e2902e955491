// The built VST3 and LV2 binaries, loaded and driven as a host would.
#include "engine/QualityLevels.h"
#include "tests/hosted/HostedPlugin.h"
#include "tools/host/MessageLoop.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using bw::test::Format;

class ShippedBinary : public testing::TestWithParam<Format>
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> load (double sampleRate = 48000.0, int block = 512)
    {
        juce::String error;
        auto plugin = bw::test::loadBuiltPlugin (GetParam(), sampleRate, block, error);
        EXPECT_NE (plugin, nullptr) << error;
        return plugin;
    }
};

// The quality parameter as a host sets it: by its normalised value.
void setQuality (juce::AudioPluginInstance& plugin, int level)
{
    auto* quality = bw::test::findParameter (plugin, "Quality");
    ASSERT_NE (quality, nullptr);
    quality->setValueNotifyingHost ((float) level / 2.0f);
}

// Hosts hand parameter changes to the plug-in with the next audio block and learn about latency
// changes asynchronously, on the message thread: run a few silent blocks and the message loop.
void settle (juce::AudioPluginInstance& plugin, int block)
{
    juce::AudioBuffer<float> silence (2, block);
    juce::MidiBuffer midi;
    for (int i = 0; i < 4; ++i)
    {
        silence.clear();
        plugin.processBlock (silence, midi);
        bw::host::runMessageLoopFor (60);
    }
}
} // namespace

TEST_P (ShippedBinary, ReportsItsNameAndThirteenParametersInOrder)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getName(), "Bandwarden");

    const char* expected[] = { "Mode",     "Role",     "Priority", "Amount",  "Max Cut", "Attack",      "Release",
                               "Range Lo", "Range Hi", "Mix",      "Quality", "Mirror",  "Delta Listen" };
    const auto& params = plugin->getParameters();
    if (GetParam() == Format::vst3)
    {
        // VST3 hosts enumerate the parameters in declaration order.
        ASSERT_GE (params.size(), 13);
        for (int i = 0; i < 13; ++i)
            EXPECT_EQ (params[i]->getName (64), juce::String (expected[i])) << "parameter " << i;

        auto* maxCut = bw::test::findParameter (*plugin, "Max Cut");
        ASSERT_NE (maxCut, nullptr);
        EXPECT_EQ (maxCut->getText (maxCut->getDefaultValue(), 32), "6.0 dB");
    }
    else
    {
        // An LV2 host lists the control ports by their own order; every parameter is there once.
        for (const char* name : expected)
        {
            int count = 0;
            for (auto* p : params)
                count += p->getName (64) == name ? 1 : 0;
            EXPECT_EQ (count, 1) << name;
        }
    }
}

TEST_P (ShippedBinary, LatencyFollowsTheQualityLevel)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);
    for (int level = 0; level < bw::kNumQualityLevels; ++level)
    {
        const int expected = bw::latencySamplesForLevel (level);
        setQuality (*plugin, level);
        settle (*plugin, 512);
        EXPECT_EQ (plugin->getLatencySamples(), expected) << "while running, level " << level;
        plugin->releaseResources();
        plugin->prepareToPlay (48000.0, 512);
        settle (*plugin, 512);
        EXPECT_EQ (plugin->getLatencySamples(), expected) << "after prepareToPlay, level " << level;
    }
}

TEST_P (ShippedBinary, AudioPassesDelayedByTheTransformLength)
{
    for (int level = 0; level < bw::kNumQualityLevels; ++level)
    {
        SCOPED_TRACE (level);
        auto plugin = load();
        ASSERT_NE (plugin, nullptr);
        setQuality (*plugin, level);
        constexpr int block = 256;
        plugin->prepareToPlay (48000.0, block);
        settle (*plugin, block);
        const int latency = plugin->getLatencySamples();
        ASSERT_EQ (latency, bw::latencySamplesForLevel (level));

        // Broadband test signal, different per channel.
        const int total = latency + 8192;
        juce::AudioBuffer<float> input (2, total), output (2, total);
        juce::Random random (7);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < total; ++i)
                input.setSample (ch, i, (random.nextFloat() * 2.0f - 1.0f) * (ch == 0 ? 0.5f : 0.25f));

        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        for (int start = 0; start + block <= total; start += block)
        {
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, input, ch, start, block);
            plugin->processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                output.copyFrom (ch, start, buffer, ch, 0, block);
        }

        double worst = 0.0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = latency; i < (total / block) * block; ++i)
                worst =
                    std::max (worst, (double) std::abs (output.getSample (ch, i) - input.getSample (ch, i - latency)));
        EXPECT_LT (worst, 1.0e-4);
        plugin->releaseResources();
    }
}

TEST_P (ShippedBinary, AcceptsStereoAndRefusesMono)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 2);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);

    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (mono));
}

TEST_P (ShippedBinary, ChoiceLabelsNameTheValuesTheyStandFor)
{
    // A host shows these labels at each choice's own value: the VST3 through the plug-in's value
    // texts, the LV2 through the scale points of its bundle (the framework's LV2 host reads them).
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    const struct
    {
        const char* parameter;
        std::vector<const char*> labels;
    } choices[] = { { "Mode", { "Auto", "Priority" } },
                    { "Role", { "Track", "Master" } },
                    { "Quality", { "Eco", "Standard", "HQ" } } };
    for (const auto& choice : choices)
    {
        auto* p = bw::test::findParameter (*plugin, choice.parameter);
        ASSERT_NE (p, nullptr) << choice.parameter;
        const auto last = (float) (choice.labels.size() - 1);
        for (size_t i = 0; i < choice.labels.size(); ++i)
            EXPECT_EQ (p->getText ((float) i / last, 64), juce::String (choice.labels[i]))
                << choice.parameter << " at choice " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, ShippedBinary, testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& info) { return std::string (bw::test::formatName (info.param)); });
