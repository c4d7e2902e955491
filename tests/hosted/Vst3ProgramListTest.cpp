// The shipped VST3's program list as Steinberg's validator reads it: the module loaded with dlopen,
// its factory asked for the audio component, and the component's unit interface for the program
// lists. JUCE's own VST3 host does not list programs, so it cannot see this.
#include "tests/hosted/Vst3Module.h"

#include <pluginterfaces/vst/ivstunits.h>

#include <gtest/gtest.h>

namespace
{
using namespace Steinberg;
using bw::test::Owned;
using bw::test::Vst3Module;

juce::String fromString128 (const Vst::String128 text)
{
    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
}

} // namespace

TEST (ShippedVst3, ListsOneProgramNamedAfterTheProduct)
{
    Vst3Module module (juce::File (BW_VST3_PATH));
    ASSERT_NE (module.getFactory(), nullptr) << module.error;

    PClassInfo info{};
    ASSERT_TRUE (module.findAudioEffectClass (info)) << "no class of category " << kVstAudioEffectClass;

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
