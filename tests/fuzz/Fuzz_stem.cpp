// A stem file from arbitrary bytes, opened and checked by the renderer's own code (through
// libsndfile) before any plug-in is loaded, then read block by block as its render loop reads it.
// Never a crash; a refusal is one of the two input failures with a reason; an accepted stem is no
// longer than its header claims nor, uncompressed, than the file could hold, the render reads
// exactly the frames the check read, and every sample read from it is finite.
#include "tests/fuzz/FuzzSupport.h"
#include "tools/render/Options.h"
#include "tools/render/StemInput.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace
{
const int kBlockSize = bw::render::Options().blockSize;

[[noreturn]] void fail (const char* what)
{
    std::fprintf (stderr, "%s\n", what);
    std::abort();
}

// Not through JUCE's file streams: they sync every file to disk when it is closed, which would
// make the disk, not the code under test, set the pace of the run.
bool writeInput (const juce::File& file, const uint8_t* data, size_t size)
{
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    for (size_t done = 0; done < size;)
    {
        const auto n = ::write (fd, data + done, size - done);
        if (n <= 0)
        {
            ::close (fd);
            return false;
        }
        done += (size_t) n;
    }
    return ::close (fd) == 0;
}

void readLikeTheRenderLoop (const bw::render::Stem& stem)
{
    juce::AudioBuffer<float> block (2, kBlockSize);
    for (juce::int64 start = 0; start < stem.numSamples; start += kBlockSize)
    {
        block.clear();
        const int count = (int) juce::jmin ((juce::int64) kBlockSize, stem.numSamples - start);
        if (stem.reader->read (block, start, count) != count)
            fail ("an accepted stem holds fewer frames than it was opened with");
        if (stem.numChannels == 1)
            block.copyFrom (1, 0, block, 0, 0, count);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < count; ++i)
                if (! std::isfinite (block.getSample (ch, i)))
                    fail ("an accepted stem yields a non-finite sample");
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Small files keep the runs fast; what a compressed one decodes to the renderer bounds itself.
    if (size > 1 << 16)
        return 0;
    bw::fuzz::initialiseOnce();

    // Through a real file in the private HOME, the way the renderer gets its stems.
    static const auto file =
        juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("fuzz-stem.wav");
    if (! writeInput (file, data, size))
        fail ("cannot write the input file");

    std::vector<bw::render::Stem> stems;
    const auto failure = bw::render::openStems ({ { file.getFullPathName(), "Stem" } }, stems);
    if (failure)
    {
        if (failure.code != bw::render::Exit::inputUnreadable && failure.code != bw::render::Exit::inputNotAudio)
            fail ("a single stem is refused with an exit code that is not about its input");
        if (failure.reason.isEmpty())
            fail ("a refused stem has no reason");
        return 0;
    }

    const auto& stem = stems.front();
    if (stem.numChannels < 1 || stem.numChannels > 2)
        fail ("an accepted stem has neither one nor two channels");
    if (stem.numSamples <= 0 || stem.numSamples > stem.claimedSamples)
        fail ("an accepted stem is empty or longer than its header claims");
    // Uncompressed audio cannot hold more frames than its bytes make up; a compressed stream
    // may, but not more than a run takes.
    if (const auto bytesPerFrame = stem.reader->bytesPerFrame();
        bytesPerFrame > 0 && stem.numSamples * bytesPerFrame > (juce::int64) size)
        fail ("an accepted stem is longer than its file could hold");
    readLikeTheRenderLoop (stem);
    return 0;
}
