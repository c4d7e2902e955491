#pragma once

#include "tools/render/DescriptorStream.h"
#include "tools/render/ExitCodes.h"

#include <memory>
#include <vector>

namespace bw::render
{
// An output file that is written under a hidden temporary name beside its final name and renamed
// over it only when the whole run has succeeded (commitAll). rename(2) replaces an earlier result
// in one step, so an interrupted or failed run never leaves a half-written file under the final
// name. Deleted again when it was not committed.
//
// The temporary name carries a random part and is created exclusively, never through a symlink:
// whoever can write to the output folder cannot plant a link there in advance and have the run
// write its result into another file. A signal that ends the run removes the temporary file too
// (Interrupt.h).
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

private:
    friend Failure commitAll (const std::vector<PendingFile*>& files);

    juce::File finalFile;
    juce::File tempFile;
    int interruptSlot = -1; // where a signal finds the temporary file to remove it
    bool committed = false;

    JUCE_DECLARE_NON_COPYABLE (PendingFile)
};

// Gives every file its final name, all or none. Nothing is touched unless every target can be
// replaced (a folder in the way fails the run at once); each earlier result is kept under a hidden
// name beside it until every rename has succeeded, and put back if one fails, so that a failed
// run leaves the earlier results as they were. Only when an earlier result cannot be put back
// either, it stays under its hidden name, and the failure says where. Then the names are made
// durable (the folders are synced).
Failure commitAll (const std::vector<PendingFile*>& files);

// Writes bytes to the pending file's temporary name; empty on success, otherwise the reason.
juce::String writeBytes (PendingFile& file, const void* data, size_t numBytes);
} // namespace bw::render
