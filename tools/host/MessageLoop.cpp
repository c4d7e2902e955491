#include "tools/host/MessageLoop.h"

#include <juce_events/juce_events.h>

#if JUCE_MAC
#include <CoreFoundation/CoreFoundation.h>
#else
namespace juce
{
// One step of the framework's message loop on Linux and Windows: dispatches what is due and, with
// true, returns false at once when nothing is. Not in a header: juce_events defines it for its own
// loops, and the framework's plug-in wrappers declare it like this for their message thread.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce
#endif

namespace bw::host
{
void runMessageLoopFor (int milliseconds)
{
    auto* messages = juce::MessageManager::getInstance();
    jassert (messages->isThisTheMessageThread());

    // The same steps as runDispatchLoopUntil: at least one pass, then until the time is up.
    const auto end = juce::Time::currentTimeMillis() + juce::jmax (0, milliseconds);
    while (! messages->hasStopMessageBeenSent())
    {
#if JUCE_MAC
        const auto left = (double) (end - juce::Time::currentTimeMillis());
        CFRunLoopRunInMode (kCFRunLoopDefaultMode, juce::jlimit (0.0, 1.0, left * 0.001), true);
#else
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
#endif
        if (juce::Time::currentTimeMillis() >= end)
            break;
    }
}
} // namespace bw::host
