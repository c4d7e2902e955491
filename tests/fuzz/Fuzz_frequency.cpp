// The frequency text parse of "rangeLo"/"rangeHi" on arbitrary text, as typed into a host's
// value box: never a crash, and what reaches the parameter is a finite value in its range.
#include "plugin/Parameters.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    auto& p = bw::fuzz::processor();
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);
    (void) bw::frequencyFromText (text);

    for (const char* id : { "rangeLo", "rangeHi" })
    {
        auto* param = p.apvts.getParameter (id);
        const float normalised = param->getValueForText (text);
        if (! std::isfinite (normalised) && ! std::isnan (normalised))
            std::abort();
        if (std::isfinite (normalised))
        {
            param->setValueNotifyingHost (normalised);
            const float real = param->convertFrom0to1 (param->getValue());
            const auto& range = param->getNormalisableRange();
            if (! std::isfinite (real) || real < range.start || real > range.end)
            {
                std::fprintf (stderr, "parameter left its range\n");
                std::abort();
            }
        }
        (void) param->getText (param->getValue(), 64);
    }
    bw::fuzz::requireFiniteAudio (p, 1);
    return 0;
}
