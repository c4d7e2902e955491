// Damaged host state: blocks derived from a real one by cutting and flipping bytes, with a fixed
// seed so a failure can be replayed.
#include "common/SafeXml.h"
#include "tests/plugin/StateTestSupport.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <random>

using namespace bw::test;

namespace
{
class DamagedBlocks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setNonDefaults (source);
        source.setAbSnapshot (0, source.createParamSnapshot());
        source.setAbSnapshot (1, source.createParamSnapshot());
        source.setEditorSize (1000, source.getEditorHeight());
        valid = savedState (source);
    }

    // Restores one block into a target that no block has reached yet (defaults, no snapshots, no
    // state loaded) and checks the outcome. A target that refused a block without a change is
    // still in that state and takes the next one; any other is replaced by a new instance.
    void tryBlock (const juce::MemoryBlock& block, const std::string& what)
    {
        if (target == nullptr)
            target = std::make_unique<BandwardenAudioProcessor>();
        const auto before = observe (*target);
        target->setStateInformation (block.getData(), (int) block.getSize());
        const auto after = observe (*target);

        bool untouched = false;
        if (! after.hostStateLoaded)
        {
            ++refused;
            untouched = after == before;
            if (! untouched && failures++ < 5)
                ADD_FAILURE() << what << ": a refused block changed " << after;
        }
        else
        {
            ++accepted;
        }
        checkSane (what);
        if (! untouched)
            target.reset();
    }

    void checkSane (const std::string& what)
    {
        for (auto* p : target->getParameters())
        {
            const auto v = p->getValue();
            if (! (std::isfinite (v) && v >= 0.0f && v <= 1.0f) && failures++ < 5)
                ADD_FAILURE() << what << ": parameter " << p->getName (32) << " at " << v;
        }
        const int w = target->getEditorWidth(), h = target->getEditorHeight();
        if ((w < 640 || w > 1280 || h < 380 || h > 760) && failures++ < 5)
            ADD_FAILURE() << what << ": editor size " << w << "x" << h;

        juce::MemoryBlock resaved;
        target->getStateInformation (resaved);
        if (storedLength (resaved) != resaved.getSize() - 9 && failures++ < 5)
            ADD_FAILURE() << what << ": saved block has a wrong length field";
    }

    BandwardenAudioProcessor source;
    std::unique_ptr<BandwardenAudioProcessor> target;
    juce::MemoryBlock valid;
    int failures = 0, refused = 0, accepted = 0;
    std::mt19937 random{ 20240601u };
};
} // namespace

TEST_F (DamagedBlocks, EveryCutOfAValidBlockIsHandled)
{
    for (size_t length = 0; length <= valid.getSize(); ++length)
    {
        juce::MemoryBlock cut (valid.getData(), length);
        tryBlock (cut, "cut to " + std::to_string (length) + " bytes");
    }
    EXPECT_EQ (failures, 0);
    EXPECT_GT (refused, 0);
    EXPECT_GT (accepted, 0) << "a cut inside the trailing zero byte still holds the whole text";
}

TEST_F (DamagedBlocks, FlippedBytesNeverCorruptTheInstance)
{
    std::uniform_int_distribution<size_t> position (0, valid.getSize() - 1);
    std::uniform_int_distribution<int> byte (0, 255);
    for (int round = 0; round < 3000; ++round)
    {
        auto damaged = valid;
        auto* bytes = static_cast<unsigned char*> (damaged.getData());
        const int flips = 1 + round % 4;
        for (int i = 0; i < flips; ++i)
            bytes[position (random)] = (unsigned char) byte (random);
        tryBlock (damaged, "round " + std::to_string (round));
    }
    EXPECT_EQ (failures, 0);
    EXPECT_GT (refused, 0);
    EXPECT_GT (accepted, 0);
}

TEST_F (DamagedBlocks, ArbitraryLengthFieldsAndGarbageAreHandled)
{
    std::uniform_int_distribution<juce::uint32> anyLength;
    std::uniform_int_distribution<int> byte (0, 255);
    std::uniform_int_distribution<int> size (0, 600);
    for (int round = 0; round < 1000; ++round)
    {
        auto damaged = valid;
        auto* bytes = static_cast<unsigned char*> (damaged.getData());
        const auto length = round % 2 == 0 ? anyLength (random) : (juce::uint32) size (random);
        std::memcpy (bytes + 4, &length, 4);
        tryBlock (damaged, "length field " + std::to_string (length));

        // Magic and length of a block, then random bytes, some of them multi-byte UTF-8 leads.
        juce::MemoryBlock garbage ((size_t) size (random) + 8);
        auto* g = static_cast<unsigned char*> (garbage.getData());
        std::memcpy (g, bytes, 4);
        const auto garbageLength = (juce::uint32) garbage.getSize() - 8;
        std::memcpy (g + 4, &garbageLength, 4);
        for (size_t i = 8; i < garbage.getSize(); ++i)
            g[i] = (unsigned char) byte (random);
        tryBlock (garbage, "garbage round " + std::to_string (round));
    }
    EXPECT_EQ (failures, 0);
}

TEST (StateRobustness, CharacterReferenceBeyondUnicodeIsRefusedLikeAnyNonXml)
{
    // The XML parser computes such a reference in an int, which overflows; it is not
    // well-formed XML anyway.
    BandwardenAudioProcessor processor;
    const auto before = processor.apvts.getParameter ("amount")->getValue();
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS>"
                            "<PARAM id=\"amount\" value=\"&#999999999999;\"/></PARAMETERS>";
    juce::MemoryOutputStream block;
    block.writeInt (0x21324356);
    block.writeInt ((int) xml.size());
    block.write (xml.data(), xml.size());
    block.writeByte (0);

    processor.setStateInformation (block.getData(), (int) block.getDataSize());
    EXPECT_FALSE (processor.getTrackNameState().hostStateLoaded);
    EXPECT_EQ (processor.apvts.getParameter ("amount")->getValue(), before);
}

namespace
{
const char* const kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

// A block holding a real instance's state, with more text put in front of the root element and
// inside it (before its first child).
juce::MemoryBlock blockAround (const juce::MemoryBlock& real, const juce::String& beforeRoot,
                               const juce::String& insideRoot)
{
    const auto text = textOf (real);
    const auto rootStart = text.indexOf ("<PARAMETERS>");
    const auto rootContent = rootStart + (int) std::strlen ("<PARAMETERS>");
    return wrapperBlock (juce::String (kDeclaration) + beforeRoot + text.substring (rootStart, rootContent) +
                         insideRoot + text.substring (rootContent));
}

// A block of exactly the given text size: a real state with an attribute padding the root.
juce::MemoryBlock blockOfTextSize (const juce::MemoryBlock& real, size_t bytes)
{
    const auto text = textOf (real);
    const auto bare = (size_t) text.getNumBytesAsUTF8() + std::strlen (" pad=\"\"");
    const auto padded = text.replaceFirstOccurrenceOf (
        "<PARAMETERS>", "<PARAMETERS pad=\"" + juce::String::repeatedString ("x", (int) (bytes - bare)) + "\">");
    return wrapperBlock (padded);
}

class RefusedStateBlocks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setNonDefaults (source);
        source.setAbSnapshot (1, source.createParamSnapshot());
        source.setEditorSize (1111, source.getEditorHeight());
        real = savedState (source);

        target.setEditorSize (700, target.getEditorHeight());
        target.setAbSnapshot (0, target.createParamSnapshot());
    }

    void expectRefused (const juce::MemoryBlock& block)
    {
        const auto before = observe (target);
        target.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (observe (target), before);
    }

    BandwardenAudioProcessor source, target;
    juce::MemoryBlock real;
};
} // namespace

TEST_F (RefusedStateBlocks, DocumentTypeDeclarationsAreRefusedAndChangeNothing)
{
    // The parser expands internal entities, nested ones too, and a few hundred kilobytes of them
    // take gigabytes. The same blocks without the declaration would be accepted.
    juce::String manyReferences;
    for (int i = 0; i < 200; ++i)
        manyReferences << "&big;";
    const struct
    {
        const char* what;
        juce::String beforeRoot, insideRoot;
    } cases[] = {
        { "an entity in a value", "<!DOCTYPE PARAMETERS [<!ENTITY v \"42\">]>",
          "<PARAM id=\"amount\" value=\"&v;\"/>" },
        { "one entity referenced many times",
          "<!DOCTYPE PARAMETERS [<!ENTITY big \"" + juce::String::repeatedString ("lol", 300) + "\">]>",
          "<X v=\"" + manyReferences + "\"/>" },
        { "nested entities",
          "<!DOCTYPE PARAMETERS [<!ENTITY a \"lollollol\"><!ENTITY b \"&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;\">]>",
          "<X v=\"&c;&c;\"/>" },
        { "a declaration without entities", "<!DOCTYPE PARAMETERS>", "" },
        { "a declaration after a comment", "<!-- saved by hand --><!DOCTYPE PARAMETERS [<!ENTITY v \"42\">]>",
          "<PARAM id=\"amount\" value=\"&v;\"/>" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        expectRefused (blockAround (real, c.beforeRoot, c.insideRoot));
    }

    // Control: the same kind of block with a comment instead of the declaration is accepted.
    restore (target, blockAround (real, "<!-- <!DOCTYPE PARAMETERS> -->", ""));
    EXPECT_TRUE (target.getTrackNameState().hostStateLoaded);
    EXPECT_EQ (target.getEditorWidth(), 1111);
}

TEST_F (RefusedStateBlocks, BlocksBeyondTheSizeLimitAreRefusedAndChangeNothing)
{
    const auto limit = bw::kMaxUntrustedXmlBytes;
    expectRefused (blockOfTextSize (real, limit + 1));

    // A length field beyond the limit is refused even when the block holds less text.
    auto claimsMore = real;
    const auto claimed = (juce::uint32) limit + 1;
    std::memcpy (static_cast<char*> (claimsMore.getData()) + 4, &claimed, 4);
    expectRefused (claimsMore);

    const auto atLimit = blockOfTextSize (real, limit);
    ASSERT_EQ (storedLength (atLimit), limit);
    restore (target, atLimit);
    EXPECT_TRUE (target.getTrackNameState().hostStateLoaded);
    EXPECT_EQ (target.getEditorWidth(), 1111);
}
