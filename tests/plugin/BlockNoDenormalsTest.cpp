// The block's denormal guard: flush-to-zero and denormals-are-zero inside, the host's modes as
// they were after it, whatever the host had set.
#include "plugin/BlockNoDenormals.h"

#include <gtest/gtest.h>

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>

namespace
{
constexpr unsigned kFtz = 0x8000, kDaz = 0x0040;

// Sets the control register for one case and puts it back after.
class ControlRegister
{
public:
    explicit ControlRegister (unsigned modes) : original (_mm_getcsr())
    {
        _mm_setcsr ((original & ~(kFtz | kDaz)) | modes);
    }
    ~ControlRegister() { _mm_setcsr (original); }

private:
    const unsigned original;
};
} // namespace

TEST (BlockNoDenormals, FlushesInsideTheBlockAndLeavesTheHostsModesAsTheyWere)
{
    const struct
    {
        const char* host;
        unsigned modes;
    } cases[] = { { "neither", 0 }, { "FTZ only", kFtz }, { "DAZ only", kDaz }, { "both", kFtz | kDaz } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.host);
        const ControlRegister host (c.modes);
        const unsigned before = _mm_getcsr();
        {
            const bw::BlockNoDenormals guard;
            EXPECT_EQ (_mm_getcsr() & (kFtz | kDaz), kFtz | kDaz);
            volatile float tiny = 1.0e-39f; // a denormal: read as 0 with DAZ
            EXPECT_EQ (tiny * 1.0f, 0.0f);
        }
        EXPECT_EQ (_mm_getcsr() & ~0x3fu, before & ~0x3fu) << "modes and masks as the host had them";
    }
}
#endif
