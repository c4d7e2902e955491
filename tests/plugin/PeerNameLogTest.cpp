// Peer names reach the log from other processes' bus slots, and the own name from the host:
// whatever bytes they hold, each is read within its field and kept byte for byte, and the log
// writes it escaped.
#include "tests/plugin/HousekeepingTestSupport.h"
#include "tests/support/ForeignPeer.h"
#include "tests/support/HostileNames.h"

#include <memory>
#include <string>
#include <vector>

using namespace bw::test;

namespace
{
// The TICK lines of one status tick with these foreign peers on the bus.
juce::StringArray tickWith (const std::vector<HostileName>& names, int& ownSlot)
{
    BandwardenAudioProcessor processor;
    const juce::uint32 start = 40000;
    useSimulatedClock (processor, start);
    LogWatch log;
    std::vector<std::unique_ptr<ForeignPeer>> peers;
    for (const auto& name : names)
    {
        peers.push_back (std::make_unique<ForeignPeer> (name.bytes, start + 10000));
        EXPECT_GE (peers.back()->slot, 0);
    }
    ManualClock::nowMs = start + 10000;
    processor.runHousekeeping (start + 10000);
    ownSlot = processor.getOwnSlot();
    return log.messagesStartingWith ("TICK");
}
} // namespace

TEST (PeerNameLog, StatusLineWritesForeignNamesEscapedAndWithinTheirField)
{
    // Five: the line names no more.
    const auto& names = hostileNames();
    ASSERT_EQ (names.size(), 5u);
    const std::vector<HostileName> filled{ nameFillingTheField() };

    for (const auto* peers : { &names, &filled })
    {
        std::string listed;
        for (const auto& name : *peers)
            listed += (listed.empty() ? "" : ",") + name.logged;
        int ownSlot = -1;
        const auto lines = tickWith (*peers, ownSlot);
        EXPECT_EQ (lines, juce::StringArray (tickLine (ownSlot, "T", (int) peers->size(), listed.c_str(), "Standard")));
    }
}

// A host inside the process hands over its own juce::String, which may hold any bytes.
TEST (PeerNameLog, OwnNameThatIsNoUtf8IsKeptByteForByte)
{
    auto names = hostileNames();
    names.push_back (nameFillingTheField());
    for (const auto& name : names)
    {
        SCOPED_TRACE (name.what);
        BandwardenAudioProcessor processor;
        reportName (processor, juce::String::fromUTF8 (name.bytes.data(), (int) name.bytes.size()));
        // Cut to the 63 bytes a slot holds; no character of these names straddles the cut.
        EXPECT_EQ (std::string (processor.getOwnName().toRawUTF8()), name.bytes.substr (0, bw::kSlotNameBytes - 1));
    }
}
