// Many plug-in processes on one bus while some of them die by SIGKILL and new ones arrive: no
// reader ever accepts a torn copy, a full bus hands out slots only by the takeover rule, freed
// and taken-over slots are reused, and the survivors keep processing finite audio.
#include "bus/SharedBus.h"
#include "tests/bus/ChildDriver.h"
#include "tests/child/SelfCheck.h"
#include "tests/support/TestEnvironment.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <memory>
#include <sstream>
#include <thread>

namespace
{
using bw::test::ChildDriver;

struct Process
{
    std::unique_ptr<ChildDriver> child;
    std::vector<int> slots; // processors' slots, then the self-checking publisher's
    bool alive = true;
};

std::vector<int> parseSlots (const std::string& answer)
{
    std::vector<int> slots;
    if (answer.rfind ("slots ", 0) != 0)
        return slots;
    std::istringstream in (answer.substr (6));
    for (std::string item; std::getline (in, item, ',');)
        slots.push_back (std::stoi (item));
    return slots;
}

long field (const std::string& report, const std::string& name)
{
    const auto at = report.find (name + "=");
    return at == std::string::npos ? -1 : std::stol (report.substr (at + name.size() + 1));
}

void expectHealthy (const std::string& report)
{
    EXPECT_EQ (field (report, "torn"), 0) << report;
    EXPECT_EQ (field (report, "nonfinite"), 0) << report;
    EXPECT_GT (field (report, "blocks"), 0) << report;
}
} // namespace

TEST (BusStress, KilledAndNewProcessesNeverHandOutTornCopiesAndSurvivorsKeepProcessing)
{
    const auto name = bw::test::uniqueBusName ("stress");
    auto bus = std::make_unique<bw::SharedBus> (name.c_str());
    ASSERT_TRUE (bus->mapped);
    const ChildDriver::Environment env{ { "KLVN_BW_BUS", name } };

    auto start = [&] (int processors)
    {
        Process p;
        p.child = std::make_unique<ChildDriver> (env);
        p.slots = parseSlots (p.child->ask ("stress-start " + std::to_string (processors), 30000));
        return p;
    };

    // This process reads the bus too, all along, checking every self-checking copy it gets.
    std::atomic<bool> stopReading{ false };
    std::atomic<long> checked{ 0 }, torn{ 0 };
    std::thread reader (
        [&]
        {
            while (! stopReading)
            {
                for (int slot = 0; slot < bw::kBusSlots; ++slot)
                {
                    bw::SlotSnapshot copy;
                    if (bus->readSlot (slot, copy) && std::strncmp (copy.name, "gen", 3) == 0)
                    {
                        uint32_t g = 0;
                        ++checked;
                        torn += bw::test::isWholePublication (copy, g) ? 0 : 1;
                    }
                }
                std::this_thread::sleep_for (std::chrono::microseconds (50));
            }
        });

    // Eight processes with three processors and one self-checking publisher each.
    std::vector<Process> processes;
    for (int i = 0; i < 8; ++i)
    {
        processes.push_back (start (3));
        ASSERT_EQ (processes.back().slots.size(), 4u);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ (processes.back().slots[(size_t) k], i * 4 + k); // claims in index order
    }
    std::this_thread::sleep_for (std::chrono::milliseconds (1500));

    // Three die mid-flight. Their slots stay owned, some perhaps with an odd sequence counter.
    std::vector<int> orphaned;
    for (int victim : { 1, 4, 6 })
    {
        ASSERT_EQ (::kill (processes[(size_t) victim].child->processId(), SIGKILL), 0);
        processes[(size_t) victim].alive = false;
        orphaned.insert (orphaned.end(), processes[(size_t) victim].slots.begin(),
                         processes[(size_t) victim].slots.end());
    }
    std::sort (orphaned.begin(), orphaned.end());

    // One ends normally: its slots are freed and the next process gets exactly those.
    const auto freed = processes[0].slots;
    expectHealthy (processes[0].child->ask ("stress-stop", 20000));
    processes[0].alive = false;
    for (int s : freed)
        EXPECT_FALSE (bus->isInUse (s));
    processes.push_back (start (3));
    EXPECT_EQ (processes.back().slots, freed);

    // Fill every remaining slot from here: a 65th claimant finds no free and no stale slot.
    const auto now = juce::Time::getMillisecondCounter();
    std::vector<int> filler;
    for (int s; (s = bus->claimSlot (now)) >= 0;)
        filler.push_back (s);
    EXPECT_EQ (filler.size(), 32u);
    {
        auto late = start (1);
        EXPECT_EQ (late.slots, (std::vector<int>{ -1, -1 }));
        // Without a slot it still processes audio, with its own settings.
        std::this_thread::sleep_for (std::chrono::milliseconds (200));
        expectHealthy (late.child->ask ("stress-stop", 20000));
    }

    // Once the dead processes' heartbeats are older than ten seconds, newcomers take over their
    // slots, lowest first.
    for (int s : orphaned)
        bus->slots[s].heartbeat.store ((int64_t) (uint32_t) (juce::Time::getMillisecondCounter() - 20000));
    processes.push_back (start (1));
    EXPECT_EQ (processes.back().slots, (std::vector<int>{ orphaned[0], orphaned[1] }));

    // Everyone alive keeps processing for a while, then reports.
    std::vector<long> blocksBefore;
    for (auto& p : processes)
        blocksBefore.push_back (p.alive ? field (p.child->ask ("stress-report"), "blocks") : 0);
    std::this_thread::sleep_for (std::chrono::milliseconds (1500));
    for (size_t i = 0; i < processes.size(); ++i)
    {
        if (! processes[i].alive)
            continue;
        const auto report = processes[i].child->ask ("stress-stop", 20000);
        expectHealthy (report);
        EXPECT_GT (field (report, "blocks"), blocksBefore[i]) << "process " << i << " stopped processing";
        EXPECT_GT (field (report, "checked"), 0) << report;
        EXPECT_TRUE (processes[i].child->finish());
    }

    stopReading = true;
    reader.join();
    EXPECT_GT (checked.load(), 0);
    EXPECT_EQ (torn.load(), 0);
    for (int s : filler)
        bus->releaseSlot (s);
}
