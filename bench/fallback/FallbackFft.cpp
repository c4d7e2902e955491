/*
 * Wraps juce::dsp::FFT in C functions around an opaque handle, which the caller owns and must give
 * back to the destroy function once.
 */
#include "bench/fallback/FallbackFft.h"

#include <juce_dsp/juce_dsp.h>

#define BW_FALLBACK_EXPORT __attribute__ ((visibility ("default")))

extern "C"
{
    BW_FALLBACK_EXPORT void* bwFallbackFftCreate (int order)
    {
        return new juce::dsp::FFT (order);
    }

    BW_FALLBACK_EXPORT void bwFallbackFftDestroy (void* fft)
    {
        delete static_cast<juce::dsp::FFT*> (fft);
    }

    BW_FALLBACK_EXPORT void bwFallbackFftForward (const void* fft, float* data)
    {
        // Works in place; data needs room for twice the transform length, 2048 floats for order
        // 10.
        static_cast<const juce::dsp::FFT*> (fft)->performRealOnlyForwardTransform (data, true);
    }

    BW_FALLBACK_EXPORT void bwFallbackFftInverse (const void* fft, float* data)
    {
        static_cast<const juce::dsp::FFT*> (fft)->performRealOnlyInverseTransform (data);
    }
}
