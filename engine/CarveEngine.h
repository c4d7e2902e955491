#pragma once

#include "model/Bands.h"
#include "model/PeerView.h"

#include <cstdint>

namespace bw
{
// The carve settings that come from the instance's own parameters, as the host set them for a
// block.
struct CarveSettings
{
    bool autoMode = true; // automatic mode; priority mode when false
    bool master = false;
    float maxCutDb = 6.0f;
    float rangeLoHz = 40.0f;
    float rangeHiHz = 18000.0f;
    float attackMs = 10.0f;
    float releaseMs = 150.0f;
};

// Decides per band how far this instance lowers its own signal where other tracks collide with
// it, and how much it lifts bands only it occupies (mirror). Cuts and boosts are smoothed with
// attack/release times that are longer for low bands and shorter for high ones.
class CarveEngine
{
public:
    static constexpr float kMaxBoostDb = 1.5f;

    void prepare (double sampleRate, int hop);

    // Once per audio block, before it is processed. A setting that is no finite number (a host
    // may send anything) is ignored and the previous one kept.
    void applySettings (const CarveSettings& settings) noexcept;

    // What the bus contributes: both peer arrays and the effective amount and mirror, with the
    // same rule for numbers that are not finite. Only frames read them, so a block without a frame
    // may leave them as they are (QualityEngine::blockRunsFrame).
    void applyPeerView (const PeerView& view) noexcept;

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
    // updateGains' loop over as many bands as it takes four at a time, with vector instructions;
    // returns how many that was.
    int updateGainsFourAtATime (const float* ownDb, float mirrorMaxDb) noexcept;
};
} // namespace bw
