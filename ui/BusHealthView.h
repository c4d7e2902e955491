#pragma once

#include "bus/SharedBus.h"
#include "ui/DisplayTypes.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The status panel of the instance bus: whether it runs in shared memory, how many instances are
// live, and one row per listed instance with role, mode badge and the age of its last heartbeat.
// The editor's refresh timer writes every data member; the view keeps only hoverRow itself.
class BusHealthView : public juce::Component, public juce::TooltipClient
{
public:
    // Vertical layout of the current size and scale, each strip already limited to the room left.
    struct Geometry
    {
        int margin, innerW, innerH;
        int titleH, statusH, headerY, headerH;
        int firstRowY, rowsH, rowH;
    };

    // Column layout over a width starting at x.
    struct Columns
    {
        int nameX, nameW, roleX, roleW, modeX, modeW, ageX, ageW;
    };

    BusHealthView();

    Geometry geometry() const noexcept;
    Columns headerColumns() const noexcept;
    Columns rowColumns() const noexcept;

    // Top of the rows as the mouse sees it (unclamped), and the row index under a y (-1 above).
    int rowsTop() const noexcept;
    int rowIndexAt (int y) const noexcept;

    // Rows drawn and rows left to the overflow note for the current size.
    int drawnRowCount() const noexcept;
    int freshCount() const noexcept;

    juce::String statusText() const;
    juce::String overflowText() const;
    static juce::String nameOf (const InstanceRow& row);
    static juce::String modeBadgeText (const InstanceRow& row);
    static juce::String ageText (const InstanceRow& row);
    static juce::String rowTooltip (const InstanceRow& row);
    juce::String tooltipAt (juce::Point<int> p) const;
    juce::String getTooltip() override;

    static const char* const kNoSlotText;
    // Above the rows while the bus is shared memory (UTF-8).
    static const char* const kSharedBusTooltip;

    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    bool busMapped = false;
    juce::String busError;
    int hostPid = 0;
    int ownSlot = -1;
    InstanceRow rows[bw::kBusSlots];
    int rowCount = 0;
    int hoverRow = -1;
    float scale = 1.0f;
    juce::String signature;

private:
    int count() const noexcept { return juce::jlimit (0, bw::kBusSlots, rowCount); }
    static Columns columnsOver (int x, int width, float s) noexcept;
    void paintRow (juce::Graphics&, const InstanceRow& row, int index, int y, int rowH) const;
    void paintModeBadge (juce::Graphics&, const InstanceRow& row, const Columns& cols, int y, int rowH) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BusHealthView)
};
