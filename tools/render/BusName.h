#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace bw::render
{
// Names the bus for this run before the plug-in is loaded (the plug-in reads the name once per
// process), so the run never meets the instances of a DAW that is open at the same time. With
// shared, the plug-in's own choice stands: the default bus, or the one KLVN_BW_BUS names; that
// one outlives the run, as it must.
class BusName
{
public:
    explicit BusName (bool shared);
    ~BusName();

    const juce::String& name() const noexcept { return busName; }
    bool isPrivate() const noexcept { return ! privateName.empty(); }

    // Removes the private shared object's name once every instance has been created. The plug-in
    // maps the object when its first instance is constructed and all instances of the process
    // share that one mapping, which stays valid without the name; so from here on nothing is left
    // in /dev/shm whatever ends the process, a SIGKILL included. Nothing to do for a shared bus.
    void removeName();

private:
    std::string privateName;
    juce::String busName;
    bool nameRemoved = false;
    int interruptSlot = -1; // a signal that ends the run before removeName removes the name too

    JUCE_DECLARE_NON_COPYABLE (BusName)
};
} // namespace bw::render
