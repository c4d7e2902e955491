// The shipped VST3's program list as Steinberg's validator reads it: the module loaded with dlopen,
// its factory asked for the audio component, and the component's unit interface for the program
// lists. JUCE's own VST3 host does not list programs, so it cannot see this.
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace
{
using namespace Steinberg;

juce::String fromString128 (const Vst::String128 text)
{
    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
}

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
        auto getFactory = reinterpret_cast<IPluginFactory* (*) ()> (dlsym (handle, "GetPluginFactory"));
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

    IPluginFactory* getFactory() const { return factory.ptr; }
    juce::String error;

private:
    void* handle = nullptr;
    bool entered = false;
    Owned<IPluginFactory> factory;
};
} // namespace

TEST (ShippedVst3, ListsOneProgramNamedAfterTheProduct)
{
    Vst3Module module (juce::File (BW_VST3_PATH));
    ASSERT_NE (module.getFactory(), nullptr) << module.error;

    // The audio effect class, the one a host instantiates first.
    int effectClass = -1;
    PClassInfo info{};
    for (int32 i = 0; i < module.getFactory()->countClasses(); ++i)
        if (module.getFactory()->getClassInfo (i, &info) == kResultOk &&
            juce::String (info.category) == kVstAudioEffectClass)
            effectClass = i;
    ASSERT_GE (effectClass, 0) << "no class of category " << kVstAudioEffectClass;
    module.getFactory()->getClassInfo (effectClass, &info);

    Owned<Vst::IComponent> component;
    ASSERT_EQ (module.getFactory()->createInstance (info.cid, Vst::IComponent::iid, component.out()), kResultOk);
    ASSERT_EQ (component->initialize (nullptr), kResultOk);

    Owned<Vst::IUnitInfo> units;
    ASSERT_EQ (component->queryInterface (Vst::IUnitInfo::iid, units.out()), kResultOk)
        << "the component offers no IUnitInfo";

    ASSERT_EQ (units->getProgramListCount(), 1);
    Vst::ProgramListInfo list{};
    ASSERT_EQ (units->getProgramListInfo (0, list), kResultOk);
    EXPECT_EQ (list.programCount, 1) << "exactly one program";
    EXPECT_FALSE (fromString128 (list.name).isEmpty()) << "the program list has a name";

    for (int32 program = 0; program < list.programCount; ++program)
    {
        Vst::String128 name{};
        ASSERT_EQ (units->getProgramName (list.id, program, name), kResultOk);
        EXPECT_EQ (fromString128 (name), "Bandwarden") << "program " << program;
    }

    // The unit that carries the list points at it, as the validator's unit checks expect.
    Vst::UnitInfo unit{};
    ASSERT_GE (units->getUnitCount(), 1);
    ASSERT_EQ (units->getUnitInfo (0, unit), kResultOk);
    EXPECT_EQ (unit.programListId, list.id);

    EXPECT_EQ (component->terminate(), kResultOk);
}
