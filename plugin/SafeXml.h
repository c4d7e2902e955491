#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace bw
{
// Parses XML that comes from outside (a host state block, a preset file) with JUCE's parser,
// after refusing what that parser does not handle safely:
// - text that is not valid UTF-8 (a lead byte without its continuation bytes makes it read past
//   the end of the text);
// - numeric character references beyond Unicode (their value overflows an int in the parser);
// - a processing instruction after the start of the root element (the parser skips it as if it
//   were white space and then rolls back to it, forever);
// - elements nested deeper than kMaxXmlDepth (the parser recurses once per level, so a block of
//   a few kilobytes could exhaust the stack).
// None of these occurs in what this program writes. nullptr when refused or not XML.
inline constexpr int kMaxXmlDepth = 32;
std::unique_ptr<juce::XmlElement> parseUntrustedXml (const juce::String& text);
} // namespace bw
