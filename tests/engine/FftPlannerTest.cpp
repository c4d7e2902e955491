// Measured transform plans: made and checked against the estimated ones, kept as wisdom for the
// next process and taken from it again, never taken from a damaged or hostile wisdom file, and
// taken up by a running stage at a frame without a step in its output and without an allocation,
// a lock or a wait on the audio thread.
#include "engine/FftPlanner.h"
#include "engine/Analyzer.h"
#include "engine/CarveEngine.h"
#include "engine/FftWisdomFile.h"
#include "engine/QualityEngine.h"
#include "engine/RealFft.h"
#include "engine/StftGainStage.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/RealtimeWatch.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#if BW_REAL_FFT_USES_FFTW
#include <fftw3.h>
#endif

namespace
{
using namespace bw::enginetest;
using bw::FftPlanner;

#define REQUIRE_FFTW()                                                                                                 \
    if (! bw::RealFft::kMeasuresPlans)                                                                                 \
    GTEST_SKIP() << "the FFT backend is JUCE's, which has nothing to measure"

juce::File freshWisdomFile (const char* name)
{
    auto folder = bw::test::homeFolder().getChildFile ("planner-tests").getChildFile (name);
    folder.deleteRecursively();
    folder.createDirectory();
    return folder.getChildFile ("fftw.wisdom");
}

std::string path (const juce::File& f)
{
    return f.getFullPathName().toStdString();
}

// FFTW keeps wisdom for the whole process; each check starts without any, as a new process does.
void forgetProcessWisdom()
{
#if BW_REAL_FFT_USES_FFTW
    const std::lock_guard<std::mutex> lock (bw::RealFft::plannerMutex());
    fftwf_forget_wisdom();
#endif
}

// The output of a plan pair for a fixed test signal: the forward spectrum and the inverse of it.
std::vector<float> outputOf (int n, const bw::FftPlanPair& plans)
{
    std::vector<float> out;
#if BW_REAL_FFT_USES_FFTW
    // The lengths asked for, in a range the compiler can see (no warning about the sizes below).
    n = std::clamp (n, 2, 1 << 16);
    bw::AlignedFloats time, spectrum, back;
    time.allocate ((size_t) n);
    spectrum.allocate ((size_t) n + 2);
    back.allocate ((size_t) n);
    const auto input = noise (n, 7);
    std::copy (input.begin(), input.end(), time.data());
    auto* bins = reinterpret_cast<fftwf_complex*> (spectrum.data());
    fftwf_execute_dft_r2c (static_cast<fftwf_plan> (plans.forward), time.data(), bins);
    out.assign (spectrum.data(), spectrum.data() + n + 2);
    fftwf_execute_dft_c2r (static_cast<fftwf_plan> (plans.inverse), bins, back.data());
    out.insert (out.end(), back.data(), back.data() + n);
#else
    (void) n;
    (void) plans;
#endif
    return out;
}

const bw::FftPlanPair& plansNow (FftPlanner& planner, int n)
{
    return *planner.plansFor (n)->load();
}
} // namespace

TEST (FftPlanner, MeasuredPlansAreKeptAsWisdomAndTheNextProcessTakesTheSameOnesFromIt)
{
    REQUIRE_FFTW();
    const auto file = freshWisdomFile ("roundtrip");
    forgetProcessWisdom();
    std::vector<float> first[2];
    {
        FftPlanner planner;
        planner.setWisdomFile (path (file));
        for (const int n : { 1024, 2048 })
            EXPECT_FALSE (plansNow (planner, n).measured) << "a length starts on estimated plans";
        planner.measureNow();
        const auto counts = planner.counts();
        EXPECT_EQ (counts.measured, 2);
        EXPECT_EQ (counts.fromWisdom, 0);
        EXPECT_EQ (counts.wisdomWrites, 1);
        EXPECT_EQ (counts.lastWisdomRead, "missing");
        for (const int n : { 1024, 2048 })
        {
            EXPECT_TRUE (plansNow (planner, n).measured);
            first[n == 1024 ? 0 : 1] = outputOf (n, plansNow (planner, n));
        }
        // Nothing is left to measure: a second run does nothing, and writes nothing.
        planner.measureNow();
        EXPECT_EQ (planner.counts().wisdomWrites, 1);
    }

    forgetProcessWisdom();
    FftPlanner next;
    next.setWisdomFile (path (file));
    for (const int n : { 1024, 2048 })
        next.plansFor (n);
    next.measureNow();
    const auto counts = next.counts();
    EXPECT_EQ (counts.fromWisdom, 2);
    EXPECT_EQ (counts.measured, 0);
    EXPECT_EQ (counts.wisdomReads, 1);
    EXPECT_EQ (counts.wisdomWrites, 0) << "wisdom that had everything is not written again";
    // The same algorithms, so the same output bit for bit: what lets renders repeat exactly.
    for (const int n : { 1024, 2048 })
        EXPECT_TRUE (outputOf (n, plansNow (next, n)) == first[n == 1024 ? 0 : 1]) << "N " << n;
}

TEST (FftPlanner, DamagedOrHostileWisdomIsIgnoredAndTheFileReplacedByGoodWisdom)
{
    REQUIRE_FFTW();
    // Good wisdom for another length than the one asked for, to damage and to plant.
    const auto source = freshWisdomFile ("source");
    forgetProcessWisdom();
    {
        FftPlanner planner;
        planner.setWisdomFile (path (source));
        planner.plansFor (4096);
        planner.measureNow();
    }
    const std::string good = source.loadFileAsString().toStdString();
    std::string wisdomText;
    ASSERT_EQ (bw::fftwisdom::read (path (source), FftPlanner::wisdomKey(), wisdomText),
               bw::fftwisdom::ReadResult::read);
    std::string otherVersion = wisdomText;
    otherVersion.replace (otherVersion.find ("fftw-3."), 7, "fftw-2.");
    const auto theirs = [] (const std::string& key, const std::string& wisdom)
    {
        const auto scratch = freshWisdomFile ("scratch");
        EXPECT_TRUE (bw::fftwisdom::write (path (scratch), key, wisdom));
        return scratch.loadFileAsString().toStdString();
    };
    const auto ours = [&theirs] (const std::string& wisdom) { return theirs (FftPlanner::wisdomKey(), wisdom); };

    struct Case
    {
        const char* name;
        std::function<bool (const juce::File&)> plant;
        const char* seen;
    };
    const auto content = [] (std::string bytes)
    {
        return [bytes] (const juce::File& f) {
            return f.replaceWithData (bytes.data(), bytes.size()) && chmod (f.getFullPathName().toRawUTF8(), 0600) == 0;
        };
    };
    const Case cases[] = {
        { "wisdom for other lengths only", content (good), "read" },
        { "truncated", content (good.substr (0, good.size() / 2)), "damaged" },
        { "garbage", content (std::string (5000, 'Z')), "damaged" },
        { "garbage under a valid header and checksum", content (ours ("(((( garbage #x #x )) \x01\x02")),
          "refused by FFTW" },
        { "wisdom of another FFTW under a valid header", content (ours (otherVersion)), "refused by FFTW" },
        { "for another FFTW or processor", content (theirs ("fftw-3.3.10-sse2 avx avx2", wisdomText)),
          "for another FFTW or processor" },
        { "huge", content (good + std::string (bw::fftwisdom::kMaxFileBytes, '\n')), "too large" },
        { "a link to good wisdom",
          [&source] (const juce::File& f)
          { return symlink (source.getFullPathName().toRawUTF8(), f.getFullPathName().toRawUTF8()) == 0; },
          "not a regular file of the user" },
        { "a FIFO", [] (const juce::File& f) { return mkfifo (f.getFullPathName().toRawUTF8(), 0600) == 0; },
          "not a regular file of the user" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = freshWisdomFile ("planted");
        ASSERT_TRUE (c.plant (file));
        forgetProcessWisdom();
        FftPlanner planner;
        planner.setWisdomFile (path (file));
        planner.plansFor (1024);
        planner.measureNow();
        const auto counts = planner.counts();
        EXPECT_EQ (counts.lastWisdomRead, c.seen);
        EXPECT_EQ (counts.fromWisdom, 0);
        EXPECT_EQ (counts.measured, 1);
        EXPECT_EQ (counts.rejected, 0);
        EXPECT_TRUE (plansNow (planner, 1024).measured);
        std::string kept;
        EXPECT_EQ (bw::fftwisdom::read (path (file), FftPlanner::wisdomKey(), kept), bw::fftwisdom::ReadResult::read)
            << "replaced by good wisdom";
        EXPECT_FALSE (file.isSymbolicLink());
        EXPECT_EQ (source.loadFileAsString().toStdString(), good) << "never written through a link";
    }
}

TEST (FftPlanner, PlansThatComputeSomethingElseAreRefused)
{
    REQUIRE_FFTW();
    FftPlanner planner;
    for (const auto kind : { bw::FftKind::real, bw::FftKind::stereo })
    {
        SCOPED_TRACE (kind == bw::FftKind::real ? "real" : "stereo");
        const auto plans = [&] (int n) -> const bw::FftPlanPair& { return *planner.plansFor (n, kind)->load(); };
        const auto& estimated = plans (2048);
        EXPECT_TRUE (bw::fftPlansAgree (2048, kind, estimated, estimated));
        planner.measureNow();
        EXPECT_TRUE (bw::fftPlansAgree (2048, kind, plans (2048), estimated));
        // The plans of half the length run on the same arrays without harm, and compute another
        // transform.
        EXPECT_FALSE (bw::fftPlansAgree (2048, kind, plans (1024), estimated));
        bw::FftPlanPair mixed{ estimated.forward, plans (1024).inverse, true };
        EXPECT_FALSE (bw::fftPlansAgree (2048, kind, mixed, estimated)) << "the inverse is checked too";
    }
}

// A running stage takes measured plans up at its next frame. Two runs of the same audio through
// a stage of every level, one on estimated plans throughout and one whose plans are measured after
// a few frames: the same bit for bit before the switch, and after it apart by float rounding
// only, far below anything audible, with no step at the switch. A cut in some bands, stereo.
TEST (FftPlanner, AStageTakesMeasuredPlansAtAFrameWithoutAStepInItsOutput)
{
    REQUIRE_FFTW();
    auto& planner = FftPlanner::get();
    static constexpr int kBlock = 96;
    static constexpr int kLength = 12 * 4096;
    static constexpr int kSwitchAtBlock = 5 * 4096 / kBlock; // after five frames of the longest level
    struct Run
    {
        std::vector<float> left, right;
    };
    // The three levels side by side, block by block, so that the plans of all three lengths are
    // measured at the same moment.
    const auto runStages = [] (bool switchPlans, bool (&measuredAtEnd)[3])
    {
        struct Level
        {
            bw::SpectralGain gain;
            bw::Analyzer analyzer;
            bw::CarveEngine carve;
            Run run{ noise (kLength, 11), noise (kLength, 12) };
        };
        std::vector<std::unique_ptr<Level>> levels;
        float bands[bw::kNumBands];
        for (int k = 0; k < bw::kNumBands; ++k)
            bands[k] = k % 3 == 0 ? -9.0f : 0.0f;
        for (int level = 0; level < 3; ++level)
        {
            auto l = std::make_unique<Level>();
            l->gain.prepare (kSampleRate, bw::kQualityLevels[level].fftOrder);
            l->analyzer.prepare (kSampleRate, l->gain.fftSize, l->gain.hop);
            l->carve.prepare (kSampleRate, l->gain.hop);
            holdBandGains (l->carve, bands);
            levels.push_back (std::move (l));
        }
        for (int start = 0, block = 0; start < kLength; start += kBlock, ++block)
        {
            if (switchPlans && block == kSwitchAtBlock)
                FftPlanner::get().measureNow();
            for (auto& l : levels)
                l->gain.process (l->run.left.data() + start, l->run.right.data() + start,
                                 std::min (kBlock, kLength - start), true, l->analyzer, l->carve, 1.0f, false);
        }
        std::vector<Run> runs;
        for (int level = 0; level < 3; ++level)
        {
            measuredAtEnd[level] = levels[(size_t) level]->gain.fft.runsMeasuredPlans();
            runs.push_back (levels[(size_t) level]->run);
        }
        return runs;
    };

    // The estimated runs first: measured plans stay for the process once made.
    planner.setMeasuring (false);
    bool measured[3] = {};
    const auto reference = runStages (false, measured);
    for (const bool m : measured)
        EXPECT_FALSE (m);
    planner.setMeasuring (true);
    const auto switched = runStages (true, measured);

    for (int level = 0; level < 3; ++level)
    {
        SCOPED_TRACE (bw::kQualityLevels[level].name);
        EXPECT_TRUE (measured[level]);
        const auto& ref = reference[(size_t) level];
        const auto& other = switched[(size_t) level];
        const auto switchSample = (size_t) (kSwitchAtBlock * kBlock);
        EXPECT_TRUE (std::equal (ref.left.begin(), ref.left.begin() + (long) switchSample, other.left.begin()) &&
                     std::equal (ref.right.begin(), ref.right.begin() + (long) switchSample, other.right.begin()))
            << "the same bit for bit before the switch";
        double signal = 0.0, difference = 0.0;
        float largestDifference = 0.0f, largestStepDifference = 0.0f;
        for (const bool leftChannel : { true, false })
        {
            const auto& a = leftChannel ? ref.left : ref.right;
            const auto& b = leftChannel ? other.left : other.right;
            for (size_t i = switchSample; i < a.size(); ++i)
            {
                const float d = b[i] - a[i];
                signal += (double) a[i] * a[i];
                difference += (double) d * d;
                largestDifference = std::max (largestDifference, std::abs (d));
                largestStepDifference = std::max (largestStepDifference, std::abs (d - (b[i - 1] - a[i - 1])));
            }
        }
        EXPECT_LT (10.0 * std::log10 (difference / signal), -120.0) << "more than float rounding apart";
        EXPECT_LT (largestDifference, 1.0e-5f);
        EXPECT_LT (largestStepDifference, 2.0e-5f) << "a step where the plans changed";
    }
}

// The background: measuring on the planner's thread while the engine runs; the measured plans are
// then run on the audio thread like the estimated ones, without allocating, locking or waiting.
TEST (FftPlanner, MeasuredInTheBackgroundThenRunOnTheAudioThreadWithoutAllocatingOrLocking)
{
    REQUIRE_FFTW();
    auto& planner = FftPlanner::get();
    planner.setMeasuring (true);
    planner.setWisdomFile (path (freshWisdomFile ("background")));
    auto engine = std::make_unique<bw::QualityEngine>();
    engine->prepare (kSampleRate, 1);
    planner.measureInBackground();
    auto left = noise (4096, 5), right = noise (4096, 6);
    for (int block = 0; block < 8; ++block)
        engine->process (left.data(), right.data(), 512, true, 1.0f, false);
    ASSERT_TRUE (planner.waitUntilIdle (std::chrono::seconds (60)));

    const bool watched = bw::test::watchesHeap();
    size_t allocations = 0, locks = 0;
    {
        const bw::test::RealtimeScope watch;
        for (int block = 0; block < 24; ++block)
        {
            engine->switchLevel (block / 8);
            engine->process (left.data(), right.data(), 512, true, 1.0f, false);
        }
        allocations = watch.allocations();
        locks = watch.locks();
    }
    for (int level = 0; level < 3; ++level)
        EXPECT_TRUE (engine->gains[level].fft.runsMeasuredPlans()) << bw::kQualityLevels[level].name;
    if (watched)
    {
        EXPECT_EQ (allocations, 0u);
        EXPECT_EQ (locks, 0u);
    }
}
