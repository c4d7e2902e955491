/*
 * Turns a finished RenderResult into the German text report. Section functions append to one
 * string in a fixed order, and the small formatters above them settle signs, units and column
 * widths. Text from outside goes through shown() before it is measured or padded, so escaped
 * characters count towards the width. buildReport() runs the sections and then tidies the line
 * ends, which lets the tables pad their cells freely.
 */
#include "tools/render/Report.h"

#include "tools/render/HeldLength.h"
#include "tools/render/Text.h"

#include "common/EscapedText.h"
#include "model/BandOverlap.h"
#include "presets/FactoryPresets.h"

#include <algorithm>

namespace bw::render
{
namespace
{
const juce::String kMinus = juce::String::fromUTF8 ("\xe2\x88\x92");   // U+2212
const juce::String kArrow = juce::String::fromUTF8 (" \xe2\x86\x94 "); // U+2194
const juce::String kDash = juce::String::fromUTF8 ("\xe2\x80\x93");    // U+2013

// The sign is decided on the rounded text, not on the value: -0.04 rounds to 0.0 and gets no
// minus, while -2.5 keeps it.
juce::String db (float value, int decimals = 1)
{
    // One decimal, the minus sign as the product's texts write it.
    const auto text = juce::String (std::abs (value), decimals);
    const bool negative = value < 0.0f && text.getDoubleValue() != 0.0;
    return (negative ? kMinus : juce::String()) + text;
}

// A peak above full scale gets its plus sign, so it cannot be misread as headroom.
juce::String dbfs (float value)
{
    // The threshold follows the one-decimal rounding: 0.04 prints as 0.0 without a sign, 0.3 as
    // +0.3.
    return (value >= 0.05f ? "+" : "") + db (value) + " dBFS";
}

// Text longer than the width is kept whole, so it pushes the following columns to the right
// instead of losing characters.
juce::String pad (const juce::String& text, int width)
{
    return text.paddedRight (' ', width);
}

juce::String padLeft (const juce::String& text, int width)
{
    return text.paddedLeft (' ', width);
}

// Names, paths and values from outside are written as the log writes them, so that a line feed in
// a stem's name cannot start a line of the report's own.
juce::String shown (const juce::String& outside)
{
    return bw::escapedText (outside);
}

// The widest escaped name plus two blanks, but at least 6 so that the heading "Stem" keeps its
// gap. A longest name of 10 characters gives 12.
int nameWidth (const RenderResult& result)
{
    int width = 6;
    for (const auto& s : result.stems)
        width = std::max (width, shown (s.outputName).length() + 2);
    return width;
}

// The order of the tests decides the wording. presetIndex is matched after the overrides, so an
// override that leaves no factory preset reads as a custom setting, and one that still matches a
// preset reads as an override. Only stems without overrides get as far as the automatic choice.
juce::String choiceText (const StemResult& s)
{
    if (s.presetIndex < 0)
        return "eigene Einstellung";
    if (! s.overrides.isEmpty())
        return "Überschreibung"_u8;
    if (s.autoPresetSeen)
        return "automatisch aus dem Namen";
    // A negative expectedPreset means that no rule fits the name; otherwise a choice was due but
    // was not seen.
    return s.expectedPreset < 0 ? "Vorgabe (Name ohne Regel)" : "Plug-in hat nicht gewählt"_u8;
}

void headerSection (const RenderResult& r, juce::String& out)
{
    // The length shown is that of the longest stem, counted in samples really held: 96000 at 48000
    // Hz gives 2.0 s.
    double seconds = 0.0;
    for (const auto& s : r.stems)
        seconds = std::max (seconds, (double) s.numSamples / r.sampleRate);
    out << "Bandwarden-Render: " << (int) r.stems.size() << " Stems, " << juce::String (seconds, 1) << " s, "
        << juce::String (r.sampleRate, 0) << " Hz, Block " << r.blockSize << "\n";
    out << "Plug-in: " << shown (r.pluginPath) << "\n";
    out << "Bus: " << shown (r.busName)
        << (r.privateBus ? " (privat für diesen Lauf, danach entfernt)" : " (geteilt mit laufenden Instanzen)")
        << "\n\n";
}

// Only when there is something to say, so a clean run's report stays as it always was.
void warningSection (const RenderResult& r, juce::String& out)
{
    juce::StringArray lines;
    for (const auto& s : r.stems)
        if (s.isShort())
            lines.add ("  " + shown (s.sourcePath) + ": " + shortfallText (s.claimedSamples, s.numSamples));
    if (! lines.isEmpty())
        out << "Warnungen:\n" << lines.joinIntoString ("\n") << "\n\n";
}

void regionSection (juce::String& out)
{
    out << "Bandbereiche (die 32 Bänder des Plug-ins, 40 Hz bis 18 kHz):\n";
    for (const auto& region : kRegions)
        out << "  " << pad (regionName (region), 16) << "Bänder " << padLeft (juce::String (region.firstBand), 2)
            << kDash << pad (juce::String (region.lastBand), 4) << hzText (regionLowHz (region)) << " " << kDash << " "
            << hzText (regionHighHz (region)) << "\n";
    // Window, hop and gate are fixed text here, not read from the analyser. A change to those
    // settings has to be repeated by hand, for the gate also in the heading of collisionSection().
    out << "Messung: Mittensignal (L+R)/2, Hann-Fenster 4096 Samples, Hop 1024, durch bw::Analyzer wie im\n"
           "Plug-in. Absenkung = Pegel des Bereichs im Original minus im bearbeiteten Stem, gemittelt (Ø)\n"
           "und als Höchstwert über die Frames, in denen das Original dort das Gate von "
        << kMinus << "55 dB erreicht.\n\n";
}

// Writes the settings table, then one line for each stem with overrides, then the reduction table.
// Both tables use the same name width, so their first columns line up.
void stemSection (const RenderResult& r, juce::String& out)
{
    const int w = nameWidth (r);
    out << "Stems:\n";
    out << "  " << pad ("Stem", w) << pad ("Preset", 17) << pad ("Modus", 10) << pad ("Prio", 6) << pad ("Max Cut", 9)
        << pad ("Bereich", 20) << pad ("Latenz", 8) << "Wahl\n";
    for (const auto& s : r.stems)
    {
        // For a master the role takes the place of the mode text, which is the text of parameter
        // 0.
        const auto mode = s.isMaster() ? juce::String ("Master") : s.texts[0];
        out << "  " << pad (shown (s.outputName), w) << pad (presetName (s.presetIndex), 17) << pad (mode, 10)
            << pad (s.texts[2], 6) << pad (s.texts[4], 9) << pad (s.texts[7] + " " + kDash + " " + s.texts[8], 20)
            << pad (juce::String (s.latency), 8) << choiceText (s) << "\n";
    }
    for (const auto& s : r.stems)
        if (! s.overrides.isEmpty())
            out << "  Überschreibungen " << shown (s.outputName) << ": " << shown (s.overrides.joinIntoString (", "))
                << "\n";
    out << "\n";

    out << "Absenkung in dB (Ø / Spitze):\n";
    out << "  " << pad ("Stem", w);
    for (const auto& region : kRegions)
        out << pad (regionName (region), 16);
    out << "\n";
    for (const auto& s : r.stems)
    {
        out << "  " << pad (shown (s.outputName), w);
        // The cells carry no region name, so StemResult::regions must keep the order of kRegions,
        // which supplies the headings. A region without active frames has nothing to average and
        // shows a dash instead of a figure.
        for (const auto& reduction : s.regions)
            out << pad (reduction.activeFrames > 0 ? db (reduction.averageDb) + " / " + db (reduction.peakDb)
                                                   : kDash + " (leer)",
                        16);
        out << "\n";
    }
    out << "\n";
}

// Compares the averaged band levels of two stems at a time, before and after processing. Starting
// b at a + 1 takes each pair once and never a stem with itself: four stems without a master give
// six pairs.
void collisionSection (const RenderResult& r, juce::String& out)
{
    struct Pair
    {
        juce::String names;
        bw::BandOverlap before, after;
    };
    std::vector<Pair> pairs;
    for (size_t a = 0; a < r.stems.size(); ++a)
        for (size_t b = a + 1; b < r.stems.size(); ++b)
        {
            const auto& sa = r.stems[a];
            const auto& sb = r.stems[b];
            if (sa.isMaster() || sb.isMaster())
                continue;
            pairs.push_back ({ shown (sa.outputName) + kArrow + shown (sb.outputName),
                               bw::worstBandOverlap (sa.levelsBefore.data(), sb.levelsBefore.data()),
                               bw::worstBandOverlap (sa.levelsAfter.data(), sb.levelsAfter.data()) });
        }
    // Worst original collision first. The stable sort leaves pairs with equal values in stem
    // order, so the same input gives the same report.
    std::stable_sort (pairs.begin(), pairs.end(),
                      [] (const Pair& x, const Pair& y) { return x.before.db > y.before.db; });

    out << "Kollisionen (schlimmstes Band, dB über dem Gate von " << kMinus
        << "55 dB, aus den über den Lauf gemittelten Bandpegeln):\n";
    // Reached with a single stem, or when fewer than two stems are not masters.
    if (pairs.empty())
    {
        out << "  " << kDash << " keine Spurpaare (Instanzen mit Rolle Master zählen nicht) " << kDash << "\n\n";
        return;
    }
    int w = 6;
    for (const auto& p : pairs)
        w = std::max (w, p.names.length() + 2);
    auto cell = [] (const bw::BandOverlap& o)
    {
        return padLeft (db (o.db), 6) + " (Band " + padLeft (juce::String (o.band), 2) + ", " +
               hzText (bw::bandCentreHz (o.band)) + ")";
    };
    out << "  " << pad ("Paar", w) << pad ("vorher", 26) << pad ("nachher", 26) << "Änderung\n";
    // The change is after minus before, so 12.0 dB falling to 9.5 dB shows as a minus of 2.5. The
    // worst band is looked up separately for each side, so the two cells may name different bands.
    for (const auto& p : pairs)
        out << "  " << pad (p.names, w) << pad (cell (p.before), 26) << pad (cell (p.after), 26)
            << padLeft (db (p.after.db - p.before.db), 6) << " dB\n";
    out << "\n";
}

void mixSection (const RenderResult& r, juce::String& out)
{
    out << "Mixe: Spitze original " << dbfs (r.mix.peakOriginalDb) << ", bearbeitet " << dbfs (r.mix.peakProcessedDb)
        << ";\n  ";
    // A gain of exactly 0 means the mixes were left alone; a negative one was applied to both,
    // which keeps them comparable in loudness.
    if (r.mix.gainDb < 0.0f)
        out << "beide um " << db (r.mix.gainDb) << " dB abgesenkt (derselbe Faktor), damit die höhere Spitze bei "
            << db (kMixCeilingDb) << " dBFS liegt.\n\n";
    else
        out << "beide unverändert (die höhere Spitze liegt unter " << db (kMixCeilingDb) << " dBFS).\n\n";
}

// The file names are fixed text, so they must be kept in step with the paths that run() writes to.
void filesSection (const RenderResult& r, bool demo, juce::String& out)
{
    out << "Dateien in " << shown (r.outDir.getFullPathName()) << ":\n";
    out << "  stems/*.wav (bearbeitet, latenzkompensiert), mix-original.wav, mix-processed.wav,\n"
           "  report.txt, report.png"
        << (demo ? ", originals/*.wav (die Demo-Stems)" : "") << "\n";
}
} // namespace

juce::String hzText (double hz)
{
    // The unit is chosen before rounding: 66.4 gives "66 Hz", 1234 gives "1.2 kHz".
    if (hz < 1000.0)
        return juce::String (juce::roundToInt (hz)) + " Hz";
    return juce::String (hz / 1000.0, 1) + " kHz";
}

juce::String presetName (int presetIndex)
{
    // Covers the -1 of a custom setting as well as an index past the table, so callers can pass
    // presetIndex unchecked.
    if (presetIndex < 0 || presetIndex >= bw::kNumFactoryPresets)
        return "Custom";
    return juce::String::fromUTF8 (bw::kFactoryPresets[presetIndex].name);
}

juce::String buildReport (const RenderResult& result)
{
    juce::String out;
    headerSection (result, out);
    warningSection (result, out);
    regionSection (out);
    stemSection (result, out);
    collisionSection (result, out);
    mixSection (result, out);
    filesSection (result, result.demo, out);

    // Padded table cells leave blanks at the line ends.
    juce::StringArray lines;
    lines.addLines (out);
    for (auto& line : lines)
        line = line.trimEnd();
    // Drops the blank lines left by the last section and ends the text with exactly one line feed.
    return lines.joinIntoString ("\n").trimEnd() + "\n";
}
} // namespace bw::render
