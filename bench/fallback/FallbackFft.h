#pragma once

// JUCE's built-in FFT, compiled into a shared library of its own without the FFTW switch, so one
// benchmark run can time it beside the backend the product ships. Every JUCE symbol inside the
// library is hidden: its copy of JUCE cannot clash with the product's. Same calls and flags as
// juce::dsp::FFT in the product: real-only forward (non-negative frequencies) and inverse.
extern "C"
{
    void* bwFallbackFftCreate (int order);
    void bwFallbackFftDestroy (void* fft);
    void bwFallbackFftForward (const void* fft, float* data);
    void bwFallbackFftInverse (const void* fft, float* data);
}
