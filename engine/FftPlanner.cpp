#include "engine/FftPlanner.h"

#include "engine/AlignedFloats.h"
#include "engine/FftWisdomFile.h"
#include "engine/RealFft.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

#if BW_REAL_FFT_USES_FFTW
#include <fftw3.h>
#endif

namespace bw
{
struct FftPlanner::Length
{
    int n = 0;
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
    std::string key;
#if BW_REAL_FFT_USES_FFTW
    key = fftwf_version;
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

FftPlanner::Length* FftPlanner::find (int n)
{
    for (auto& length : lengths)
        if (length->n == n)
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

fftwf_plan forwardPlan (int n, AlignedFloats& time, AlignedFloats& spectrum, unsigned flags)
{
    return fftwf_plan_dft_r2c_1d (n, time.data(), reinterpret_cast<fftwf_complex*> (spectrum.data()), flags);
}

// A complex-to-real transform always works on its input; out of place it needs no buffer.
fftwf_plan inversePlan (int n, AlignedFloats& time, AlignedFloats& spectrum, unsigned flags)
{
    return fftwf_plan_dft_c2r_1d (n, reinterpret_cast<fftwf_complex*> (spectrum.data()), time.data(),
                                  flags | FFTW_DESTROY_INPUT);
}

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

bool fftPlansAgree (int n, const FftPlanPair& candidate, const FftPlanPair& estimated)
{
    const auto forward = static_cast<fftwf_plan> (candidate.forward);
    const auto inverse = static_cast<fftwf_plan> (candidate.inverse);
    AlignedFloats signal, spectrum, candidateSpectrum, input, output, candidateOutput;
    signal.allocate ((size_t) n);
    spectrum.allocate ((size_t) n + 2);
    candidateSpectrum.allocate ((size_t) n + 2);
    input.allocate ((size_t) n + 2);
    output.allocate ((size_t) n);
    candidateOutput.allocate ((size_t) n);
    uint32_t state = 12345u;
    for (int i = 0; i < n; ++i)
    {
        state = state * 1664525u + 1013904223u;
        signal[(size_t) i] = (float) (state >> 8) / 8388608.0f - 1.0f;
    }
    const auto bins = [] (AlignedFloats& a) { return reinterpret_cast<fftwf_complex*> (a.data()); };
    fftwf_execute_dft_r2c (static_cast<fftwf_plan> (estimated.forward), signal.data(), bins (spectrum));
    fftwf_execute_dft_r2c (forward, signal.data(), bins (candidateSpectrum));
    if (! agrees (candidateSpectrum.data(), spectrum.data(), n + 2))
        return false;

    // The inverse transforms overwrite their input, so each gets a copy of the spectrum.
    std::copy_n (spectrum.data(), n + 2, input.data());
    fftwf_execute_dft_c2r (static_cast<fftwf_plan> (estimated.inverse), bins (input), output.data());
    std::copy_n (spectrum.data(), n + 2, input.data());
    fftwf_execute_dft_c2r (inverse, bins (input), candidateOutput.data());
    return agrees (candidateOutput.data(), output.data(), n);
}

namespace
{
bool agreeWithEstimated (int n, fftwf_plan forward, fftwf_plan inverse, const FftPlanPair& estimated)
{
    return fftPlansAgree (n, { forward, inverse, true }, estimated);
}
} // namespace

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

const std::atomic<const FftPlanPair*>* FftPlanner::plansFor (int n)
{
    {
        const std::lock_guard<std::mutex> lock (registryMutex);
        if (auto* known = find (n))
            return &known->latest;
    }
    // Estimated plans depend only on the length, the flags and the arrays' alignment, so every
    // run picks the same ones. The arrays only lend the plans their alignment: estimating does not
    // touch them.
    AlignedFloats time, spectrum;
    time.allocate ((size_t) n);
    spectrum.allocate ((size_t) n + 2);
    const std::lock_guard<std::mutex> planning (RealFft::plannerMutex());
    {
        // Another thread may have made them while this one waited for the planner.
        const std::lock_guard<std::mutex> lock (registryMutex);
        if (auto* known = find (n))
            return &known->latest;
    }
    auto length = std::make_unique<Length>();
    length->n = n;
    length->estimated.forward = forwardPlan (n, time, spectrum, FFTW_ESTIMATE);
    length->estimated.inverse = inversePlan (n, time, spectrum, FFTW_ESTIMATE);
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
// Seconds per forward and inverse transform of a pair, the median of many runs on the planner's
// own arrays: robust against the interruptions of a busy machine.
double secondsPerPair (int n, fftwf_plan forward, fftwf_plan inverse)
{
    AlignedFloats time, spectrum;
    time.allocate ((size_t) n);
    spectrum.allocate ((size_t) n + 2);
    std::fill_n (time.data(), n, 0.25f);
    auto* bins = reinterpret_cast<fftwf_complex*> (spectrum.data());
    std::vector<double> runs (51);
    for (auto& run : runs)
    {
        const auto start = std::chrono::steady_clock::now();
        fftwf_execute_dft_r2c (forward, time.data(), bins);
        fftwf_execute_dft_c2r (inverse, bins, time.data());
        run = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }
    std::nth_element (runs.begin(), runs.begin() + 25, runs.end());
    return runs[25];
}

std::string exportedWisdom()
{
    char* text = fftwf_export_wisdom_to_string();
    std::string wisdom = text != nullptr ? text : "";
    std::free (text);
    return wisdom;
}
} // namespace

void FftPlanner::measure (Length& length)
{
    const int n = length.n;
    // Measuring runs transforms on the arrays it is given, so they are the planner's own.
    AlignedFloats time, spectrum;
    time.allocate ((size_t) n);
    spectrum.allocate ((size_t) n + 2);

    // Wisdom of an earlier process first: a millisecond, where measuring takes a tenth of a second
    // or more for each plan.
    fftwf_plan forward = nullptr, inverse = nullptr;
    std::string before;
    {
        const std::lock_guard<std::mutex> planning (RealFft::plannerMutex());
        forward = forwardPlan (n, time, spectrum, kMeasuredFlags | FFTW_WISDOM_ONLY);
        inverse = inversePlan (n, time, spectrum, kMeasuredFlags | FFTW_WISDOM_ONLY);
        if (forward == nullptr || inverse == nullptr)
        {
            destroy (forward);
            destroy (inverse);
        }
        before = exportedWisdom();
    }
    int rejected = 0;
    bool fromWisdom = forward != nullptr;
    if (fromWisdom && ! agreeWithEstimated (n, forward, inverse, length.estimated))
    {
        // Wisdom that gave a wrong plan is not trusted for anything: forgotten, and the plans
        // measured afresh.
        rejected = 1;
        fromWisdom = false;
        const std::lock_guard<std::mutex> planning (RealFft::plannerMutex());
        destroy (forward);
        destroy (inverse);
        fftwf_forget_wisdom();
        before.clear();
    }

    if (! fromWisdom)
    {
        // FFTW_MEASURE picks by timing, which a busy machine (a host playing a session) disturbs: of
        // kCandidates plans, each measured afresh from the same wisdom, the one that then runs
        // fastest is kept, and the wisdom it came with stays.
        constexpr int kCandidates = 3;
        double bestSeconds = 0.0;
        std::string bestWisdom = before;
        for (int candidate = 0; candidate < kCandidates && ! stopRequested.load(); ++candidate)
        {
            fftwf_plan f = nullptr, i = nullptr;
            std::string wisdom;
            {
                const std::lock_guard<std::mutex> planning (RealFft::plannerMutex());
                fftwf_forget_wisdom();
                fftwf_import_wisdom_from_string (before.c_str());
                f = forwardPlan (n, time, spectrum, kMeasuredFlags);
                i = inversePlan (n, time, spectrum, kMeasuredFlags);
                wisdom = exportedWisdom();
            }
            const bool usable = f != nullptr && i != nullptr && agreeWithEstimated (n, f, i, length.estimated);
            rejected += f != nullptr && i != nullptr && ! usable ? 1 : 0;
            const double seconds = usable ? secondsPerPair (n, f, i) : 0.0;
            const bool better = usable && (forward == nullptr || seconds < bestSeconds);
            const std::lock_guard<std::mutex> planning (RealFft::plannerMutex());
            if (better)
            {
                std::swap (forward, f);
                std::swap (inverse, i);
                bestSeconds = seconds;
                bestWisdom = std::move (wisdom);
            }
            destroy (f);
            destroy (i);
        }
        const std::lock_guard<std::mutex> planning (RealFft::plannerMutex());
        fftwf_forget_wisdom();
        fftwf_import_wisdom_from_string (bestWisdom.c_str());
    }

    const bool agreed = forward != nullptr;
    if (agreed)
    {
        measuredAfresh = measuredAfresh || ! fromWisdom;
        length.measuredPlans = { forward, inverse, true };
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

const std::atomic<const FftPlanPair*>* FftPlanner::plansFor (int)
{
    return nullptr;
}

bool fftPlansAgree (int, const FftPlanPair&, const FftPlanPair&)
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
