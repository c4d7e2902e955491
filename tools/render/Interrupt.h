#pragma once

namespace bw::render
{
// Ctrl-C and SIGTERM only raise a flag; the render loop polls it and ends the run the ordinary
// way, so every temporary file is removed and no earlier result is touched. A second signal
// ends the process at once.
void installInterruptHandler();
bool interruptRequested() noexcept;
} // namespace bw::render
