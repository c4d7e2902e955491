#pragma once

#include <juce_core/juce_core.h>

namespace bw::render
{
// An output file that is written under a hidden temporary name beside its final name and renamed
// over it only when the whole run has succeeded. rename(2) replaces an earlier result in one step,
// so an interrupted or failed run never leaves a half-written file under the final name and never
// destroys what an earlier run wrote. Deleted again when it was not committed.
class PendingFile
{
public:
    explicit PendingFile (const juce::File& target);
    ~PendingFile();

    const juce::File& target() const noexcept { return finalFile; }
    const juce::File& temp() const noexcept { return tempFile; }

    // Empty on success, otherwise the operating system's reason.
    juce::String commit();

private:
    juce::File finalFile;
    juce::File tempFile;
    bool committed = false;

    JUCE_DECLARE_NON_COPYABLE (PendingFile)
};

// Writes bytes to the pending file's temporary name; empty on success, otherwise the reason.
juce::String writeBytes (const PendingFile& file, const void* data, size_t numBytes);
} // namespace bw::render
