#include "bus/PeerScan.h"

#include "common/CpuFeatures.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <iterator>

#if BW_HAS_AVX2_BUILDS
#include <immintrin.h>
#endif

namespace bw
{
namespace
{
// Both run once or twice per peer, for up to 63 peers in a block that runs a frame.
BW_INLINE_INTO_BOTH void takeLouderBody (float* into, const float* bands) noexcept
{
    for (int k = 0; k < kNumBands; ++k)
        into[k] = std::max (into[k], bands[k]);
}

#if BW_HAS_AVX2_BUILDS
BW_AVX2_BUILD void takeLouderAvx2 (float* into, const float* bands) noexcept
{
    takeLouderBody (into, bands);
}

// payloadIsFinite's test, eight bands at a time: a band is not finite when its exponent bits are
// all set. One test of all lanes at the end, where the compiler's build of payloadIsFinite folded
// the lanes together in a chain of shifts.
BW_AVX2_BUILD bool isFiniteAvx2 (const SlotSnapshot& peer) noexcept
{
    static_assert (kNumBands % 8 == 0);
    const __m256i exponent = _mm256_set1_epi32 (0x7f800000);
    __m256i nonFinite = _mm256_setzero_si256();
    for (int k = 0; k < kNumBands; k += 8)
    {
        const __m256i bits = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (peer.bands + k));
        nonFinite = _mm256_or_si256 (nonFinite, _mm256_cmpeq_epi32 (_mm256_and_si256 (bits, exponent), exponent));
    }
    const auto finite = [] (float value)
    {
        uint32_t bits;
        std::memcpy (&bits, &value, sizeof (bits));
        return (bits & 0x7f800000u) != 0x7f800000u;
    };
    return _mm256_testz_si256 (nonFinite, nonFinite) != 0 && finite (peer.priority) && finite (peer.amount);
}
#endif

void takeLouder (float* into, const float* bands) noexcept
{
#if BW_HAS_AVX2_BUILDS
    if (cpu::hasAvx2)
        return takeLouderAvx2 (into, bands);
#endif
    takeLouderBody (into, bands);
}

bool isFinite (const SlotSnapshot& peer) noexcept
{
#if BW_HAS_AVX2_BUILDS
    if (cpu::hasAvx2)
        return isFiniteAvx2 (peer);
#endif
    return payloadIsFinite (peer);
}

// Folds the peers' copies into the view, in slot order.
class Merger
{
public:
    Merger (PeerView& view, bool autoModeIn, float ownPriorityIn) noexcept :
        out (view), autoMode (autoModeIn), ownPriority (ownPriorityIn)
    {
    }

    void merge (const SlotSnapshot& peer) noexcept
    {
        if (! isFinite (peer))
            return;
        if ((peer.flags & busflags::master) != 0)
        {
            if (! masterSeen)
            {
                masterSeen = true;
                masterAmount = peer.amount;
                masterMixOn = (peer.flags & busflags::mixOn) != 0;
            }
            return; // a master's own levels never count as a collision
        }
        takeLouder (out.peerAll, peer.bands);
        // In automatic mode every track counts, so the dominant view is peerAll, copied once at
        // the end.
        if (! autoMode && peer.priority > ownPriority)
            takeLouder (out.peerDominant, peer.bands);
    }

    PeerView& out;
    const bool autoMode;
    const float ownPriority;
    bool masterSeen = false;
    bool masterMixOn = false;
    float masterAmount = 1.0f;
};
} // namespace

void buildPeerView (const SharedBus& bus, int ownSlot, uint32_t nowMs, float ownPriority, float ownMode,
                    float amountFraction, float mirrorFraction, PeerView& out) noexcept
{
    std::fill (std::begin (out.peerAll), std::end (out.peerAll), kNothingDb);
    std::fill (std::begin (out.peerDominant), std::end (out.peerDominant), kNothingDb);

    Merger merger (out, ownMode < 0.5f, ownPriority);
    if (ownSlot >= 0 && ownSlot < kBusSlots)
    {
        // Each copy is merged one peer later than it is read: it is written with scalar stores
        // and merged with vector loads, which would otherwise wait for those stores to drain.
        SlotSnapshot copies[2];
        const SlotSnapshot* pending = nullptr;
        int next = 0;
        for (int i = 0; i < kBusSlots; ++i)
        {
            if (i == ownSlot || ! bus.isFresh (i, nowMs))
                continue;
            SlotSnapshot& copy = copies[next];
            const bool read = bus.readLevels (i, copy); // refuses torn copies; merge() non-finite ones
            if (pending != nullptr)
                merger.merge (*pending);
            pending = read ? &copy : nullptr;
            next ^= read ? 1 : 0;
        }
        if (pending != nullptr)
            merger.merge (*pending);
        if (merger.autoMode)
            std::copy (std::begin (out.peerAll), std::end (out.peerAll), std::begin (out.peerDominant));
    }

    float mirror = mirrorFraction;
    if (merger.masterSeen && merger.masterMixOn)
    {
        out.amount = amountFraction * merger.masterAmount;
        mirror = merger.masterAmount * mirrorFraction;
    }
    else if (merger.masterSeen)
    {
        out.amount = 0.0f;
        mirror = 0.0f;
    }
    else
    {
        out.amount = amountFraction;
    }
    // Written so that a NaN mirror counts as none: the carve engine would keep its last one.
    out.mirror = std::max (0.0f, mirror);
}
} // namespace bw
