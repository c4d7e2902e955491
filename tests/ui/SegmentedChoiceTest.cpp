/*
 * Drives a segmented selector against real JUCE parameters and checks both directions of the link
 * between them. Clicks go in through the mouse handlers and are observed as parameter values and
 * as the gesture events a listener receives; parameter changes go in through the parameter and are
 * observed in selectedIndex. The remaining tests cover the geometry that turns an x position into
 * a segment and the fill colours for selected, hovered and idle segments. The fixture owns the
 * processor whose parameters each selector refers to, so a selector must not outlive the fixture.
 */
#include "ui/SegmentedChoice.h"
#include "tests/ui/UiTestSupport.h"
#include "tools/host/MessageLoop.h"
#include "ui/Palette.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace bw::ui;
using bw::test::mouseEventAt;
using bw::test::nearColour;

namespace
{
// Records what a host would see of a parameter: gesture begins and ends and value changes.
struct HostView : juce::AudioProcessorParameter::Listener
{
    // The new value is not recorded, just the fact and the order of the call, so the tests read
    // the value from the parameter itself.
    void parameterValueChanged (int, float) override { events.push_back ("value"); }
    void parameterGestureChanged (int, bool starting) override { events.push_back (starting ? "begin" : "end"); }
    std::vector<std::string> events;
};

class SegmentedChoiceTest : public ::testing::Test
{
protected:
    // The defaults matter to the tests: quality starts on its middle choice, so a click can move
    // it either way and a reset to 1 cannot be mistaken for a reset to the first index.
    SegmentedChoiceTest()
    {
        // The processor takes ownership of each parameter, so the raw pointers kept here stay
        // valid as long as host lives and must not be deleted.
        host.addParameter (
            quality = new juce::AudioParameterChoice ({ "quality", 2 }, "Quality", { "Eco", "Standard", "HQ" }, 1));
        host.addParameter (mode = new juce::AudioParameterChoice ({ "mode", 1 }, "Mode", { "Auto", "Priority" }, 0));
        // A range wider than the three labels on both sides, for the clamping test.
        host.addParameter (wide = new juce::AudioParameterInt ({ "wide", 1 }, "Wide", -3, 8, 0));
    }

    // Parameters store a normalised value, so the index is converted first: for quality, index 2
    // of 0 to 2 becomes 1.0 and index 1 becomes 0.5. Listeners are called on the calling thread.
    void setIndex (juce::RangedAudioParameter& p, float index) { p.setValueNotifyingHost (p.convertTo0to1 (index)); }

    // Calls the handlers directly at mid-height, so the selector needs its size before this. With
    // clicks above 1 the same event goes to mouseDown and then to mouseDoubleClick, which lets the
    // first handler act before the reset.
    void click (SegmentedChoice& c, int x, int clicks = 1)
    {
        auto e = mouseEventAt (c, (float) x, (float) c.getHeight() / 2.0f, clicks);
        c.mouseDown (e);
        if (clicks > 1)
            c.mouseDoubleClick (e);
    }

    bw::test::StubProcessor host;
    juce::AudioParameterChoice* quality = nullptr;
    juce::AudioParameterChoice* mode = nullptr;
    juce::AudioParameterInt* wide = nullptr;
    // Tests that register this listener remove it again before they end, because members are
    // destroyed in reverse order and this one goes before the parameters in host.
    HostView hostView;
};

const juce::StringArray kQualityLabels{ "ECO", "STD", "HQ" };
} // namespace

TEST_F (SegmentedChoiceTest, ShowsTheParameterValueFromTheStart)
{
    // Set before the selector exists, so the constructor has to read the current value and cannot
    // wait for a change.
    setIndex (*quality, 2.0f);
    SegmentedChoice choice (*quality, kQualityLabels);
    EXPECT_EQ (choice.selectedIndex, 2);
    EXPECT_EQ (choice.hoverIndex, -1);
    EXPECT_EQ (choice.labels, kQualityLabels);
}

TEST_F (SegmentedChoiceTest, ClickingAnotherSegmentIsOneCompleteGesture)
{
    SegmentedChoice choice (*quality, kQualityLabels);
    choice.setSize (90, 20);
    quality->addListener (&hostView);

    // At 90 pixels each of the three segments is 30 wide, so x 5 is segment 0 and x 89 below is
    // segment 2; the parameter starts on segment 1.
    click (choice, 5);
    EXPECT_EQ (hostView.events, (std::vector<std::string>{ "begin", "value", "end" }));
    EXPECT_EQ (quality->getIndex(), 0);
    EXPECT_EQ (choice.selectedIndex, 0) << "follows through the attachment";

    hostView.events.clear();
    click (choice, 89);
    EXPECT_EQ (hostView.events, (std::vector<std::string>{ "begin", "value", "end" }));
    EXPECT_EQ (quality->getIndex(), 2);
    quality->removeListener (&hostView);
}

TEST_F (SegmentedChoiceTest, ClickingTheSelectedSegmentSendsNothing)
{
    SegmentedChoice choice (*quality, kQualityLabels);
    choice.setSize (90, 20);
    quality->addListener (&hostView);

    // x 45 falls in segment 1, which is already selected, so not even an empty begin and end pair
    // may be sent.
    click (choice, 45);
    EXPECT_TRUE (hostView.events.empty());
    EXPECT_EQ (quality->getIndex(), 1);
    quality->removeListener (&hostView);
}

TEST_F (SegmentedChoiceTest, DoubleClickAnywhereRestoresTheDefault)
{
    struct Case
    {
        const char* what;
        bool qualityParam;
        float start;
        // With three labels x 5 is segment 0 and x 80 is segment 2; with two labels each segment
        // is 45 wide and x 80 is segment 1. The third case presses a segment that is neither the
        // start nor the default.
        int clickX;
        int expected;
    };
    const Case cases[] = {
        { "quality from HQ, on HQ", true, 2.0f, 80, 1 },
        { "quality from ECO, on ECO", true, 0.0f, 5, 1 },
        { "quality from HQ, on ECO", true, 2.0f, 5, 1 },
        { "mode from PRIO, on PRIO", false, 1.0f, 80, 0 },
    };

    for (const auto& c : cases)
    {
        auto& p = c.qualityParam ? static_cast<juce::RangedAudioParameter&> (*quality)
                                 : static_cast<juce::RangedAudioParameter&> (*mode);
        setIndex (p, c.start);
        SegmentedChoice choice (p, c.qualityParam ? kQualityLabels : juce::StringArray{ "AUTO", "PRIO" });
        choice.setSize (90, 20);
        click (choice, c.clickX, 2);
        EXPECT_EQ (juce::roundToInt (p.convertFrom0to1 (p.getValue())), c.expected) << c.what;
        EXPECT_EQ (choice.selectedIndex, c.expected) << c.what;
    }
}

TEST_F (SegmentedChoiceTest, FollowsValueChangesFromAnotherThread)
{
    SegmentedChoice choice (*quality, kQualityLabels);
    ASSERT_EQ (choice.selectedIndex, 1);

    // Host automation arrives on its own thread; the attachment hands it to the message thread.
    std::thread automation ([this] { setIndex (*quality, 2.0f); });
    // Joining first guarantees that the parameter has changed, so an unchanged selectedIndex shows
    // that the update is waiting for the message loop.
    automation.join();
    EXPECT_EQ (choice.selectedIndex, 1) << "not before the message loop ran";

    // Polls in steps of 10 ms and stops as soon as the update lands, giving up after about two
    // seconds.
    for (int i = 0; i < 200 && choice.selectedIndex != 2; ++i)
        bw::host::runMessageLoopFor (10);
    EXPECT_EQ (choice.selectedIndex, 2);

    // A change on the message thread (a preset, the host's own UI) shows at once.
    setIndex (*quality, 0.0f);
    EXPECT_EQ (choice.selectedIndex, 0);
}

TEST_F (SegmentedChoiceTest, ValuesBeyondTheLabelsSelectTheNearestEnd)
{
    struct Case
    {
        float value;
        int expected;
    };
    SegmentedChoice choice (*wide, kQualityLabels);
    for (const auto& c : { Case{ 3.0f, 2 }, Case{ 8.0f, 2 }, Case{ -3.0f, 0 }, Case{ 1.0f, 1 } })
    {
        // Three labels allow indices 0 to 2, so 3 and 8 both end on 2 and -3 ends on 0. The final
        // 1 shows that an in-range value still selects normally after clamping.
        setIndex (*wide, c.value);
        EXPECT_EQ (choice.selectedIndex, c.expected) << "value " << c.value;
    }
}

TEST_F (SegmentedChoiceTest, SegmentUnderTheMouse)
{
    SegmentedChoice three (*quality, kQualityLabels);
    three.setSize (90, 20);
    struct Case
    {
        int x;
        int segment;
    };
    // Segments are 30 pixels wide and own their left edge: 29 is still segment 0 and 30 is segment
    // 1. Positions outside the component clamp to the nearest end instead of giving -1.
    for (const auto& c : { Case{ 0, 0 }, Case{ 29, 0 }, Case{ 30, 1 }, Case{ 59, 1 }, Case{ 60, 2 }, Case{ 89, 2 },
                           Case{ 120, 2 }, Case{ -4, 0 } })
        EXPECT_EQ (three.segmentAt (c.x), c.segment) << "x " << c.x;

    SegmentedChoice one (*quality, { "ONLY" });
    one.setSize (90, 20);
    EXPECT_EQ (one.segmentAt (80), 0);

    SegmentedChoice none (*quality, {});
    none.setSize (90, 20);
    EXPECT_EQ (none.segmentAt (10), -1);
    // The parameter is at index 1 here, but with no labels the selection falls back to 0, which
    // the drawing test below relies on.
    EXPECT_EQ (none.selectedIndex, 0);

    SegmentedChoice collapsed (*quality, kQualityLabels);
    // This selector never gets a size, so there is no width to divide into segments.
    EXPECT_EQ (collapsed.segmentAt (0), -1) << "zero width";
}

TEST_F (SegmentedChoiceTest, WithoutLabelsClicksDoNothingAndOneEmptySegmentDraws)
{
    SegmentedChoice none (*quality, {});
    quality->addListener (&hostView);
    const auto image = bw::test::renderComponent (none, 90, 24);
    click (none, 10);
    EXPECT_TRUE (hostView.events.empty());
    quality->removeListener (&hostView);

    // selectedIndex 0 is the one empty segment, filled in accent.
    EXPECT_TRUE (nearColour (image.getPixelAt (45, 12), col::accent, 1));
}

TEST_F (SegmentedChoiceTest, HoverHighlightsOnlyUnselectedSegments)
{
    SegmentedChoice choice (*quality, kQualityLabels);
    const int w = 180, h = 24;
    // Each segment is 60 pixels wide, so the fill samples lie at x 6, 66 and 126, and the moves to
    // 150 and 90 below land in segments 2 and 1.
    choice.setSize (w, h);
    // A point in each segment's fill, left of its centred label.
    auto fillAt = [&] (const juce::Image& image, int segment) { return image.getPixelAt (segment * 60 + 6, h / 2); };

    auto move = [&] (int x)
    {
        auto e = mouseEventAt (choice, (float) x, 10.0f);
        choice.mouseMove (e);
    };

    move (150);
    EXPECT_EQ (choice.hoverIndex, 2);
    auto image = bw::test::renderComponent (choice, w, h);
    EXPECT_TRUE (nearColour (fillAt (image, 1), col::accent, 1)) << "selected";
    EXPECT_TRUE (nearColour (fillAt (image, 2), brighter (col::raised, 0.1f), 1)) << "hovered";
    EXPECT_TRUE (nearColour (fillAt (image, 0), col::panelHi, 1)) << "neither";

    // Moving on without an exit must also clear the old highlight, which the check on segment 2
    // confirms.
    move (90);
    EXPECT_EQ (choice.hoverIndex, 1);
    image = bw::test::renderComponent (choice, w, h);
    EXPECT_TRUE (nearColour (fillAt (image, 1), col::accent, 1)) << "hovering the selected segment keeps accent";
    EXPECT_TRUE (nearColour (fillAt (image, 2), col::panelHi, 1));

    choice.mouseExit (mouseEventAt (choice, 300.0f, 10.0f));
    EXPECT_EQ (choice.hoverIndex, -1);
}
