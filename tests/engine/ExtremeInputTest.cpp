// Finite input gives finite output, however extreme: samples at the very top of the float range
// (where a transform's sum of N samples, a squared magnitude or a band's energy would overflow),
// alternating full-scale extremes and denormals, at every quality level, through the engine and
// through the processor. The measured levels stay finite too, and the engine recovers afterwards.
#include "engine/QualityEngine.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/ProcessorDriver.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace bw::enginetest;

// Runs a table of extreme signals through the engine and the processor and checks that samples,
// band levels and gains stay finite. Each signal is a pure function of sample index and channel,
// so it can be rendered whole or block by block with the same result. The first test crosses
// signals, settings and quality levels, and compares unprocessed output with the delayed input.
// The second measures a huge tone against a normal one, then checks that the same engine handles
// ordinary audio correctly. The third feeds the processor in consecutive blocks.
struct ExtremeSignal
{
    const char* name;
    float (*sample) (int index, int channel);
    bool fullScale; // the output is checked against the delayed input, relative to full scale
};

// Mixes index and channel into one bit that picks the sign. It keeps no state between calls, so
// the order of calls does not matter, and the unsigned arithmetic wraps by definition.
float noiseSign (int index, int channel)
{
    uint32_t state = (uint32_t) index * 2654435761u + (uint32_t) channel * 40503u + 1u;
    state ^= state >> 13;
    state *= 1664525u;
    return (state >> 16) & 1u ? 1.0f : -1.0f;
}

// The peaks are chosen to stay finite: the noise near 3e38 reaches at most 2.8e38 + 12 * 4e36 =
// 3.28e38, below FLT_MAX at about 3.40e38. The denormal noise reaches 5e-40, well below the
// smallest normal float of about 1.18e-38.
const ExtremeSignal kSignals[] = {
    { "constant FLT_MAX", [] (int, int ch) { return ch == 0 ? FLT_MAX : -FLT_MAX; }, true },
    { "constant 3e38", [] (int, int) { return 3.0e38f; }, true },
    { "alternating FLT_MAX", [] (int i, int) { return i % 2 == 0 ? FLT_MAX : -FLT_MAX; }, true },
    { "alternating 3e38 every 7 samples", [] (int i, int) { return (i / 7) % 2 == 0 ? 3.0e38f : -3.0e38f; }, true },
    { "noise near 3e38", [] (int i, int ch) { return noiseSign (i, ch) * (2.8e38f + 4.0e36f * (float) (i % 13)); },
      true },
    { "noise near 1e20", [] (int i, int ch) { return noiseSign (i, ch) * 1.0e20f; }, true },
    { "extremes and silence by turns",
      [] (int i, int) { return (i / 1500) % 2 == 0 ? (i % 2 == 0 ? FLT_MAX : -FLT_MAX) : 0.0f; }, false },
    { "denormals", [] (int i, int ch) { return noiseSign (i, ch) * 1.0e-40f * (float) (1 + i % 5); }, false },
    { "smallest denormal", [] (int i, int) { return i % 2 == 0 ? FLT_TRUE_MIN : -FLT_TRUE_MIN; }, false },
};

std::vector<float> render (const ExtremeSignal& signal, int channel, int length)
{
    std::vector<float> out ((size_t) length);
    for (int i = 0; i < length; ++i)
        out[(size_t) i] = signal.sample (i, channel);
    return out;
}

// Returns the index of the first NaN or infinity, or -1 if there is none, so a failed assertion
// shows where the trouble began.
int firstNonFinite (const std::vector<float>& samples)
{
    for (size_t i = 0; i < samples.size(); ++i)
        if (! std::isfinite (samples[i]))
            return (int) i;
    return -1;
}

struct Settings
{
    const char* name;
    bool stereo;
    float mix;
    bool delta;
    bool carve;    // every band cut by up to 12 dB
    bool mirror;   // the bands this track has alone lifted by 1.5 dB
    bool switches; // the level changes every few blocks (priming and cross-fades)
};

const Settings kSettings[] = {
    { "neutral", true, 1.0f, false, false, false, false },
    { "mono", false, 1.0f, false, false, false, false },
    { "half mix", true, 0.5f, false, false, false, false },
    { "delta", true, 1.0f, true, true, false, false },
    { "carving", true, 1.0f, false, true, false, false },
    { "mirror boost", true, 1.0f, false, false, true, false },
    { "level switches", true, 0.7f, false, true, false, true },
};

// Acts on the carve engine of the current level, so it has to be repeated after a level switch.
void applySettings (bw::QualityEngine& engine, const Settings& s)
{
    engine.currentCarve().applySettings (priorityCarve (12.0f, 1.0f, 50.0f));
    // Even a tone at 3e38 lies only about 770 dB above full scale, so a peer at 1000 dB leaves the
    // own level as the quieter one that decides the cut. Without carving there is no peer at all,
    // which also lets the mirror act.
    engine.currentCarve().applyPeerView (
        peerInEveryBand (s.carve ? 1000.0f : bw::kNothingDb, 1.0f, s.mirror ? 1.0f : 0.0f));
}
} // namespace

TEST (ExtremeInput, FiniteInputGivesFiniteOutputAndLevelsAtEveryQualityLevel)
{
    constexpr int kBlock = 512;
    // 65536 samples are exactly 128 blocks, so the loop below never runs past the end with a
    // partial block.
    constexpr int kLength = 16 * 4096;
    for (const auto& signal : kSignals)
        for (const auto& s : kSettings)
            for (const int level : { 0, 1, 2 })
            {
                SCOPED_TRACE (testing::Message() << signal.name << ", " << s.name << ", level " << level);
                auto engine = std::make_unique<bw::QualityEngine>();
                engine->prepare (kSampleRate, level);
                // Processing happens in place, so the untouched input is kept for the comparison
                // with the delayed signal.
                const auto inL = render (signal, 0, kLength), inR = render (signal, 1, kLength);
                auto left = inL, right = inR;
                for (int start = 0, block = 0; start < kLength; start += kBlock, ++block)
                {
                    // Asks for the next level at blocks 4, 9, 14 and so on, wrapping from 2 to 0.
                    // It comes before applySettings() so that the block is processed with settings
                    // given to the engine then current.
                    if (s.switches && block % 5 == 4)
                        engine->switchLevel ((engine->currentLevel + 1) % 3);
                    applySettings (*engine, s);
                    engine->process (left.data() + start, right.data() + start, kBlock, s.stereo, s.mix, s.delta);
                }
                ASSERT_EQ (firstNonFinite (left), -1) << "first non-finite sample (left)";
                if (s.stereo)
                {
                    ASSERT_EQ (firstNonFinite (right), -1) << "first non-finite sample (right)";
                }
                // Silence and denormals count here as well: a band with next to no energy must
                // still give a finite level, not the logarithm of zero.
                for (int k = 0; k < bw::kNumBands; ++k)
                    ASSERT_TRUE (std::isfinite (engine->currentAnalyzer().bandDb[k])) << "band " << k;
                for (int k = 0; k < bw::kNumBands; ++k)
                    ASSERT_TRUE (std::isfinite (engine->currentCarve().gainDb[k])) << "band " << k;

                // Unprocessed, the wet path passes the input delayed; at the top of the range the
                // sum of its frames saturates at the largest float instead of overflowing.
                if (signal.fullScale && ! s.carve && ! s.mirror && ! s.delta && ! s.switches)
                {
                    const int n = bw::QualityEngine::fftSizeForLevel (level);
                    // Dividing by the first sample makes the tolerance relative, as an absolute
                    // 1e-4 means nothing near 3e38. The signals marked fullScale start with a
                    // large nonzero value, so the division is sound.
                    const float scale = std::abs (inL[0]);
                    // Leaves out the delay of n samples and another n of run-in. The half mix is
                    // checked here too, so its dry part must be delayed just like the wet part.
                    for (int i = 2 * n; i < kLength; ++i)
                    {
                        const float expected = std::clamp (delayed (inL, i, n), -FLT_MAX, FLT_MAX);
                        ASSERT_NEAR (left[(size_t) i] / scale, expected / scale, 1.0e-4f) << "sample " << i;
                    }
                }
            }
}

TEST (ExtremeInput, TheLevelsOfAnExtremeSignalAreMeasuredAndOrdinaryAudioIsMeasuredAsBeforeAfterIt)
{
    for (const int level : { 0, 1, 2 })
    {
        SCOPED_TRACE (testing::Message() << "level " << level);
        const int n = bw::QualityEngine::fftSizeForLevel (level);
        auto engine = std::make_unique<bw::QualityEngine>();
        engine->prepare (kSampleRate, level);
        auto reference = std::make_unique<bw::QualityEngine>();
        reference->prepare (kSampleRate, level);

        // A tone at 3e38 measures about 20 log10 (3e38) dB above the same tone at full scale.
        const auto tone = binCentredSine (8 * n, 20, 1.0f);
        auto huge = tone;
        for (auto& s : huge)
            s *= 3.0e38f;
        // Both engines work in place on copies; the two channels carry the same tone.
        auto l = huge, r = huge;
        engine->process (l.data(), r.data(), 8 * n, true, 1.0f, false);
        auto refL = tone, refR = tone;
        reference->process (refL.data(), refR.data(), 8 * n, true, 1.0f, false);
        const int band = 16; // holds the tone's bin at every level
        // Taking the difference of two measurements cancels the analyzer's own reference level and
        // leaves the ratio of the inputs, about 769.54 dB.
        EXPECT_NEAR (engine->currentAnalyzer().bandDb[band] - reference->currentAnalyzer().bandDb[band],
                     20.0 * std::log10 (3.0e38), 0.01);

        // Ordinary audio afterwards: once the extreme frames have left, output and levels are
        // those of an engine that never saw them.
        auto ordinaryL = noise (60 * n, 3), ordinaryR = noise (60 * n, 4);
        auto outL = ordinaryL, outR = ordinaryR;
        engine->process (outL.data(), outR.data(), 60 * n, true, 1.0f, false);
        // Frames holding the last of the huge tone reach up to n samples into the ordinary audio,
        // and the output lags by another n, so a clean comparison can begin at 2n.
        for (int i = 2 * n; i < 60 * n; ++i)
            ASSERT_NEAR (outL[(size_t) i], delayed (ordinaryL, i, n), 2.0e-5f) << "sample " << i;
        // A new engine is needed because the reference has already processed the tone. After 60
        // transform lengths no more than 0.01 dB of the far higher earlier level may remain in any
        // band.
        auto fresh = std::make_unique<bw::QualityEngine>();
        fresh->prepare (kSampleRate, level);
        auto freshL = ordinaryL, freshR = ordinaryR;
        fresh->process (freshL.data(), freshR.data(), 60 * n, true, 1.0f, false);
        for (int k = 0; k < bw::kNumBands; ++k)
            EXPECT_NEAR (engine->currentAnalyzer().bandDb[k], fresh->currentAnalyzer().bandDb[k], 0.01f)
                << "band " << k;
    }
}

TEST (ExtremeInput, TheProcessorGivesFiniteOutputForExtremeStemsAtEveryQualityLevel)
{
    for (const auto& signal : kSignals)
        for (const int level : { 0, 1, 2 })
            for (const int channels : { 2, 1 })
            {
                SCOPED_TRACE (testing::Message() << signal.name << ", level " << level << ", channels " << channels);
                BandwardenAudioProcessor processor;
                // Set before prepareToPlay(), so that the processor is prepared with the chosen
                // level already in place.
                bw::test::setParam (processor, "quality", (float) level);
                bw::test::setParam (processor, "mirror", 100.0f);
                processor.prepareToPlay (44100.0, 1024);
                juce::AudioBuffer<float> buffer (channels, 1024);
                juce::MidiBuffer midi;
                for (int block = 0; block < 40; ++block)
                {
                    // The buffer is refilled for each block because processBlock() works in place.
                    // The index runs on across blocks, so the signal continues without a break.
                    for (int ch = 0; ch < channels; ++ch)
                        for (int i = 0; i < 1024; ++i)
                            buffer.setSample (ch, i, signal.sample (block * 1024 + i, ch));
                    // Switching halfway covers normal output, the change itself and delta
                    // listening in one run.
                    if (block == 20)
                        bw::test::setParam (processor, "deltaListen", 1.0f);
                    processor.processBlock (buffer, midi);
                    for (int ch = 0; ch < channels; ++ch)
                        for (int i = 0; i < 1024; ++i)
                            ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)))
                                << "block " << block << ", channel " << ch << ", sample " << i;
                }
                // Read after the last block, so the levels shown to the user are checked once the
                // extreme signal has passed through.
                const auto frame = processor.getDisplayFrame();
                for (int k = 0; k < bw::kNumBands; ++k)
                    ASSERT_TRUE (std::isfinite (frame.ownDb[k])) << "band " << k;
            }
}
