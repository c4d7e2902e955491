#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace bw
{
// Parses XML that comes from outside (a host state block, a preset file) with expat, a parser
// made for hostile input, into the juce::XmlElement tree the framework's own parser made of it:
// attributes in their order and with their white space as written, each run of text between
// elements as one text element (dropped when it is only white space), comments skipped, CDATA
// sections as text elements of their own, character and entity references decoded. Reading ends
// with the root element; what follows it is not read, as before.
//
// On top of expat's own rules (well-formed XML only, no external entities, no entity expansion
// beyond its amplification limits) it refuses:
// - text longer than kMaxUntrustedXmlBytes (its callers read no more than that either), or text
//   that is not UTF-8;
// - elements nested deeper than kMaxXmlDepth, or with more than kMaxXmlAttributes attributes;
// - a document type declaration, and so any markup declaration: neither format has one, and
//   without one there are no entities but the five predefined;
// - an attribute whose name begins with "base64:": the framework's value tree reads its value as
//   binary data of the size its text names and allocates that much (2 GB for "2000000000.", an
//   exception out of the host's call for a negative size). The framework writes such names only
//   for binary properties, which our trees never hold.
// A character reference to a character XML does not allow (a control character, say, which the
// framework's writer puts into a preset's name when the file's name has one) makes XML refuse
// the document; such a document is read with U+FFFD in its place, as nothing depends on it.
// nullptr when refused or not XML.
inline constexpr int kMaxXmlDepth = 32;

// Our elements have three attributes at most. The framework's element and value tree look an
// attribute up by walking all the others, when it is set and when a tree is written, so a block
// of a hundred thousand attributes on one element took seconds to load and again to save.
inline constexpr int kMaxXmlAttributes = 64;

// A state block holds about 3 KB of XML and a preset file about 1 KB; the limit is far above any
// real one and still parses in milliseconds.
inline constexpr size_t kMaxUntrustedXmlBytes = 1048576;

std::unique_ptr<juce::XmlElement> parseUntrustedXml (const juce::String& text);
} // namespace bw
