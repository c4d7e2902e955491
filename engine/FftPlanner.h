#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace bw
{
// The two FFTW plans of one transform length and kind (fftwf_plan, kept opaque here).
struct FftPlanPair
{
    void* forward = nullptr;
    void* inverse = nullptr;
    bool measured = false;
};

// What a pair of plans transforms: one real signal (real to complex and back), or two at once as
// the real and imaginary parts of one complex signal (complex to complex, both ways).
enum class FftKind
{
    real,
    stereo
};

// Whether a candidate pair of plans of length n computes what the estimated pair does, to within
// float rounding: both forward transforms of the same test noise, and both inverse transforms
// of its spectrum, all finite and within a part in 10^5 of the largest reference value. Every
// measured plan passes this before a transform runs on it.
bool fftPlansAgree (int n, FftKind kind, const FftPlanPair& candidate, const FftPlanPair& estimated);

// The transform plans of the process, one set per length and kind, shared by every RealFft of that
// length.
//
// A length starts on estimated plans, made at once when it is first used: FFTW picks them by its
// rules of thumb in a millisecond or two. Plans that FFTW picks by measuring run faster (a fifth
// to a third here) but take a tenth of a second or more each to make, too long for a plug-in's
// load. So they are made later, away from the host's threads: in the background on a thread of
// the planner's own (measureInBackground), or on the calling thread when the host has time, as an
// offline bounce has (measureNow). What FFTW learns by measuring (its wisdom) is kept for the
// next process in a file of this user (setWisdomFile, FftWisdomFile.h), so measuring happens once
// per machine and later plans come from the wisdom in a millisecond.
//
// Measured plans replace the estimated ones while audio runs: the planner publishes them through
// one atomic pointer per length, and every transform takes up whatever it points to at the start
// of its next frame (RealFft::takeLatestPlans), an atomic load and nothing else. The plans of one
// length compute the same transform and differ in float rounding only, so the output does not
// step. Every measured plan, from wisdom or freshly measured, is first checked against the
// estimated one on a test signal; a plan that does not agree is never used, and wisdom that gave
// one is forgotten. Measured plans never buffer (FFTW_NO_BUFFERING): a buffered plan allocates
// in every transform.
//
// Plans stay for the life of the process: a host that removes its last instance and adds one
// again finds them, measured.
class FftPlanner
{
public:
    // The planner of the process, the one every RealFft takes its plans from.
    static FftPlanner& get();

    // Another planner, with plans of its own (FFTW's wisdom is the process's, whatever planner
    // reads or adds to it): for the checks of measuring and wisdom.
    FftPlanner();
    ~FftPlanner();

    // The plans transforms of length n run: the estimated ones, made here on first use, until the
    // measured ones are published. Allocates and may take the planner lock: never on the audio
    // thread. Null where FFTW is not the backend.
    const std::atomic<const FftPlanPair*>* plansFor (int n, FftKind kind = FftKind::real);

    // Where wisdom is kept between processes; empty for nowhere.
    void setWisdomFile (const std::string& path);

    // Measured plans for every length in use, made on the planner's thread; returns at once.
    void measureInBackground();
    // The same on the calling thread; returns when every length in use runs measured plans (or
    // its measurement failed and it keeps the estimated ones). A background run under way is
    // waited for.
    void measureNow();
    // Waits until the background has nothing left to do; false when it still has after timeout.
    bool waitUntilIdle (std::chrono::milliseconds timeout);

    // With false, lengths keep their estimated plans and both kinds of measuring do nothing. True
    // by default. (Tests that compare two runs bit for bit need plans that do not change at a
    // moment the machine decides.)
    void setMeasuring (bool measure);

    // What the measuring runs of the process did, per plan pair, for the tests and the benchmark.
    struct Counts
    {
        int fromWisdom = 0;         // taken from wisdom and checked
        int measured = 0;           // measured afresh and checked
        int rejected = 0;           // disagreed with the estimated plans: not used
        int wisdomReads = 0;        // wisdom files read and taken
        int wisdomWrites = 0;       // wisdom files written
        std::string lastWisdomRead; // FftWisdomFile's word for the last attempt to read one
    };
    Counts counts() const;

    // What the wisdom must have been made for (the layout of the work sets, FFTW's version and
    // build, the processor's vector units); FftWisdomFile ignores a file made for anything else.
    static std::string wisdomKey();

    FftPlanner (const FftPlanner&) = delete;
    FftPlanner& operator= (const FftPlanner&) = delete;

private:
    struct Length;
    Length* find (int n, FftKind kind);
    void runPass();
    void importWisdom (const std::string& path);
    void writeWisdom (const std::string& path);
    void measure (Length& length);
    void workerLoop();
    void stopWorker();

    // Guards lengths, made and wisdomPath; held only for moments, never while FFTW plans.
    mutable std::mutex registryMutex;
    std::vector<std::unique_ptr<Length>> lengths;
    Counts made;
    std::string wisdomPath;

    std::mutex passMutex; // one measuring run at a time; guards the two members below
    std::string importedPath;
    bool measuredAfresh = false;

    std::mutex workerMutex; // guards the worker's state
    std::condition_variable workerWake;
    std::thread worker;
    bool requested = false;
    bool busy = false;
    bool stopping = false;
    std::atomic<bool> measuring{ true };
    std::atomic<bool> stopRequested{ false };
};
} // namespace bw
