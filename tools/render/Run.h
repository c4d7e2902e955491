#pragma once

#include "tools/render/Options.h"

namespace bw::render
{
// The whole run: stems (or the demo), the hosted instances, the render, the outputs. Reports its
// own failure on standard error; returns the exit code.
Exit run (const Options& options);
} // namespace bw::render
