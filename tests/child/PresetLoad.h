#pragma once

#include <string>

namespace bw::test
{
// Loads a user preset file into a processor of this process, the way the preset menu does:
//
//   preset <path>   "loaded" or "refused"
//
// A load that reads without end must fail the test, not the machine: from the first command on
// a watchdog ends the process with status 3 once it holds more than 1 GiB.
std::string runPresetLoad (const std::string& path);
} // namespace bw::test
