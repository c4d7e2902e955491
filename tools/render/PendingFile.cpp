#include "tools/render/PendingFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace bw::render
{
PendingFile::PendingFile (const juce::File& target) :
    finalFile (target),
    tempFile (target.getSiblingFile ("." + target.getFileName() + ".part-" + juce::String ((int) getpid())))
{
}

PendingFile::~PendingFile()
{
    if (! committed)
        tempFile.deleteFile();
}

juce::String PendingFile::commit()
{
    if (std::rename (tempFile.getFullPathName().toRawUTF8(), finalFile.getFullPathName().toRawUTF8()) != 0)
        return juce::String (std::strerror (errno));
    committed = true;
    return {};
}

juce::String writeBytes (const PendingFile& file, const void* data, size_t numBytes)
{
    juce::FileOutputStream out (file.temp());
    if (out.failedToOpen())
        return out.getStatus().getErrorMessage();
    out.setPosition (0);
    out.truncate();
    if (! out.write (data, numBytes))
        return "Schreiben fehlgeschlagen";
    out.flush();
    if (out.getStatus().failed())
        return out.getStatus().getErrorMessage();
    return {};
}
} // namespace bw::render
