/*
 * Runs the spectral gain stage at one of several quality levels and crossfades when the level
 * changes. Each level has its own gain stage, analyzer and carve state, all prepared up front,
 * while one ring of recent dry input is shared between them. A switch hands the old level's state
 * to the new one and primes it from that ring. The next process call then runs both levels on the
 * same input, blends them and retires the old one.
 */
#include "engine/QualityEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace bw
{
QualityEngine::QualityEngine()
{
    prepare (kFallbackSampleRate, kDefaultQualityLevel);
}

void QualityEngine::prepare (double hostSampleRate, int level)
{
    const double sampleRate =
        std::isfinite (hostSampleRate) && hostSampleRate > 0.0 ? hostSampleRate : kFallbackSampleRate;
    for (int k = 0; k < kNumLevels; ++k)
    {
        const int n = fftSizeForLevel (k);
        gains[k].prepare (sampleRate, kQualityLevels[k].fftOrder);
        analyzers[k].prepare (sampleRate, n, n / 4);
        carves[k].prepare (sampleRate, n / 4);
    }
    historyL.assign (kHistorySize, 0.0f);
    historyR.assign (kHistorySize, 0.0f);
    scratchL.assign (kMaxCrossfade, 0.0f);
    scratchR.assign (kMaxCrossfade, 0.0f);
    currentLevel = std::clamp (level, 0, kNumLevels - 1);
    historyWritePos = 0;
    // -1 means no level is fading out; process and blockRunsFrame both test for it.
    previousLevel = -1;
}

void QualityEngine::switchLevel (int newLevel) noexcept
{
    newLevel = std::clamp (newLevel, 0, kNumLevels - 1);
    if (newLevel == currentLevel)
        return;
    const int old = currentLevel;

    // The order matters: prime reads the new level's gainDb, so takeOver must have filled it
    // first. The history still ends at the last processed block, and previousDelta is the mode
    // that block ran with.
    std::memcpy (analyzers[newLevel].bandDb, analyzers[old].bandDb, sizeof (analyzers[old].bandDb));
    carves[newLevel].takeOver (carves[old]);
    gains[newLevel].prime ({ historyL.data(), historyR.data(), kHistorySize, historyWritePos }, carves[newLevel].gainDb,
                           previousDelta, gains[old].mixRamp);

    previousLevel = old;
    currentLevel = newLevel;
}

bool QualityEngine::blockRunsFrame (int requestedLevel, int numSamples) const noexcept
{
    if (numSamples <= 0)
        return false;
    // With a hop of 256 and the counter at 200, 56 samples reach a frame and 55 do not.
    const auto reachesFrame = [] (const SpectralGain& stage, int count)
    { return stage.hopCounter + count >= stage.hop; };
    const int fade = std::min (numSamples, kMaxCrossfade);
    const int level = std::clamp (requestedLevel, 0, kNumLevels - 1);
    if (level != currentLevel)
        // switchLevel primes the new level with its hop counter at 0, and the level that is
        // current now becomes the outgoing one.
        return numSamples >= gains[level].hop || reachesFrame (gains[currentLevel], fade);
    return reachesFrame (gains[currentLevel], numSamples) ||
           (previousLevel >= 0 && reachesFrame (gains[previousLevel], fade));
}

// Only a hint, so skipping it changes no output. The history is walked 16 floats (64 bytes) at a
// time, and the mask wraps the index only if kHistorySize is a power of two.
void QualityEngine::prefetchBlock (int requestedLevel, int numSamples, bool stereo) const noexcept
{
    if (numSamples <= 0 || std::clamp (requestedLevel, 0, kNumLevels - 1) != currentLevel ||
        ! ProcessCount::othersExist())
        return;
    const auto& stage = gains[currentLevel];
    stage.prefetchRun (numSamples, stereo);
    for (const auto* history : { &historyL, &historyR })
        for (int done = 0, at = historyWritePos; done < std::min (numSamples, kHistorySize); done += 16)
            __builtin_prefetch (history->data() + ((at + done) & (kHistorySize - 1)), 1, 2);
    if (stage.hopCounter + numSamples >= stage.hop)
        stage.prefetchFrameState (analyzers[currentLevel], carves[currentLevel], stereo);
}

void QualityEngine::process (float* left, float* right, int numSamples, bool stereo, float mix, bool delta,
                             SpectralGain::BeforeGains** beforeGains) noexcept
{
    int fadeLength = 0;
    if (previousLevel >= 0)
    {
        // The input is copied before the current level overwrites left and right in place.
        fadeLength = std::min (numSamples, kMaxCrossfade);
        std::memcpy (scratchL.data(), left, sizeof (float) * (size_t) fadeLength);
        std::memcpy (scratchR.data(), stereo ? right : left, sizeof (float) * (size_t) fadeLength);
        gains[previousLevel].process (scratchL.data(), scratchR.data(), fadeLength, stereo, analyzers[previousLevel],
                                      carves[previousLevel], mix, delta);
    }

    // The current level records the dry input for a later switch in the pass in which it reads it.
    SpectralGain::DryRecord history{ historyL.data(), historyR.data(), kHistorySize, historyWritePos };
    gains[currentLevel].process (left, right, numSamples, stereo, analyzers[currentLevel], carves[currentLevel], mix,
                                 delta, &history, beforeGains);
    historyWritePos = history.writePos;
    previousDelta = delta;

    if (fadeLength > 0)
    {
        for (int i = 0; i < fadeLength; ++i)
        {
            // The weights exclude both 0 and 1: a fade of 3 samples gives 0.25, 0.5 and 0.75.
            const float g = (float) (i + 1) / (float) (fadeLength + 1);
            left[i] = g * left[i] + (1.0f - g) * scratchL[(size_t) i];
            if (stereo)
                right[i] = g * right[i] + (1.0f - g) * scratchR[(size_t) i];
        }
        // The fade ends within this block, however short; an empty block leaves it pending.
        previousLevel = -1;
    }
}
} // namespace bw
