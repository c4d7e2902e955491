/*
 * Condenses the bus into what the carve engine needs: the loudest peer level per band, once over
 * all non-master peers and once over those that may cause a cut, plus the effective amount and
 * mirror. A master contributes no levels but scales or switches off both amounts.
 */
#include "engine/PeerView.h"

#include "bus/SharedBus.h"

#include <algorithm>
#include <iterator>

namespace bw
{
void buildPeerView (const SharedBus& bus, int ownSlot, uint32_t nowMs, float ownPriority, float ownMode,
                    float amountFraction, float mirrorFraction, PeerView& out) noexcept
{
    std::fill (std::begin (out.peerAll), std::end (out.peerAll), kNothingDb);
    std::fill (std::begin (out.peerDominant), std::end (out.peerDominant), kNothingDb);

    bool masterSeen = false;
    bool masterMixOn = false;
    float masterAmount = 1.0f;

    // Without a valid slot no peer is read, and the caller's own fractions pass through unchanged.
    if (ownSlot >= 0 && ownSlot < kBusSlots)
    {
        const bool autoMode = ownMode < 0.5f;
        for (int i = 0; i < kBusSlots; ++i)
        {
            if (i == ownSlot || ! bus.isFresh (i, nowMs))
                continue;
            SlotSnapshot peer;
            if (! bus.readSlot (i, peer))
                continue;

            if ((peer.flags & busflags::master) != 0)
            {
                // The first master in slot order decides; later ones are still kept out of the
                // levels.
                if (! masterSeen)
                {
                    masterSeen = true;
                    masterAmount = peer.amount;
                    masterMixOn = (peer.flags & busflags::mixOn) != 0;
                }
                continue; // a master's own levels never count as a collision
            }

            // In priority mode the comparison is strict, so instances of equal priority do not cut
            // each other.
            const bool counts = autoMode || peer.priority > ownPriority;
            for (int k = 0; k < kNumBands; ++k)
            {
                out.peerAll[k] = std::max (out.peerAll[k], peer.bands[k]);
                if (counts)
                    out.peerDominant[k] = std::max (out.peerDominant[k], peer.bands[k]);
            }
        }
    }

    if (masterSeen && masterMixOn)
    {
        // An own amount of 0.8 under a master at 0.5 gives 0.4.
        out.amount = amountFraction * masterAmount;
        out.mirror = masterAmount * mirrorFraction;
    }
    else if (masterSeen)
    {
        // With zero amount the target cut is 0, so existing cuts fade out through the release.
        out.amount = 0.0f;
        out.mirror = 0.0f;
    }
    else
    {
        out.amount = amountFraction;
        out.mirror = mirrorFraction;
    }
}
} // namespace bw
