// The peer scan reads slots while their owners publish into them, on other threads or in other
// processes: a view never holds a copy that mixes two publications of one peer.
#include "bus/PeerScan.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iterator>
#include <memory>
#include <set>
#include <thread>

namespace
{
constexpr uint32_t kNowMs = 5000000;
constexpr int kScans = 100000;

// Publication g sets every band to the same level, so a copy that mixes two publications shows
// as bands that differ.
float levelOfPublication (uint32_t g)
{
    return -100.0f + (float) (g % 97);
}
} // namespace

TEST (PeerViewConcurrency, AViewNeverMixesTwoPublicationsOfAPeer)
{
    auto bus = std::make_unique<bw::SharedBus> (bw::test::uniqueBusName ("pvc").c_str());
    const int ownSlot = bus->claimSlot (kNowMs);
    const int peerSlot = bus->claimSlot (kNowMs);
    ASSERT_GE (ownSlot, 0);
    ASSERT_GE (peerSlot, 0);

    // The peer publishes for as long as the scans run, with short pauses like the gaps between a
    // real peer's blocks; back-to-back publications would leave a reader no whole copy to take.
    std::atomic<bool> stop{ false };
    std::atomic<uint32_t> published{ 0 };
    std::thread writer (
        [&]
        {
            float levels[bw::kNumBands];
            for (uint32_t g = 0; ! stop.load (std::memory_order_relaxed); ++g)
            {
                std::fill (std::begin (levels), std::end (levels), levelOfPublication (g));
                bus->publish (peerSlot, "peer", 5.0f, levels, bw::busflags::modeValid, 1.0f, kNowMs);
                published.store (g + 1, std::memory_order_relaxed);
                const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds (2);
                while (std::chrono::steady_clock::now() < until)
                {
                }
            }
        });
    while (published.load() == 0)
        std::this_thread::yield();

    int mixed = 0;
    std::set<float> seen;
    // At least kScans scans, and on until they have overlapped a good number of publications (a
    // busy machine may hold the writer back for a while), within a bound.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    for (int scan = 0; (scan < kScans || seen.size() < 20) && std::chrono::steady_clock::now() < deadline; ++scan)
    {
        bw::PeerView view;
        bw::buildPeerView (*bus, ownSlot, kNowMs, 5.0f, 0.0f, 1.0f, 0.0f, view);
        if (view.peerAll[0] == bw::kNothingDb)
            continue; // this scan refused a torn copy: the peer is skipped for the block
        seen.insert (view.peerAll[0]);
        for (int k = 1; k < bw::kNumBands; ++k)
            if (view.peerAll[k] != view.peerAll[0] || view.peerDominant[k] != view.peerAll[0])
            {
                if (++mixed <= 5)
                    ADD_FAILURE() << "band 0 at " << view.peerAll[0] << " dB, band " << k << " at " << view.peerAll[k]
                                  << " dB";
                break;
            }
    }
    stop.store (true);
    writer.join();

    EXPECT_EQ (mixed, 0);
    // Evidence that the scans really overlapped the publishing.
    EXPECT_GT (seen.size(), 10u);
}
