// After prepare the engine runs on the audio thread: no transform, frame, priming or level switch
// may allocate or lock. FFTW allocates its buffers with memalign; so that the proof does not hang
// on what the general watch covers, this file counts memalign and posix_memalign itself.
#include "engine/QualityEngine.h"
#include "engine/RealFft.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/RealtimeWatch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#if BW_REAL_FFT_USES_FFTW
#include <fftw3.h>
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define BW_ALIGNED_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define BW_ALIGNED_SANITIZED 1
#endif
#endif

namespace
{
thread_local bool countingAligned = false;
thread_local size_t alignedAllocations = 0;
} // namespace

#ifndef BW_ALIGNED_SANITIZED
// Weak, so that a watch of the test support that interposes these too takes precedence without a
// clash; its counts then arrive through RealtimeScope instead.
extern "C" void* __libc_memalign (std::size_t, std::size_t);

extern "C" __attribute__ ((weak)) void* memalign (std::size_t alignment, std::size_t size)
{
    if (countingAligned)
        ++alignedAllocations;
    return __libc_memalign (alignment, size);
}

extern "C" __attribute__ ((weak)) int posix_memalign (void** p, std::size_t alignment, std::size_t size)
{
    if (countingAligned)
        ++alignedAllocations;
    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return 22; // EINVAL
    *p = __libc_memalign (alignment, size);
    return *p != nullptr ? 0 : 12; // ENOMEM
}
#endif

namespace
{
using namespace bw::enginetest;

// The general watch and the aligned count together, over one scope.
class Watch
{
public:
    Watch() noexcept : alignedStart (alignedAllocations) { countingAligned = true; }
    ~Watch() { countingAligned = false; }

    size_t allocations() const noexcept { return scope.allocations() + (alignedAllocations - alignedStart); }
    size_t locks() const noexcept { return scope.locks(); }

private:
    bw::test::RealtimeScope scope;
    size_t alignedStart;
};

bool watchIsOn()
{
#ifdef BW_ALIGNED_SANITIZED
    return false;
#else
    return bw::test::watchesHeap();
#endif
}
} // namespace

TEST (EngineRealtime, TheWatchSeesAlignedAllocationsAndFftwsOwnBuffers)
{
    if (! watchIsOn())
        GTEST_SKIP() << "the watch is off under sanitizers";
    {
        const Watch watch;
        void* p = nullptr;
        ASSERT_EQ (posix_memalign (&p, 64, 256), 0);
        std::free (p);
        EXPECT_GE (watch.allocations(), 1u);
    }
#if BW_REAL_FFT_USES_FFTW
    // The way JUCE runs FFTW's real transforms, in place and unaligned: FFTW then buffers every
    // call. If the watch missed this, its silence below would mean nothing.
    const int n = 2048;
    std::vector<float> data ((size_t) (2 * n), 0.0f);
    auto* bins = reinterpret_cast<fftwf_complex*> (data.data());
    const auto plan = fftwf_plan_dft_r2c_1d (n, data.data(), bins, FFTW_ESTIMATE | FFTW_UNALIGNED);
    size_t seen = 0;
    {
        const Watch watch;
        fftwf_execute_dft_r2c (plan, data.data(), bins);
        seen = watch.allocations();
    }
    fftwf_destroy_plan (plan);
    EXPECT_GE (seen, 1u) << "FFTW's buffered in-place transform was not seen";
#endif
}

TEST (EngineRealtime, TransformsNeverAllocateOrLockAfterPrepare)
{
    if (! watchIsOn())
        GTEST_SKIP() << "the watch is off under sanitizers";
    for (const int order : { 10, 11, 12 })
    {
        SCOPED_TRACE (testing::Message() << "N " << (1 << order));
        const int n = 1 << order;
        bw::RealFft fft;
        fft.prepare (order);
        bw::AlignedFloats time, spectrum;
        time.allocate ((size_t) n);
        spectrum.allocate ((size_t) n + 2);
        const auto input = noise (n, 3);
        std::copy (input.begin(), input.end(), time.data());

        const Watch watch;
        for (int round = 0; round < 3; ++round)
        {
            fft.forward (time.data(), spectrum.data());
            fft.inverse (spectrum.data(), time.data());
            for (int i = 0; i < n; ++i)
                time[(size_t) i] *= fft.inverseScale();
        }
        EXPECT_EQ (watch.allocations(), 0u);
        EXPECT_EQ (watch.locks(), 0u);
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR (time[(size_t) i], input[(size_t) i], 1.0e-6f) << "forward then inverse gives the input back";
    }
}

TEST (EngineRealtime, TheEngineNeverAllocatesOrLocksAfterPrepareOnAnyPath)
{
    if (! watchIsOn())
        GTEST_SKIP() << "the watch is off under sanitizers";
    struct Row
    {
        const char* name;
        int blockSize;
        bool stereo;
        bool delta;
        bool switchLevels;
    };
    const Row rows[] = {
        { "stereo, blocks of 64", 64, true, false, false },   { "stereo, blocks of 4096", 4096, true, false, false },
        { "mono, blocks of 300", 300, false, false, false },  { "delta listening", 256, true, true, false },
        { "level switches, stereo", 512, true, false, true }, { "level switches, mono", 1000, false, false, true },
    };
    for (const auto& row : rows)
    {
        for (const int level : { 0, 1, 2 })
        {
            SCOPED_TRACE (testing::Message() << row.name << ", level " << level);
            auto engine = std::make_unique<bw::QualityEngine>();
            engine->prepare (kSampleRate, level);
            auto left = noise (row.blockSize, 5), right = noise (row.blockSize, 6);

            const Watch watch;
            for (int block = 0; block < 24; ++block)
            {
                if (row.switchLevels)
                    engine->switchLevel ((level + block) % 3);
                engine->process (left.data(), right.data(), row.blockSize, row.stereo, 1.0f, row.delta);
            }
            EXPECT_EQ (watch.allocations(), 0u);
            EXPECT_EQ (watch.locks(), 0u);
        }
    }
}
