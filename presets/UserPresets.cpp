#include "presets/UserPresets.h"

#include "plugin/PluginProcessor.h"
#include "plugin/SafeXml.h"


namespace bw::userpresets
{
juce::File directory()
{
    auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                      .getChildFile ("Library/Audio/Presets/Kolvane/Bandwarden");
    if (! folder.isDirectory())
        folder.createDirectory();
    return folder;
}

juce::Array<juce::File> scan (const juce::File& folder)
{
    // The extension is compared ignoring case, as saving does, also where file names are
    // case-sensitive: a preset saved as "Gross.BWPRESET" must be listed.
    juce::Array<juce::File> files;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*"))
        if (f.hasFileExtension (kExtension))
            files.add (f);

    struct ByName
    {
        static int compareElements (const juce::File& a, const juce::File& b)
        {
            return a.getFileNameWithoutExtension().compareNatural (b.getFileNameWithoutExtension(), false);
        }
    };
    ByName comparator;
    files.sort (comparator);
    return files;
}

bool loadFromText (BandwardenAudioProcessor& processor, const juce::String& xmlText)
{
    const auto xml = parseUntrustedXml (xmlText);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("PARAMETERS"))
        return false;

    const auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.getChildWithProperty ("id", "amount").isValid())
        return false;

    processor.applyParamSnapshot (tree);
    return true;
}

bool load (BandwardenAudioProcessor& processor, const juce::File& file)
{
    if (! file.existsAsFile())
        return false;
    return loadFromText (processor, file.loadFileAsString());
}

juce::File withPresetExtension (const juce::File& chosen)
{
    if (chosen.hasFileExtension (kExtension))
        return chosen;
    return chosen.withFileExtension (kExtension);
}

bool save (BandwardenAudioProcessor& processor, const juce::File& file)
{
    const auto snapshot = processor.createParamSnapshot();
    if (! snapshot.isValid())
        return false;
    auto xml = snapshot.createXml();
    if (xml == nullptr)
        return false;
    xml->setAttribute ("bwPreset", "1");
    xml->setAttribute ("name", file.getFileNameWithoutExtension());

    file.getParentDirectory().createDirectory();
    // writeTo(File) goes through a temporary file, so an existing preset is either replaced
    // whole or left untouched.
    return xml->writeTo (file);
}
} // namespace bw::userpresets
