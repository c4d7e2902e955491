// The shipped VST3 and LV2, loaded through JUCE's hosting and driven from an audio thread while
// the message thread runs, as a DAW drives them: inside their process call they never allocate,
// free, lock, wait or make a blocking call, on any path a host can reach.
#include "tests/hosted/CallStackText.h"
#include "tests/hosted/RealtimeSession.h"
#include "tools/host/MessageLoop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <dlfcn.h>

namespace
{
using bw::test::Automation;
using bw::test::Format;
namespace realtime = bw::test::realtime;

struct WatchCase
{
    Format format;
    double sampleRate;
    int blockSize;
};

std::string caseName (const WatchCase& c)
{
    return std::string (bw::test::formatName (c.format)) + "_" + std::to_string ((int) c.sampleRate) + "Hz_" +
           std::to_string (c.blockSize);
}

void PrintTo (const WatchCase& c, std::ostream* out)
{
    *out << caseName (c);
}

std::vector<WatchCase> allCases()
{
    std::vector<WatchCase> cases;
    for (auto format : { Format::vst3, Format::lv2 })
        for (double rate : { 44100.0, 48000.0, 96000.0 })
            for (int block : { 16, 64, 128, 512, 1024, 4096 })
                cases.push_back ({ format, rate, block });
    return cases;
}

enum class Input
{
    stereo,
    leftOnly // "mono": the plug-in refuses mono layouts, so one live channel of the stereo bus
};

struct Phase
{
    const char* name;
    Input input;
    // Automation before block b of n of the phase.
    void (*automate) (Automation&, int b, int n, int blockSize, juce::Random&);
};

void qualitySwitchesAt (Automation& a, int b, int n, int every)
{
    // Every transition between the three levels, both directions.
    static const int order[] = { 0, 1, 2, 0, 2, 1 };
    const int step = b < n / 2 ? b : n / 2 + (b - n / 2) / every;
    Automation::set (a.quality, Automation::level (order[step % 6]));
}

const Phase kPhases[] = {
    { "stereo, Standard, amount automated", Input::stereo,
      [] (Automation& a, int b, int, int, juce::Random&)
      {
          Automation::set (a.quality, Automation::level (1));
          Automation::set (a.amount, b % 2 == 0 ? 0.3f : 0.7f);
      } },
    { "one live channel (mono source), mix automated", Input::leftOnly,
      [] (Automation& a, int b, int, int, juce::Random&) { Automation::set (a.mix, b % 3 == 0 ? 0.6f : 1.0f); } },
    { "quality switches: every block, then every few hops", Input::stereo,
      [] (Automation& a, int b, int n, int blockSize, juce::Random&)
      { qualitySwitchesAt (a, b, n, std::max (1, 2048 / blockSize)); } },
    { "delta listening, mix switching on and off", Input::stereo,
      [] (Automation& a, int b, int, int, juce::Random&)
      {
          Automation::set (a.delta, 1.0f);
          Automation::set (a.mix, b % 4 < 2 ? 0.0f : 1.0f);
      } },
    { "priority mode, priority automated", Input::stereo,
      [] (Automation& a, int b, int, int, juce::Random&)
      {
          Automation::set (a.delta, 0.0f);
          Automation::set (a.mode, 1.0f);
          Automation::set (a.priority, (float) (b % 11) / 10.0f);
      } },
    { "Master role", Input::stereo,
      [] (Automation& a, int b, int, int, juce::Random&)
      {
          Automation::set (a.role, 1.0f);
          Automation::set (a.amount, b % 2 == 0 ? 0.5f : 0.9f);
      } },
    { "every parameter changed in every block", Input::stereo,
      [] (Automation& a, int, int, int, juce::Random& r)
      {
          for (auto* p : { a.mode, a.role, a.priority, a.amount, a.maxCut, a.attack, a.release, a.rangeLo, a.rangeHi,
                           a.mix, a.quality, a.mirror, a.delta })
              Automation::set (p, r.nextFloat());
      } },
    { "back to a Track at HQ", Input::stereo,
      [] (Automation& a, int, int, int, juce::Random&)
      {
          Automation::set (a.role, 0.0f);
          Automation::set (a.delta, 0.0f);
          Automation::set (a.mix, 1.0f);
          Automation::set (a.quality, Automation::level (2));
      } },
};

struct Instance
{
    explicit Instance (std::unique_ptr<juce::AudioPluginInstance> p) : plugin (std::move (p)) {}

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    juce::AudioBuffer<float> buffer;
    bool finite = true;
};

class HostedRealtime : public testing::TestWithParam<WatchCase>
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        const auto& c = GetParam();
        juce::String error;
        auto plugin = bw::test::loadWatched (c.format, c.sampleRate, c.blockSize, error);
        EXPECT_NE (plugin, nullptr) << error;
        return plugin;
    }
};
} // namespace

TEST (RealtimeWatch, InterposersAreExportedToLoadedBinaries)
{
    if (! bw::test::watchesHeap())
        GTEST_SKIP() << "the watch is off under sanitizers";
    // A plug-in binary binds its calls by name in the global scope; each name must resolve to
    // the interposer in this executable, not to the C or C++ library behind it.
    Dl_info self{};
    ASSERT_NE (dladdr ((void*) &bw::test::watchesHeap, &self), 0);
    const auto functions = realtime::interposedFunctions();
    EXPECT_GT (functions.size(), 50u);
    for (const char* name : functions)
    {
        Dl_info where{};
        void* address = dlsym (RTLD_DEFAULT, name);
        ASSERT_NE (address, nullptr) << name;
        ASSERT_NE (dladdr (address, &where), 0) << name;
        EXPECT_EQ (where.dli_fbase, self.dli_fbase) << name << " resolves to " << where.dli_fname;
    }
}

TEST_P (HostedRealtime, NoAllocationLockOrBlockingCallInsideProcess)
{
    if (! bw::test::watchesHeap())
        GTEST_SKIP() << "the watch is off under sanitizers";
    const auto& c = GetParam();

    // The instance under watch and two hosted peers on the same bus: a kick in priority mode at
    // the top priority (so the watched track ducks) and a Master. Their process calls are
    // watched too.
    Instance watched{ load() }, kick{ load() }, master{ load() };
    ASSERT_TRUE (watched.plugin != nullptr && kick.plugin != nullptr && master.plugin != nullptr);
    Automation automation (*watched.plugin);
    ASSERT_TRUE (automation.complete());
    {
        Automation k (*kick.plugin), m (*master.plugin);
        ASSERT_TRUE (k.complete() && m.complete());
        Automation::set (k.mode, 1.0f);
        Automation::set (k.priority, 1.0f);
        Automation::set (m.role, 1.0f);
    }

    // Mono layouts are refused by design; a mono source reaches the plug-in on one channel of the
    // stereo bus (the "one live channel" phase).
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    EXPECT_FALSE (watched.plugin->setBusesLayout (mono));
    ASSERT_EQ (watched.plugin->getTotalNumInputChannels(), 2);

    bw::test::BusFiller others;
    EXPECT_EQ (others.size() + 3, (size_t) bw::kBusSlots) << "the bus should be full";

    const int blocksPerPhase = std::max (8, (int) std::ceil (0.3 * c.sampleRate / c.blockSize));
    for (auto* i : { &watched, &kick, &master })
        i->buffer.setSize (2, c.blockSize);

    realtime::clearRecordedEvents();
    const auto armedBefore = bw::test::armedProcessCalls();
    int blocksRun = 0;

    bw::test::runOnAudioThread (
        [&]
        {
            juce::Random random (c.blockSize + (int) c.sampleRate);
            juce::MidiBuffer midi;
            double phase = 0.0;
            const double step = 2.0 * juce::MathConstants<double>::pi / c.sampleRate;
            for (const auto& p : kPhases)
            {
                for (int b = 0; b < blocksPerPhase; ++b, ++blocksRun)
                {
                    others.publish (random);
                    p.automate (automation, b, blocksPerPhase, c.blockSize, random);

                    for (int s = 0; s < c.blockSize; ++s, phase += step)
                    {
                        const auto low = (float) std::sin (60.0 * phase), mid = (float) std::sin (700.0 * phase);
                        kick.buffer.setSample (0, s, 0.8f * low);
                        kick.buffer.setSample (1, s, 0.8f * low);
                        master.buffer.setSample (0, s, 0.1f * mid);
                        master.buffer.setSample (1, s, 0.1f * mid);
                        const float left = 0.4f * low + 0.2f * mid + 0.01f * (random.nextFloat() - 0.5f);
                        watched.buffer.setSample (0, s, left);
                        watched.buffer.setSample (1, s, p.input == Input::leftOnly ? 0.0f : 0.7f * left);
                    }
                    for (auto* i : { &kick, &master, &watched })
                    {
                        i->plugin->processBlock (i->buffer, midi);
                        for (int ch = 0; ch < 2; ++ch)
                            for (int s = 0; s < c.blockSize; ++s)
                                i->finite = i->finite && std::isfinite (i->buffer.getSample (ch, s));
                    }
                }
            }
        });

    EXPECT_EQ (bw::test::armedProcessCalls() - armedBefore, (size_t) blocksRun * 3)
        << "the watch was not armed in every process call";
    const auto violations = realtime::violationCount();
    EXPECT_EQ (violations, 0u) << bw::test::describeViolations (realtime::recordedEvents(), violations);
    EXPECT_TRUE (watched.finite && kick.finite && master.finite) << "non-finite audio";

    // The automation reached the plug-in: the last phase asked for HQ, whose latency the
    // plug-in reports from its message thread.
    bw::host::runMessageLoopFor (300);
    juce::MidiBuffer midi;
    watched.buffer.clear();
    watched.plugin->processBlock (watched.buffer, midi);
    bw::host::runMessageLoopFor (100);
    EXPECT_EQ (watched.plugin->getLatencySamples(), 4096);

    for (auto* i : { &watched, &kick, &master })
        i->plugin->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedRealtime, testing::ValuesIn (allCases()),
                          [] (const testing::TestParamInfo<WatchCase>& c) { return caseName (c.param); });
