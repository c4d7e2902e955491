// The editor's refresh tick: the only path by which live data reaches the window. It reads the
// processor's display arrays and the bus and writes nothing but the editor's own children.
#include "common/Utf8.h"
#include "editor/EditorFeed.h"
#include "editor/EditorTexts.h"
#include "editor/PluginEditor.h"
#include "ui/Palette.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

using namespace bw::ui;

void BandwardenAudioProcessorEditor::timerCallback()
{
    const bool master = roleValue != nullptr && roleValue->load() > 0.5f;
    if ((master ? 1 : 0) != shownMaster)
        applyRoleAppearance (master);

    const char* badge = master ? "MASTER" : (modeValue != nullptr && modeValue->load() >= 0.5f ? "PRIO" : "AUTO");
    if (lastBadgeText != badge)
    {
        lastBadgeText = badge;
        modeBadge.setText (lastBadgeText, juce::dontSendNotification);
        modeBadge.setColour (juce::Label::textColourId, std::strcmp (badge, "AUTO") == 0 ? col::text : col::accent);
    }

    deltaBadge.setVisible (! master && deltaListenValue != nullptr && deltaListenValue->load() > 0.5f);

    const auto& bus = bw::SharedBus::get();
    const int ownSlot = processorRef.getOwnSlot();
    if (master)
        feedMatrix (bus, processorRef.getCurrentTimeMs());
    else
        feedSpectrum();

    int freshPeers = 0;
    feedBusHealth (bus, processorRef.getCurrentTimeMs(), ownSlot, freshPeers);

    const auto status =
        statusLineText (bus.mapped, ownSlot, freshPeers, (int) getpid(), processorRef.getDisplayLevel());
    if (status != lastStatusText)
    {
        lastStatusText = status;
        statusLabel.setText (status, juce::dontSendNotification);
        statusLabel.setColour (juce::Label::textColourId, bus.mapped ? col::textFaint : col::accent);
    }

    const auto latency = latencyLineText (processorRef.getLatencySamples());
    if (latency != lastLatencyText)
    {
        lastLatencyText = latency;
        latencyLabel.setText (latency, juce::dontSendNotification);
    }

    if (processorRef.getAbSlot() != shownAb)
        refreshAbButtons();
}

void BandwardenAudioProcessorEditor::applyRoleAppearance (bool master)
{
    shownMaster = master ? 1 : 0;
    spectrumView.setVisible (! master);
    matrixView.setVisible (master);

    auto& amount = controls[kAmountControl];
    const auto& amountDef = kControlDefs[kAmountControl];
    amount.label.setText (master ? kMasterAmountLabel : amountDef.label, juce::dontSendNotification);
    amount.slider.setTooltip (knobTooltipText (master ? kMasterAmountTooltip : amountDef.tooltip));

    // Only the opacity changes: a dimmed knob still works, so a Master can be prepared as a
    // Track before switching back.
    for (int i = 0; i < kNumControls; ++i)
    {
        const float alpha = master && ! actsOnMaster (i) ? kMasterDimmedAlpha : 1.0f;
        controls[i].slider.setAlpha (alpha);
        controls[i].label.setAlpha (alpha);
    }
    deltaButton.setAlpha (master ? kMasterDimmedAlpha : 1.0f);
}

void BandwardenAudioProcessorEditor::feedSpectrum()
{
    const auto frame = processorRef.getDisplayFrame();
    spectrumView.pushFrame (frame.ownDb, frame.peerDb, frame.cutDb);
    spectrumView.repaint();
}

void BandwardenAudioProcessorEditor::feedMatrix (const bw::SharedBus& bus, juce::uint32 nowMs)
{
    MatrixTrack tracks[MatrixView::kMaxTracks];
    const int count = collectMatrixTracks (bus, processorRef.getOwnSlot(), nowMs, tracks, MatrixView::kMaxTracks);

    matrixView.trackCount = count;
    std::copy (tracks, tracks + count, matrixView.tracks);
    if (matrixView.hoverRow >= count || matrixView.hoverCol >= count)
    {
        matrixView.hoverRow = -1;
        matrixView.hoverCol = -1;
    }
    matrixView.repaint();
}

void BandwardenAudioProcessorEditor::feedBusHealth (const bw::SharedBus& bus, juce::uint32 nowMs, int ownSlot,
                                                    int& freshPeers)
{
    char ownName[bw::kSlotNameBytes];
    processorRef.copyOwnName (ownName);

    InstanceRow rows[bw::kBusSlots];
    const int rowCount = collectInstanceRows (bus, ownSlot, ownName, nowMs, rows);
    freshPeers = countFreshPeers (rows, rowCount);

    const auto busError = bw::utf8::fromField (bus.errorText);
    const int hostPid = (int) getpid();
    // The view is repainted only when something it draws changed. Its data are rewritten every
    // tick, but between repaints only with rows that look the same as the drawn ones, so comparing
    // with them is comparing with what is on the screen.
    const bool unchanged = busHealthView.busMapped == bus.mapped && busHealthView.busError == busError &&
                           busHealthView.hostPid == hostPid && busHealthView.ownSlot == ownSlot &&
                           busHealthView.rowCount == rowCount &&
                           std::equal (rows, rows + rowCount, busHealthView.rows, rowLooksTheSame);

    busHealthView.busMapped = bus.mapped;
    busHealthView.busError = busError;
    busHealthView.hostPid = hostPid;
    busHealthView.ownSlot = ownSlot;
    busHealthView.rowCount = rowCount;
    std::copy (rows, rows + rowCount, busHealthView.rows);
    if (! unchanged)
        busHealthView.repaint();
}
