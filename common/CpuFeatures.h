#pragma once

// Some loops of the audio path exist twice, for the baseline instruction set and for AVX2: the
// same source, inlined into two functions of which one is compiled for AVX2, and a branch on
// hasAvx2 between them. (Not an ifunc or target_clones: their resolvers run before sanitizer
// runtimes are up.) AVX2 does not bring FMA with it, so neither build fuses a multiply and an add,
// and no reassociation is allowed: a loop gives the same floats bit for bit in both.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define BW_HAS_AVX2_BUILDS 1
#define BW_AVX2_BUILD __attribute__ ((target ("avx2")))
#define BW_INLINE_INTO_BOTH inline __attribute__ ((always_inline))
#else
#define BW_HAS_AVX2_BUILDS 0
#define BW_INLINE_INTO_BOTH inline
#endif

namespace bw::cpu
{
#if BW_HAS_AVX2_BUILDS
// Whether this processor runs AVX2; set when the library is loaded, before any audio thread runs.
extern const bool hasAvx2;
#endif
} // namespace bw::cpu
