#pragma once

#include "model/Bands.h"

#include <cstdint>

namespace bw
{
// Decides per band how far this instance lowers its own signal where other tracks collide with
// it, and how much it lifts bands only it occupies (mirror). Cuts and boosts are smoothed with
// attack/release times that are longer for low bands and shorter for high ones.
class CarveEngine
{
public:
    static constexpr float kMaxBoostDb = 1.5f;

    void prepare (double sampleRate, int hop);

    // Called once per audio block with this block's settings and peer view: applyOwnSettings and
    // applyPeerView together.
    void applySettings (bool autoModeIn, bool masterIn, float mirrorFraction, const float* peerAll,
                        float amountFraction, float maxCutDbIn, float rangeLoHz, float rangeHiHz, float attackMsIn,
                        float releaseMsIn, const float* peerDominant) noexcept;

    // The settings that come from the instance's own parameters alone.
    void applyOwnSettings (bool autoModeIn, bool masterIn, float maxCutDbIn, float rangeLoHz, float rangeHiHz,
                           float attackMsIn, float releaseMsIn) noexcept;

    // What the bus contributes: both peer arrays and the effective amount and mirror. Only frames
    // read them, so a block without a frame may leave them as they are (see blockRunsFrame).
    void applyPeerView (const float* peerAll, const float* peerDominant, float amountFraction,
                        float mirrorFraction) noexcept;

    // Called once per frame after the analyzer updated ownDb.
    void updateGains (const float* ownDb) noexcept;

    // Takes over the running state and settings of another level's engine (quality switch).
    void takeOver (const CarveEngine& other) noexcept;

    double sampleRate = 48000.0;
    int32_t hop = 512;
    float gainDb[kNumBands] = {};
    float cutDb[kNumBands] = {};
    float boostDb[kNumBands] = {};
    float peerDominantDb[kNumBands] = {};
    float peerAllDb[kNumBands] = {};
    float centreHz[kNumBands] = {};
    float timeFactor[kNumBands] = {};
    float attackCoef[kNumBands] = {};
    float releaseCoef[kNumBands] = {};
    float slowAttackCoef[kNumBands] = {};
    float slowReleaseCoef[kNumBands] = {};
    float amount = 1.0f;
    float maxCut = 6.0f;
    float rangeLo = 40.0f;
    float rangeHi = 18000.0f;
    float attackMs = 10.0f;
    float releaseMs = 150.0f;
    float mirror = 0.0f;
    bool coefDirty = true;
    bool autoMode = true;
    bool isMaster = false;

private:
    void computeCoefficients() noexcept;
};
} // namespace bw
