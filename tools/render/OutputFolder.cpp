#include "tools/render/OutputFolder.h"

#include "tools/render/Text.h"

#include <sys/stat.h>

namespace bw::render
{
namespace
{
struct FileIdentity
{
    dev_t device = 0;
    ino_t inode = 0;
    bool exists = false;

    bool operator== (const FileIdentity& other) const
    {
        return exists && other.exists && device == other.device && inode == other.inode;
    }
};

// What a name leads to, through every symlink on the way.
FileIdentity identityOf (const juce::File& file)
{
    struct stat info;
    if (stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return {};
    return { info.st_dev, info.st_ino, true };
}
} // namespace

Failure prepareOutputFolder (const OutputFolder& folder, bool withOriginals)
{
    juce::Array<juce::File> folders{ folder.root, folder.stems() };
    if (withOriginals)
        folders.add (folder.originals());
    for (const auto& f : folders)
    {
        if (f.existsAsFile())
            return fail (Exit::outputNotWritable, f.getFullPathName(), "ist eine Datei, kein Ordner");
        // The operating system would only say "File exists" for a folder below a file.
        for (auto parent = f.getParentDirectory(); parent != parent.getParentDirectory();
             parent = parent.getParentDirectory())
            if (parent.existsAsFile())
                return fail (Exit::outputNotWritable, f.getFullPathName(),
                             "liegt unter der Datei " + parent.getFullPathName());
        const auto created = f.createDirectory();
        if (created.failed())
            return fail (Exit::outputNotWritable, f.getFullPathName(),
                         "Ordner lässt sich nicht anlegen: "_u8 + created.getErrorMessage());
        // A folder can exist and still refuse files (permissions, a read-only mount).
        PendingFile probe (f.getChildFile ("probe"));
        if (const auto error = writeBytes (probe, "", 0); error.isNotEmpty())
            return fail (Exit::outputNotWritable, f.getFullPathName(), "nicht beschreibbar: " + error);
    }
    return {};
}

Failure checkNoInputIsOverwritten (const std::vector<Stem>& stems, const OutputFolder& folder)
{
    // Paths are no proof: an output folder that reaches an input's folder through a symlink, or a
    // second hard link, names the input under another path. So files are compared by device and
    // inode; a name that does not exist yet cannot be an input.
    juce::Array<juce::File> targets{ folder.mixOriginal(), folder.mixProcessed(), folder.reportText(),
                                     folder.reportPicture() };
    for (const auto& s : stems)
        targets.add (folder.stemFile (s));
    std::vector<FileIdentity> identities;
    for (const auto& target : targets)
        identities.push_back (identityOf (target));

    for (const auto& s : stems)
    {
        const auto input = identityOf (juce::File::getCurrentWorkingDirectory().getChildFile (s.path));
        for (size_t i = 0; i < identities.size(); ++i)
            if (identities[i] == input)
                return fail (Exit::usage, s.path,
                             "würde von der Ausgabedatei "_u8 + targets[(int) i].getFullPathName() +
                                 " überschrieben; anderen Ausgabeordner wählen"_u8);
    }
    return {};
}

Failure writePendingWav (const juce::AudioBuffer<float>& audio, const juce::File& target, double sampleRate,
                         std::unique_ptr<WavOutput>& output)
{
    output = std::make_unique<WavOutput> (target);
    auto error = output->open (sampleRate, audio.getNumChannels());
    if (error.isEmpty() && ! output->write (audio.getArrayOfReadPointers(), audio.getNumSamples()))
        error = "Schreiben fehlgeschlagen";
    if (error.isEmpty())
        error = output->close();
    if (error.isNotEmpty())
        return fail (Exit::outputNotWritable, target.getFullPathName(), error);
    return {};
}

Failure writePendingBytes (const void* data, size_t numBytes, const juce::File& target,
                           std::unique_ptr<PendingFile>& output)
{
    output = std::make_unique<PendingFile> (target);
    if (const auto error = writeBytes (*output, data, numBytes); error.isNotEmpty())
        return fail (Exit::outputNotWritable, target.getFullPathName(), error);
    return {};
}
} // namespace bw::render
