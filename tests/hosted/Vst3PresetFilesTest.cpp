// The VST3's factory preset files as a host reads them: Steinberg's preset file layout, naming the
// class of the shipped module, and a component state that, handed to the shipped component,
// sets what the editor's preset box sets.
#include "tests/hosted/Vst3Module.h"

#include <pluginterfaces/base/ibstream.h>

#include "plugin/Parameters.h"
#include "presets/FactoryPresets.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace
{
using namespace Steinberg;
using bw::test::Owned;
using bw::test::Vst3Module;

// A stream in memory, as hosts hand one to a component's setState and getState.
class MemoryStream : public IBStream
{
public:
    explicit MemoryStream (juce::MemoryBlock initial = {}) : bytes (std::move (initial)) {}

    tresult PLUGIN_API queryInterface (const TUID interfaceId, void** object) override
    {
        if (std::memcmp (interfaceId, IBStream_iid, sizeof (TUID)) == 0 ||
            std::memcmp (interfaceId, FUnknown_iid, sizeof (TUID)) == 0)
        {
            *object = this;
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; } // lives on the test's stack
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        const auto count = (int32) juce::jlimit ((int64) 0, (int64) numBytes, (int64) bytes.getSize() - position);
        std::memcpy (buffer, static_cast<const char*> (bytes.getData()) + position, (size_t) count);
        position += count;
        if (numBytesRead != nullptr)
            *numBytesRead = count;
        return kResultTrue;
    }
    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        bytes.insert (buffer, (size_t) numBytes, (size_t) position);
        position += numBytes;
        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;
        return kResultTrue;
    }
    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        const int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position : (int64) bytes.getSize();
        position = juce::jlimit ((int64) 0, (int64) bytes.getSize(), base + pos);
        if (result != nullptr)
            *result = position;
        return kResultTrue;
    }
    tresult PLUGIN_API tell (int64* pos) override
    {
        *pos = position;
        return kResultTrue;
    }

    juce::MemoryBlock bytes;

private:
    int64 position = 0;
};

// The class ID as preset files write it: 32 hexadecimal digits, the bytes in order.
juce::String classIdText (const TUID cid)
{
    return juce::String::toHexString (cid, sizeof (TUID), 0).toUpperCase();
}

// A factory preset's file: its name, with the division slash U+2215 for a "/".
juce::File presetFile (int index)
{
    const auto name = juce::String::fromUTF8 (bw::kFactoryPresets[index].name);
    return juce::File (BW_VST3_PRESETS_DIR)
        .getChildFile (name.replace ("/", juce::String::fromUTF8 ("\xe2\x88\x95")) + ".vstpreset");
}

struct PresetFile
{
    juce::String header, classId;
    int version = 0;
    std::map<juce::String, juce::MemoryBlock> chunks; // by chunk ID, from the chunk list
    juce::String error;
};

// Steinberg's layout: "VST3", version, class ID, the chunk list's offset; the chunks; the list
// ("List", count, then ID, offset and size of each). Integers little-endian.
PresetFile readPresetFile (const juce::File& file)
{
    PresetFile preset;
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes) || bytes.getSize() < 48)
    {
        preset.error = "no preset file " + file.getFullPathName();
        return preset;
    }
    juce::MemoryInputStream in (bytes, false);
    auto text = [&] (int length)
    {
        juce::MemoryBlock part;
        in.readIntoMemoryBlock (part, length);
        return part.toString();
    };
    preset.header = text (4);
    preset.version = in.readInt();
    preset.classId = text (32);
    const auto listOffset = in.readInt64();
    if (listOffset <= 0 || listOffset + 8 > (juce::int64) bytes.getSize() || ! in.setPosition (listOffset) ||
        text (4) != "List")
    {
        preset.error = "no chunk list";
        return preset;
    }
    const int count = in.readInt();
    for (int i = 0; i < count && ! in.isExhausted(); ++i)
    {
        const auto id = text (4);
        const auto offset = in.readInt64(), size = in.readInt64();
        if (offset < 0 || size < 0 || offset + size > listOffset)
        {
            preset.error = "chunk " + id + " outside the file's data";
            return preset;
        }
        preset.chunks[id] = juce::MemoryBlock (static_cast<const char*> (bytes.getData()) + offset, (size_t) size);
    }
    return preset;
}

// The real values in a state block that the component wrote.
std::map<juce::String, double> valuesIn (const juce::MemoryBlock& state)
{
    std::map<juce::String, double> values;
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize()))
        for (const auto* param : xml->getChildWithTagNameIterator ("PARAM"))
            values[param->getStringAttribute ("id")] = param->getDoubleAttribute ("value");
    return values;
}
} // namespace

// The folder holds one file per factory preset and nothing else; each is a preset file for the
// shipped audio component whose only chunk is a component state, and that state, handed to the
// component as a host hands it over, sets the preset box's values and keeps the others' defaults.
TEST (ShippedVst3, FactoryPresetFilesApplyThePresetBoxValues)
{
    const auto files = juce::File (BW_VST3_PRESETS_DIR)
                           .findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no);
    EXPECT_EQ (files.size(), bw::kNumFactoryPresets);

    Vst3Module module (juce::File (BW_VST3_PATH));
    PClassInfo info{};
    ASSERT_TRUE (module.findAudioEffectClass (info)) << module.error;

    for (int index = 0; index < bw::kNumFactoryPresets; ++index)
    {
        SCOPED_TRACE (bw::kFactoryPresets[index].name);
        const auto preset = readPresetFile (presetFile (index));
        ASSERT_TRUE (preset.error.isEmpty()) << preset.error;
        EXPECT_EQ (preset.header, "VST3");
        EXPECT_EQ (preset.version, 1);
        EXPECT_EQ (preset.classId, classIdText (info.cid));
        ASSERT_EQ (preset.chunks.size(), 1u);
        ASSERT_EQ (preset.chunks.count ("Comp"), 1u);

        Owned<Vst::IComponent> component;
        ASSERT_EQ (module.getFactory()->createInstance (info.cid, Vst::IComponent::iid, component.out()), kResultOk);
        ASSERT_EQ (component->initialize (nullptr), kResultOk);
        MemoryStream in (preset.chunks.at ("Comp")), out;
        EXPECT_EQ (component->setState (&in), kResultTrue);
        EXPECT_EQ (component->getState (&out), kResultTrue);

        std::map<juce::String, double> expected;
        for (const auto& def : bw::kParameterDefs)
            expected[def.id] = def.defaultValue;
        const auto values = bw::presetValues (bw::kFactoryPresets[index]);
        for (size_t p = 0; p < values.size(); ++p)
            expected[bw::kPresetParamIds[p]] = values[p];
        const auto state = valuesIn (out.bytes);
        ASSERT_EQ (state.size(), expected.size());
        for (const auto& [id, value] : expected)
            EXPECT_NEAR (state.at (id), value, 1.0e-3 * std::abs (value) + 1.0e-6) << id;
        EXPECT_EQ (component->terminate(), kResultOk);
    }
}
