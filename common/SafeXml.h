#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace bw
{
// Parses XML that comes from outside (a host state block, a preset file) with JUCE's parser,
// after refusing what that parser does not handle safely:
// - text longer than kMaxUntrustedXmlBytes (its callers read no more than that either);
// - text that is not valid UTF-8 (a lead byte without its continuation bytes makes it read past
//   the end of the text);
// - numeric character references beyond Unicode (their value overflows an int in the parser);
// - a processing instruction after the start of the root element (the parser skips it as if it
//   were white space and then rolls back to it, forever);
// - elements nested deeper than kMaxXmlDepth (the parser recurses once per level, so a block of
//   a few kilobytes could exhaust the stack);
// - any markup declaration, that is a '<!' that opens neither a comment nor a CDATA section:
//   a document type declaration makes the parser expand the entities it declares, nested ones
//   too and without limit, so a few hundred kilobytes become gigabytes.
// None of these occurs in what this program writes. nullptr when refused or not XML.
inline constexpr int kMaxXmlDepth = 32;

// A state block holds about 3 KB of XML and a preset file about 1 KB; the limit is far above any
// real one and still parses in milliseconds.
inline constexpr size_t kMaxUntrustedXmlBytes = 1048576;

std::unique_ptr<juce::XmlElement> parseUntrustedXml (const juce::String& text);
} // namespace bw
