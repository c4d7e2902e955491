#include "tools/render/DemoSession.h"

#include "tools/render/DemoInstruments.h"

#include <cmath>

namespace bw::render
{
namespace
{
using demo::Note;

constexpr double kBeat = 0.5; // 120 BPM
constexpr double kBar = 4 * kBeat;

// Chord roots and voicings per bar of the four-bar loop: Am, F, C, G.
constexpr int kBassRoots[4] = { 33, 29, 36, 31 }; // A1, F1, C2, G1
constexpr int kPadChords[4][4] = { { 57, 60, 64, 69 }, { 53, 57, 60, 65 }, { 55, 60, 64, 67 }, { 55, 59, 62, 67 } };
// Eighth-note bass figure, in semitones above the root.
constexpr int kBassFigure[8] = { 0, 0, 12, 0, 0, 0, 12, 7 };

// The sung line over the loop: pitch, start and length in beats from the bar, vowel.
struct SungNote
{
    int bar;
    double beat, beats;
    int pitch, vowel;
};
constexpr SungNote kMelody[] = {
    { 0, 0.0, 1.0, 64, 0 }, { 0, 1.0, 0.5, 60, 3 }, { 0, 1.5, 0.5, 62, 1 }, { 0, 2.0, 1.0, 64, 0 },
    { 1, 0.0, 1.5, 65, 3 }, { 1, 1.5, 0.5, 64, 1 }, { 1, 2.0, 1.0, 60, 0 }, { 2, 0.0, 0.5, 64, 2 },
    { 2, 0.5, 0.5, 67, 0 }, { 2, 1.0, 1.0, 67, 3 }, { 2, 2.0, 1.0, 64, 0 }, { 2, 3.0, 1.0, 62, 4 },
    { 3, 0.0, 1.5, 62, 0 }, { 3, 1.5, 0.5, 59, 1 }, { 3, 2.0, 1.5, 62, 3 },
};

// Each stem peaks at a level a mix engineer would leave it at, so the session sounds balanced
// whatever the synthesis gains are.
void normalise (juce::AudioBuffer<float>& audio, float peakDb)
{
    const float peak = audio.getMagnitude (0, audio.getNumSamples());
    if (peak > 0.0f)
        audio.applyGain (juce::Decibels::decibelsToGain (peakDb) / peak);
}

// Notes still sounding at the end would stop with a click.
void fadeOut (juce::AudioBuffer<float>& audio, double sampleRate)
{
    const int n = juce::jmin (audio.getNumSamples(), (int) (0.05 * sampleRate));
    audio.applyGainRamp (audio.getNumSamples() - n, n, 1.0f, 0.0f);
}
} // namespace

std::vector<DemoStem> synthesiseDemo (double sampleRate, double seconds)
{
    const int length = (int) std::llround (seconds * sampleRate);
    const int bars = (int) std::ceil (seconds / kBar);

    std::vector<double> kicks;
    std::vector<Note> bass, pad, voice;
    for (int bar = 0; bar < bars; ++bar)
    {
        const double barStart = bar * kBar;
        const int chord = bar % 4;
        for (int beat = 0; beat < 4; ++beat)
            kicks.push_back (barStart + beat * kBeat);
        for (int eighth = 0; eighth < 8; ++eighth)
            bass.push_back ({ kBassRoots[chord] + kBassFigure[eighth], barStart + eighth * kBeat / 2, 0.22 });
        for (const int pitch : kPadChords[chord])
            pad.push_back ({ pitch, barStart, kBar });
        // The voice sets in with the second bar, so the first shows the pad alone.
        if (bar >= 1)
            for (const auto& n : kMelody)
                if (n.bar == chord)
                    voice.push_back ({ n.pitch, barStart + n.beat * kBeat, n.beats * kBeat - 0.04, n.vowel });
    }

    std::vector<DemoStem> stems;
    stems.reserve (4); // add hands out references into the vector
    auto add = [&] (const char* name, int channels) -> juce::AudioBuffer<float>&
    {
        stems.push_back ({ name, juce::AudioBuffer<float> (channels, length) });
        stems.back().audio.clear();
        return stems.back().audio;
    };

    demo::renderKick (add ("Kick", 1), sampleRate, kicks);
    demo::renderBass (add ("Bass", 1), sampleRate, bass);
    demo::renderPad (add ("Pad", 2), sampleRate, pad);
    demo::renderVoice (add ("Vocal", 2), sampleRate, voice);

    const float peaksDb[] = { -3.0f, -6.0f, -12.0f, -6.0f };
    for (size_t i = 0; i < stems.size(); ++i)
    {
        normalise (stems[i].audio, peaksDb[i]);
        fadeOut (stems[i].audio, sampleRate);
    }
    return stems;
}
} // namespace bw::render
