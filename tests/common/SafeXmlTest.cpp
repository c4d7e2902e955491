// Outside XML (host state blocks, preset files) is read by a parser made for hostile input, with
// limits of our own on top: what is not well-formed XML, too large, too deep or carries a document
// type declaration is refused.
#include "common/SafeXml.h"
#include "tests/common/FuzzInputs.h"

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

// A preset-shaped document of exactly the given size in bytes, padded in an attribute.
juce::String documentOfSize (size_t bytes)
{
    const juce::String head = "<PARAMETERS pad=\"", tail = "\"><PARAM id=\"amount\" value=\"1\"/></PARAMETERS>";
    const auto padding = bytes - (size_t) head.length() - (size_t) tail.length();
    return head + juce::String::repeatedString ("x", (int) padding) + tail;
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
        { "state block text",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS><PARAM id=\"amount\" value=\"100.0\"/>"
          "<BW_UI w=\"720\" h=\"420\" ab=\"0\"><SLOT_A><PARAMETERS><PARAM id=\"mix\" value=\"50\"/>"
          "</PARAMETERS></SLOT_A></BW_UI></PARAMETERS>",
          true },
        { "preset file with CRLF",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PARAMETERS bwPreset=\"1\" name=\"a > b\">\r\n"
          "  <PARAM id=\"amount\" value=\"99\"/>\r\n</PARAMETERS>\r\n",
          true },
        { "comment before the root", "<?xml version=\"1.0\"?><!-- made by hand --><a><b/></a>", true },
        { "character references in range", "<a v=\"&#1114111;&#x10FFFF;&#65;\"/>", true },
        { "nesting at the limit", nested (bw::kMaxXmlDepth), true },
        { "nesting beyond the limit", nested (bw::kMaxXmlDepth + 1), false },
        { "an empty element at the limit", nested (bw::kMaxXmlDepth).replace ("<a></a>", "<a/>"), true },
        { "an empty element beyond the limit", nested (bw::kMaxXmlDepth).replace ("<a></a>", "<a><a/></a>"), false },
        // The framework's parser looped forever on these; they are ordinary XML.
        { "processing instruction inside the root, then text", "<a><?pi x?>\r\n text</a>", true },
        { "processing instruction between texts", "<a>x<?pi?>y</a>", true },
        { "processing instruction hidden in a broken attribute", "<a><b id=\"x<b v=\"1\"/> <?pi?>\r\nzz</a>", false },
        { "processing instruction inside an unfinished tag", "<a>s<B d\"x =u<?xml v=\"1\"?>\r\n=t\" v/></a>", false },
        { "decimal reference beyond Unicode", "<a v=\"&#1114112;\"/>", false },
        { "huge decimal reference", "<a v=\"&#999999999999;\"/>", false },
        { "huge hex reference", "<a v=\"&#xFFFFFFFFFFFF;\"/>", false },
        { "reference to the zero character", "<a v=\"&#0;\"/>", false },

        // A document type declaration is what lets a parser expand entities (without limit, in the
        // framework's, nested ones included); neither format has one.
        { "document type declaration", "<?xml version=\"1.0\"?>\r\n<!DOCTYPE a>\r\n<a/>", false },
        { "internal entity", "<!DOCTYPE a [<!ENTITY e \"xxxxxxxx\">]><a v=\"&e;&e;&e;\"/>", false },
        { "external entity", "<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><a>&e;</a>", false },
        { "external document type", "<!DOCTYPE a SYSTEM \"http://example.com/a.dtd\"><a/>", false },
        { "entity declaration in the content", "<a><!ENTITY e \"x\"></a>", false },
        { "declaration in lower case", "<!doctype a><a/>", false },
        { "declaration after a header that seems to open a comment",
          "<?xml version=\"1.0\" x=\"<!--\"?><!DOCTYPE a [<!ENTITY e \"x\">]><a v=\"&e;\"/><!-- -->", false },
        { "declaration after a comment that seems to open CDATA",
          "<!-- <![CDATA[ --><!DOCTYPE a [<!ENTITY e \"x\">]><a v=\"&e;\"/>]]>", false },
        { "declaration text escaped in an attribute", "<a v=\"&lt;!DOCTYPE a [&lt;!ENTITY e 'x'&gt;]&gt;\"/>", true },
        { "declaration text inside a comment", "<!-- <!DOCTYPE a> --><a><!-- <!ENTITY e \"x\"> --></a>", true },
        { "declaration text inside CDATA", "<a><![CDATA[<!DOCTYPE a [<!ENTITY e \"x\">]>]]></a>", true },
        { "declaration text inside a processing instruction before the root",
          "<?xml version=\"1.0\"?><?note <!DOCTYPE a>?><a/>", true },

        // Not well-formed, which the framework's parser took as far as it could.
        { "unknown entity", "<a>&nbsp;</a>", false },
        { "entity in upper case", "<a v=\"&AMP;\"/>", false },
        { "'<' in an attribute value", "<a v=\"<\"/>", false },
        { "attribute twice", "<a v=\"1\" v=\"2\"/>", false },
        { "attribute without quotes", "<a v=1/>", false },
        { "close tag of another element", "<a><b></a></b>", false },
        { "root without its end", "<PARAMETERS><PARAM id=\"amount\" value=\"1\"/>", false },
        { "text before the root", "x<a/>", false },
        { "no root", "<!-- nothing -->", false },
        { "a control character", "<a v=\"\x01\"/>", false },
        { "a reference cut off at the end", "<PARAMETERS>&#x", false },

        // The value tree reads such an attribute as binary data of the size its value names.
        { "an attribute named as binary data", "<PARAMETERS><PARAM base64:value=\"4.AAAA\"/></PARAMETERS>", false },
        { "an empty root with an attribute named as binary data", "<PARAMETERS base64:t=\"1\"/>", false },
        { "'base64' elsewhere in a name", "<PARAMETERS base64=\"1\" my_base64:x=\"2\"/>", true },

        { "text at the size limit", documentOfSize (bw::kMaxUntrustedXmlBytes), true },
        { "text beyond the size limit", documentOfSize (bw::kMaxUntrustedXmlBytes + 1), false },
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

TEST (SafeXml, CharactersXmlDoesNotAllowReadAsReplacementCharacters)
{
    // The framework's writer escapes any character as a reference, also those XML does not allow:
    // a preset saved under a file name with a control character holds one in its name.
    const auto xml = bw::parseUntrustedXml ("<PARAMETERS bwPreset=\"1\" name=\"a&#1;b&#x1F;c&#65535;d&#55296;\">"
                                            "<PARAM id=\"amount\" value=\"7\"/>e&#8;</PARAMETERS>");
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("name"), juce::String::fromUTF8 ("a\xef\xbf\xbd"
                                                                         "b\xef\xbf\xbd"
                                                                         "c\xef\xbf\xbd"
                                                                         "d\xef\xbf\xbd"));
    EXPECT_EQ (xml->getChildByName ("PARAM")->getStringAttribute ("value"), "7");
    EXPECT_EQ (xml->getAllSubText(), juce::String::fromUTF8 ("e\xef\xbf\xbd"));
}

TEST (SafeXml, MalformedDocumentsTheFuzzersFoundAreRefused)
{
    // Each of them made the framework's parser read past the end of the text.
    int documents = 0;
    for (const char* target : { "state", "preset" })
        for (const auto& [name, bytes] : bw::test::fuzzInputs ("found", target))
        {
            if (! name.startsWith ("reads-past-the-end"))
                continue;
            SCOPED_TRACE (name.toStdString());
            const auto text = bw::test::documentOf (target, bytes);
            EXPECT_TRUE (text.isNotEmpty());
            EXPECT_EQ (bw::parseUntrustedXml (text), nullptr);
            ++documents;
        }
    EXPECT_GT (documents, 0) << "no found inputs in " << BW_FUZZ_INPUTS_DIR;
}
