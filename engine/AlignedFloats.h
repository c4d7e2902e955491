#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>

namespace bw
{
// A float array on a 64-byte boundary, allocated (zeroed) outside the audio thread and then only
// used. The alignment covers every SIMD width a transform backend may pick, and it is the same
// for every array, which FFTW requires of the arrays a plan is later executed on.
class AlignedFloats
{
public:
    static constexpr std::size_t kAlignment = 64;

    void allocate (std::size_t count)
    {
        values.reset (static_cast<float*> (::operator new[](count * sizeof (float), std::align_val_t{ kAlignment })));
        size = count;
        std::fill_n (values.get(), size, 0.0f);
    }

    float* data() noexcept { return values.get(); }
    const float* data() const noexcept { return values.get(); }
    std::size_t count() const noexcept { return size; }

    float& operator[] (std::size_t i) noexcept { return values[i]; }
    float operator[] (std::size_t i) const noexcept { return values[i]; }

private:
    struct Release
    {
        void operator() (float* p) const noexcept { ::operator delete[](p, std::align_val_t{ kAlignment }); }
    };
    std::unique_ptr<float[], Release> values;
    std::size_t size = 0;
};
} // namespace bw
