#include "tools/render/DemoInstruments.h"

#include <cmath>

namespace bw::render::demo
{
namespace
{
constexpr double kTwoPi = 2.0 * juce::MathConstants<double>::pi;

// Band-limited sawtooth (polyBLEP): a naive saw would alias into exactly the mid bands whose
// collisions the demo is meant to show.
struct Saw
{
    double phase = 0.0;

    float next (double hz, double sampleRate)
    {
        const double dt = hz / sampleRate;
        double value = 2.0 * phase - 1.0;
        if (phase < dt)
        {
            const double t = phase / dt;
            value -= t + t - t * t - 1.0;
        }
        else if (phase > 1.0 - dt)
        {
            const double t = (phase - 1.0) / dt;
            value -= t * t + t + t + 1.0;
        }
        phase += dt;
        if (phase >= 1.0)
            phase -= 1.0;
        return (float) value;
    }
};

// Trapezoidal state-variable filter: stable under fast cutoff changes (the bass envelope, the
// gliding formants).
struct Svf
{
    double ic1 = 0.0, ic2 = 0.0;
    double a1 = 0.0, a2 = 0.0, a3 = 0.0, k = 1.0;

    void set (double hz, double q, double sampleRate)
    {
        const double g = std::tan (juce::MathConstants<double>::pi * juce::jmin (hz, 0.45 * sampleRate) / sampleRate);
        k = 1.0 / q;
        a1 = 1.0 / (1.0 + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }

    // Returns low-pass; band-pass (unity gain at the centre) in band.
    double process (double in, double& band)
    {
        const double v3 = in - ic2;
        const double v1 = a1 * ic1 + a2 * v3;
        const double v2 = ic2 + a2 * ic1 + a3 * v3;
        ic1 = 2.0 * v1 - ic1;
        ic2 = 2.0 * v2 - ic2;
        band = k * v1;
        return v2;
    }

    double lowPass (double in)
    {
        double band = 0.0;
        return process (in, band);
    }
};

// Linear attack, then sustain, then a linear release after the note's end.
double gateEnvelope (double t, double length, double attack, double release)
{
    if (t < 0.0 || t > length + release)
        return 0.0;
    const double rise = attack > 0.0 ? juce::jmin (1.0, t / attack) : 1.0;
    const double fall = t > length ? 1.0 - (t - length) / release : 1.0;
    return rise * fall;
}

juce::int64 sampleAt (double seconds, double sampleRate)
{
    return (juce::int64) std::llround (seconds * sampleRate);
}

// Formants of five vowels (centre Hz, bandwidth Hz, gain), the textbook values of an adult voice.
struct Formant
{
    double hz, bandwidth, gain;
};
constexpr Formant kVowels[kNumVowels][3] = {
    { { 800, 80, 1.0 }, { 1150, 90, 0.50 }, { 2900, 120, 0.25 } }, // a
    { { 400, 60, 1.0 }, { 1700, 80, 0.45 }, { 2600, 100, 0.30 } }, // e
    { { 300, 60, 1.0 }, { 2200, 90, 0.35 }, { 3000, 100, 0.30 } }, // i
    { { 450, 70, 1.0 }, { 800, 80, 0.60 }, { 2830, 100, 0.15 } },  // o
    { { 325, 50, 1.0 }, { 700, 60, 0.30 }, { 2530, 170, 0.10 } },  // u
};
} // namespace

double noteHz (int pitch)
{
    return 440.0 * std::pow (2.0, (pitch - 69) / 12.0);
}

void renderKick (juce::AudioBuffer<float>& out, double sampleRate, const std::vector<double>& hits)
{
    juce::Random noise (11);
    const auto total = (juce::int64) out.getNumSamples();
    for (const double hit : hits)
    {
        // A pitch drop from about 145 Hz to 48 Hz and a long body: the kick fills the lowest bands.
        const auto begin = sampleAt (hit, sampleRate);
        const auto end = juce::jmin (total, begin + sampleAt (0.9, sampleRate));
        double phase = 0.0;
        for (auto i = begin; i < end; ++i)
        {
            const double t = (double) (i - begin) / sampleRate;
            const double hz = 48.0 + 95.0 * std::exp (-t / 0.035);
            phase += kTwoPi * hz / sampleRate;
            const double body = std::sin (phase) * std::exp (-t / 0.28) * juce::jmin (1.0, t / 0.001);
            const double click = (noise.nextFloat() * 2.0 - 1.0) * 0.08 * std::exp (-t / 0.0015);
            for (int ch = 0; ch < out.getNumChannels(); ++ch)
                out.addSample (ch, (int) i, (float) (body + click));
        }
    }
}

void renderBass (juce::AudioBuffer<float>& out, double sampleRate, const std::vector<Note>& notes)
{
    const auto total = (juce::int64) out.getNumSamples();
    Svf filter;
    Saw saw;
    for (const auto& note : notes)
    {
        constexpr double release = 0.02;
        const auto begin = sampleAt (note.start, sampleRate);
        const auto end = juce::jmin (total, begin + sampleAt (note.length + release, sampleRate));
        const double hz = noteHz (note.pitch);
        for (auto i = begin; i < end; ++i)
        {
            const double t = (double) (i - begin) / sampleRate;
            // A plucked filter: bright at the attack, then down to the fundamental and a few harmonics.
            filter.set (160.0 + 900.0 * std::exp (-t / 0.08), 0.9, sampleRate);
            const double env = gateEnvelope (t, note.length, 0.003, release) * (0.7 + 0.3 * std::exp (-t / 0.1));
            const double value = filter.lowPass (saw.next (hz, sampleRate)) * env;
            for (int ch = 0; ch < out.getNumChannels(); ++ch)
                out.addSample (ch, (int) i, (float) value);
        }
    }
}

void renderPad (juce::AudioBuffer<float>& out, double sampleRate, const std::vector<Note>& notes)
{
    const auto total = (juce::int64) out.getNumSamples();
    for (const auto& note : notes)
    {
        constexpr double attack = 0.35, release = 0.45;
        const auto begin = sampleAt (note.start, sampleRate);
        const auto end = juce::jmin (total, begin + sampleAt (note.length + release, sampleRate));
        // Two saws a few cents apart, one per side: the slow beating makes the pad wide.
        const double detune = std::pow (2.0, 7.0 / 1200.0);
        const double hz[2] = { noteHz (note.pitch) / detune, noteHz (note.pitch) * detune };
        Saw saws[2];
        saws[1].phase = 0.37;
        Svf filters[2];
        for (auto& f : filters)
            f.set (1800.0, 0.7, sampleRate);
        for (auto i = begin; i < end; ++i)
        {
            const double t = (double) (i - begin) / sampleRate;
            const double env = gateEnvelope (t, note.length, attack, release);
            for (int side = 0; side < 2; ++side)
            {
                const double value = filters[side].lowPass (saws[side].next (hz[side], sampleRate)) * env;
                out.addSample (juce::jmin (side, out.getNumChannels() - 1), (int) i, (float) value);
            }
        }
    }
}

void renderVoice (juce::AudioBuffer<float>& out, double sampleRate, const std::vector<Note>& notes)
{
    const auto total = (juce::int64) out.getNumSamples();
    juce::Random breath (23);
    Saw source;
    Svf glottis;
    glottis.set (2500.0, 0.6, sampleRate);
    Svf formants[3];
    double centre[3] = { kVowels[0][0].hz, kVowels[0][1].hz, kVowels[0][2].hz };
    // About 25 ms glide between vowels, like a singer's articulation.
    const double glide = 1.0 - std::exp (-1.0 / (0.025 * sampleRate));

    for (const auto& note : notes)
    {
        constexpr double attack = 0.03, release = 0.08;
        const auto begin = sampleAt (note.start, sampleRate);
        const auto end = juce::jmin (total, begin + sampleAt (note.length + release, sampleRate));
        const auto& vowel = kVowels[juce::jlimit (0, kNumVowels - 1, note.vowel)];
        const double hz = noteHz (note.pitch);
        for (auto i = begin; i < end; ++i)
        {
            const double t = (double) (i - begin) / sampleRate;
            // Vibrato sets in after the onset, as a held sung note does.
            const double depth = 0.4 * juce::jlimit (0.0, 1.0, (t - 0.15) / 0.3);
            const double pitchHz = hz * std::pow (2.0, depth * std::sin (kTwoPi * 5.5 * t) / 12.0);
            const double excitation =
                glottis.lowPass (source.next (pitchHz, sampleRate)) + 0.02 * (breath.nextFloat() * 2.0 - 1.0);
            double value = 0.0;
            for (int f = 0; f < 3; ++f)
            {
                centre[f] += (vowel[f].hz - centre[f]) * glide;
                formants[f].set (centre[f], centre[f] / vowel[f].bandwidth, sampleRate);
                double band = 0.0;
                formants[f].process (excitation, band);
                value += band * vowel[f].gain;
            }
            value *= gateEnvelope (t, note.length, attack, release);
            for (int ch = 0; ch < out.getNumChannels(); ++ch)
                out.addSample (ch, (int) i, (float) value);
        }
    }
}
} // namespace bw::render::demo
