#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace bw
{
// Parses XML that comes from outside (a host state block, a preset file) with JUCE's parser,
// after refusing what that parser does not handle safely: text that is not valid UTF-8 (a lead
// byte without its continuation bytes makes it read past the end of the text) and numeric
// character references beyond Unicode (their value overflows an int inside the parser). Neither
// can be well-formed XML, so refusing them loses nothing. nullptr when refused or not XML.
std::unique_ptr<juce::XmlElement> parseUntrustedXml (const juce::String& text);
} // namespace bw
