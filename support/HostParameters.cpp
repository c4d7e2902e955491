#include "support/HostParameters.h"

#include <stdexcept>
#include <string>

namespace bw::support
{
void setParam (juce::AudioProcessor& processor, const char* id, float realValue)
{
    // Through the processor's own parameter list, as a host sees it, rather than through its
    // parameter state: the same call serves any processor.
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged != nullptr && ranged->paramID == id)
        {
            ranged->setValueNotifyingHost (ranged->convertTo0to1 (realValue));
            return;
        }
    throw std::invalid_argument (std::string ("no parameter ") + id);
}
} // namespace bw::support
