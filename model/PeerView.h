#pragma once

#include "model/Bands.h"

namespace bw
{
// What an instance sees of the other tracks on the bus, as the carve engine takes it: built by
// the peer scan (bus/PeerScan.h) in the blocks that run a frame. Plain data; the scan fills every
// field.
struct PeerView
{
    float peerAll[kNumBands];      // loudest peer track of any priority, per band
    float peerDominant[kNumBands]; // loudest peer that counts against this instance, per band
    float amount = 1.0f;           // effective amount fraction (own × master)
    float mirror = 0.0f;           // effective mirror fraction, never negative
    int peersRead = 0;             // fresh peers the scan read a consistent copy of
};
} // namespace bw
