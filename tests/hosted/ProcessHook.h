#pragma once

#include "tests/hosted/HostedPlugin.h"

#include <cstddef>

namespace bw::test
{
// Arms the real-time watch exactly while a hosted instance is inside its own process entry (the
// VST3 component's IAudioProcessor::process, the LV2 descriptor's run) and only on the thread
// marked as the audio thread (realtime::setAudioThread). Everything the plug-in binary does in
// there counts, callbacks into the host included; the host's own work around the call does not.
//
// The entry is hooked in the loaded binary itself (the component's vtable slot, the descriptor's
// function pointer), so it covers every instance of that binary in the process. Returns false
// with a reason when the binary cannot be hooked. location is where the binary was loaded from
// (as for loadPluginAt).
bool armWatchInsideProcessCalls (juce::AudioPluginInstance& plugin, Format format, const juce::String& location,
                                 juce::String& error);

// How many process calls ran with the watch armed, so a test can see that its hook was reached.
size_t armedProcessCalls() noexcept;
} // namespace bw::test
