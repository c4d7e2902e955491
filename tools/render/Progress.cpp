/*
 * Draws a one-line progress bar on stderr, and only when stdout and stderr are both terminals.
 * update redraws at limited intervals, while finish paints the full bar and ends the line.
 */
#include "tools/render/Progress.h"

#include <cstdio>
#include <unistd.h>

namespace bw::render
{
namespace
{
constexpr int kBarWidth = 32;
constexpr juce::uint32 kRedrawMs = 100;
} // namespace

// A total of at least 1 keeps the divisions in draw defined for an empty render.
Progress::Progress (bool wanted, juce::int64 totalSamples, double sampleRate) :
    enabled (wanted && isatty (STDOUT_FILENO) && isatty (STDERR_FILENO)),
    total (juce::jmax ((juce::int64) 1, totalSamples)), rate (sampleRate)
{
    if (enabled)
        draw (0);
}

Progress::~Progress()
{
    // Leaves the terminal on a fresh line even when the render ends early.
    if (enabled && ! finished)
        std::fputs ("\n", stderr);
}

void Progress::update (juce::int64 doneSamples)
{
    if (! enabled)
        return;
    const auto now = juce::Time::getMillisecondCounter();
    // Unsigned subtraction stays correct when the millisecond counter wraps.
    if (now - lastDrawMs < kRedrawMs)
        return;
    lastDrawMs = now;
    draw (doneSamples);
}

void Progress::finish()
{
    if (! enabled || finished)
        return;
    // Drawn without the time limit, since the last update may have been skipped.
    draw (total);
    std::fputs ("\n", stderr);
    finished = true;
}

void Progress::draw (juce::int64 doneSamples)
{
    const double fraction = juce::jlimit (0.0, 1.0, (double) doneSamples / (double) total);
    // Rounds to the nearest cell: 0.33 gives 10.56, so 11 of 32.
    const int filled = (int) (fraction * kBarWidth + 0.5);
    juce::String bar;
    for (int i = 0; i < kBarWidth; ++i)
        bar << (i < filled ? juce::String::fromUTF8 ("█") : juce::String::fromUTF8 ("░"));
    const auto line =
        "\rRendern " + bar + " " + juce::String (juce::roundToInt (fraction * 100.0)).paddedLeft (' ', 3) + " %  " +
        juce::String (juce::jmin (doneSamples, total) / rate, 1) + " / " + juce::String (total / rate, 1) + " s ";
    std::fputs (line.toRawUTF8(), stderr);
    // The line has no newline, so it is flushed explicitly.
    std::fflush (stderr);
}
} // namespace bw::render
