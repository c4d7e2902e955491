#pragma once

#include <string>

namespace bw::test
{
// A busy plug-in process for the multi-process stress test: several real processors running
// their audio callbacks at about real-time pace on the process bus, one slot publishing
// self-checking payloads back to back (so a SIGKILL is likely to land mid-publication), and a
// reader that checks every consistent copy of a self-checking slot it gets from the bus.
//
//   stress-start <processors>   "slots <s,...>" once everything has claimed its slot
//   stress-report               "blocks=<n> checked=<n> torn=<n> nonfinite=<n>" so far
//   stress-stop                 stops, destroys the processors (freeing their slots), reports
std::string runStressCommand (const std::string& command, int argument);
} // namespace bw::test
