#include "common/SafeXml.h"

#include <expat.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace bw
{
namespace
{
bool isXmlWhitespace (char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

size_t utf8Length (char lead) noexcept
{
    const auto b = (unsigned char) lead;
    return b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
}

// An attribute value as written, from expat's normalised one. XML turns every tab, line feed,
// carriage return and CR LF pair written in a value into one blank; the framework's parser kept
// them. Everything else of the value stands in the normalised value one character for one: a
// reference for the character it decodes to, any other byte for itself.
juce::String valueAsWritten (std::string_view written, std::string_view normalised)
{
    std::string value;
    size_t n = 0;
    for (size_t w = 0; w < written.size() && n < normalised.size();)
    {
        if (written[w] == '&')
        {
            const auto length = utf8Length (normalised[n]);
            value.append (normalised.substr (n, length));
            n += length;
            const auto semicolon = written.find (';', w);
            if (semicolon == std::string_view::npos)
                break;
            w = semicolon + 1;
            continue;
        }
        const bool crlf = written.compare (w, 2, "\r\n") == 0;
        value.append (written.substr (w, crlf ? 2 : 1));
        w += crlf ? 2 : 1;
        ++n;
    }
    return juce::String::fromUTF8 (value.data(), (int) value.size());
}

// The values of a start tag's attributes as written between their quotes, in their order. expat
// has read the tag, so it is well-formed: outside its values there are only names, '=' and white
// space, and a value ends at the next quote of the kind that opened it.
std::vector<std::string_view> valuesAsWritten (std::string_view tag)
{
    std::vector<std::string_view> values;
    for (auto open = tag.find_first_of ("\"'"); open != std::string_view::npos;)
    {
        const auto close = tag.find (tag[open], open + 1);
        if (close == std::string_view::npos)
            break;
        values.push_back (tag.substr (open + 1, close - open - 1));
        open = tag.find_first_of ("\"'", close + 1);
    }
    return values;
}

// An element being read and the children read so far. They go into the element when it ends:
// its own list appends only by walking to the end, so a long list would take quadratic time.
struct OpenElement
{
    std::unique_ptr<juce::XmlElement> element;
    std::vector<std::unique_ptr<juce::XmlElement>> children;
};

// Builds the tree from expat's events over one buffer that holds the whole document, so that the
// raw text of a start tag or a CDATA section can be read where it stands.
class TreeBuilder
{
public:
    TreeBuilder (const char* documentText, size_t documentLength) : text (documentText), length (documentLength) {}

    // The root element, or nullptr with the reason in lastError().
    std::unique_ptr<juce::XmlElement> build()
    {
        // The text is UTF-8 whatever its declaration names, as before. expat loads no external
        // entity without a handler for them, parses no parameter entities by default and limits
        // entity amplification by default; with the document type refused at its start, no
        // entity but the five predefined ones can even be declared.
        const std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype (&XML_ParserFree)> owner (
            XML_ParserCreate ("UTF-8"), &XML_ParserFree);
        parser = owner.get();
        if (parser == nullptr)
            return nullptr;
        XML_SetUserData (parser, this);
        XML_SetStartDoctypeDeclHandler (parser, [] (void* self, const XML_Char*, const XML_Char*, const XML_Char*, int)
                                        { static_cast<TreeBuilder*> (self)->refuse(); });
        XML_SetElementHandler (
            parser,
            [] (void* self, const XML_Char* name, const XML_Char** attributes)
            { static_cast<TreeBuilder*> (self)->startElement (name, attributes); },
            [] (void* self, const XML_Char*) { static_cast<TreeBuilder*> (self)->endElement(); });
        XML_SetCharacterDataHandler (parser, [] (void* self, const XML_Char* s, int n)
                                     { static_cast<TreeBuilder*> (self)->characters (s, n); });
        XML_SetCdataSectionHandler (
            parser, [] (void* self) { static_cast<TreeBuilder*> (self)->startCdata(); },
            [] (void* self) { static_cast<TreeBuilder*> (self)->endCdata(); });
        XML_SetProcessingInstructionHandler (parser, [] (void* self, const XML_Char*, const XML_Char*)
                                             { static_cast<TreeBuilder*> (self)->endOfText(); });

        XML_Parse (parser, text, (int) length, XML_TRUE);
        error = refused ? XML_ERROR_ABORTED : XML_GetErrorCode (parser);
        if (refused || root == nullptr)
            return nullptr;
        return std::move (root);
    }

    XML_Error lastError() const noexcept { return error; }

private:
    void refuse()
    {
        refused = true;
        XML_StopParser (parser, XML_FALSE);
    }

    std::string_view currentEvent() const
    {
        return { text + XML_GetCurrentByteIndex (parser), (size_t) XML_GetCurrentByteCount (parser) };
    }

    void startElement (const XML_Char* name, const XML_Char** attributes)
    {
        if (open.size() >= (size_t) kMaxXmlDepth || XML_GetSpecifiedAttributeCount (parser) > 2 * kMaxXmlAttributes)
            return refuse();
        for (size_t i = 0; attributes[2 * i] != nullptr; ++i)
            if (std::strncmp (attributes[2 * i], "base64:", std::strlen ("base64:")) == 0)
                return refuse();
        endOfText();
        auto element = std::make_unique<juce::XmlElement> (juce::String::fromUTF8 (name));

        const auto tag = currentEvent();
        const bool valuesChanged = tag.find_first_of ("\t\n\r") != std::string_view::npos;
        const auto written = valuesChanged ? valuesAsWritten (tag) : std::vector<std::string_view>();
        for (size_t i = 0; attributes[2 * i] != nullptr; ++i)
        {
            const char* value = attributes[2 * i + 1];
            element->setAttribute (juce::Identifier (juce::String::fromUTF8 (attributes[2 * i])),
                                   i < written.size() ? valueAsWritten (written[i], value)
                                                      : juce::String::fromUTF8 (value));
        }
        open.push_back ({ std::move (element), {} });
    }

    void endElement()
    {
        // expat reports the end of an empty element tag right after its start, even when the
        // start was refused and the parser stopped.
        if (refused)
            return;
        endOfText();
        auto finished = std::move (open.back());
        open.pop_back();
        for (auto child = finished.children.rbegin(); child != finished.children.rend(); ++child)
            finished.element->prependChildElement (child->release());
        if (! open.empty())
        {
            open.back().children.push_back (std::move (finished.element));
            return;
        }
        // The root is complete: what follows it is never read.
        root = std::move (finished.element);
        XML_StopParser (parser, XML_FALSE);
    }

    void characters (const XML_Char* s, int n)
    {
        if (! inCdata)
            pendingText.append (s, (size_t) n);
    }

    // A run of text ends at an element's start or end, a CDATA section or a processing
    // instruction, not at a comment; when it holds nothing but white space it is dropped.
    void endOfText()
    {
        if (pendingText.empty() || open.empty())
            return;
        const auto content = juce::String::fromUTF8 (pendingText.data(), (int) pendingText.size());
        pendingText.clear();
        if (content.containsNonWhitespaceChars())
            addText (content);
    }

    void addText (const juce::String& content)
    {
        open.back().children.emplace_back (juce::XmlElement::createTextElement (content));
    }

    // A CDATA section is a text element of its own, even when empty, with its content exactly as
    // written (line ends too, which XML would normalise).
    void startCdata()
    {
        endOfText();
        inCdata = true;
        cdataStart = currentEvent().data() + std::strlen ("<![CDATA[");
    }

    void endCdata()
    {
        inCdata = false;
        const char* end = currentEvent().data();
        addText (juce::String::fromUTF8 (cdataStart, (int) (end - cdataStart)));
    }

    const char* text;
    size_t length;
    XML_Parser parser = nullptr;
    std::vector<OpenElement> open;
    std::unique_ptr<juce::XmlElement> root;
    std::string pendingText;
    bool inCdata = false;
    const char* cdataStart = nullptr;
    bool refused = false;
    XML_Error error = XML_ERROR_NONE;
};

bool isXmlCharacter (juce::int64 c) noexcept
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// The text with every character reference to a character that XML does not allow (but Unicode
// has) replaced by one to U+FFFD. Used only on a document that XML refused for such a reference.
std::string withDisallowedReferencesReplaced (std::string_view text)
{
    std::string result;
    result.reserve (text.size());
    size_t copied = 0;
    for (auto at = text.find ("&#"); at != std::string_view::npos; at = text.find ("&#", at + 2))
    {
        auto p = at + 2;
        const bool hex = p < text.size() && text[p] == 'x';
        if (hex)
            ++p;
        juce::int64 value = 0;
        const auto digitsStart = p;
        for (; p < text.size(); ++p)
        {
            const int digit = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) text[p]);
            if (digit < 0 || (! hex && digit > 9))
                break;
            value = std::min<juce::int64> (value * (hex ? 16 : 10) + digit, 0x110000);
        }
        if (p == digitsStart || p >= text.size() || text[p] != ';' || value == 0 || value > 0x10FFFF ||
            isXmlCharacter (value))
            continue;
        result.append (text.substr (copied, at - copied));
        result.append ("&#xFFFD;");
        copied = p + 1;
    }
    result.append (text.substr (copied));
    return result;
}
} // namespace

std::unique_ptr<juce::XmlElement> parseUntrustedXml (const juce::String& text)
{
    const char* bytes = text.toRawUTF8();
    auto length = std::strlen (bytes);
    if (length > kMaxUntrustedXmlBytes || ! juce::CharPointer_UTF8::isValidString (bytes, (int) length))
        return nullptr;
    // White space before the XML declaration was skipped before; XML allows none there.
    while (length > 0 && isXmlWhitespace (*bytes))
    {
        ++bytes;
        --length;
    }

    TreeBuilder builder (bytes, length);
    if (auto root = builder.build())
        return root;
    if (builder.lastError() != XML_ERROR_BAD_CHAR_REF)
        return nullptr;
    const auto replaced = withDisallowedReferencesReplaced ({ bytes, length });
    return TreeBuilder (replaced.data(), replaced.size()).build();
}
} // namespace bw
