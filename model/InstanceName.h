#pragma once

namespace bw
{
// The name an instance publishes (the host's track name, else "Track <slot>"): up to 63 bytes of
// UTF-8 and the terminating zero. A bus slot carries exactly this many name bytes, and the
// displays' plain copies hold the same.
inline constexpr int kSlotNameBytes = 64;
} // namespace bw
