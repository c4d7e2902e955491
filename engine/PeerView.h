#pragma once

#include "model/Bands.h"

#include <cstdint>

namespace bw
{
class SharedBus;

// What this instance sees of the other tracks in one audio block.
struct PeerView
{
    float peerAll[kNumBands];      // loudest peer track of any priority, per band
    float peerDominant[kNumBands]; // loudest peer that counts against this instance, per band
    float amount = 1.0f;           // effective amount fraction (own × master)
    float mirror = 0.0f;           // effective mirror fraction
};

// Scans the fresh slots of the bus once per block. Tracks fill the peer arrays (all of them
// into peerAll; in priority mode only higher priorities into peerDominant); the first fresh
// master scales amount and mirror, or switches carving off while its mix is 0.
void buildPeerView (const SharedBus& bus, int ownSlot, uint32_t nowMs, float ownPriority, float ownMode,
                    float amountFraction, float mirrorFraction, PeerView& out) noexcept;
} // namespace bw
