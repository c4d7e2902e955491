#include "engine/FftPlanner.h"

#include "engine/AlignedFloats.h"
#include "engine/FftWisdomFile.h"
#include "engine/FrameLoops.h"
#include "engine/FrameScratch.h"
#include "engine/RealFft.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <vector>

#if BW_REAL_FFT_USES_FFTW
#include <fftw3.h>
#endif

namespace bw
{
struct FftPlanner::Length
{
    int n = 0;
    FftKind kind = FftKind::real;
    FftPlanPair estimated;
    FftPlanPair measuredPlans; // written once, before latest points to it
    std::atomic<const FftPlanPair*> latest{ nullptr };
    bool failed = false; // measuring gave no plans that agree; guarded by passMutex
};

FftPlanner& FftPlanner::get()
{
    static FftPlanner planner;
    return planner;
}

FftPlanner::FftPlanner()
{
    // Made first, so it outlives the planner: the destructor destroys plans under it.
    RealFft::plannerMutex();
}

std::string FftPlanner::wisdomKey()
{
    // Plans are chosen by how fast they run on the layout of a frame's work set: wisdom of another
    // layout is not taken.
    std::string key = "layout 2 ";
#if BW_REAL_FFT_USES_FFTW
    key += fftwf_version;
#endif
#if defined(__x86_64__) || defined(__i386__)
    // The vector units FFTW's codelets may use: wisdom of a machine with other ones names
    // codelets that do not apply here.
    key += __builtin_cpu_supports ("avx") ? " avx" : "";
    key += __builtin_cpu_supports ("avx2") ? " avx2" : "";
    key += __builtin_cpu_supports ("fma") ? " fma" : "";
    key += __builtin_cpu_supports ("avx512f") ? " avx512f" : "";
#elif defined(__aarch64__)
    key += " aarch64";
#endif
    return key;
}

void FftPlanner::setWisdomFile (const std::string& path)
{
    const std::lock_guard<std::mutex> lock (registryMutex);
    wisdomPath = path;
}

void FftPlanner::setMeasuring (bool measure)
{
    measuring.store (measure);
}

FftPlanner::Counts FftPlanner::counts() const
{
    const std::lock_guard<std::mutex> lock (registryMutex);
    return made;
}

FftPlanner::Length* FftPlanner::find (int n, FftKind kind)
{
    for (auto& length : lengths)
        if (length->n == n && length->kind == kind)
            return length.get();
    return nullptr;
}

void FftPlanner::measureInBackground()
{
    if (! measuring.load())
        return;
    const std::lock_guard<std::mutex> lock (workerMutex);
    if (stopping)
        return;
    requested = true;
    if (! worker.joinable())
        worker = std::thread ([this] { workerLoop(); });
    workerWake.notify_all();
}

void FftPlanner::workerLoop()
{
    std::unique_lock<std::mutex> lock (workerMutex);
    for (;;)
    {
        workerWake.wait (lock, [this] { return requested || stopping; });
        if (stopping)
            return;
        requested = false;
        busy = true;
        lock.unlock();
        runPass();
        lock.lock();
        busy = false;
        workerWake.notify_all();
    }
}

// A plug-in binary may be unloaded right after its last instance: the thread must be gone by
// then. A measurement under way is finished first (a tenth of a second or so), the rest skipped.
void FftPlanner::stopWorker()
{
    stopRequested.store (true);
    {
        const std::lock_guard<std::mutex> lock (workerMutex);
        stopping = true;
    }
    workerWake.notify_all();
    if (worker.joinable())
        worker.join();
}

bool FftPlanner::waitUntilIdle (std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock (workerMutex);
    return workerWake.wait_for (lock, timeout, [this] { return ! requested && ! busy; });
}

void FftPlanner::measureNow()
{
    if (measuring.load())
        runPass();
}

#if BW_REAL_FFT_USES_FFTW

namespace
{
// Measured plans never take FFTW's buffered algorithms, which allocate a buffer in every
// transform.
constexpr unsigned kMeasuredFlags = FFTW_MEASURE | FFTW_NO_BUFFERING;

// The pair of plans for length n on the arrays of a frame's work set, from the frame to the
// spectrum and back. A complex-to-real transform always works on its input; out of place it needs
// no buffer. A frame's spectrum is not read after its inverse transform, so the complex inverse
// may work on its input too; the forward transforms leave theirs as they were.
FftPlanPair planPair (int n, FftKind kind, const FrameScratchPool::Arrays& arrays, unsigned flags)
{
    auto* bins = reinterpret_cast<fftwf_complex*> (arrays.spectrum);
    const bool measured = flags != FFTW_ESTIMATE;
    if (kind == FftKind::stereo)
    {
        auto* frame = reinterpret_cast<fftwf_complex*> (arrays.frame);
        return { fftwf_plan_dft_1d (n, frame, bins, FFTW_FORWARD, flags),
                 fftwf_plan_dft_1d (n, bins, frame, FFTW_BACKWARD, flags | FFTW_DESTROY_INPUT), measured };
    }
    return { fftwf_plan_dft_r2c_1d (n, arrays.frame, bins, flags),
             fftwf_plan_dft_c2r_1d (n, bins, arrays.frame, flags | FFTW_DESTROY_INPUT), measured };
}

// The floats of a transform's input (time) and output (bins) of that kind.
int timeFloats (int n, FftKind kind)
{
    return kind == FftKind::stereo ? 2 * n : n;
}

int binFloats (int n, FftKind kind)
{
    return kind == FftKind::stereo ? 2 * n : n + 2;
}

void executeForward (const FftPlanPair& pair, FftKind kind, float* time, float* bins)
{
    const auto plan = static_cast<fftwf_plan> (pair.forward);
    if (kind == FftKind::stereo)
        fftwf_execute_dft (plan, reinterpret_cast<fftwf_complex*> (time), reinterpret_cast<fftwf_complex*> (bins));
    else
        fftwf_execute_dft_r2c (plan, time, reinterpret_cast<fftwf_complex*> (bins));
}

void executeInverse (const FftPlanPair& pair, FftKind kind, float* bins, float* time)
{
    const auto plan = static_cast<fftwf_plan> (pair.inverse);
    if (kind == FftKind::stereo)
        fftwf_execute_dft (plan, reinterpret_cast<fftwf_complex*> (bins), reinterpret_cast<fftwf_complex*> (time));
    else
        fftwf_execute_dft_c2r (plan, reinterpret_cast<fftwf_complex*> (bins), time);
}

// The planner's arrays for length n: laid out as a frame's work set (FrameScratchPool), and for a
// length beyond a work set's the same layout scaled up.
struct PlanningArrays
{
    AlignedFloats block;
    FrameScratchPool::Arrays arrays{};

    explicit PlanningArrays (int n)
    {
        if (n <= FrameScratchPool::kMaxSize)
        {
            block.allocate (FrameScratchPool::kSetFloats);
            arrays = FrameScratchPool::arraysIn (block.data());
            return;
        }
        block.allocate (4 * (size_t) n + 16);
        arrays = { block.data(), block.data() + 2 * n };
    }
};

void destroy (fftwf_plan& plan)
{
    if (plan != nullptr)
        fftwf_destroy_plan (plan);
    plan = nullptr;
}

// Whether every value is finite and within tolerance of the reference, relative to the
// reference's largest magnitude: plans of one transform differ by float rounding (a few parts
// in ten million here), a wrong one by the size of the values.
bool agrees (const float* values, const float* reference, int count)
{
    float largest = 0.0f;
    for (int i = 0; i < count; ++i)
        largest = std::max (largest, std::abs (reference[i]));
    const float tolerance = 1.0e-5f * largest;
    for (int i = 0; i < count; ++i)
        if (! std::isfinite (values[i]) || ! (std::abs (values[i] - reference[i]) <= tolerance))
            return false;
    return true;
}
} // namespace

bool fftPlansAgree (int n, FftKind kind, const FftPlanPair& candidate, const FftPlanPair& estimated)
{
    const int timeCount = timeFloats (n, kind), binCount = binFloats (n, kind);
    AlignedFloats signal, input, spectrum, candidateSpectrum, output, candidateOutput;
    signal.allocate ((size_t) timeCount);
    input.allocate ((size_t) std::max (timeCount, binCount));
    spectrum.allocate ((size_t) binCount);
    candidateSpectrum.allocate ((size_t) binCount);
    output.allocate ((size_t) timeCount);
    candidateOutput.allocate ((size_t) timeCount);
    uint32_t state = 12345u;
    for (int i = 0; i < timeCount; ++i)
    {
        state = state * 1664525u + 1013904223u;
        signal[(size_t) i] = (float) (state >> 8) / 8388608.0f - 1.0f;
    }
    // A transform may overwrite its input, so each gets a copy.
    std::copy_n (signal.data(), timeCount, input.data());
    executeForward (estimated, kind, input.data(), spectrum.data());
    std::copy_n (signal.data(), timeCount, input.data());
    executeForward (candidate, kind, input.data(), candidateSpectrum.data());
    if (! agrees (candidateSpectrum.data(), spectrum.data(), binCount))
        return false;

    std::copy_n (spectrum.data(), binCount, input.data());
    executeInverse (estimated, kind, input.data(), output.data());
    std::copy_n (spectrum.data(), binCount, input.data());
    executeInverse (candidate, kind, input.data(), candidateOutput.data());
    return agrees (candidateOutput.data(), output.data(), timeCount);
}

FftPlanner::~FftPlanner()
{
    stopWorker();
    const std::lock_guard<std::mutex> lock (RealFft::plannerMutex());
    for (auto& length : lengths)
        for (auto* pair : { &length->estimated, &length->measuredPlans })
        {
            auto forward = static_cast<fftwf_plan> (pair->forward), inverse = static_cast<fftwf_plan> (pair->inverse);
            destroy (forward);
            destroy (inverse);
        }
}

const std::atomic<const FftPlanPair*>* FftPlanner::plansFor (int n, FftKind kind)
{
    {
        const std::lock_guard<std::mutex> lock (registryMutex);
        if (auto* known = find (n, kind))
            return &known->latest;
    }
    // Estimated plans depend only on the length, the flags and the arrays' alignment, so every
    // run picks the same ones. The arrays only lend the plans their alignment: estimating does not
    // touch them.
    const PlanningArrays arrays (n);
    const std::lock_guard<std::mutex> planning (RealFft::plannerMutex());
    {
        // Another thread may have made them while this one waited for the planner.
        const std::lock_guard<std::mutex> lock (registryMutex);
        if (auto* known = find (n, kind))
            return &known->latest;
    }
    auto length = std::make_unique<Length>();
    length->n = n;
    length->kind = kind;
    length->estimated = planPair (n, kind, arrays.arrays, FFTW_ESTIMATE);
    length->latest.store (&length->estimated, std::memory_order_release);
    const std::lock_guard<std::mutex> lock (registryMutex);
    lengths.push_back (std::move (length));
    return &lengths.back()->latest;
}

void FftPlanner::runPass()
{
    const std::lock_guard<std::mutex> pass (passMutex);
    if (! measuring.load())
        return;
    std::string path;
    {
        const std::lock_guard<std::mutex> lock (registryMutex);
        path = wisdomPath;
    }
    if (path != importedPath)
    {
        importedPath = path;
        importWisdom (path);
    }
    for (size_t i = 0; ! stopRequested.load(); ++i)
    {
        Length* length = nullptr;
        {
            const std::lock_guard<std::mutex> lock (registryMutex);
            if (i >= lengths.size())
                break;
            length = lengths[i].get();
        }
        if (! length->failed && ! length->latest.load (std::memory_order_acquire)->measured)
            measure (*length);
    }
    if (measuredAfresh && ! path.empty())
        writeWisdom (path);
    measuredAfresh = false;
}

void FftPlanner::importWisdom (const std::string& path)
{
    if (path.empty())
        return;
    std::string text;
    const auto result = fftwisdom::read (path, wisdomKey(), text);
    bool taken = false;
    if (result == fftwisdom::ReadResult::read)
    {
        const std::lock_guard<std::mutex> planning (RealFft::plannerMutex());
        taken = fftwf_import_wisdom_from_string (text.c_str()) != 0;
    }
    const std::lock_guard<std::mutex> lock (registryMutex);
    made.lastWisdomRead =
        result == fftwisdom::ReadResult::read && ! taken ? "refused by FFTW" : fftwisdom::describe (result);
    made.wisdomReads += taken ? 1 : 0;
}

void FftPlanner::writeWisdom (const std::string& path)
{
    char* text = nullptr;
    {
        const std::lock_guard<std::mutex> planning (RealFft::plannerMutex());
        text = fftwf_export_wisdom_to_string();
    }
    if (text == nullptr)
        return;
    const bool written = fftwisdom::write (path, wisdomKey(), text);
    std::free (text);
    const std::lock_guard<std::mutex> lock (registryMutex);
    made.wisdomWrites += written ? 1 : 0;
}

namespace
{
std::string exportedWisdom()
{
    char* text = fftwf_export_wisdom_to_string();
    std::string wisdom = text != nullptr ? text : "";
    std::free (text);
    return wisdom;
}

// The index of the fastest of the pairs, run as a frame runs them, on a work set's layout: all
// timed in alternation, pair by pair, so that the load of a busy machine falls on all alike; the
// smallest median wins. Around the transforms the arrays are written as in a frame, by a frame's
// own loops (untimed): the frame windowed before the forward transform, the spectrum scaled by the
// bin gains before the inverse one, which leaves its output in the frame. How fast a plan reads
// an array just written differs from plan to plan by up to half again on some processors.
size_t fastestOf (int n, FftKind kind, const std::vector<FftPlanPair>& pairs)
{
    const PlanningArrays planningArrays (n);
    const auto arrays = planningArrays.arrays;
    AlignedFloats signal, window, gains;
    signal.allocate ((size_t) n);
    window.allocate ((size_t) n);
    gains.allocate ((size_t) n / 2 + 1);
    for (int i = 0; i < n; ++i)
    {
        signal[(size_t) i] = 0.25f * (float) ((i * 7) % 13 - 6);
        window[(size_t) i] = 0.5f;
    }
    std::fill_n (gains.data(), n / 2 + 1, 1.0f);
    std::vector<std::vector<double>> times (pairs.size());
    for (int round = 0; round < 101; ++round)
        for (size_t p = 0; p < pairs.size(); ++p)
        {
            if (kind == FftKind::stereo)
                windowPairAndPeak (arrays.frame, window.data(), signal.data(), signal.data(), n);
            else
                windowAndPeak (arrays.frame, window.data(), signal.data(), n);
            auto start = std::chrono::steady_clock::now();
            executeForward (pairs[p], kind, arrays.frame, arrays.spectrum);
            double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
            if (kind == FftKind::stereo)
                applyPairBinGains (arrays.spectrum, gains.data(), n);
            else
                applyBinGains (arrays.spectrum, gains.data(), n / 2 + 1);
            start = std::chrono::steady_clock::now();
            executeInverse (pairs[p], kind, arrays.spectrum, arrays.frame);
            seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
            times[p].push_back (seconds);
        }
    size_t fastest = 0;
    for (size_t p = 0; p < pairs.size(); ++p)
    {
        std::nth_element (times[p].begin(), times[p].begin() + 50, times[p].end());
        if (times[p][50] < times[fastest][50])
            fastest = p;
    }
    return fastest;
}
} // namespace

void FftPlanner::measure (Length& length)
{
    const int n = length.n;
    const FftKind kind = length.kind;
    // Planned on the layout of a frame's work set (FrameScratchPool): measuring runs transforms on
    // the arrays it is given, so they are the planner's own.
    const PlanningArrays planningArrays (n);
    const auto plan = [&] (unsigned flags) { return planPair (n, kind, planningArrays.arrays, flags); };
    const auto destroyPair = [] (FftPlanPair& pair)
    {
        auto forward = static_cast<fftwf_plan> (pair.forward), inverse = static_cast<fftwf_plan> (pair.inverse);
        destroy (forward);
        destroy (inverse);
        pair = {};
    };
    const auto complete = [] (const FftPlanPair& pair) { return pair.forward != nullptr && pair.inverse != nullptr; };

    // Wisdom of an earlier process first: a millisecond, where measuring takes a tenth of a second
    // or more for each plan.
    FftPlanPair chosen;
    std::string before;
    {
        const std::lock_guard<std::mutex> planning (RealFft::plannerMutex());
        chosen = plan (kMeasuredFlags | FFTW_WISDOM_ONLY);
        if (! complete (chosen))
            destroyPair (chosen);
        before = exportedWisdom();
    }
    int rejected = 0;
    bool fromWisdom = complete (chosen);
    if (fromWisdom && ! fftPlansAgree (n, kind, chosen, length.estimated))
    {
        // Wisdom that gave a wrong plan is not trusted for anything: forgotten, and the plans
        // measured afresh.
        rejected = 1;
        fromWisdom = false;
        const std::lock_guard<std::mutex> planning (RealFft::plannerMutex());
        destroyPair (chosen);
        fftwf_forget_wisdom();
        before.clear();
    }

    if (! fromWisdom)
    {
        // FFTW_MEASURE picks by timing, and on a busy machine (a host playing a session) it now and
        // then picks plans that run a third slower than those it picks otherwise, some no faster
        // than the estimated ones. So kCandidates pairs are measured, each afresh from the same
        // wisdom, and then timed in alternation; the fastest stays, with the wisdom it came with.
        constexpr int kCandidates = 3;
        std::vector<FftPlanPair> candidates;
        std::vector<std::string> wisdom;
        for (int c = 0; c < kCandidates && ! stopRequested.load(); ++c)
        {
            const std::lock_guard<std::mutex> planning (RealFft::plannerMutex());
            fftwf_forget_wisdom();
            fftwf_import_wisdom_from_string (before.c_str());
            auto pair = plan (kMeasuredFlags);
            if (complete (pair) && fftPlansAgree (n, kind, pair, length.estimated))
            {
                candidates.push_back (pair);
                wisdom.push_back (exportedWisdom());
            }
            else
            {
                rejected += complete (pair) ? 1 : 0;
                destroyPair (pair);
            }
        }
        const size_t fastest = candidates.empty() ? 0 : fastestOf (n, kind, candidates);
        const std::lock_guard<std::mutex> planning (RealFft::plannerMutex());
        for (size_t c = 0; c < candidates.size(); ++c)
        {
            if (c == fastest)
                chosen = candidates[c];
            else
                destroyPair (candidates[c]);
        }
        fftwf_forget_wisdom();
        fftwf_import_wisdom_from_string (candidates.empty() ? before.c_str() : wisdom[fastest].c_str());
    }

    const bool agreed = complete (chosen);
    if (agreed)
    {
        measuredAfresh = measuredAfresh || ! fromWisdom;
        length.measuredPlans = chosen;
        length.latest.store (&length.measuredPlans, std::memory_order_release);
    }
    else
    {
        length.failed = true;
    }
    const std::lock_guard<std::mutex> lock (registryMutex);
    made.rejected += rejected;
    if (agreed)
        (fromWisdom ? made.fromWisdom : made.measured) += 1;
}

#else

FftPlanner::~FftPlanner()
{
    stopWorker();
}

const std::atomic<const FftPlanPair*>* FftPlanner::plansFor (int, FftKind)
{
    return nullptr;
}

bool fftPlansAgree (int, FftKind, const FftPlanPair&, const FftPlanPair&)
{
    return false;
}

// JUCE's transform has one algorithm: there is nothing to measure.
void FftPlanner::runPass() {}
void FftPlanner::importWisdom (const std::string&) {}
void FftPlanner::writeWisdom (const std::string&) {}
void FftPlanner::measure (Length&) {}

#endif
} // namespace bw
