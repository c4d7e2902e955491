#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace bw::shots
{
// Endless test material for the instances behind the editor pictures, one generator per track,
// each keeping its phase across blocks. Levels are chosen so that kick and bass collide in the
// low bands, the pad fills the low mids that bass and vocal also use, and the vocal sits above
// them, which gives every display something to show.
class ShotSignal
{
public:
    enum class Kind
    {
        kick,
        bass,
        pad,
        vocal,
        silence
    };

    ShotSignal (Kind k, double rate) : kind (k), sampleRate (rate) {}

    // Overwrites both channels of the buffer with the next samples.
    void render (juce::AudioBuffer<float>& buffer);

private:
    float next();
    float kickSample();
    float bassSample();
    float padSample();
    float vocalSample();

    Kind kind;
    double sampleRate;
    long long position = 0;
    double phase = 0.0;
    double vibratoPhase = 0.0;
    double chordPhases[4] = {};
};
} // namespace bw::shots
