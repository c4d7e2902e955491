/*
 * Queries the processor once for AVX2 support.
 */
#include "common/CpuFeatures.h"

namespace bw
{
#if BW_HAS_AVX2_BUILDS
const bool cpu::hasAvx2 = []
{
    // Fills in the CPU data that __builtin_cpu_supports reads.
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
}();
#endif
} // namespace bw
