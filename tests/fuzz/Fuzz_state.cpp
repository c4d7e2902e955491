// Host state from arbitrary bytes: never a crash, finite audio after it, and a block the
// processor refuses leaves parameters, size and snapshots exactly as they were.
#include "common/SafeXml.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstdio>
#include <cstdlib>

namespace
{
// The acceptance rule of a state block: the header checks written out again, and the XML
// through the same parser the processor uses.
bool looksAcceptable (const uint8_t* data, size_t size)
{
    if (size <= 8 || juce::ByteOrder::littleEndianInt (data) != 0x21324356u)
        return false;
    const auto length = juce::ByteOrder::littleEndianInt (data + 4);
    if (length < 1)
        return false;
    const auto available = std::min ((size_t) length, size - 8);
    const auto* text = reinterpret_cast<const char*> (data + 8);
    const auto textBytes = (size_t) (std::find (text, text + available, '\0') - text);
    // Terminated copy: JUCE's UTF-8 handling must never see the raw, unterminated input.
    const std::string copy (text, textBytes);
    if (! juce::CharPointer_UTF8::isValidString (copy.c_str(), (int) copy.size()))
        return false;
    const auto xml = bw::parseUntrustedXml (juce::String::fromUTF8 (copy.c_str(), (int) copy.size()));
    return xml != nullptr && xml->getTagName().equalsIgnoreCase ("PARAMETERS");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    auto& p = bw::fuzz::processor();
    const auto before = bw::fuzz::observe (p);
    p.setStateInformation (data, (int) size);
    if (! looksAcceptable (data, size) && ! (bw::fuzz::observe (p) == before))
    {
        std::fprintf (stderr, "a refused state block changed the processor\n");
        std::abort();
    }
    bw::fuzz::requireFiniteAudio (p);

    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    return 0;
}
