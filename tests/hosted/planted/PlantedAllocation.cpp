// Linked only into the planted variants of the plug-ins (tests/CMakeLists.txt), never into the
// shipped ones. The check of the real-time watch runs the hosted watch on those variants and
// expects it to fail, naming the planted call. The linker's --wrap routes two calls of the
// shipped code through here:
//   bw::CarveEngine::updateGains  the engine, once per hop of the STFT stage;
//   juce::MidiBuffer::clear       the wrapper path, first thing in every VST3 process / LV2 run.
// If the variants stop linking, the code no longer makes one of these calls across files: pick
// another call that runs as often in the same place.
// BW_PLANT=engine or BW_PLANT=wrapper makes the one named allocate; otherwise both only forward.
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
enum class Plant
{
    none,
    engine,
    wrapper
};

Plant plantFromEnvironment() noexcept
{
    const char* name = std::getenv ("BW_PLANT");
    if (name != nullptr && std::strcmp (name, "engine") == 0)
        return Plant::engine;
    if (name != nullptr && std::strcmp (name, "wrapper") == 0)
        return Plant::wrapper;
    return Plant::none;
}

// Read when the host loads the binary, never on the audio thread.
const Plant plant = plantFromEnvironment();

// What a careless line on the audio path does: a scratch vector per call. The empty asm keeps the
// compiler from proving the allocation unused; noipa keeps the two apart, so that a stack names
// the one that was planted.
__attribute__ ((noipa)) void plantedEngineAllocation()
{
    std::vector<float> scratch (256);
    asm volatile("" : : "r"(scratch.data()) : "memory");
}

__attribute__ ((noipa)) void plantedWrapperAllocation()
{
    std::vector<float> scratch (128);
    asm volatile("" : : "r"(scratch.data()) : "memory");
}
} // namespace

// Both are member functions: the object comes first, as the C++ ABI passes it.
extern "C"
{
    void __real__ZN2bw11CarveEngine11updateGainsEPKf (void* carve, const float* ownDb);
    void __real__ZN4juce10MidiBuffer5clearEv (void* midiBuffer);

    void __wrap__ZN2bw11CarveEngine11updateGainsEPKf (void* carve, const float* ownDb)
    {
        if (plant == Plant::engine)
            plantedEngineAllocation();
        __real__ZN2bw11CarveEngine11updateGainsEPKf (carve, ownDb);
    }

    void __wrap__ZN4juce10MidiBuffer5clearEv (void* midiBuffer)
    {
        if (plant == Plant::wrapper)
            plantedWrapperAllocation();
        __real__ZN4juce10MidiBuffer5clearEv (midiBuffer);
    }
}
