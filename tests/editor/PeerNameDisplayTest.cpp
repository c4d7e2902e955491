// Peer names come from other processes' bus slots. Whatever bytes a slot holds, the bus list and
// the collision matrix read the name within its field and show it with U+FFFD for each byte that
// is no UTF-8, and the editor draws it.
#include "tests/editor/EditorTestSupport.h"
#include "tests/support/ForeignPeer.h"
#include "tests/support/HostileNames.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using bw::test::EditorTest;
using bw::test::ForeignPeer;
using bw::test::ManualClock;
using bw::test::setParam;
using bw::test::textOf;

namespace
{
const InstanceRow* rowForSlot (const BusHealthView& view, int slot)
{
    for (int i = 0; i < view.rowCount; ++i)
        if (view.rows[i].slot == slot)
            return &view.rows[i];
    return nullptr;
}
} // namespace

TEST_F (EditorTest, ForeignPeerNamesShowEachByteThatIsNoUtf8AsAReplacement)
{
    setParam (*processor, "role", 1.0f); // the Master shows the matrix
    auto names = bw::test::hostileNames();
    names.push_back (bw::test::nameFillingTheField());
    std::vector<std::unique_ptr<ForeignPeer>> peers;
    for (const auto& name : names)
    {
        peers.push_back (std::make_unique<ForeignPeer> (name.bytes, ManualClock::nowMs));
        ASSERT_GE (peers.back()->slot, 0);
    }
    auto& e = open();
    e.editor.setSize (1000, 640);
    tick();
    ASSERT_EQ (e.matrixView.trackCount, (int) peers.size());

    const auto geo = e.matrixView.geometry();
    for (size_t i = 0; i < peers.size(); ++i)
    {
        const auto& name = names[i];
        SCOPED_TRACE (name.what);
        const auto shown = textOf (name.shown);

        const auto* row = rowForSlot (e.busHealthView, peers[i]->slot);
        ASSERT_NE (row, nullptr);
        EXPECT_EQ (BusHealthView::nameOf (*row), shown);

        // Tracks are listed in slot order, as the peers took their slots.
        const auto& track = e.matrixView.tracks[i];
        EXPECT_EQ (MatrixView::nameOf (track), shown);
        EXPECT_EQ (MatrixView::labelFor (track), shown.substring (0, MatrixView::kLabelChars));
        const juce::Point<int> diagonal (geo.gridX + (int) (((float) i + 0.5f) * geo.cellW),
                                         geo.gridY + (int) (((float) i + 0.5f) * geo.cellH));
        EXPECT_EQ (e.matrixView.tooltipAt (diagonal), shown + " (Diagonale: Spur mit sich selbst)");
    }

    // Drawing them (the bus list's rows, the matrix's labels) reads nothing beside the names; the
    // sanitizer run checks that.
    juce::Image image (juce::Image::ARGB, e.editor.getWidth(), e.editor.getHeight(), true);
    juce::Graphics g (image);
    e.editor.paintEntireComponent (g, false);
}
