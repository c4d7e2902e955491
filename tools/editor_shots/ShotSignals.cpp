#include "tools/editor_shots/ShotSignals.h"

#include <cmath>

namespace bw::shots
{
namespace
{
constexpr double kTwoPi = 6.283185307179586;
constexpr double kBeatSeconds = 0.5; // 120 BPM

// Bass line A1 C2 D2 G1, one note per beat.
constexpr double kBassNotesHz[4] = { 55.0, 65.41, 73.42, 49.0 };

// An A minor chord (A3 C4 E4 A4) held throughout, as a pad plays it.
constexpr double kPadNotesHz[4] = { 220.0, 261.63, 329.63, 440.0 };

// Vowel-like formants of a sung "a".
struct Formant
{
    // widthHz is the standard deviation of a Gaussian bump: one width off centre, about 61 % of
    // gain is left.
    double hz, widthHz, gain;
};
constexpr Formant kFormants[3] = { { 750.0, 130.0, 1.0 }, { 1200.0, 160.0, 0.6 }, { 2600.0, 260.0, 0.3 } };
} // namespace

void ShotSignal::render (juce::AudioBuffer<float>& buffer)
{
    const int n = buffer.getNumSamples();
    for (int i = 0; i < n; ++i)
    {
        const float v = next();
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.setSample (ch, i, v);
    }
}

float ShotSignal::next()
{
    float v = 0.0f;
    switch (kind)
    {
        case Kind::kick:
            v = kickSample();
            break;
        case Kind::bass:
            v = bassSample();
            break;
        case Kind::pad:
            v = padSample();
            break;
        case Kind::vocal:
            v = vocalSample();
            break;
        case Kind::silence:
            break;
    }
    ++position;
    return v;
}

float ShotSignal::kickSample()
{
    // A sine whose pitch falls from 150 Hz to 50 Hz within a few tens of milliseconds.
    const double t = std::fmod ((double) position / sampleRate, kBeatSeconds);
    // True on the first sample of a beat; restarting the phase there gives each hit the same
    // waveform.
    if (t * sampleRate < 1.0)
        phase = 0.0;
    const double hz = 50.0 + 100.0 * std::exp (-t / 0.035);
    phase += kTwoPi * hz / sampleRate;
    return (float) (0.85 * std::exp (-t / 0.28) * std::sin (phase));
}

float ShotSignal::bassSample()
{
    const double seconds = (double) position / sampleRate;
    // At 1.2 s, 1.2 / 0.5 truncates to 2, the 73.42 Hz note.
    const int note = (int) (seconds / kBeatSeconds) % 4;
    phase += kTwoPi * kBassNotesHz[note] / sampleRate;
    // Dropping 64 whole turns leaves sin (phase * h) unchanged for whole-number h and keeps phase
    // small.
    if (phase > kTwoPi * 64.0)
        phase -= kTwoPi * 64.0;

    // Harmonics falling with 1/n^2: round, but with enough overtones to reach the low mids.
    double v = 0.0;
    for (int h = 1; h <= 10; ++h)
        v += std::sin (phase * h) / (double) (h * h);
    const double t = std::fmod (seconds, kBeatSeconds);
    const double envelope = 0.55 + 0.45 * std::exp (-t / 0.15);
    return (float) (0.38 * envelope * v);
}

float ShotSignal::padSample()
{
    // Each note with harmonics falling with 1/n, softened above the fourth, and a slow swell.
    double v = 0.0;
    for (int note = 0; note < 4; ++note)
    {
        chordPhases[note] += kTwoPi * kPadNotesHz[note] / sampleRate;
        if (chordPhases[note] > kTwoPi * 64.0)
            chordPhases[note] -= kTwoPi * 64.0;
        for (int h = 1; h <= 8; ++h)
            v += std::sin (chordPhases[note] * h) / (double) (h * (h > 4 ? h - 3 : 1));
    }
    const double swell = 0.8 + 0.2 * std::sin (kTwoPi * 0.25 * (double) position / sampleRate);
    return (float) (0.07 * swell * v);
}

float ShotSignal::vocalSample()
{
    vibratoPhase += kTwoPi * 5.2 / sampleRate;
    const double f0 = 220.0 * (1.0 + 0.012 * std::sin (vibratoPhase));
    phase += kTwoPi * f0 / sampleRate;
    if (phase > kTwoPi * 64.0)
        phase -= kTwoPi * 64.0;

    double v = 0.0;
    for (int h = 1; h <= 24; ++h)
    {
        // Gains follow the fixed 220 Hz grid, not f0, so vibrato moves the pitch but not a
        // harmonic's strength. Harmonic 3, at 660 Hz, gets about 0.81, nearly all from the 750 Hz
        // formant.
        const double hz = 220.0 * h;
        double gain = 0.05 / h;
        for (const auto& f : kFormants)
        {
            const double d = (hz - f.hz) / f.widthHz;
            gain += f.gain * std::exp (-0.5 * d * d);
        }
        v += gain * std::sin (phase * h);
    }
    return (float) (0.09 * v);
}
} // namespace bw::shots
