#pragma once

// BW_BOTH_TARGETS before a function has the compiler build it twice, for the baseline instruction
// set and for AVX2, with a resolver that picks one when the library is loaded (x86-64 ELF only;
// elsewhere there is one build). AVX2 does not bring FMA with it, so neither build fuses a
// multiply and an add: a loop of element-wise operations gives the same floats bit for bit in
// both. Reductions stay in the order the code writes, as no reassociation is allowed.
#if defined(__x86_64__) && defined(__ELF__) && (defined(__GNUC__) || defined(__clang__))
#define BW_HAS_AVX2_BUILDS 1
#define BW_BOTH_TARGETS __attribute__ ((target_clones ("avx2", "default")))
#else
#define BW_HAS_AVX2_BUILDS 0
#define BW_BOTH_TARGETS
#endif
