// The A/B comparison as the processor keeps it: switching remembers the slot being left,
// entering an empty slot keeps the sound, copying fills the other slot.
#include "tests/plugin/StateTestSupport.h"

using namespace bw::test;

namespace
{
// Looks in the slot's stored snapshot, not at the live parameter, so a test can see what a slot
// holds while the other one plays. In an empty slot the lookup ends in a void value, which
// converts to 0 and so fails against the non-zero amounts expected here.
float storedAmount (const BandwardenAudioProcessor& processor, int slot)
{
    return (float) processor.getAbSnapshot (slot).getChildWithProperty ("id", "amount").getProperty ("value");
}
} // namespace

// A is the active slot from construction, so both calls return false. Slot 0 must stay unfilled as
// well: a refused switch may not store the current sound as a side effect.
TEST (AbComparison, SelectingTheActiveSlotChangesNothing)
{
    BandwardenAudioProcessor processor;
    const auto before = observe (processor);
    EXPECT_FALSE (processor.selectAbSlot (0));
    EXPECT_FALSE (processor.selectAbSlot (-3)); // anything not above 0 is A
    EXPECT_EQ (observe (processor), before);
    EXPECT_FALSE (processor.isAbSlotFilled (0));
}

TEST (AbComparison, EnteringAnEmptySlotFillsBothWithoutAParameterChange)
{
    BandwardenAudioProcessor processor;
    setParam (processor, "amount", 140.0f);
    // Attached only after the amount was set, so the count covers the switch alone and not the 140
    // edit.
    HostListener host;
    processor.addListener (&host);

    EXPECT_TRUE (processor.selectAbSlot (7)); // anything above 0 is B

    processor.removeListener (&host);
    EXPECT_EQ (processor.getAbSlot(), 1);
    EXPECT_TRUE (processor.isAbSlotFilled (0));
    EXPECT_TRUE (processor.isAbSlotFilled (1));
    EXPECT_FLOAT_EQ (storedAmount (processor, 0), 140.0f);
    EXPECT_FLOAT_EQ (storedAmount (processor, 1), 140.0f);
    EXPECT_EQ (host.totalValueChanges, 0);
}

// The first switch puts 120 in both slots. The later 60 lives only in the parameters until leaving
// B stores it, which is why slot 1 reads 60 only after the switch back to A.
TEST (AbComparison, SwitchingBackRestoresWhatTheSlotHeldAndRemembersTheOneLeft)
{
    BandwardenAudioProcessor processor;
    setParam (processor, "amount", 120.0f);
    processor.selectAbSlot (1);
    setParam (processor, "amount", 60.0f);

    EXPECT_TRUE (processor.selectAbSlot (0));
    EXPECT_FLOAT_EQ (real (processor, "amount"), 120.0f);
    EXPECT_FLOAT_EQ (storedAmount (processor, 1), 60.0f);

    EXPECT_TRUE (processor.selectAbSlot (1));
    EXPECT_FLOAT_EQ (real (processor, "amount"), 60.0f);
    EXPECT_EQ (processor.getAbSlot(), 1);
}

TEST (AbComparison, CopyFillsTheSlotThatIsNotSelected)
{
    BandwardenAudioProcessor processor;
    setParam (processor, "amount", 150.0f);
    processor.copyToOtherAbSlot();
    EXPECT_EQ (processor.getAbSlot(), 0);
    EXPECT_FALSE (processor.isAbSlotFilled (0));
    EXPECT_FLOAT_EQ (storedAmount (processor, 1), 150.0f);

    // Leaving A stores 150 there, so the copy that follows has to overwrite a filled slot: A goes
    // from 150 to 20 while B stays selected.
    processor.selectAbSlot (1);
    setParam (processor, "amount", 20.0f);
    processor.copyToOtherAbSlot();
    EXPECT_FLOAT_EQ (storedAmount (processor, 0), 20.0f);
    EXPECT_EQ (processor.getAbSlot(), 1);
}

TEST (AbComparison, QueriesHandOutCopiesAndKnowOnlyTwoSlots)
{
    BandwardenAudioProcessor processor;
    processor.copyToOtherAbSlot();
    // A ValueTree is a handle to shared data, so without a deep copy the write of 1 below would
    // reach the stored slot. The slot must still hold 100, the amount of an untouched processor.
    auto copy = processor.getAbSnapshot (1);
    copy.getChildWithProperty ("id", "amount").setProperty ("value", 1.0f, nullptr);
    EXPECT_FLOAT_EQ (storedAmount (processor, 1), 100.0f);

    for (const int slot : { -1, 2 })
    {
        EXPECT_FALSE (processor.isAbSlotFilled (slot)) << slot;
        EXPECT_FALSE (processor.getAbSnapshot (slot).isValid()) << slot;
    }
}
