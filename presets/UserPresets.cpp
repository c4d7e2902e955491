#include "presets/UserPresets.h"

#include "common/SafeXml.h"
#include "presets/ParameterSnapshot.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bw::userpresets
{
namespace
{
// Only a regular file can be a preset: opening a FIFO blocks until something writes to it, and a
// device such as /dev/zero never ends. A file beyond the limit for outside XML is refused
// before it is read. Links are followed: a preset may live elsewhere.
bool isPresetFile (const struct stat& info) noexcept
{
    return S_ISREG (info.st_mode) && (juce::uint64) info.st_size <= (juce::uint64) kMaxUntrustedXmlBytes;
}

// The bytes of a preset file, or false when it is none. O_NONBLOCK lets the open of a FIFO
// return at once, so that fstat can refuse it; reading stops one byte beyond the limit, so a
// file that grows meanwhile is refused too, not read to its end.
bool readPresetFile (const juce::File& file, juce::MemoryBlock& bytes)
{
    const int fd = open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info = {};
    bool ok = fstat (fd, &info) == 0 && isPresetFile (info);
    size_t got = 0;
    while (ok && got <= kMaxUntrustedXmlBytes)
    {
        bytes.ensureSize (got + 65536);
        const auto n = read (fd, static_cast<char*> (bytes.getData()) + got, 65536);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            ok = n == 0;
            break;
        }
        got += (size_t) n;
    }
    close (fd);
    bytes.setSize (got);
    return ok && got <= kMaxUntrustedXmlBytes;
}
} // namespace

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
    {
        struct stat info = {};
        if (f.hasFileExtension (kExtension) && stat (f.getFullPathName().toRawUTF8(), &info) == 0 &&
            isPresetFile (info))
            files.add (f);
    }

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

bool loadFromText (juce::AudioProcessorValueTreeState& state, const juce::String& xmlText)
{
    const auto xml = parseUntrustedXml (xmlText);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (kParametersTreeType))
        return false;

    const auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.getChildWithProperty ("id", "amount").isValid())
        return false;

    applyParamSnapshot (state, tree);
    return true;
}

bool load (juce::AudioProcessorValueTreeState& state, const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! readPresetFile (file, bytes))
        return false;
    // The same conversion as juce::File::loadFileAsString: UTF-8, or another encoding by its BOM.
    return loadFromText (state, juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize()));
}

juce::File withPresetExtension (const juce::File& chosen)
{
    if (chosen.hasFileExtension (kExtension))
        return chosen;
    return chosen.withFileExtension (kExtension);
}

bool save (juce::AudioProcessorValueTreeState& state, const juce::File& file)
{
    const auto snapshot = createParamSnapshot (state);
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
