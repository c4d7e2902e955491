// Heap memory that one prepared processor holds (all three quality levels), and the part of it
// that is the spectral engine. Counted with glibc's allocator statistics on this thread's arena,
// after a first processor has created what the process creates once (the timer thread, the FFT
// planner's own state, the shared work arrays of frames). What stages of one length and sample
// rate share (windows, bin tables, transform plans) is counted with the processor that makes it
// when no other holds it, and not with one that joins other instances: both figures are given.
#include "bench/BenchSupport.h"

#include <malloc.h>

namespace
{
using namespace bw::bench;

size_t heapInUse()
{
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

void HeapOfOneProcessor (benchmark::State& state)
{
    makeProcessor (1, 512).reset();
    size_t aloneBytes = 0, joiningBytes = 0, engineBytes = 0;
    for (auto _ : state)
    {
        const size_t before = heapInUse();
        auto first = makeProcessor (1, 512);
        aloneBytes = heapInUse() - before;

        const size_t beforeSecond = heapInUse();
        auto second = makeProcessor (1, 512);
        joiningBytes = heapInUse() - beforeSecond;

        const size_t beforeEngine = heapInUse();
        auto engine = std::make_unique<bw::QualityEngine>();
        engine->prepare (kSampleRate, 1);
        engineBytes = heapInUse() - beforeEngine;
    }
    state.counters["processor_bytes"] = (double) aloneBytes;
    state.counters["joining_processor_bytes"] = (double) joiningBytes;
    state.counters["joining_engine_bytes"] = (double) engineBytes;
    state.counters["processor_object_bytes"] = (double) sizeof (BandwardenAudioProcessor);
}
} // namespace

BENCHMARK (HeapOfOneProcessor)->Iterations (3)->Unit (benchmark::kMillisecond);
