/*
 * Runs up to three threads against the process bus: one feeds audio through the processors, one
 * publishes numbered payloads into a slot of its own, and one verifies such payloads in whatever
 * slot they appear. The commands build, query and tear down a single global session, which the
 * threads share by reference; they stop on its flag and count in its atomics. The session pointer
 * itself has no lock, so commands must come from one thread at a time.
 */
#include "tests/child/StressSession.h"

#include "bus/SharedBus.h"
#include "plugin/PluginProcessor.h"
#include "tests/child/SelfCheck.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace bw::test
{
namespace
{
// Members are destroyed in reverse order, so the processors go before the JUCE initialiser. The
// threads must be joined first: destroying a joinable std::thread terminates the process.
struct Session
{
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
    std::vector<std::unique_ptr<BandwardenAudioProcessor>> processors;
    int publisherSlot = -1;
    std::atomic<bool> stop{ false };
    std::atomic<long> blocks{ 0 }, checked{ 0 }, torn{ 0 }, nonFinite{ 0 };
    std::thread audio, publisher, reader;
};

std::unique_ptr<Session> session;

void audioLoop (Session& s)
{
    constexpr int block = 256;
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    double phase = 0.0;
    auto next = std::chrono::steady_clock::now();
    while (! s.stop)
    {
        for (auto& p : s.processors)
        {
            for (int i = 0; i < block; ++i, phase += 0.013)
            {
                buffer.setSample (0, i, 0.5f * (float) std::sin (phase));
                buffer.setSample (1, i, 0.4f * (float) std::sin (phase * 1.7));
            }
            p->processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                    if (! std::isfinite (buffer.getSample (ch, i)))
                        ++s.nonFinite;
        }
        ++s.blocks;
        // 256 frames at 48 kHz last 5333 µs after integer division. The deadline advances from the
        // previous one, not from now, so a late block is made up by shorter sleeps.
        next += std::chrono::microseconds (block * 1000000 / 48000);
        std::this_thread::sleep_until (next);
    }
}

void publisherLoop (Session& s)
{
    auto& bus = SharedBus::get();
    uint32_t g = 1;
    while (! s.stop)
    {
        // Checking stop inside the burst keeps the join at shutdown short.
        for (int burst = 0; burst < 300 && ! s.stop; ++burst)
        {
            const auto p = makePublication (g);
            bus.publish (s.publisherSlot, p.name, p.priority, p.bands, p.flags, p.amount,
                         juce::Time::getMillisecondCounter());
            // After 2097151 the number returns to 1, not 0, because isWholePublication rejects
            // priorities below 1.
            g = g + 1 < kMaxPublication ? g + 1 : 1;
        }
        std::this_thread::sleep_for (std::chrono::microseconds (300));
    }
}

void readerLoop (Session& s)
{
    auto& bus = SharedBus::get();
    while (! s.stop)
    {
        for (int slot = 0; slot < kBusSlots; ++slot)
        {
            SlotSnapshot copy;
            // Processor slots under other names carry no checkable payload and are not counted.
            if (! bus.readSlot (slot, copy) || std::strncmp (copy.name, "gen", 3) != 0)
                continue;
            uint32_t g = 0;
            ++s.checked;
            if (! isWholePublication (copy, g))
                ++s.torn;
        }
        std::this_thread::sleep_for (std::chrono::microseconds (50));
    }
}

std::string report (const Session& s)
{
    return "blocks=" + std::to_string (s.blocks.load()) + " checked=" + std::to_string (s.checked.load()) +
           " torn=" + std::to_string (s.torn.load()) + " nonfinite=" + std::to_string (s.nonFinite.load());
}
} // namespace

std::string runStressCommand (const std::string& command, int argument)
{
    if (command == "stress-start" && session == nullptr)
    {
        session = std::make_unique<Session>();
        auto& s = *session;
        s.juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        std::string slots;
        for (int i = 0; i < argument; ++i)
        {
            auto p = std::make_unique<BandwardenAudioProcessor>();
            p->prepareToPlay (48000.0, 256);
            slots += (slots.empty() ? "" : ",") + std::to_string (p->getOwnSlot());
            s.processors.push_back (std::move (p));
        }
        // A negative slot is still listed in the reply, but then no publisher thread starts.
        s.publisherSlot = SharedBus::get().claimSlot (juce::Time::getMillisecondCounter());
        slots += "," + std::to_string (s.publisherSlot);
        s.audio = std::thread (audioLoop, std::ref (s));
        if (s.publisherSlot >= 0)
            s.publisher = std::thread (publisherLoop, std::ref (s));
        s.reader = std::thread (readerLoop, std::ref (s));
        return "slots " + slots;
    }

    if (command == "stress-report" && session != nullptr)
        return report (*session);

    if (command == "stress-stop" && session != nullptr)
    {
        auto& s = *session;
        s.stop = true;
        // The publisher is not joinable if it never got a slot.
        for (auto* t : { &s.audio, &s.publisher, &s.reader })
            if (t->joinable())
                t->join();
        // Counters are final only after the joins, and must be read before the reset frees them.
        const auto result = report (s);
        s.processors.clear();
        // Released only once the publisher has ended, so it cannot write into a slot already given
        // up.
        if (s.publisherSlot >= 0)
            SharedBus::get().releaseSlot (s.publisherSlot);
        session.reset();
        return result;
    }

    return "error " + command;
}
} // namespace bw::test
