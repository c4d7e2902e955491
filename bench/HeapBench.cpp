// Heap memory that one prepared processor holds (all three quality levels), and the part of it
// that is the spectral engine. Counted with glibc's allocator statistics on this thread's arena,
// after a first processor has created what the process creates once (the timer thread, the FFT
// planner's own state).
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
    size_t processorBytes = 0, engineBytes = 0;
    for (auto _ : state)
    {
        const size_t before = heapInUse();
        auto processor = makeProcessor (1, 512);
        processorBytes = heapInUse() - before;
        processor.reset();

        const size_t beforeEngine = heapInUse();
        auto engine = std::make_unique<bw::QualityEngine>();
        engine->prepare (kSampleRate, 1);
        engineBytes = heapInUse() - beforeEngine;
    }
    state.counters["processor_bytes"] = (double) processorBytes;
    state.counters["engine_bytes"] = (double) engineBytes;
    state.counters["processor_object_bytes"] = (double) sizeof (BandwardenAudioProcessor);
}
} // namespace

BENCHMARK (HeapOfOneProcessor)->Iterations (3)->Unit (benchmark::kMillisecond);
