#pragma once

namespace bw::host
{
// Runs the message loop on the message thread for about the given time, as a host's event loop
// would: posted messages, timers and the plug-ins' file-descriptor callbacks are handled while
// it runs. Returns early only once the loop has been told to stop.
//
// The framework's own call for this (MessageManager::runDispatchLoopUntil) exists only in a build
// that permits modal loops, and the product library is built without them.
void runMessageLoopFor (int milliseconds);
} // namespace bw::host
