// A user preset file from arbitrary bytes: never a crash, finite audio, and a refused file
// changes nothing.
#include "presets/UserPresets.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    auto& p = bw::fuzz::processor();
    const auto before = bw::fuzz::observe (p);

    // Through a real file, the way the preset menu loads it.
    static const auto file =
        juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("fuzz.bwpreset");
    file.replaceWithData (data, size);
    const bool accepted = bw::userpresets::load (p.apvts, file);
    if (! accepted && ! (bw::fuzz::observe (p) == before))
    {
        std::fprintf (stderr, "a refused preset changed the processor\n");
        std::abort();
    }
    bw::fuzz::requireFiniteAudio (p, 1);
    return 0;
}
