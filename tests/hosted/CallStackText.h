#pragma once

#include "tests/support/RealtimeWatch.h"

#include <string>
#include <vector>

namespace bw::test
{
// One line per frame: the function (demangled, from the module's full symbol table, so functions
// that a plug-in does not export get their names too), the offset into it and the module.
std::string describeFrame (void* returnAddress);

// What a failing real-time check prints: how many violations there were, then each distinct one
// with its count and the first frames of its stack.
std::string describeViolations (const std::vector<RealtimeEvent>& events, size_t total, int framesPerEvent = 12);
} // namespace bw::test
