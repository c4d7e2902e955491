#pragma once

#include "bus/SharedBus.h"
#include "model/PeerView.h"

#include <cstdint>

namespace bw
{
// Scans the fresh slots of the bus other than ownSlot into a peer view. Tracks fill the peer
// arrays (all of them into peerAll; in priority mode only higher priorities into peerDominant);
// the first fresh master scales amount and mirror, or switches carving off while its mix is 0.
// Without an own slot nothing is read, and the view holds the own amount and mirror. Lock-free
// and allocation-free: the audio callback runs it.
void buildPeerView (const SharedBus& bus, int ownSlot, uint32_t nowMs, float ownPriority, float ownMode,
                    float amountFraction, float mirrorFraction, PeerView& out) noexcept;
} // namespace bw
