#pragma once

#include <cstddef>

namespace bw::test
{
// Counts heap allocations made on the calling thread while a scope is alive. The test
// executable replaces the global operator new/delete (and malloc/calloc/realloc where no
// sanitizer owns them), so any allocation inside the audio callback is seen.
class AllocationScope
{
public:
    AllocationScope() noexcept;
    ~AllocationScope();
    size_t count() const noexcept;

    AllocationScope (const AllocationScope&) = delete;
    AllocationScope& operator= (const AllocationScope&) = delete;

private:
    size_t startCount;
    bool wasActive;
};

// True when malloc itself is counted, not only operator new.
bool countsMalloc() noexcept;
} // namespace bw::test
