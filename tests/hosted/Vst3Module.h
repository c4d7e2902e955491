#pragma once

// A shipped VST3 loaded the way Steinberg's validator and hosts load one: the module opened with
// dlopen, entered, and its factory asked for classes, without the framework's own VST3 hosting.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#pragma GCC diagnostic pop

#include <juce_core/juce_core.h>

#include <dlfcn.h>

namespace bw::test
{
// Releases a VST3 interface when it goes out of scope.
template <typename Interface> struct Owned
{
    Interface* ptr = nullptr;
    Owned() = default;
    Owned (const Owned&) = delete;
    Owned& operator= (const Owned&) = delete;
    ~Owned()
    {
        if (ptr != nullptr)
            ptr->release();
    }
    Interface* operator->() const { return ptr; }
    void** out() { return reinterpret_cast<void**> (&ptr); }
};

// The loaded module with its entry and exit calls, as the SDK's module loader makes them on Linux.
class Vst3Module
{
public:
    explicit Vst3Module (const juce::File& bundle)
    {
        const auto binary =
            bundle.getChildFile ("Contents/x86_64-linux").getChildFile (bundle.getFileNameWithoutExtension() + ".so");
        handle = dlopen (binary.getFullPathName().toRawUTF8(), RTLD_LAZY | RTLD_LOCAL);
        if (handle == nullptr)
        {
            error = dlerror();
            return;
        }
        using EntryFunction = bool (*) (void*);
        auto moduleEntry = reinterpret_cast<EntryFunction> (dlsym (handle, "ModuleEntry"));
        if (moduleEntry == nullptr || ! moduleEntry (handle))
        {
            error = "ModuleEntry missing or failed";
            return;
        }
        entered = true;
        auto getFactory = reinterpret_cast<Steinberg::IPluginFactory* (*) ()> (dlsym (handle, "GetPluginFactory"));
        if (getFactory != nullptr)
            factory.ptr = getFactory();
        if (factory.ptr == nullptr)
            error = "GetPluginFactory missing or returned nothing";
    }

    ~Vst3Module()
    {
        if (factory.ptr != nullptr)
        {
            factory.ptr->release();
            factory.ptr = nullptr;
        }
        if (entered)
            if (auto moduleExit = reinterpret_cast<bool (*)()> (dlsym (handle, "ModuleExit")))
                moduleExit();
        if (handle != nullptr)
            dlclose (handle);
    }

    Steinberg::IPluginFactory* getFactory() const { return factory.ptr; }

    // The audio effect class, the one a host instantiates first.
    bool findAudioEffectClass (Steinberg::PClassInfo& info) const
    {
        if (factory.ptr == nullptr)
            return false;
        for (Steinberg::int32 i = 0; i < factory.ptr->countClasses(); ++i)
            if (factory.ptr->getClassInfo (i, &info) == Steinberg::kResultOk &&
                juce::String (info.category) == kVstAudioEffectClass)
                return true;
        return false;
    }
    juce::String error;

private:
    void* handle = nullptr;
    bool entered = false;
    Owned<Steinberg::IPluginFactory> factory;
};
} // namespace bw::test
