#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace bw::render
{
// An output stream over a file descriptor the caller has opened, so a file is written exactly
// where it was created: juce::FileOutputStream only takes a name, and opening the name a second
// time could reach something else. Buffered, because the render loop writes one block at a time;
// seekable, because the WAV writer rewrites its header at the end. Closes the descriptor.
class DescriptorStream final : public juce::OutputStream
{
public:
    explicit DescriptorStream (int fileDescriptor);
    ~DescriptorStream() override;

    void flush() override;
    bool setPosition (juce::int64 newPosition) override;
    juce::int64 getPosition() override;
    bool write (const void* data, size_t numBytes) override;

    // Writes what is buffered, syncs it to the disk and closes; empty on success, otherwise the
    // first reason a write, a seek, the sync or the close failed.
    juce::String close();

private:
    bool writeAll (const char* data, size_t numBytes);
    bool writeBuffer();
    void noteError();

    int fd;
    std::vector<char> buffer;
    size_t used = 0;
    juce::int64 position = 0; // of the descriptor; the buffer follows it
    juce::String error;

    JUCE_DECLARE_NON_COPYABLE (DescriptorStream)
};
} // namespace bw::render
