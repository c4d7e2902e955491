#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace bw::support
{
// Sets a parameter by its real (unnormalised) value the way a host does: converted to the
// normalised range, with notification. Throws std::invalid_argument when the processor has no
// ranged parameter of that ID.
void setParam (juce::AudioProcessor& processor, const char* id, float realValue);
} // namespace bw::support
