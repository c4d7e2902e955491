#pragma once

// Payloads that carry their own proof of integrity, shared by bw_test_child (which writes them)
// and the tests (which check them). A copy that mixes two publications, or a log line that was
// torn or interleaved with another, no longer checks out.

#include "bus/SharedBus.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace bw::test
{
// Publication number g fills every field from g. All values stay exact in float for g < 2^21.
struct Publication
{
    char name[kSlotNameBytes] = {};
    float priority = 0.0f;
    float bands[kNumBands] = {};
    uint32_t flags = 0;
    float amount = 0.0f;
};

inline constexpr uint32_t kMaxPublication = 1u << 21;

// The name length varies with g, so a torn copy of a shorter name after a longer one would show
// left-over characters.
inline std::string publicationName (uint32_t g)
{
    return "gen" + std::to_string (g) + std::string (g % 48, '.');
}

inline Publication makePublication (uint32_t g)
{
    Publication p;
    const auto name = publicationName (g);
    std::memcpy (p.name, name.c_str(), name.size() + 1);
    p.priority = (float) g;
    for (int k = 0; k < kNumBands; ++k)
        p.bands[k] = (float) g + (float) k * 0.5f;
    p.flags = g;
    p.amount = (float) g * 0.25f;
    return p;
}

// True when the snapshot is exactly one publication; its number goes to g.
inline bool isWholePublication (const SlotSnapshot& s, uint32_t& g)
{
    if (! (s.priority >= 1.0f && s.priority < (float) kMaxPublication))
        return false;
    g = (uint32_t) s.priority;
    const auto expected = makePublication (g);
    return std::memcmp (s.bands, expected.bands, sizeof (s.bands)) == 0 && s.flags == expected.flags &&
           s.amount == expected.amount && std::memcmp (s.name, expected.name, sizeof (s.name)) == 0;
}

inline uint32_t fnv1a (const std::string& text)
{
    uint32_t h = 2166136261u;
    for (char c : text)
        h = (h ^ (uint32_t) (unsigned char) c) * 16777619u;
    return h;
}

// A log message "FLOOD <writer> <seq> <filler> #<checksum>"; the filler length varies so that
// lines of different lengths meet at every offset.
inline std::string floodMessage (const std::string& writer, int seq)
{
    auto body = "FLOOD " + writer + " " + std::to_string (seq) + " " + std::string ((size_t) (seq % 61), 'x');
    char sum[16];
    std::snprintf (sum, sizeof (sum), " #%08x", fnv1a (body));
    return body + sum;
}

// Splits a valid flood message into writer and sequence number; false for anything else.
inline bool parseFloodMessage (const std::string& message, std::string& writer, int& seq)
{
    const auto hash = message.rfind (" #");
    if (message.rfind ("FLOOD ", 0) != 0 || hash == std::string::npos || message.size() != hash + 10)
        return false;
    const auto body = message.substr (0, hash);
    char sum[16];
    std::snprintf (sum, sizeof (sum), "%08x", fnv1a (body));
    if (message.compare (hash + 2, 8, sum) != 0)
        return false;
    const auto writerEnd = body.find (' ', 6);
    if (writerEnd == std::string::npos)
        return false;
    writer = body.substr (6, writerEnd - 6);
    seq = std::atoi (body.c_str() + writerEnd + 1);
    return floodMessage (writer, seq) == message;
}
} // namespace bw::test
