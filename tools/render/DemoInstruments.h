#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace bw::render::demo
{
// A note of the demo arrangement: MIDI note number, start and length in seconds.
struct Note
{
    int pitch;
    double start;
    double length;
    int vowel = 0; // the voice only: index into its vowel table
};

// The four instruments of the demo session. Each adds its notes into the buffer (mono or stereo)
// and is deterministic, so every run renders the same session.
void renderKick (juce::AudioBuffer<float>& out, double sampleRate, const std::vector<double>& hits);
void renderBass (juce::AudioBuffer<float>& out, double sampleRate, const std::vector<Note>& notes);
void renderPad (juce::AudioBuffer<float>& out, double sampleRate, const std::vector<Note>& notes);
void renderVoice (juce::AudioBuffer<float>& out, double sampleRate, const std::vector<Note>& notes);

inline constexpr int kNumVowels = 5;

double noteHz (int pitch);
} // namespace bw::render::demo
