/*
 * Turns this instance's band levels and those of its peers into one smoothed gain in dB per band.
 * Preparing derives band centres and smoothing coefficients from sample rate and hop; settings and
 * the peer view are then stored, and each frame's update reads them to set a target cut and a
 * target boost. The two are smoothed separately, each from its own last value, then summed. Taking
 * over another engine copies that running state, so the gains carry on from where they were.
 */
#include "engine/CarveEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace bw
{
namespace
{
// Settings arrive from host automation once per block. A non-finite value would stick in the
// smoothed cut or boost for good, so it is ignored and the previous setting kept.
void takeIfFinite (float& setting, float value) noexcept
{
    if (std::isfinite (value))
        setting = value;
}
} // namespace

// Resets gains and peer levels but keeps the settings, amount and mirror, so the coefficients come
// from the attack and release times held at this moment.
void CarveEngine::prepare (double newSampleRate, int newHop)
{
    sampleRate = newSampleRate;
    hop = newHop;
    for (int k = 0; k < kNumBands; ++k)
    {
        const double c = bandCentreHz (k);
        centreHz[k] = (float) c;
        // 0 at kLowestHz, 1 at kLowestHz * kBandSpan, on a log scale. The factor falls from 1.6 to
        // 0.6 along it: a 10 ms attack acts as 16 ms at the bottom and 6 ms at the top.
        const double position = std::clamp (std::log (c / kLowestHz) / std::log (kBandSpan), 0.0, 1.0);
        timeFactor[k] = (float) (1.6 - position);
    }
    coefDirty = false;
    computeCoefficients();

    std::fill (std::begin (gainDb), std::end (gainDb), 0.0f);
    std::fill (std::begin (cutDb), std::end (cutDb), 0.0f);
    std::fill (std::begin (boostDb), std::end (boostDb), 0.0f);
    std::fill (std::begin (peerDominantDb), std::end (peerDominantDb), kNothingDb);
    std::fill (std::begin (peerAllDb), std::end (peerAllDb), kNothingDb);
}

void CarveEngine::computeCoefficients() noexcept
{
    const double t = hop / sampleRate;
    // The 1 ms floor keeps the divisors below above zero. With hop 512 at 48 kHz, factor 1 and 10
    // ms, exp(-10.67 / 10) is about 0.34: a third of the distance to the target is left after one
    // frame.
    const double a = std::max (attackMs, 1.0f) * 0.001;
    const double r = std::max (releaseMs, 1.0f) * 0.001;
    for (int k = 0; k < kNumBands; ++k)
    {
        const double f = timeFactor[k];
        attackCoef[k] = (float) std::exp (-t / (f * a));
        releaseCoef[k] = (float) std::exp (-t / (f * r));
        slowAttackCoef[k] = (float) std::exp (-t / (f * 2.0 * a));
        slowReleaseCoef[k] = (float) std::exp (-t / (f * 2.0 * r));
    }
}

void CarveEngine::applySettings (const CarveSettings& settings) noexcept
{
    autoMode = settings.autoMode;
    isMaster = settings.master;
    takeIfFinite (maxCut, settings.maxCutDb);
    takeIfFinite (rangeLo, settings.rangeLoHz);
    takeIfFinite (rangeHi, settings.rangeHiHz);
    const float newAttackMs = std::isfinite (settings.attackMs) ? settings.attackMs : attackMs;
    const float newReleaseMs = std::isfinite (settings.releaseMs) ? settings.releaseMs : releaseMs;
    if (newAttackMs != attackMs || newReleaseMs != releaseMs || coefDirty)
    {
        attackMs = newAttackMs;
        releaseMs = newReleaseMs;
        coefDirty = false;
        computeCoefficients();
    }
}

void CarveEngine::applyPeerView (const PeerView& view) noexcept
{
    std::memcpy (peerAllDb, view.peerAll, sizeof (peerAllDb));
    std::memcpy (peerDominantDb, view.peerDominant, sizeof (peerDominantDb));
    takeIfFinite (amount, view.amount);
    if (std::isfinite (view.mirror))
        mirror = std::max (0.0f, view.mirror);
}

void CarveEngine::updateGains (const float* ownDb) noexcept
{
    // A master goes flat at once, with no release; if it stops being one, smoothing starts again
    // from 0 dB.
    if (isMaster)
    {
        std::fill (std::begin (gainDb), std::end (gainDb), 0.0f);
        std::fill (std::begin (cutDb), std::end (cutDb), 0.0f);
        std::fill (std::begin (boostDb), std::end (boostDb), 0.0f);
        return;
    }

    const float mirrorMaxDb = std::min (mirror * kMaxBoostDb, kMaxBoostDb);

    for (int k = 0; k < kNumBands; ++k)
    {
        const float own = ownDb[k];
        const float dom = peerDominantDb[k];
        const float all = peerAllDb[k];
        const bool inRange = rangeLo <= centreHz[k] && centreHz[k] <= rangeHi;

        float target = 0.0f;
        if (inRange)
        {
            // How far the quieter of the two lies above the gate, through a soft knee 6 dB wide.
            const float x = std::min (dom, own) - kGateDb;
            if (x > -3.0f)
            {
                // The quadratic meets both straight parts without a kink: x = -3 gives 0, x = 0
                // gives 0.75, x = 3 gives 3 with slope 1.
                const float knee = x >= 3.0f ? x : (x + 3.0f) * (x + 3.0f) / 12.0f;
                const float limited = knee * amount < 0.0f ? 0.0f : std::min (maxCut, knee * amount);
                if (autoMode)
                {
                    // Smooth step from 1.5 dB to 9 dB of peer dominance.
                    if (dom > own + 1.5f)
                    {
                        // A peer 5.25 dB louder gives u = 0.5 and half the limited cut; from 9 dB
                        // on the cut is full.
                        const float u = std::clamp ((dom - own - 1.5f) / 7.5f, 0.0f, 1.0f);
                        target = u * u * (3.0f - 2.0f * u) * limited;
                    }
                }
                else
                {
                    // Relative loudness plays no part here: buildPeerView has already kept peers
                    // without a higher priority out of the dominant levels.
                    target = limited;
                }
            }
        }

        // Cuts are stored as negative dB, so a value above -target still has to go deeper and
        // takes the attack. From 0 towards -6 with a coefficient of 0.34, the first frame reaches
        // about -3.96.
        const float cutA = cutDb[k] > -target ? attackCoef[k] : releaseCoef[k];
        cutDb[k] = -target + (cutDb[k] + target) * cutA;

        // This tests the levels of all non-master peers, so even one that causes no cut in
        // priority mode blocks the boost.
        const float boostTarget =
            (mirrorMaxDb > 0.0f && inRange && own > kGateDb && all <= kGateDb) ? mirrorMaxDb : 0.0f;
        const float boostA = boostTarget > boostDb[k] ? slowAttackCoef[k] : slowReleaseCoef[k];
        boostDb[k] = boostTarget + (boostDb[k] - boostTarget) * boostA;

        gainDb[k] = std::min (cutDb[k] + boostDb[k], kMaxBoostDb);
    }
}

// Sample rate, hop, band centres and time factors stay this engine's own, as prepare set them.
void CarveEngine::takeOver (const CarveEngine& other) noexcept
{
    std::memcpy (gainDb, other.gainDb, sizeof (gainDb));
    std::memcpy (cutDb, other.cutDb, sizeof (cutDb));
    std::memcpy (boostDb, other.boostDb, sizeof (boostDb));
    std::memcpy (peerDominantDb, other.peerDominantDb, sizeof (peerDominantDb));
    std::memcpy (peerAllDb, other.peerAllDb, sizeof (peerAllDb));
    amount = other.amount;
    maxCut = other.maxCut;
    rangeLo = other.rangeLo;
    rangeHi = other.rangeHi;
    mirror = other.mirror;
    autoMode = other.autoMode;
    isMaster = other.isMaster;

    // The coefficients depend on this engine's own hop, so they are recomputed, not copied.
    if (attackMs != other.attackMs || releaseMs != other.releaseMs)
    {
        attackMs = other.attackMs;
        releaseMs = other.releaseMs;
        coefDirty = false;
        computeCoefficients();
    }
    else if (coefDirty)
    {
        coefDirty = false;
        computeCoefficients();
    }
}
} // namespace bw
