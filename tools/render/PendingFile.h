#pragma once

#include "tools/render/DescriptorStream.h"

#include <memory>

namespace bw::render
{
// An output file that is written under a hidden temporary name beside its final name and renamed
// over it only when the whole run has succeeded. rename(2) replaces an earlier result in one step,
// so an interrupted or failed run never leaves a half-written file under the final name and never
// destroys what an earlier run wrote. Deleted again when it was not committed.
//
// The temporary name carries a random part and is created exclusively, never through a symlink:
// whoever can write to the output folder cannot plant a link there in advance and have the run
// write its result into another file.
class PendingFile
{
public:
    explicit PendingFile (const juce::File& target);
    ~PendingFile();

    const juce::File& target() const noexcept { return finalFile; }
    // Empty until open() has created it.
    const juce::File& temp() const noexcept { return tempFile; }

    // Creates the temporary file and returns a stream into it; null with the reason in error when
    // that fails. Once per file.
    std::unique_ptr<DescriptorStream> open (juce::String& error);

    // Empty on success, otherwise the operating system's reason.
    juce::String commit();

private:
    juce::File finalFile;
    juce::File tempFile;
    bool committed = false;

    JUCE_DECLARE_NON_COPYABLE (PendingFile)
};

// Writes bytes to the pending file's temporary name; empty on success, otherwise the reason.
juce::String writeBytes (PendingFile& file, const void* data, size_t numBytes);
} // namespace bw::render
