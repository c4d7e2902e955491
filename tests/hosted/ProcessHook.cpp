#include "tests/hosted/ProcessHook.h"

#include "tests/support/RealtimeWatch.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#pragma GCC diagnostic pop

#include <lv2/core/lv2.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

namespace bw::test
{
namespace
{
std::atomic<size_t> armedCalls{ 0 };

// Both entries live in read-only memory of the loaded binary after relocation (a vtable, a
// const descriptor): made writable for the one store, then read-only again.
bool storePointer (void** slot, void* value)
{
    const auto page = (uintptr_t) sysconf (_SC_PAGESIZE);
    const auto first = (uintptr_t) slot & ~(page - 1);
    const auto length = ((uintptr_t) (slot + 1) - first + page - 1) & ~(page - 1);
    if (mprotect ((void*) first, length, PROT_READ | PROT_WRITE) != 0)
        return false;
    *slot = value;
    return mprotect ((void*) first, length, PROT_READ) == 0;
}

// False once the binary that held address has been unloaded.
bool stillLoaded (const void* address)
{
    Dl_info info{};
    return dladdr (address, &info) != 0;
}

template <typename Call> auto callArmed (Call&& call)
{
    if (! realtime::isAudioThread())
        return call();
    armedCalls.fetch_add (1, std::memory_order_relaxed);
    const RealtimeScope armed;
    return call();
}

// VST3: the slot of IAudioProcessor::process in the component's vtable. One vtable per loaded
// binary; the hook finds the original for the vtable of the object it is called on.
using Vst3Process = Steinberg::tresult (*) (Steinberg::Vst::IAudioProcessor*, Steinberg::Vst::ProcessData&);

struct HookedVtable
{
    void** vtable = nullptr;
    Vst3Process original = nullptr;
};
HookedVtable hookedVtables[4];

Steinberg::tresult hookedVst3Process (Steinberg::Vst::IAudioProcessor* self, Steinberg::Vst::ProcessData& data)
{
    auto** vtable = *reinterpret_cast<void***> (self);
    for (const auto& h : hookedVtables)
        if (h.vtable == vtable)
            return callArmed ([&] { return h.original (self, data); });
    return Steinberg::kInternalError;
}

size_t processSlotIndex()
{
    // Itanium C++ ABI: a pointer to a virtual member function holds 1 + the slot's byte offset.
    auto member = &Steinberg::Vst::IAudioProcessor::process;
    ptrdiff_t raw[2];
    static_assert (sizeof (member) == sizeof (raw));
    std::memcpy (raw, &member, sizeof (raw));
    return (size_t) (raw[0] - 1) / sizeof (void*);
}

struct Vst3ComponentOf : juce::ExtensionsVisitor
{
    void visitVST3Client (const VST3Client& client) override
    {
        component = static_cast<Steinberg::Vst::IComponent*> (client.getIComponentPtr());
    }
    Steinberg::Vst::IComponent* component = nullptr;
};

bool hookVst3 (juce::AudioPluginInstance& plugin, juce::String& error)
{
    Vst3ComponentOf visitor;
    plugin.getExtensions (visitor);
    auto* component = visitor.component;
    void* object = nullptr;
    if (component == nullptr ||
        component->queryInterface (Steinberg::Vst::IAudioProcessor_iid, &object) != Steinberg::kResultOk)
    {
        error = "the hosted VST3 has no IAudioProcessor";
        return false;
    }
    auto* processor = static_cast<Steinberg::Vst::IAudioProcessor*> (object);
    auto** vtable = *reinterpret_cast<void***> (processor);
    void** slot = vtable + processSlotIndex();
    processor->release();

    auto same = std::find_if (std::begin (hookedVtables), std::end (hookedVtables),
                              [&] (const HookedVtable& h) { return h.vtable == vtable; });
    if (*slot == (void*) &hookedVst3Process && same != std::end (hookedVtables))
        return true;
    // A binary that was unloaded and loaded again gets its entry back; one of a binary that is
    // gone can be reused.
    auto entry =
        same != std::end (hookedVtables)
            ? same
            : std::find_if (std::begin (hookedVtables), std::end (hookedVtables),
                            [] (const HookedVtable& h) { return h.vtable == nullptr || ! stillLoaded (h.vtable); });
    if (entry == std::end (hookedVtables))
    {
        error = "too many VST3 binaries hooked";
        return false;
    }
    entry->vtable = vtable;
    entry->original = reinterpret_cast<Vst3Process> (*slot);
    if (storePointer (slot, (void*) &hookedVst3Process))
        return true;
    error = "cannot write the VST3 vtable";
    return false;
}

// LV2: the run function of the descriptor that the binary hands to every host (lilv calls
// descriptor->run for each block).
void (*originalLv2Run) (LV2_Handle, uint32_t) = nullptr;
const LV2_Descriptor* hookedDescriptor = nullptr;

void hookedLv2Run (LV2_Handle instance, uint32_t samples)
{
    callArmed ([&] { originalLv2Run (instance, samples); });
}

bool hookLv2 (const juce::String& bundleFolder, juce::String& error)
{
    const auto binaries = juce::File (bundleFolder).findChildFiles (juce::File::findFiles, true, "*.so");
    if (binaries.size() != 1)
    {
        error = "expected one LV2 binary under " + bundleFolder;
        return false;
    }
    // Already loaded by the host: this only finds it.
    void* library = dlopen (binaries[0].getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr)
    {
        error = "the LV2 binary is not loaded: " + binaries[0].getFullPathName();
        return false;
    }
    auto descriptorOf = reinterpret_cast<const LV2_Descriptor* (*) (uint32_t)> (dlsym (library, "lv2_descriptor"));
    const auto* descriptor = descriptorOf != nullptr ? descriptorOf (0) : nullptr;
    dlclose (library);
    if (descriptor == nullptr)
    {
        error = "the LV2 binary has no descriptor";
        return false;
    }
    if (descriptor->run == &hookedLv2Run)
        return true;
    if (hookedDescriptor != nullptr && hookedDescriptor != descriptor && stillLoaded (hookedDescriptor))
    {
        error = "another LV2 binary is hooked already";
        return false;
    }
    originalLv2Run = descriptor->run;
    hookedDescriptor = descriptor;
    if (storePointer (reinterpret_cast<void**> (const_cast<void (**) (LV2_Handle, uint32_t)> (&descriptor->run)),
                      (void*) &hookedLv2Run))
        return true;
    error = "cannot write the LV2 descriptor";
    return false;
}
} // namespace

bool armWatchInsideProcessCalls (juce::AudioPluginInstance& plugin, Format format, const juce::String& location,
                                 juce::String& error)
{
    return format == Format::vst3 ? hookVst3 (plugin, error) : hookLv2 (location, error);
}

size_t armedProcessCalls() noexcept
{
    return armedCalls.load (std::memory_order_relaxed);
}
} // namespace bw::test
