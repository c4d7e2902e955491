/*
 * Draws a card listing the instances on a shared bus, with a status line, a column header and one
 * line per row, and answers hover and tooltip queries for the same list. Painting takes its
 * rectangles from geometry() and the column helpers, while the mouse side finds its row through
 * rowsTop() and rowIndexAt(), so both sets of measures have to agree. The bus being mapped or not
 * changes the height of the status line and with it the position of all rows. Without a slot of
 * its own the view paints a notice in place of the list.
 */
#include "ui/BusHealthView.h"

#include "common/Utf8.h"
#include "ui/KolvaneLookAndFeel.h"
#include "ui/Palette.h"

#include <cstring>

using namespace bw::ui;

namespace
{
// Each measure is rounded to whole pixels on its own before it is added to others, so a sum of
// rounded parts can differ from the rounded sum. Code that recomputes a position must round the
// same parts.
int R (float v) noexcept
{
    return juce::roundToInt (v);
}

bool isMaster (const InstanceRow& row) noexcept
{
    return (row.flags & bw::busflags::master) != 0;
}

// A clear bit can also mean that the mode is unknown, so the text methods ask publishesMode()
// before they rely on this.
bool isPriorityMode (const InstanceRow& row) noexcept
{
    return (row.flags & bw::busflags::priorityMode) != 0;
}

// Publishers before the mode flag existed leave bit 3 clear; their mode is unknown.
bool publishesMode (const InstanceRow& row) noexcept
{
    return (row.flags & bw::busflags::modeValid) != 0;
}
} // namespace

// Another process may have written any bytes there: each one that is no UTF-8 shows as U+FFFD.
juce::String BusHealthView::nameOf (const InstanceRow& row)
{
    return bw::utf8::repaired (bw::utf8::fromField (row.name));
}

// Plain ASCII on purpose of use: paint() passes it to drawText as it stands, and juce::String
// reads a const char* as ASCII. The tooltip text below holds UTF-8 characters and therefore goes
// through fromUTF8.
const char* const BusHealthView::kNoSlotText = "Kein Bus-Slot frei (64 belegt)";

// Names the platform's own plug-in formats and machine: the bus reaches every process of the user
// on this computer, also hosts that run each plug-in in a process of its own.
#if JUCE_MAC
const char* const BusHealthView::kSharedBusTooltip =
    "Shared Memory aktiv: alle Bandwarden-Instanzen dieses Macs sehen sich – "
    "auch über Prozessgrenzen (Live-Plugin-Isolation, AU + VST3).";
#else
const char* const BusHealthView::kSharedBusTooltip =
    "Shared Memory aktiv: alle Bandwarden-Instanzen dieses Rechners sehen sich – "
    "auch über Prozessgrenzen (Hosts mit eigenen Plug-in-Prozessen, VST3 + LV2).";
#endif

BusHealthView::BusHealthView()
{
    for (auto& row : rows)
    {
        // Clearing by bytes is valid only while InstanceRow stays plain data without constructors
        // or owning members.
        std::memset (&row, 0, sizeof (row));
        // Zero would read as a real slot number; negative means none, as with ownSlot.
        row.slot = -1;
    }
}

//==============================================================================
BusHealthView::Geometry BusHealthView::geometry() const noexcept
{
    // Cuts the height from top to bottom, each part taking at most what is left, so in a view that
    // is too low the lower parts shrink to zero and none becomes negative. At scale 1, mapped, the
    // margin is 8, the header starts at 8 + 16 + 16 + 4 = 44 and the first row at 58.
    const float s = scale;
    Geometry geo{};
    geo.margin = R (8.0f * s);
    geo.innerW = juce::jmax (getWidth() - 2 * geo.margin, 0);
    geo.innerH = juce::jmax (getHeight() - 2 * geo.margin, 0);

    int remaining = geo.innerH;
    geo.titleH = juce::jmin (remaining, R (16.0f * s));
    remaining -= geo.titleH;
    // Unmapped, the status line has room for a second line with the error text.
    geo.statusH = juce::jmin (remaining, busMapped ? R (16.0f * s) : R (30.0f * s));
    remaining -= geo.statusH;
    const int gap = juce::jmin (remaining, R (4.0f * s));
    remaining -= gap;
    geo.headerY = geo.margin + geo.titleH + geo.statusH + gap;
    geo.headerH = juce::jmin (remaining, R (14.0f * s));
    remaining -= geo.headerH;
    geo.firstRowY = geo.headerY + geo.headerH;
    geo.rowsH = remaining;
    // Not limited to the remaining height: this is the nominal row height that drawnRowCount()
    // divides by.
    geo.rowH = R (16.0f * s);
    return geo;
}

BusHealthView::Columns BusHealthView::columnsOver (int x, int width, float s) noexcept
{
    // Widths are granted from the right: age first, then mode, then role, and the name gets the
    // rest. With x 8, width 284 and scale 1 that leaves 284 - 58 - 54 - 46 = 126 for the name, and
    // role, mode and age start at 134, 180 and 234. At width 100 the age keeps 58, the mode gets
    // 42, and role and name vanish. The width must not be negative.
    Columns c{};
    c.ageW = juce::jmin (width, R (58.0f * s));
    c.modeW = juce::jmin (width - c.ageW, R (54.0f * s));
    c.roleW = juce::jmin (width - c.ageW - c.modeW, R (46.0f * s));
    c.nameW = width - c.ageW - c.modeW - c.roleW;
    c.nameX = x;
    c.roleX = x + c.nameW;
    c.modeX = x + c.nameW + c.roleW;
    c.ageX = x + width - c.ageW;
    return c;
}

BusHealthView::Columns BusHealthView::headerColumns() const noexcept
{
    const auto geo = geometry();
    return columnsOver (geo.margin, geo.innerW, scale);
}

BusHealthView::Columns BusHealthView::rowColumns() const noexcept
{
    // Rows sit a little right of the header, leaving room for the own-row marker.
    const auto geo = geometry();
    // Start and width change by the same amount, so the right edge stays put. As long as the name
    // column can absorb the indent, role, mode and age line up with the header and only the names
    // are shifted.
    const int indent = R (6.0f * scale);
    return columnsOver (geo.margin + indent, juce::jmax (geo.innerW - indent, 0), scale);
}

int BusHealthView::rowsTop() const noexcept
{
    // Repeats the sum behind geometry().firstRowY without its limits: 58 at scale 1 when mapped,
    // 72 when not. The two agree while the view is tall enough for all parts, so a height changed
    // in one place must be changed in the other.
    const float s = scale;
    return R (8.0f * s) + R (16.0f * s) + R (4.0f * s) + R (14.0f * s) + (busMapped ? R (16.0f * s) : R (30.0f * s));
}

int BusHealthView::rowIndexAt (int y) const noexcept
{
    const int top = rowsTop();
    if (y < top)
        return -1;

    const int rowH = R (16.0f * scale);
    // The result has no upper bound, so callers compare it with count(). At scale 1, mapped, y =
    // 95 gives (95 - 58) / 16 = 2, the third row. The lower limit of 1 prevents a division by zero
    // at a tiny scale.
    return (y - top) / (rowH < 2 ? 1 : rowH);
}

int BusHealthView::drawnRowCount() const noexcept
{
    if (ownSlot < 0)
        return 0;

    const auto geo = geometry();
    // With 100 pixels for rows of 16, six lines fit. Six instances are all drawn; of nine only
    // five are, and the sixth line carries the note "+ 4 weitere".
    const int capacity = geo.rowH > 0 ? geo.rowsH / geo.rowH : 0;
    if (capacity >= count())
        return count();

    // The last line that would fit holds the overflow note instead of a row.
    return juce::jmax (capacity - 1, 0);
}

int BusHealthView::freshCount() const noexcept
{
    int n = 0;
    // isFresh is tested rather than summed, so any nonzero value counts as one.
    for (int i = 0; i < count(); ++i)
        n += rows[i].isFresh != 0 ? 1 : 0;
    return n;
}

//==============================================================================
juce::String BusHealthView::statusText() const
{
    if (! busMapped)
        return juce::String::fromUTF8 ("⚠ Bus: lokal · ") + busError;

    // Counts the fresh rows only, so the number can be lower than the number of rows listed.
    const int n = freshCount();
    juce::String text = juce::String::fromUTF8 ("Bus: shm ✓ · ");
    text << n << (n == 1 ? " Instanz" : " Instanzen") << juce::String::fromUTF8 (" · PID ") << hostPid;
    return text;
}

juce::String BusHealthView::overflowText() const
{
    const int hidden = count() - drawnRowCount();
    // Without an own slot drawnRowCount() is 0, which would make every row look like overflow; the
    // list is not shown at all then.
    if (ownSlot < 0 || hidden <= 0)
        return {};

    return "+ " + juce::String (hidden) + " weitere";
}

juce::String BusHealthView::modeBadgeText (const InstanceRow& row)
{
    // The master role wins over any mode. For other rows a priority of 4.6 gives "PRIO 5" in
    // priority mode, "AUTO" in automatic mode and "p5" when the mode is unknown.
    if (isMaster (row))
        return "MASTER";

    const int priority = juce::roundToInt (row.priority);
    if (publishesMode (row))
        return isPriorityMode (row) ? "PRIO " + juce::String (priority) : juce::String ("AUTO");

    return "p" + juce::String (priority);
}

juce::String BusHealthView::ageText (const InstanceRow& row)
{
    // The cast keeps the fraction: 1540 ms becomes "vor 1.5 s" here and 1.54 in the tooltip, which
    // shows two decimals.
    return "vor " + juce::String ((double) row.ageMs / 1000.0, 1) + " s";
}

juce::String BusHealthView::rowTooltip (const InstanceRow& row)
{
    juce::String text;
    if (row.isSelf != 0)
        text << juce::String::fromUTF8 ("Diese Instanz · ");

    text << "Slot " << row.slot << juce::String::fromUTF8 (" · ") << (isMaster (row) ? "Master" : "Track")
         << juce::String::fromUTF8 (" · Priorität ") << juce::roundToInt (row.priority)
         << juce::String::fromUTF8 (" · Modus ");

    if (! publishesMode (row))
        text << juce::String::fromUTF8 ("unbekannt (ältere Version)");
    else
        text << (isPriorityMode (row) ? "Prio" : "Auto");

    text << juce::String::fromUTF8 (" · zuletzt gesehen vor ") << juce::String ((double) row.ageMs / 1000.0, 2) << " s";

    // Only the own row gets this hint; for another instance the age alone has to tell.
    if (row.isSelf != 0 && row.isFresh == 0)
        text << juce::String::fromUTF8 (" – verarbeitet gerade kein Audio (Transport/Spur inaktiv?)");

    return text;
}

juce::String BusHealthView::tooltipAt (juce::Point<int> p) const
{
    // The whole area above the first row, title and column header included, explains the state of
    // the bus.
    if (p.y < rowsTop())
    {
        if (busMapped)
            return juce::String::fromUTF8 (kSharedBusTooltip);

        return juce::String::fromUTF8 ("Shared Memory NICHT verfügbar – nur Instanzen im selben Prozess sehen sich. "
                                       "Fehler: ") +
               busError;
    }

    // Rows below the overflow note still answer: the note only hides them from the list.
    const int i = rowIndexAt (p.y);
    if (i < 0 || i >= count())
        return {};

    return rowTooltip (rows[i]);
}

juce::String BusHealthView::getTooltip()
{
    return tooltipAt (getMouseXYRelative());
}

//==============================================================================
void BusHealthView::mouseMove (const juce::MouseEvent& e)
{
    int i = rowIndexAt (e.getPosition().y);
    // Anything past the last row becomes -1, the same as above the list, so moving through empty
    // space causes no repaint.
    if (i >= count())
        i = -1;

    if (i != hoverRow)
    {
        hoverRow = i;
        repaint();
    }
}

void BusHealthView::mouseExit (const juce::MouseEvent&)
{
    if (hoverRow >= 0)
    {
        hoverRow = -1;
        repaint();
    }
}

//==============================================================================
void BusHealthView::paint (juce::Graphics& g)
{
    const float s = scale;
    KolvaneLookAndFeel::drawCard (g, getLocalBounds().toFloat(), 6.0f * s);

    const auto geo = geometry();
    const int m = geo.margin;

    g.setFont (font (10.0f * s, true).withExtraKerningFactor (0.08f));
    g.setColour (col::textDim);
    g.drawText ("BUS-GESUNDHEIT", juce::Rectangle<int> (m, m, geo.innerW, geo.titleH), juce::Justification::centredLeft,
                true);

    g.setFont (font (12.0f * s, ! busMapped));
    g.setColour (busMapped ? col::text : col::accent);
    // The unmapped text may wrap onto a second line, for which geometry() reserves 30 instead of
    // 16 units of height; text that is still too wide is squeezed to no less than 85 percent.
    g.drawFittedText (statusText(), juce::Rectangle<int> (m, m + geo.titleH, geo.innerW, geo.statusH),
                      juce::Justification::centredLeft, busMapped ? 1 : 2, 0.85f);

    const auto head = headerColumns();
    g.setFont (font (9.0f * s, true).withExtraKerningFactor (0.08f));
    g.setColour (col::textFaint);
    g.drawText ("NAME", juce::Rectangle<int> (head.nameX, geo.headerY, head.nameW, geo.headerH),
                juce::Justification::centredLeft, true);
    g.drawText ("ROLLE", juce::Rectangle<int> (head.roleX, geo.headerY, head.roleW, geo.headerH),
                juce::Justification::centredLeft, true);
    g.drawText ("MODUS", juce::Rectangle<int> (head.modeX, geo.headerY, head.modeW, geo.headerH),
                juce::Justification::centredLeft, true);
    g.drawText ("FRISCH", juce::Rectangle<int> (head.ageX, geo.headerY, head.ageW, geo.headerH),
                juce::Justification::centredRight, true);

    if (ownSlot < 0)
    {
        g.setFont (font (12.0f * s, false));
        g.setColour (col::accent);
        g.drawText (kNoSlotText,
                    juce::Rectangle<int> (m, geo.firstRowY, geo.innerW, juce::jmin (geo.rowsH, R (16.0f * s))),
                    juce::Justification::centredLeft, true);
        // Title, status and column header are already painted and stay visible above the notice.
        return;
    }

    const int drawn = drawnRowCount();
    int y = geo.firstRowY;
    int rest = geo.rowsH;
    for (int i = 0; i < drawn; ++i)
    {
        const int rowH = juce::jmin (rest, geo.rowH);
        paintRow (g, rows[i], i, y, rowH);
        y += rowH;
        rest -= rowH;
    }

    // y and rest continue from the loop, so the note lands on the line directly below the last
    // drawn row. If no full line fits, it takes whatever height is left.
    if (drawn < count())
    {
        g.setFont (font (10.5f * s, false));
        g.setColour (col::textFaint);
        g.drawText (overflowText(),
                    juce::Rectangle<int> (m + 6, y, juce::jmax (geo.innerW - 6, 0), juce::jmin (rest, geo.rowH)),
                    juce::Justification::centredLeft, true);
    }
}

void BusHealthView::paintRow (juce::Graphics& g, const InstanceRow& row, int index, int y, int rowH) const
{
    const float s = scale;
    const auto geo = geometry();
    const auto cols = rowColumns();
    const int m = geo.margin;

    // Painted first so that the marker, texts and badge lie on top of the highlight.
    if (index == hoverRow)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0D));
        g.fillRect (juce::Rectangle<int> (m, y, geo.innerW, rowH));
    }

    if (row.isSelf != 0)
    {
        // At least 2 pixels wide, so the marker stays visible at small scales; it sits in the
        // indent that rowColumns() leaves free.
        const int markerW = R (2.0f * s) < 3 ? 2 : R (2.0f * s);
        g.setColour (col::accent);
        g.fillRect (juce::Rectangle<int> (m, y + 2, markerW, juce::jmax (rowH - 4, 0)));
    }

    g.setFont (font (12.0f * s, row.isSelf != 0));
    g.setColour (row.isFresh != 0 ? col::text : col::textFaint);
    g.drawText (nameOf (row), juce::Rectangle<int> (cols.nameX, y, juce::jmax (cols.nameW - 4, 0), rowH),
                juce::Justification::centredLeft, true);

    g.setFont (font (10.5f * s, false));
    g.setColour (col::textDim);
    g.drawText (isMaster (row) ? "Master" : "Track", juce::Rectangle<int> (cols.roleX, y, cols.roleW, rowH),
                juce::Justification::centredLeft, true);

    paintModeBadge (g, row, cols, y, rowH);

    g.setFont (font (10.5f * s, false));
    // A stale row fades its name but raises its age to the accent colour, which draws the eye to
    // the reason.
    g.setColour (row.isFresh != 0 ? col::textDim : col::accent);
    g.drawText (ageText (row), juce::Rectangle<int> (cols.ageX, y, cols.ageW, rowH), juce::Justification::centredRight,
                false);
}

void BusHealthView::paintModeBadge (juce::Graphics& g, const InstanceRow& row, const Columns& cols, int y,
                                    int rowH) const
{
    const float s = scale;
    const auto badgeFont = font (9.5f * s, true).withExtraKerningFactor (0.08f);
    const auto text = modeBadgeText (row);

    // The text gets 10 units of padding, limited to the column less 4 pixels: at scale 1 a 30
    // pixel text gives a badge of 40, and none exceeds 54 - 4 = 50. The outer limit keeps the
    // width from going negative in a collapsed column.
    const float badgeW =
        juce::jmax (0.0f, juce::jmin (10.0f * s + textWidth (badgeFont, text), (float) cols.modeW - 4.0f));
    const float badgeH = (float) R (16.0f * s) - 4.0f * s;
    const juce::Rectangle<float> box ((float) cols.modeX, (float) y + ((float) rowH - badgeH) / 2.0f, badgeW, badgeH);
    // Half the height as radius gives fully round ends.
    const float corner = badgeH / 2.0f;

    juce::Colour textColour;
    // Master is tested first, as in modeBadgeText(), so a master in priority mode still gets the
    // master look.
    if (isMaster (row))
    {
        g.setColour (col::accent.withAlpha ((juce::uint8) 0x2E));
        g.fillRoundedRectangle (box, corner);
        textColour = col::accent;
    }
    else if (isPriorityMode (row))
    {
        g.setColour (col::accent.withAlpha ((juce::uint8) 0x1F));
        g.fillRoundedRectangle (box, corner);
        textColour = col::accent.withAlpha ((juce::uint8) 0xE6);
    }
    else
    {
        g.setColour (col::outlineHi);
        g.drawRoundedRectangle (box, corner, 1.0f);
        // In the outlined badge, the fainter text sets an unknown mode apart from a published
        // automatic one.
        textColour = publishesMode (row) ? col::textDim : col::textFaint;
    }

    g.setFont (badgeFont);
    g.setColour (textColour);
    g.drawText (text, box, juce::Justification::centred, false);
}
