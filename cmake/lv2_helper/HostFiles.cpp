// bw_host_files: what hosts read beside the plug-ins, written at build time from the product's own
// tables, so that none of it is a second copy of them.
//
//   bw_host_files lv2 BUNDLE_DIR    the factory presets and the parameters' units into the LV2
//                                   bundle (presets.ttl, parameters.ttl, and their entries in the
//                                   manifest that the framework's LV2 build step has just written)
//   bw_host_files vst3 PRESET_DIR   one VST3 preset file per factory preset, replacing the folder's
//                                   .vstpreset files
//
// A preset holds no values, only a state block that names its factory preset
// (presets/HostPresets.h): applying it in a host gives exactly what the editor's preset box sets.
#include "plugin/Parameters.h"
#include "presets/FactoryPresets.h"
#include "presets/HostPresets.h"

#include <juce_core/juce_core.h>

#include <cstdio>

namespace
{
const juce::String kPluginUri (JucePlugin_LV2URI);

// Where the build's entries begin in the manifest; a second run replaces them.
const juce::String kManifestMarker ("# Factory presets and parameter units, from the product's tables");

// The framework's LV2 wrapper restores a preset from this property (its "StateString").
juce::String stateProperty()
{
    return kPluginUri + ":StateString";
}

juce::String presetUri (int index)
{
    return kPluginUri + ":factory" + juce::String (index + 1).paddedLeft ('0', 2);
}

juce::String parameterUri (const char* id)
{
    return kPluginUri + ":" + id;
}

// A Turtle string literal.
juce::String literal (const juce::String& text)
{
    return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
}

// The units of the LV2 units extension that the parameters' value texts show.
const char* lv2UnitOf (bw::ValueText text)
{
    switch (text)
    {
        case bw::ValueText::percent:
            return "units:pc";
        case bw::ValueText::decibel:
            return "units:db";
        case bw::ValueText::millisecond:
            return "units:ms";
        case bw::ValueText::frequency:
            return "units:hz"; // values in Hz; the text switches to kHz from 1000 on
        case bw::ValueText::choice:
        case bw::ValueText::integer:
        case bw::ValueText::onOff:
            break;
    }
    return nullptr;
}

bool writeAtomically (const juce::File& target, const void* data, size_t size)
{
    juce::TemporaryFile temporary (target);
    {
        juce::FileOutputStream out (temporary.getFile());
        if (! out.openedOk() || ! out.write (data, size))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return temporary.overwriteTargetFileWithTemporary();
}

bool writeText (const juce::File& target, const juce::String& text)
{
    return writeAtomically (target, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

juce::String presetsTtl()
{
    juce::String ttl;
    ttl << "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
           "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
           "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n";
    for (int i = 0; i < bw::kNumFactoryPresets; ++i)
    {
        // A comment marks a factory preset for hosts that tell factory and user presets apart
        // (Ardour offers to delete only the latter).
        ttl << "\n<" << presetUri (i) << ">\n"
            << "\ta pset:Preset ;\n"
            << "\tlv2:appliesTo <" << kPluginUri << "> ;\n"
            << "\trdfs:label " << literal (juce::String::fromUTF8 (bw::kFactoryPresets[i].name)) << " ;\n"
            << "\trdfs:comment \"Werks-Preset\" ;\n"
            << "\tstate:state [\n"
            << "\t\t<" << stateProperty() << "> " << literal (bw::hostpresets::stateFor (i).toBase64Encoding()) << "\n"
            << "\t] .\n";
    }
    return ttl;
}

juce::String parametersTtl()
{
    juce::String ttl ("@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n");
    for (const auto& def : bw::kParameterDefs)
        if (const char* unit = lv2UnitOf (def.text))
            ttl << "\n<" << parameterUri (def.id) << ">\n\tunits:unit " << unit << " .\n";
    return ttl;
}

juce::String manifestEntries()
{
    juce::String ttl;
    ttl << kManifestMarker << "\n"
        << "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
           "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
        << "\n<" << kPluginUri << ">\n\trdfs:seeAlso <parameters.ttl> .\n";
    for (int i = 0; i < bw::kNumFactoryPresets; ++i)
        ttl << "\n<" << presetUri (i) << ">\n"
            << "\ta pset:Preset ;\n"
            << "\tlv2:appliesTo <" << kPluginUri << "> ;\n"
            << "\trdfs:seeAlso <presets.ttl> .\n";
    return ttl;
}

bool writeLv2 (const juce::File& bundle)
{
    const auto manifest = bundle.getChildFile ("manifest.ttl");
    if (! manifest.existsAsFile())
    {
        std::fprintf (stderr, "bw_host_files: no manifest.ttl in %s\n", bundle.getFullPathName().toRawUTF8());
        return false;
    }
    const auto written = manifest.loadFileAsString().upToFirstOccurrenceOf (kManifestMarker, false, false);
    return writeText (bundle.getChildFile ("presets.ttl"), presetsTtl()) &&
           writeText (bundle.getChildFile ("parameters.ttl"), parametersTtl()) &&
           writeText (manifest, written.trimEnd() + "\n\n" + manifestEntries());
}

//==============================================================================
// The audio component's class ID as the framework's VST3 wrapper declares it (JuceVST3Component:
// 0xABCDEF01, 0x9182FAEB, manufacturer code, plug-in code), written as VST3 preset files write
// it: 32 hexadecimal digits. A host loads a preset file only into the class it names.
juce::String vst3ClassId()
{
    juce::String text;
    for (const auto part :
         { 0xABCDEF01u, 0x9182FAEBu, (juce::uint32) JucePlugin_ManufacturerCode, (juce::uint32) JucePlugin_PluginCode })
        text << juce::String::toHexString ((juce::int64) part).paddedLeft ('0', 8).toUpperCase();
    return text;
}

// A VST3 preset file: the header ("VST3", version 1, the class ID, where the chunk list is), the
// component's state as the only chunk ("Comp"), then the chunk list. Integers little-endian.
juce::MemoryBlock vst3PresetFile (const juce::MemoryBlock& componentState)
{
    constexpr juce::int64 headerBytes = 4 + 4 + 32 + 8;
    juce::MemoryBlock file;
    juce::MemoryOutputStream out (file, false);
    out.write ("VST3", 4);
    out.writeInt (1);
    out.write (vst3ClassId().toRawUTF8(), 32);
    out.writeInt64 (headerBytes + (juce::int64) componentState.getSize());
    out.write (componentState.getData(), componentState.getSize());
    out.write ("List", 4);
    out.writeInt (1);
    out.write ("Comp", 4);
    out.writeInt64 (headerBytes);
    out.writeInt64 ((juce::int64) componentState.getSize());
    out.flush();
    return file;
}

// Hosts list a preset file by its name, so it is the preset's name; a "/", which no file name can
// hold, becomes the division slash U+2215, which looks the same in a menu.
juce::String vst3PresetFileName (int index)
{
    return juce::String::fromUTF8 (bw::kFactoryPresets[index].name)
               .replace ("/", juce::String::fromUTF8 ("\xe2\x88\x95")) +
           ".vstpreset";
}

bool writeVst3 (const juce::File& folder)
{
    if (! folder.createDirectory())
    {
        std::fprintf (stderr, "bw_host_files: cannot create %s\n", folder.getFullPathName().toRawUTF8());
        return false;
    }
    for (const auto& stale : folder.findChildFiles (juce::File::findFiles, false, "*.vstpreset"))
        stale.deleteFile();
    for (int i = 0; i < bw::kNumFactoryPresets; ++i)
    {
        const auto file = vst3PresetFile (bw::hostpresets::stateFor (i));
        if (! writeAtomically (folder.getChildFile (vst3PresetFileName (i)), file.getData(), file.getSize()))
            return false;
    }
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::String mode (argc == 3 ? argv[1] : "");
    if (mode != "lv2" && mode != "vst3")
    {
        std::fprintf (stderr, "usage: bw_host_files lv2 BUNDLE_DIR | vst3 PRESET_DIR\n");
        return 2;
    }
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[2]));
    const bool ok = mode == "lv2" ? writeLv2 (folder) : writeVst3 (folder);
    if (! ok)
        std::fprintf (stderr, "bw_host_files: writing the %s files into %s failed\n", mode.toRawUTF8(),
                      folder.getFullPathName().toRawUTF8());
    return ok ? 0 : 1;
}
