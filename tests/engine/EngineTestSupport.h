#pragma once

#include "engine/CarveEngine.h"
#include "model/Bands.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace bw::enginetest
{
inline constexpr double kSampleRate = 48000.0;
inline constexpr double kPi = 3.14159265358979323846;

// Deterministic white noise in [-amplitude, amplitude]; every run of a test sees the same signal.
inline std::vector<float> noise (int length, uint32_t seed, float amplitude = 0.5f)
{
    std::vector<float> out ((size_t) length);
    uint32_t state = seed * 2654435761u + 1u;
    for (auto& s : out)
    {
        state = state * 1664525u + 1013904223u;
        s = amplitude * ((float) (state >> 8) / 8388608.0f - 1.0f);
    }
    return out;
}

// A sine that completes a whole number of cycles in 1024 samples at 48 kHz, so it falls exactly on
// a bin centre for every transform length of the engine and leaks into its two neighbours only.
inline std::vector<float> binCentredSine (int length, int binOf1024, float amplitude)
{
    std::vector<float> out ((size_t) length);
    for (int i = 0; i < length; ++i)
        out[(size_t) i] = amplitude * (float) std::sin (2.0 * kPi * binOf1024 * (i % 1024) / 1024.0);
    return out;
}

inline float delayed (const std::vector<float>& signal, int index, int delay)
{
    const int source = index - delay;
    return source >= 0 ? signal[(size_t) source] : 0.0f;
}

// The gain the stage applies for g dB, computed the way the stage does.
inline float linearGain (float gainDb)
{
    return std::exp (0.115129255f * gainDb);
}

// Makes a prepared carve engine hold the given band gains for ever: the smoothing coefficients
// are set to 1, so with no peer and no mirror every frame keeps cut and boost where they are.
// This lets the gain stage be checked against exact, chosen band gains.
inline void holdBandGains (CarveEngine& carve, const float* bandGainDb)
{
    for (int k = 0; k < kNumBands; ++k)
    {
        carve.cutDb[k] = std::min (bandGainDb[k], 0.0f);
        carve.boostDb[k] = std::max (bandGainDb[k], 0.0f);
        carve.gainDb[k] = bandGainDb[k];
        carve.attackCoef[k] = carve.releaseCoef[k] = 1.0f;
        carve.slowAttackCoef[k] = carve.slowReleaseCoef[k] = 1.0f;
    }
}

inline void fillBands (float* bands, float value)
{
    std::fill (bands, bands + kNumBands, value);
}

// A peer view with one peer at levelDb in every band that counts against this instance.
inline PeerView peerInEveryBand (float levelDb, float amount = 1.0f, float mirror = 0.0f)
{
    PeerView view;
    fillBands (view.peerAll, levelDb);
    fillBands (view.peerDominant, levelDb);
    view.amount = amount;
    view.mirror = mirror;
    return view;
}

// Priority mode with the given limit and times, the whole range carved.
inline CarveSettings priorityCarve (float maxCutDb, float attackMs, float releaseMs)
{
    CarveSettings settings;
    settings.autoMode = false;
    settings.maxCutDb = maxCutDb;
    settings.attackMs = attackMs;
    settings.releaseMs = releaseMs;
    return settings;
}
} // namespace bw::enginetest
