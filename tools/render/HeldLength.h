#pragma once

#include "tools/render/NonFinite.h"
#include "tools/render/StemReader.h"

namespace bw::render
{
// What a stem holds, found by reading it through once, as the render will: the frames the
// library delivers and the first non-finite sample among them. The library believes no header
// further than the file reaches, and a compressed stream ends where its data ends, whatever its
// header said; reading stops after maxFrames + 1 frames, so a stream that decodes to more than a
// run can take costs no more than that.
struct HeldAudio
{
    juce::int64 frames = 0;
    NonFiniteSample nonFinite;
    bool longerThan (juce::int64 maxFrames) const noexcept { return frames > maxFrames; }
};
HeldAudio readThrough (StemReader& reader, juce::int64 maxFrames);

// The frames a stem's header declares, where its container has a field for the length of the
// audio (WAV, RF64, W64, AIFF, CAF), read from the header itself: the library shortens what it
// reports to what the file holds, and the difference is what the warning about a file cut short
// or a forged length tells. -1 where the header declares nothing, or the container keeps its
// length elsewhere (FLAC, Ogg: StemReader::framesInHeader). Reads a bounded number of chunk
// headers, nothing of the audio.
juce::int64 declaredFrames (const StemReader& reader);

// "the header claims …, the file holds only …", for the warning and the report alike.
juce::String shortfallText (juce::int64 claimedSamples, juce::int64 heldSamples);
} // namespace bw::render
