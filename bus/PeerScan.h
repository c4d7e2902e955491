#pragma once

#include "bus/SharedBus.h"
#include "model/PeerView.h"

#include <cstdint>
#include <vector>

namespace bw
{
// Scans the fresh slots of the bus other than ownSlot into a peer view. Tracks fill the peer
// arrays (all of them into peerAll; in priority mode only higher priorities into peerDominant);
// the first fresh master scales amount and mirror, or switches carving off while its mix is 0.
// Without an own slot nothing is read, and the view holds the own amount and mirror. Lock-free
// and allocation-free: the audio callback runs it.
void buildPeerView (const SharedBus& bus, int ownSlot, uint32_t nowMs, float ownPriority, float ownMode,
                    float amountFraction, float mirrorFraction, PeerView& out) noexcept;

// buildPeerView in every build this processor runs, the baseline's first (and AVX2's where it
// has it), for the checks that all of them build the same view.
struct PeerScanBuild
{
    const char* name;
    void (*buildPeerView) (const SharedBus&, int, uint32_t, float, float, float, float, PeerView&) noexcept;
};
std::vector<PeerScanBuild> peerScanBuilds();
} // namespace bw
