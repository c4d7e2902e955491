// Outside XML (host state blocks, preset files) passes a screen before JUCE's parser, which
// would otherwise read past the text, overflow, hang or exhaust the stack on some inputs.
#include "plugin/SafeXml.h"

#include <gtest/gtest.h>

namespace
{
juce::String nested (int depth)
{
    juce::String s;
    for (int i = 0; i < depth; ++i)
        s << "<a>";
    for (int i = 0; i < depth; ++i)
        s << "</a>";
    return s;
}
} // namespace

TEST (SafeXml, OwnFormatsParseAndDangerousShapesAreRefused)
{
    const struct
    {
        const char* name;
        juce::String text;
        bool accepted;
    } cases[] = {
        { "state block text", "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS><PARAM id=\"amount\" value=\"100.0\"/>"
                              "<BW_UI w=\"720\" h=\"420\" ab=\"0\"><SLOT_A><PARAMETERS><PARAM id=\"mix\" value=\"50\"/>"
                              "</PARAMETERS></SLOT_A></BW_UI></PARAMETERS>", true },
        { "preset file with CRLF", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PARAMETERS bwPreset=\"1\" name=\"a > b\">\r\n"
                                   "  <PARAM id=\"amount\" value=\"99\"/>\r\n</PARAMETERS>\r\n", true },
        { "comment before the root", "<?xml version=\"1.0\"?><!-- made by hand --><a><b/></a>", true },
        { "character references in range", "<a v=\"&#1114111;&#x10FFFF;&#65;\"/>", true },
        { "nesting at the limit", nested (bw::kMaxXmlDepth), true },
        { "nesting beyond the limit", nested (bw::kMaxXmlDepth + 1), false },
        { "processing instruction inside the root, then text", "<a><?pi x?>\r\n text</a>", false },
        { "processing instruction hidden in a broken attribute", "<a><b id=\"x<b v=\"1\"/> <?pi?>\r\nzz</a>", false },
        { "processing instruction inside an unfinished tag", "<a>s<B d\"x =u<?xml v=\"1\"?>\r\n=t\" v/></a>", false },
        { "decimal reference beyond Unicode", "<a v=\"&#1114112;\"/>", false },
        { "huge decimal reference", "<a v=\"&#999999999999;\"/>", false },
        { "huge hex reference", "<a v=\"&#xFFFFFFFFFFFF;\"/>", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (bw::parseUntrustedXml (c.text) != nullptr, c.accepted);
    }
}

TEST (SafeXml, InvalidUtf8IsRefused)
{
    const char bytes[] = { '<', 'a', ' ', 'v', '=', '"', (char) 0xE3, '"', '/', '>', 0 };
    // Built unchecked on purpose: this is what a string made from raw outside bytes can hold.
    const auto text = juce::String (juce::CharPointer_UTF8 (bytes));
    EXPECT_EQ (bw::parseUntrustedXml (text), nullptr);
}
