// Arbitrary text as typed into a host's value box, for every parameter and above all the
// frequency parse of "rangeLo"/"rangeHi": never a crash, and what reaches a parameter is a finite
// value in its range. Where the framework's own number reading is defined on the text, the
// bounded reader gives the same to the bit.
#include "common/NumberText.h"
#include "plugin/Parameters.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// Whether the framework reads the text's leading number without overflowing: its exponents fit
// an int when no run of digits after an 'e' is ten long, and it writes exponents right below
// 1000, which needs fewer than 1000 digits.
bool frameworkReadsNumbersOf (const uint8_t* data, size_t size)
{
    if (size >= 1000)
        return false;
    int run = 0;
    bool afterE = false;
    for (size_t i = 0; i < size; ++i)
    {
        const bool digit = data[i] >= '0' && data[i] <= '9';
        if (digit && afterE && ++run >= 10)
            return false;
        if (! digit)
        {
            const bool sign = data[i] == '+' || data[i] == '-';
            afterE = (data[i] == 'e' || data[i] == 'E') || (sign && afterE && run == 0);
            run = 0;
        }
    }
    return true;
}

// The framework reads integers with atoi, which skips only ASCII blanks and overflows on a run
// of ten digits.
bool frameworkReadsIntegersOf (const uint8_t* data, size_t size)
{
    int run = 0;
    for (size_t i = 0; i < size; ++i)
    {
        if (data[i] >= 0x80)
            return false;
        run = data[i] >= '0' && data[i] <= '9' ? run + 1 : 0;
        if (run >= 10)
            return false;
    }
    return true;
}

void requireSameNumbers (const juce::String& text, bool integersToo)
{
    const double ours = bw::readLeadingDouble (text), framework = text.getDoubleValue();
    if (! (std::isnan (ours) && std::isnan (framework)) && std::memcmp (&ours, &framework, sizeof (double)) != 0)
    {
        std::fprintf (stderr, "read %.17g where the framework reads %.17g\n", ours, framework);
        std::abort();
    }
    if (integersToo && bw::readLeadingInt (text) != text.getIntValue())
    {
        std::fprintf (stderr, "read %d where the framework reads %d\n", bw::readLeadingInt (text), text.getIntValue());
        std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // A host hands text over as Unicode (VST3 as UTF-16), so the framework string it becomes is
    // always valid UTF-8 in its shortest form, which every string function of the framework
    // relies on (and which its number reader would otherwise take a sign from).
    const std::string bytes (reinterpret_cast<const char*> (data), size);
    if (size > 4096 || ! juce::CharPointer_UTF8::isValidString (bytes.c_str(), (int) size))
        return 0;
    const auto text = juce::String::fromUTF8 (bytes.c_str(), (int) size);
    if (juce::String (text.toUTF32()).toStdString() != bytes)
        return 0;
    auto& p = bw::fuzz::processor();
    (void) bw::frequencyFromText (text);
    if (frameworkReadsNumbersOf (data, size))
        requireSameNumbers (text, frameworkReadsIntegersOf (data, size));

    for (auto* parameter : p.getParameters())
    {
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        const float normalised = param->getValueForText (text);
        if (std::isinf (normalised))
            std::abort();
        if (std::isfinite (normalised))
        {
            param->setValueNotifyingHost (normalised);
            const float real = param->convertFrom0to1 (param->getValue());
            const auto& range = param->getNormalisableRange();
            if (! std::isfinite (real) || real < range.start || real > range.end)
            {
                std::fprintf (stderr, "parameter %s left its range\n", param->paramID.toRawUTF8());
                std::abort();
            }
        }
        (void) param->getText (param->getValue(), 64);
    }
    bw::fuzz::requireFiniteAudio (p, 1);
    return 0;
}
