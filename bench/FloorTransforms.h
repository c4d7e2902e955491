#pragma once

#include <benchmark/benchmark.h>

#include <memory>

namespace bw::bench
{
// The floor of one hop that every ratio of the benchmarks is taken against: the transforms the
// design needs per hop and instance, two forward (r2c) and two inverse (c2r) real transforms, out
// of place on warm, aligned arrays, through plans that FFTW made by measuring (FFTW_MEASURE): the
// fastest FFTW knows on this machine, whatever the product itself runs. The input frames stay as
// they are, so every hop transforms the same audio. Without FFTW (an Apple build) the product's
// own transform stands in.
class HopTransforms
{
public:
    HopTransforms (int order, const float* left, const float* right);
    ~HopTransforms();
    HopTransforms (const HopTransforms&) = delete;
    HopTransforms& operator= (const HopTransforms&) = delete;

    void run() noexcept;

private:
    struct Plans; // the plans and both channels' arrays
    std::unique_ptr<Plans> plans;
};
} // namespace bw::bench
