/*
 * Works out a gain in dB for each band, frame by frame: a cut where this instance's level and the
 * dominant peer's both come near or above the gate, plus a small boost where only this instance is
 * above it. The settings and the peer view are merely stored when they arrive; updateGains turns
 * them into a target per band and moves cutDb and boostDb towards it, and their sum becomes
 * gainDb. The smoothing needs the band centres, time factors and coefficients that prepare fills,
 * so prepare comes before the first frame. The calls share plain members without a lock, so they
 * must not overlap.
 */
#include "engine/CarveEngine.h"

#include "engine/VectorMath.h"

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

void CarveEngine::prepare (double newSampleRate, int newHop)
{
    sampleRate = newSampleRate;
    hop = newHop;
    for (int k = 0; k < kNumBands; ++k)
    {
        const double c = bandCentreHz (k);
        centreHz[k] = (float) c;
        // Position of the centre on a log scale, 0 at kLowestHz and 1 at the top edge. The factor
        // thus runs from 1.6 down to 0.6: an attack of 10 ms takes about 16 ms in the lowest bands
        // and 6 ms in the highest.
        const double position = std::clamp (std::log (c / kLowestHz) / std::log (kBandSpan), 0.0, 1.0);
        timeFactor[k] = (float) (1.6 - position);
    }
    coefDirty = false;
    // Reads hop, sampleRate and timeFactor, so it has to follow the loop above.
    computeCoefficients();

    std::fill (std::begin (gainDb), std::end (gainDb), 0.0f);
    std::fill (std::begin (cutDb), std::end (cutDb), 0.0f);
    std::fill (std::begin (boostDb), std::end (boostDb), 0.0f);
    std::fill (std::begin (peerDominantDb), std::end (peerDominantDb), kNothingDb);
    std::fill (std::begin (peerAllDb), std::end (peerAllDb), kNothingDb);
}

// One-pole coefficients: the share of the distance to the target that is left after one frame.
// With a hop of 512 at 48 kHz a frame lasts 10.67 ms; a 10 ms attack at factor 1 gives exp
// (-1.067), about 0.34. Times under 1 ms count as 1 ms, which keeps the divisor above zero. The
// slow pair, used for boosts, has doubled times.
void CarveEngine::computeCoefficients() noexcept
{
    const double t = hop / sampleRate;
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
    // Non-finite times are replaced before the comparison: a NaN compares unequal to everything
    // and would trigger the exponentials again in each block.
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
    // The sizes are those of the destination, so both arrays of the view must hold kNumBands
    // floats. Their values are copied unchecked, unlike amount and mirror.
    std::memcpy (peerAllDb, view.peerAll, sizeof (peerAllDb));
    std::memcpy (peerDominantDb, view.peerDominant, sizeof (peerDominantDb));
    takeIfFinite (amount, view.amount);
    if (std::isfinite (view.mirror))
        mirror = std::max (0.0f, view.mirror);
}

void CarveEngine::updateGains (const float* ownDb) noexcept
{
    // A master drops its cuts and boosts at once, without a release. Clearing the smoothed state
    // as well makes a later return to normal operation start from 0 dB.
    if (isMaster)
    {
        std::fill (std::begin (gainDb), std::end (gainDb), 0.0f);
        std::fill (std::begin (cutDb), std::end (cutDb), 0.0f);
        std::fill (std::begin (boostDb), std::end (boostDb), 0.0f);
        return;
    }

    // A mirror of 0.5 allows 0.75 dB; from 1 upwards the boost stays at kMaxBoostDb.
    const float mirrorMaxDb = std::min (mirror * kMaxBoostDb, kMaxBoostDb);

    int k = 0;
#if defined(__SSE2__) || defined(_M_X64)
    k = updateGainsFourAtATime (ownDb, mirrorMaxDb);
#endif
    // Takes the bands the vector loop left over, or all of them where there is none.
    for (; k < kNumBands; ++k)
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
                // The parabola meets both neighbours: it gives 0 at x = -3, 0.75 at x = 0 and 3 at
                // x = 3, where the straight line takes over.
                const float knee = x >= 3.0f ? x : (x + 3.0f) * (x + 3.0f) / 12.0f;
                const float limited = knee * amount < 0.0f ? 0.0f : std::min (maxCut, knee * amount);
                if (autoMode)
                {
                    // Smooth step from 1.5 dB to 9 dB of peer dominance.
                    if (dom > own + 1.5f)
                    {
                        // A peer 5.25 dB louder gives u = 0.5 and half of the limited cut; from 9
                        // dB on the cut is applied in full.
                        const float u = std::clamp ((dom - own - 1.5f) / 7.5f, 0.0f, 1.0f);
                        target = u * u * (3.0f - 2.0f * u) * limited;
                    }
                }
                else
                {
                    // Priority mode cuts by the overlap alone, whichever of the two is louder.
                    target = limited;
                }
            }
        }

        // Cuts are stored as negative dB, so a value above -target still has to deepen and takes
        // the attack. From 0 towards a 6 dB cut with a coefficient of 0.34, the first frame
        // reaches about -3.96 dB.
        const float cutA = cutDb[k] > -target ? attackCoef[k] : releaseCoef[k];
        cutDb[k] = -target + (cutDb[k] + target) * cutA;

        const float boostTarget =
            (mirrorMaxDb > 0.0f && inRange && own > kGateDb && all <= kGateDb) ? mirrorMaxDb : 0.0f;
        const float boostA = boostTarget > boostDb[k] ? slowAttackCoef[k] : slowReleaseCoef[k];
        boostDb[k] = boostTarget + (boostDb[k] - boostTarget) * boostA;

        gainDb[k] = std::min (cutDb[k] + boostDb[k], kMaxBoostDb);
    }
}

#if defined(__SSE2__) || defined(_M_X64)
// The loop of updateGains for four bands at a time. Which way a band goes (in range or not, above
// the knee or in it, cutting or releasing) changes from frame to frame with the music, so as
// branches they were mispredicted often: here every band works out each way and keeps one (in
// about half the time the branching loop took), with the scalar loop's operations in its order,
// so the gains are the same bit for bit. std::min (a, b) is b < a ? b : a, which is
// _mm_min_ps (b, a); the values a band does not keep never reach anything (exceptions are masked).
int CarveEngine::updateGainsFourAtATime (const float* ownDb, float mirrorMaxDb) noexcept
{
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps (1.0f);
    const __m128 gate = _mm_set1_ps (kGateDb);
    const __m128 lo = _mm_set1_ps (rangeLo);
    const __m128 hi = _mm_set1_ps (rangeHi);
    const __m128 amounts = _mm_set1_ps (amount);
    const __m128 maxCuts = _mm_set1_ps (maxCut);
    const __m128 maxBoost = _mm_set1_ps (kMaxBoostDb);
    const __m128 mirrorBoost = _mm_set1_ps (mirrorMaxDb);
    // All bits set, so that an AND with this mask keeps a value whole.
    const __m128 mirrorOn = mirrorMaxDb > 0.0f ? _mm_castsi128_ps (_mm_set1_epi32 (-1)) : zero;
    const __m128 automatic = autoMode ? _mm_castsi128_ps (_mm_set1_epi32 (-1)) : zero;
    const __m128 sign = _mm_set1_ps (-0.0f);

    int k = 0;
    for (; k + 4 <= kNumBands; k += 4)
    {
        const __m128 own = _mm_loadu_ps (ownDb + k);
        const __m128 dom = _mm_loadu_ps (peerDominantDb + k);
        const __m128 all = _mm_loadu_ps (peerAllDb + k);
        const __m128 centre = _mm_loadu_ps (centreHz + k);
        const __m128 inRange = _mm_and_ps (_mm_cmple_ps (lo, centre), _mm_cmple_ps (centre, hi));

        const __m128 x = _mm_sub_ps (_mm_min_ps (own, dom), gate);
        const __m128 above = _mm_add_ps (x, _mm_set1_ps (3.0f));
        const __m128 soft = _mm_div_ps (_mm_mul_ps (above, above), _mm_set1_ps (12.0f));
        const __m128 knee = selectPs (_mm_cmpge_ps (x, _mm_set1_ps (3.0f)), x, soft);
        const __m128 scaled = _mm_mul_ps (knee, amounts);
        const __m128 limited = selectPs (_mm_cmplt_ps (scaled, zero), zero, _mm_min_ps (scaled, maxCuts));

        const __m128 v = _mm_div_ps (_mm_sub_ps (_mm_sub_ps (dom, own), _mm_set1_ps (1.5f)), _mm_set1_ps (7.5f));
        const __m128 u = selectPs (_mm_cmplt_ps (v, zero), zero, _mm_min_ps (one, v));
        const __m128 smooth = _mm_mul_ps (
            _mm_mul_ps (_mm_mul_ps (u, u), _mm_sub_ps (_mm_set1_ps (3.0f), _mm_mul_ps (_mm_set1_ps (2.0f), u))),
            limited);
        // Compares dom with own + 1.5 as the scalar loop does; testing v > 0 instead could round
        // differently near the threshold.
        const __m128 dominated = _mm_cmpgt_ps (dom, _mm_add_ps (own, _mm_set1_ps (1.5f)));
        const __m128 modeTarget = selectPs (automatic, _mm_and_ps (dominated, smooth), limited);
        // The masks turn the target into 0 for bands out of range or below the knee, whatever the
        // unused formulas gave.
        const __m128 target = _mm_and_ps (_mm_and_ps (inRange, _mm_cmpgt_ps (x, _mm_set1_ps (-3.0f))), modeTarget);

        // Flipping the sign bit negates the target.
        const __m128 negTarget = _mm_xor_ps (target, sign);
        const __m128 cut = _mm_loadu_ps (cutDb + k);
        const __m128 cutA =
            selectPs (_mm_cmpgt_ps (cut, negTarget), _mm_loadu_ps (attackCoef + k), _mm_loadu_ps (releaseCoef + k));
        const __m128 newCut = _mm_add_ps (negTarget, _mm_mul_ps (_mm_add_ps (cut, target), cutA));
        _mm_storeu_ps (cutDb + k, newCut);

        const __m128 boosting = _mm_and_ps (_mm_and_ps (mirrorOn, inRange),
                                            _mm_and_ps (_mm_cmpgt_ps (own, gate), _mm_cmple_ps (all, gate)));
        const __m128 boostTarget = _mm_and_ps (boosting, mirrorBoost);
        const __m128 boost = _mm_loadu_ps (boostDb + k);
        const __m128 boostA = selectPs (_mm_cmpgt_ps (boostTarget, boost), _mm_loadu_ps (slowAttackCoef + k),
                                        _mm_loadu_ps (slowReleaseCoef + k));
        const __m128 newBoost = _mm_add_ps (boostTarget, _mm_mul_ps (_mm_sub_ps (boost, boostTarget), boostA));
        _mm_storeu_ps (boostDb + k, newBoost);

        _mm_storeu_ps (gainDb + k, _mm_min_ps (maxBoost, _mm_add_ps (newCut, newBoost)));
    }
    // The first band not handled here, where the scalar loop goes on.
    return k;
}
#endif

// Carries on from the other engine's smoothed cuts and boosts, so the gains do not jump at the
// switch. The sample rate, hop, band centres and time factors stay this engine's own, so it must
// have been prepared itself.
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
