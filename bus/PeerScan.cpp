#include "bus/PeerScan.h"

#include "common/CpuFeatures.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <iterator>

#if BW_HAS_AVX2_BUILDS
#include <immintrin.h>
#endif

namespace bw
{
namespace
{
// Where a peer's consistent copy goes in the view.
struct PeerCounts
{
    bool all = false;      // its bands count into peerAll
    bool dominant = false; // and into peerDominant
};

// The rules of the scan, once for both builds of its loop: what each peer's copy counts for, in
// slot order, and what the first master said. The builds fold the bands themselves.
class PeerRules
{
public:
    PeerRules (bool autoModeIn, float ownPriorityIn) noexcept : autoMode (autoModeIn), ownPriority (ownPriorityIn) {}

    PeerCounts take (float priority, uint32_t flags, float amount, bool bandsFinite) noexcept
    {
        ++copiesRead;
        // Slots are written by other processes: a non-finite value anywhere in a copy makes all
        // of it count for nothing, as a torn one does.
        if (! bandsFinite || ! std::isfinite (priority) || ! std::isfinite (amount))
            return {};
        if ((flags & busflags::master) != 0)
        {
            if (! masterSeen)
            {
                masterSeen = true;
                masterAmount = amount;
                masterMixOn = (flags & busflags::mixOn) != 0;
            }
            return {}; // a master's own levels never count as a collision
        }
        // In automatic mode every track counts, so the dominant view is peerAll, copied once at
        // the end.
        return { true, ! autoMode && priority > ownPriority };
    }

    const bool autoMode;
    const float ownPriority;
    bool masterSeen = false;
    bool masterMixOn = false;
    float masterAmount = 1.0f;
    int copiesRead = 0;
};

void takeLouder (float* into, const float* bands) noexcept
{
    for (int k = 0; k < kNumBands; ++k)
        into[k] = std::max (into[k], bands[k]);
}

// The baseline build: each slot copied (SharedBus::readLevels) and folded from the copy.
void scanBaseline (const SharedBus& bus, int ownSlot, uint32_t nowMs, PeerRules& rules, PeerView& out) noexcept
{
    std::fill (std::begin (out.peerAll), std::end (out.peerAll), kNothingDb);
    std::fill (std::begin (out.peerDominant), std::end (out.peerDominant), kNothingDb);
    const auto merge = [&] (const SlotSnapshot& peer)
    {
        const auto counts = rules.take (peer.priority, peer.flags, peer.amount, payloadIsFinite (peer));
        if (counts.all)
            takeLouder (out.peerAll, peer.bands);
        if (counts.dominant)
            takeLouder (out.peerDominant, peer.bands);
    };
    // Each copy is merged one peer later than it is read: it is written with scalar stores and
    // merged with vector loads, which would otherwise wait for those stores to drain.
    SlotSnapshot copies[2];
    const SlotSnapshot* pending = nullptr;
    int next = 0;
    for (int i = 0; i < kBusSlots; ++i)
    {
        if (i == ownSlot || ! bus.isFresh (i, nowMs))
            continue;
        SlotSnapshot& copy = copies[next];
        const bool read = bus.readLevels (i, copy);
        if (pending != nullptr)
            merge (*pending);
        pending = read ? &copy : nullptr;
        next ^= read ? 1 : 0;
    }
    if (pending != nullptr)
        merge (*pending);
    if (rules.autoMode)
        std::copy (std::begin (out.peerAll), std::end (out.peerAll), std::begin (out.peerDominant));
}

#if BW_HAS_AVX2_BUILDS
constexpr int kBandVectors = kNumBands / 8;
static_assert (kNumBands % 8 == 0 && sizeof (std::atomic<float>) == sizeof (float));

// Eight bands of a slot in one load. Written in assembly: to the compiler it is a read of memory
// it knows nothing about, not a plain read of atomics that other processes write. A load that
// overlaps a publication may see a torn value in any band, which the sequence counter around the
// copy refuses, as it refuses torn single loads.
BW_AVX2_BUILD inline __m256 loadBands (const std::atomic<float>* from) noexcept
{
    __m256 bands;
    asm volatile("vmovups %1, %0" : "=x"(bands) : "m"(*reinterpret_cast<const float (*)[8]> (from)));
    return bands;
}

// What the AVX2 build copies of a slot. (A class, not a lambda: a lambda would be built for the
// baseline and could not take the vector loads in.)
struct SlotLevels
{
    __m256 bands[kBandVectors];
    float priority = 0.0f, amount = 0.0f;
    uint32_t flags = 0;

    BW_AVX2_BUILD void operator() (const BusSlot& s) noexcept
    {
        priority = s.priority.load (std::memory_order_relaxed);
        for (int v = 0; v < kBandVectors; ++v)
            bands[v] = loadBands (s.bands + 8 * v);
        flags = s.flags.load (std::memory_order_relaxed);
        amount = s.amount.load (std::memory_order_relaxed);
    }
};

// The AVX2 build: the slots' bands go straight into registers, are checked there and folded into
// running maxima, which are stored into the view once at the end. Copying them first, 32 single
// loads and stores per slot, cost three times as much (the stores had to drain before the vector
// loads of the check and the fold could read them).
BW_AVX2_BUILD void scanAvx2 (const SharedBus& bus, int ownSlot, uint32_t nowMs, PeerRules& rules,
                             PeerView& out) noexcept
{
    const __m256i exponent = _mm256_set1_epi32 (0x7f800000);
    __m256 all[kBandVectors], dominant[kBandVectors];
    for (int v = 0; v < kBandVectors; ++v)
        all[v] = dominant[v] = _mm256_set1_ps (kNothingDb);
    for (int i = 0; i < kBusSlots; ++i)
    {
        if (i == ownSlot || ! bus.isFresh (i, nowMs))
            continue;
        SlotLevels peer;
        if (! bus.readConsistent (i, peer))
            continue;
        // A band is not finite when its exponent bits are all set; one test of all lanes.
        __m256i nonFinite = _mm256_setzero_si256();
        for (int v = 0; v < kBandVectors; ++v)
        {
            const __m256i bits = _mm256_castps_si256 (peer.bands[v]);
            nonFinite = _mm256_or_si256 (nonFinite, _mm256_cmpeq_epi32 (_mm256_and_si256 (bits, exponent), exponent));
        }
        const auto counts =
            rules.take (peer.priority, peer.flags, peer.amount, _mm256_testz_si256 (nonFinite, nonFinite) != 0);
        // max (peer, running) keeps the running value on a tie, as std::max (running, peer) does.
        if (counts.all)
            for (int v = 0; v < kBandVectors; ++v)
                all[v] = _mm256_max_ps (peer.bands[v], all[v]);
        if (counts.dominant)
            for (int v = 0; v < kBandVectors; ++v)
                dominant[v] = _mm256_max_ps (peer.bands[v], dominant[v]);
    }
    for (int v = 0; v < kBandVectors; ++v)
    {
        _mm256_storeu_ps (out.peerAll + 8 * v, all[v]);
        _mm256_storeu_ps (out.peerDominant + 8 * v, rules.autoMode ? all[v] : dominant[v]);
    }
}
#endif

using Scan = void (*) (const SharedBus&, int, uint32_t, PeerRules&, PeerView&) noexcept;

template <Scan scan>
void buildPeerViewWith (const SharedBus& bus, int ownSlot, uint32_t nowMs, float ownPriority, float ownMode,
                        float amountFraction, float mirrorFraction, PeerView& out) noexcept
{
    PeerRules rules (ownMode < 0.5f, ownPriority);
    if (ownSlot >= 0 && ownSlot < kBusSlots)
    {
        scan (bus, ownSlot, nowMs, rules, out);
    }
    else
    {
        std::fill (std::begin (out.peerAll), std::end (out.peerAll), kNothingDb);
        std::fill (std::begin (out.peerDominant), std::end (out.peerDominant), kNothingDb);
    }

    float mirror = mirrorFraction;
    if (rules.masterSeen && rules.masterMixOn)
    {
        out.amount = amountFraction * rules.masterAmount;
        mirror = rules.masterAmount * mirrorFraction;
    }
    else if (rules.masterSeen)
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
    out.peersRead = rules.copiesRead;
}
} // namespace

void buildPeerView (const SharedBus& bus, int ownSlot, uint32_t nowMs, float ownPriority, float ownMode,
                    float amountFraction, float mirrorFraction, PeerView& out) noexcept
{
#if BW_HAS_AVX2_BUILDS
    if (cpu::hasAvx2)
        return buildPeerViewWith<scanAvx2> (bus, ownSlot, nowMs, ownPriority, ownMode, amountFraction, mirrorFraction,
                                            out);
#endif
    buildPeerViewWith<scanBaseline> (bus, ownSlot, nowMs, ownPriority, ownMode, amountFraction, mirrorFraction, out);
}

std::vector<PeerScanBuild> peerScanBuilds()
{
    std::vector<PeerScanBuild> builds{ { "baseline", &buildPeerViewWith<scanBaseline> } };
#if BW_HAS_AVX2_BUILDS
    if (cpu::hasAvx2)
        builds.push_back ({ "AVX2", &buildPeerViewWith<scanAvx2> });
#endif
    return builds;
}
} // namespace bw
