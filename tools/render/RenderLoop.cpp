/*
 * Pushes the stems through their instances and sends what goes in and what comes out to meters,
 * output files and mixes. One working block serves all tracks: it is metered and mixed as the
 * original, overwritten by processBlock, then read again as the processed signal, so the order of
 * those steps is fixed. Input is placed by stream position, output by stream position less the
 * track's latency.
 */
#include "tools/render/RenderLoop.h"

#include "tools/render/Interrupt.h"
#include "tools/render/Text.h"

namespace bw::render
{
namespace
{
void addToMix (juce::AudioBuffer<float>& mix, juce::int64 position, const juce::AudioBuffer<float>& block, int offset,
               int count)
{
    for (int ch = 0; ch < 2; ++ch)
        mix.addFrom (ch, (int) position, block, ch, offset, count);
}
} // namespace

Failure renderInLockstep (std::vector<Track>& tracks, int blockSize, Progress& progress, Mixes& mixes)
{
    juce::int64 longest = 0;
    int maxLatency = 0;
    for (const auto& t : tracks)
    {
        longest = juce::jmax (longest, t.stem->numSamples);
        maxLatency = juce::jmax (maxLatency, t.latency);
    }

    // Clearing matters because the stems are summed into these buffers, and setSize alone does not
    // promise silence.
    mixes.original.setSize (2, (int) longest);
    mixes.processed.setSize (2, (int) longest);
    mixes.original.clear();
    mixes.processed.clear();

    // Long enough that the latest sample of the longest stem has come out of every instance.
    const auto streamLength = longest + maxLatency;
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;

    for (juce::int64 start = 0; start < streamLength; start += blockSize)
    {
        if (interruptRequested())
            return fail (Exit::interrupted, "", "abgebrochen; frühere Ergebnisse bleiben unverändert"_u8);

        for (auto& t : tracks)
        {
            const auto& stem = *t.stem;
            block.clear();
            // A 1000-sample stem in blocks of 512 gives 512, 488, then 0. The instance still gets
            // full blocks after that, padded with silence, so that its delayed samples can come
            // out.
            const int inCount = (int) juce::jlimit ((juce::int64) 0, (juce::int64) blockSize, stem.numSamples - start);
            if (inCount > 0)
            {
                // Fewer frames only if the file shrank since it was opened: the rest stays silent.
                stem.reader->read (block, start, inCount);
                if (stem.numChannels == 1)
                    block.copyFrom (1, 0, block, 0, 0, inCount); // dual mono
                t.originalMeter->push (block.getReadPointer (0), block.getReadPointer (1), inCount);
                addToMix (mixes.original, start, block, 0, inCount);
            }

            t.plugin->processBlock (block, midi);

            // Stream sample s carries original sample s - latency.
            const auto first = juce::jmax (start, (juce::int64) t.latency);
            const auto last = juce::jmin (start + blockSize, (juce::int64) t.latency + stem.numSamples);
            // With latency 100, 1000 samples and blocks of 512, the three blocks yield counts of
            // 412, 512 and 76, landing in the mix at 0, 412 and 924. A block wholly before the
            // latency or past the stem's end yields nothing.
            if (first >= last)
                continue;
            const int offset = (int) (first - start);
            const int count = (int) (last - first);
            const float* channels[2] = { block.getReadPointer (0, offset), block.getReadPointer (1, offset) };
            if (! t.output->write (channels, count))
                return fail (Exit::outputNotWritable, t.output->file().target().getFullPathName(),
                             "Schreiben fehlgeschlagen (Datenträger voll?)"_u8);
            t.processedMeter->push (channels[0], channels[1], count);
            addToMix (mixes.processed, first - t.latency, block, offset, count);
        }
        progress.update (start + blockSize);
    }
    progress.finish();
    return {};
}
} // namespace bw::render
