/*
 * Pins the wording of the status line, the latency line and the proposed preset name by running
 * fixed inputs through plain functions, without opening an editor or sharing state between the
 * cases.
 */
#include "editor/EditorTexts.h"
#include "tests/editor/EditorTestSupport.h"

#include <gtest/gtest.h>

using namespace bw::ui;

TEST (EditorTexts, StatusLineNamesBusSlotPeersPidAndQuality)
{
    struct Case
    {
        bool mapped;
        // Level 0 reads Eco, 1 Standard and 2 HQ; other numbers, such as 7 and -1 here, fall back
        // to Standard. A slot of -1 is printed as it is.
        int slot, peers, pid, level;
        const char* expected;
    };
    const Case cases[] = {
        { true, 3, 2, 4711, 1, "Bus: shm · Slot 3 · 2 Peers · PID 4711 · Standard" },
        { true, 0, 0, 1, 0, "Bus: shm · Slot 0 · 0 Peers · PID 1 · Eco" },
        { true, 63, 1, 99999, 2, "Bus: shm · Slot 63 · 1 Peers · PID 99999 · HQ" },
        { false, -1, 0, 4711, 1, "Bus: lokal (shm nicht verfügbar) · Slot -1 · 0 Peers · PID 4711 · Standard" },
        { true, 3, 2, 4711, 7, "Bus: shm · Slot 3 · 2 Peers · PID 4711 · Standard" }, // unknown level
        { true, 3, 2, 4711, -1, "Bus: shm · Slot 3 · 2 Peers · PID 4711 · Standard" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (statusLineText (c.mapped, c.slot, c.peers, c.pid, c.level), utf8 (c.expected));
}

TEST (EditorTexts, LatencyLineCarriesSamplesAndVersion)
{
    // The version comes from kVersionText, so a new one does not break the test.
    EXPECT_EQ (latencyLineText (2048), utf8 ("Latenz 2048 smp  ·  v") + bw::kVersionText);
    EXPECT_EQ (latencyLineText (1024), utf8 ("Latenz 1024 smp  ·  v") + bw::kVersionText);
    EXPECT_EQ (latencyLineText (0), utf8 ("Latenz 0 smp  ·  v") + bw::kVersionText);
}

TEST (EditorTexts, SaveNameComesFromTheUserPresetThenTheFactoryPreset)
{
    struct Case
    {
        const char* current;
        // Ids 2 to 18 are factory presets; 0, 1, 19 and 1000 lie outside and give the general
        // name. A current name comes first: "Live Set" with id 2 does not become "Kick eigen".
        int shownId;
        const char* expected;
    };
    const Case cases[] = {
        { "", 2, "Kick eigen" },     { "", 5, "Bass eigen" },       { "", 18, "Master-Zentrale eigen" },
        { "", 1, "Mein Preset" },    { "", 0, "Mein Preset" },      { "", 19, "Mein Preset" },
        { "", 1000, "Mein Preset" }, { "Live Set", 2, "Live Set" }, { "Übung", 1000, "Übung" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (defaultPresetName (utf8 (c.current), c.shownId), utf8 (c.expected)) << c.shownId;
}
