// Outside XML is read into exactly the tree the framework's parser made of it, so that every state
// block and preset file from before loads as it did. The framework's parser reads here only
// documents of this test's own and the seed corpora the project ships, never outside text.
#include "common/SafeXml.h"
#include "presets/UserPresets.h"
#include "tests/common/FuzzInputs.h"
#include "tests/plugin/StateTestSupport.h"

#include <gtest/gtest.h>

using namespace bw::test;

namespace
{
// Takes a null tree too, so a failure message can be built whichever parser refused the text.
juce::String singleLine (const juce::XmlElement* xml)
{
    return xml == nullptr ? juce::String ("<refused>")
                          : xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

// Both parsers give the same tree, or (where allowed) both refuse the text.
void expectSameTree (const juce::String& text, bool bothMayRefuse = false)
{
    // Both parsers get the same string. Without bothMayRefuse a refusal by either one is a
    // failure. With it, only a refusal by both passes: a text that just one of them accepts still
    // fails.
    const auto ours = bw::parseUntrustedXml (text);
    const auto framework = juce::parseXML (text);
    if (framework == nullptr && bothMayRefuse)
    {
        EXPECT_EQ (ours, nullptr) << singleLine (ours.get());
        // The checks below demand two trees, so an agreed refusal has to leave here.
        return;
    }
    // A failed ASSERT returns from this helper only. It keeps the null pointers from being used
    // below, and the caller's loop goes on to its next document.
    ASSERT_NE (framework, nullptr) << "not a document the framework reads";
    ASSERT_NE (ours, nullptr) << "refused";
    // With false the order of attributes counts as well, not just their names and values.
    EXPECT_TRUE (ours->isEquivalentTo (framework.get(), false))
        << "ours:      " << singleLine (ours.get()) << "\nframework: " << singleLine (framework.get());
}

// Each level has a name and attribute of its own, so a level that is lost or swapped changes the
// tree. Depth 2 gives e0 around e1, with the levels 0 and 1.
juce::String nested (int depth)
{
    juce::String s;
    for (int i = 0; i < depth; ++i)
        s << "<e" << i << " level=\"" << i << "\">";
    // Runs from depth - 1 down to 0, so the innermost element closes first. A depth of 0 gives an
    // empty string.
    for (int i = depth; --i >= 0;)
        s << "</e" << i << ">";
    return s;
}

// A state block and a preset file as this program writes them, with every parameter away from its
// default, both snapshots filled and a preset name with characters the writer escapes.
juce::String savedStateText()
{
    BandwardenAudioProcessor processor;
    setNonDefaults (processor);
    processor.setAbSnapshot (0, processor.createParamSnapshot());
    // Changed between the two snapshots: slot 1 and the live state hold 12, while slot 0 keeps the
    // amount from setNonDefaults.
    setParam (processor, "amount", 12);
    processor.setAbSnapshot (1, processor.createParamSnapshot());
    return textOf (savedState (processor));
}

juce::String savedPresetText()
{
    BandwardenAudioProcessor processor;
    setNonDefaults (processor);
    const auto file = homeFolder().getChildFile (juce::String::fromUTF8 ("Bläser · \"laut\" & <hell>.bwpreset"));
    // ASSERT cannot be used in a function that returns a value. If saving fails, the text read
    // back is no preset, and the comparison reports that case too.
    EXPECT_TRUE (bw::userpresets::save (processor.apvts, file));
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    file.deleteFile();
    return juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize());
}
} // namespace

TEST (SafeXmlTree, DocumentsGiveTheTreeTheFrameworksParserGave)
{
    // The texts are built once, before the loop, so a failed save inside savedPresetText is
    // reported without a case name.
    const struct
    {
        const char* what;
        juce::String text;
    } cases[] = {
        { "a state block as the processor writes it", savedStateText() },
        { "a preset file as saving writes it", savedPresetText() },
        { "attribute values with tabs, line ends and references",
          "<PARAMETERS name=\"a\tb\nc\r\nd\re &amp; &lt;&gt; &quot;&apos; &#228;&#x1F3B8;&#9;&#10;&#13;\">"
          "<PARAM id='amount' value=\"  42\r\n\"/></PARAMETERS>" },
        { "text with line ends, references and comments inside",
          "<a>\r\n  line one\r\n  line two\rthree &amp; &#65;&#x42;<!-- c -->four\r\n</a>" },
        { "text of white space only, also around comments and a reference to a blank",
          "<a>\r\n  <!-- x -->\r\n  <b/>\r\n  &#32;\t\r\n<c/> <!-- y --> </a>" },
        { "text beside elements", "<a>x<b>y</b>z<c/> w <d>&lt;tag&gt;</d>&#160;</a>" },
        { "CDATA sections, with line ends and markup inside, empty and blank",
          "<a>before<![CDATA[<x> & \r\n y]]>after<![CDATA[]]> <![CDATA[ ]]>\r\n<b/></a>" },
        { "comments and processing instructions around the root",
          "<?xml version=\"1.0\"?>\n<!-- made by hand -->\n<?editor pos=\"1\"?>\n<a b=\"1\"/>\n<!-- after -->\n" },
        { "a processing instruction between elements", "<a><b/> <?note x?> <c/>text<?note y?></a>" },
        { "a declaration naming another encoding, read as UTF-8",
          juce::String::fromUTF8 ("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a v=\"Bläser\">Größe</a>") },
        { "white space before the declaration", "\r\n  <?xml version=\"1.0\" standalone=\"yes\"?><a/>" },
        { "names with colons, dashes, dots, underscores, digits, in any case",
          "<ns:Root-1.x_y AttR:b-c.d_e=\"1\" _u=\"2\"><lower/><UPPER/><MiXeD.9/></ns:Root-1.x_y>" },
        { "single quotes, and quotes inside values", "<a x='say \"hi\"' y=\"it's\" z=''/>" },
        { "white space inside tags", "<a\r\n  x = \"1\"\r\n  y\t=\t'2' ><b\n/></a  >" },
        { "character references at the ends of the ranges",
          "<a v=\"&#1114111;&#x10000;&#xD7FF;&#xE000;&#xFFFD;&#x20;\">&#x10FFFF;</a>" },
        { "empty elements written both ways", "<a><b></b><c/><d>&#x20;</d></a>" },
        { "'>' and ']]' in text", "<a>1 > 0 ]] ok ]></a>" },
        { "nesting at the limit", nested (bw::kMaxXmlDepth) },
        { "what follows the root is not read", "<a v=\"1\"/>\r\n<b/> & < garbage" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each text here must be accepted by both parsers, as bothMayRefuse stays false.
        expectSameTree (c.text);
    }
}

TEST (SafeXmlTree, EverySeedOfTheStateAndPresetCorporaGivesTheSameTreeOrIsRefusedForItsDeclaration)
{
    int documents = 0;
    for (const char* target : { "state", "preset" })
        for (const auto& [name, bytes] : fuzzInputs ("corpus", target))
        {
            SCOPED_TRACE (name.toStdString());
            const auto text = documentOf (target, bytes);
            // Such a seed never reaches the framework's parser, which would expand its entities.
            // The search is plain and case-sensitive: a seed with these characters only inside a
            // comment or CDATA would land here and fail, because the bounded parser accepts it.
            if (text.contains ("<!DOCTYPE"))
                EXPECT_EQ (bw::parseUntrustedXml (text), nullptr);
            else
                expectSameTree (text, true);
            ++documents;
        }
    // With no seeds the loops check nothing and the test would pass, for instance when the folder
    // is wrong.
    EXPECT_GT (documents, 0) << "no seeds found in " << BW_FUZZ_INPUTS_DIR;
}
