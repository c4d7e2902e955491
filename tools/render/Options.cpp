/*
 * Turns the command line into an Options struct and builds the German help text. parseOptions
 * walks the arguments once: stem paths are collected, switches set a flag, and a name that
 * takesValue knows goes with its value to applyValue, which checks and stores it. The first bad
 * argument ends the walk with a usage failure; an empty Failure means success. Rules that span
 * several options wait until the walk is over, so the order of arguments does not matter to them.
 * Presets and parameters are looked up in the same tables that the help text lists.
 */
#include "tools/render/Options.h"

#include "tools/render/DefaultPlugin.h"
#include "tools/render/StemReader.h"
#include "tools/render/Text.h"

#include "common/NumberText.h"
#include "engine/QualityLevels.h"
#include "plugin/Parameters.h"
#include "presets/FactoryPresets.h"

namespace bw::render
{
namespace
{
Failure usage (const juce::String& subject, const juce::String& reason)
{
    // Gives each rejection the same exit code and the same hint at the end; the subject is the
    // option at fault, or empty when none can be named.
    return fail (Exit::usage, subject, reason + " (--help zeigt alle Optionen)");
}

bool parseInt (const juce::String& text, int& out)
{
    const auto t = text.trim();
    // The character test comes first because the reader below takes only a leading number:
    // \"512x\" or \"1.5\" would otherwise pass as 512 or 1.
    if (t.isEmpty() || ! t.containsOnly ("-0123456789"))
        return false;
    // Saturated: a digit run beyond the int range must not wrap round into a valid block size.
    out = bw::readLeadingInt (t);
    return true;
}

bool parseNumber (const juce::String& text, double& out)
{
    const auto t = text.trim();
    // Letters other than e and E are refused, which keeps out \"48k\" as well as \"nan\" and
    // \"inf\".
    if (t.isEmpty() || ! t.containsOnly ("-+.0123456789eE"))
        return false;
    out = bw::readLeadingDouble (t);
    // An exponent can still be too large for a double, so an infinite result counts as unreadable.
    // By then out is already written; callers must use it only after true.
    return std::isfinite (out);
}

int qualityFromText (const juce::String& text)
{
    // A level is matched by its name in any case or by its index as plain digits. The index is
    // compared as text, so \"1\" matches level 1 but \"01\" matches nothing.
    for (int level = 0; level < bw::kNumQualityLevels; ++level)
        if (text.equalsIgnoreCase (bw::kQualityLevels[level].name) || text == juce::String (level))
            return level;
    return -1;
}

bool takesValue (const juce::String& name)
{
    // Must stay in step with the branches of applyValue. A name listed here without a branch there
    // would be accepted and its value silently dropped; a branch without an entry here would never
    // be reached.
    static const juce::StringArray names{ "--out",     "-o",       "--block", "--sample-rate", "--demo-seconds",
                                          "--quality", "--preset", "--param", "--plugin" };
    return names.contains (name);
}

Failure applyValue (const juce::String& name, const juce::String& value, Options& options)
{
    // A repeated option overwrites its earlier value, except --preset and --param, which append
    // and so keep the order of the command line.
    if (name == "--out" || name == "-o")
    {
        if (value.trim().isEmpty())
            return usage (name, "leerer Ordnername");
        // Stored untrimmed, since spaces may belong to the path; only a name made of nothing but
        // spaces is refused.
        options.outDir = value;
    }
    else if (name == "--block")
    {
        int block = 0;
        // The range is tested only after a successful parse, and both ends are allowed: 16 and
        // 16384 pass, 15 and 16385 do not.
        if (! parseInt (value, block) || block < kMinBlockSize || block > kMaxBlockSize)
            return usage (name, "'" + value + "' ist keine Blockgröße von "_u8 + juce::String (kMinBlockSize) +
                                    " bis " + juce::String (kMaxBlockSize) + " Samples");
        options.blockSize = block;
    }
    else if (name == "--sample-rate")
    {
        double rate = 0.0;
        if (! parseNumber (value, rate) || rate < 8000.0 || rate > 192000.0)
            return usage (name, "'" + value + "' ist keine Abtastrate von 8000 bis 192000 Hz");
        options.sampleRate = rate;
        // Remembered separately because the rate alone cannot tell: an explicit 48000 equals the
        // default, yet parseOptions must still refuse it without --demo.
        options.sampleRateGiven = true;
    }
    else if (name == "--demo-seconds")
    {
        double seconds = 0.0;
        if (! parseNumber (value, seconds) || seconds < kMinDemoSeconds || seconds > kMaxDemoSeconds)
            return usage (name, "'" + value + "' ist keine Dauer von " + juce::String (kMinDemoSeconds, 0) + " bis " +
                                    juce::String (kMaxDemoSeconds, 0) + " s");
        options.demoSeconds = seconds;
    }
    else if (name == "--quality")
    {
        options.qualityLevel = qualityFromText (value.trim());
        // The -1 for an unknown name is also the value that leaves the plug-in's own setting, so
        // without this test a typo would pass as if the option had not been given.
        if (options.qualityLevel < 0)
            return usage (name, "'" + value + "' ist keine Qualitätsstufe (eco, standard, hq)"_u8);
    }
    else if (name == "--preset")
    {
        // The stem name may itself contain '=', the preset names never do.
        const auto stem = value.upToLastOccurrenceOf ("=", false, false);
        const auto preset = value.fromLastOccurrenceOf ("=", false, false);
        // The test for '=' is needed because both cuts return the whole text when there is none:
        // \"Kick\" would become stem \"Kick\" with preset \"Kick\". With it, \"a=b=3\" gives stem
        // \"a=b\" and preset \"3\".
        if (! value.containsChar ('=') || stem.isEmpty() || preset.isEmpty())
            return usage (name, "'" + value + "' hat nicht die Form STEM=PRESET");
        const int index = findFactoryPreset (preset);
        if (index < 0)
            return usage (name, "unbekanntes Werks-Preset '" + preset + "'");
        // Only the preset is resolved here; whether a stem of that name exists is not checked.
        options.presets.push_back ({ stem, index });
    }
    else if (name == "--param")
    {
        // The first '=' ends the target, so the value may contain more of them. Inside the target
        // the last ':' counts, so a stem name may contain colons: \"a:b:ID=6 dB\" gives stem
        // \"a:b\", parameter \"ID\" and value \"6 dB\".
        const auto target = value.upToFirstOccurrenceOf ("=", false, false);
        const auto text = value.fromFirstOccurrenceOf ("=", false, false);
        const auto stem = target.upToLastOccurrenceOf (":", false, false);
        const auto id = target.fromLastOccurrenceOf (":", false, false);
        if (! value.containsChar ('=') || ! target.containsChar (':') || stem.isEmpty() || id.isEmpty() ||
            text.trim().isEmpty())
            return usage (name, "'" + value + "' hat nicht die Form STEM:ID=WERT");
        const int index = findParameter (id);
        if (index < 0)
            return usage (name, "unbekannter Parameter '" + id + "'");
        // The value stays text, because it may be a number or wording that the parameter itself
        // has to read; its range is not checked here.
        options.params.push_back ({ stem, index, text.trim() });
    }
    else if (name == "--plugin")
    {
        if (value.trim().isEmpty())
            return usage (name, "leerer Pfad");
        options.pluginPath = value;
    }
    return {};
}
} // namespace

int findFactoryPreset (const juce::String& nameOrIndex)
{
    const auto t = nameOrIndex.trim();
    // Names are tried before indices, so a preset whose name were a number would win over the
    // index.
    for (int i = 0; i < bw::kNumFactoryPresets; ++i)
        if (t.equalsIgnoreCase (juce::String::fromUTF8 (bw::kFactoryPresets[i].name)))
            return i;
    int index = -1;
    // parseInt lets a minus sign through, so the lower bound is needed as much as the upper one.
    if (parseInt (t, index) && index >= 0 && index < bw::kNumFactoryPresets)
        return index;
    return -1;
}

int findParameter (const juce::String& id)
{
    for (int i = 0; i < bw::kNumParameters; ++i)
        if (id.trim().equalsIgnoreCase (bw::kParameterDefs[i].id))
            return i;
    return -1;
}

Failure parseOptions (const juce::StringArray& args, Options& options)
{
    bool onlyStems = false;
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        // A lone \"-\" counts as a stem path, and so does everything after \"--\", which is how a
        // file whose name starts with a dash can be given.
        if (onlyStems || ! arg.startsWith ("-") || arg == "-")
        {
            options.stemPaths.add (arg);
            continue;
        }
        if (arg == "--")
        {
            onlyStems = true;
            continue;
        }

        auto name = arg;
        juce::String value;
        bool hasValue = false;
        // Only long options are split, and at the first '=': \"--preset=Kick=3\" becomes the name
        // \"--preset\" and the value \"Kick=3\". A short form such as \"-o=dir\" stays whole and
        // ends as an unknown option.
        if (arg.startsWith ("--") && arg.containsChar ('='))
        {
            name = arg.upToFirstOccurrenceOf ("=", false, false);
            value = arg.fromFirstOccurrenceOf ("=", false, false);
            hasValue = true;
        }

        if (takesValue (name))
        {
            // hasValue tells \"--out=\" from \"--out\": the first has an empty value, which
            // applyValue refuses, and only the second takes the next argument.
            if (! hasValue)
            {
                if (i + 1 >= args.size())
                    return usage (name, "Wert fehlt");
                // The next argument is taken whatever it looks like, even with a leading dash, and
                // the step of i keeps the loop from reading it again as a stem or option.
                value = args[++i];
            }
            if (auto failure = applyValue (name, value, options))
                return failure;
            continue;
        }
        // Switches do not read a value, so \"--demo=1\" is refused rather than half understood.
        if (hasValue)
            return usage (name, "nimmt keinen Wert");

        if (name == "--demo")
            options.demo = true;
        else if (name == "--quiet" || name == "-q")
            options.quiet = true;
        else if (name == "--shared-bus")
            options.sharedBus = true;
        else if (name == "--help" || name == "-h")
            options.help = true;
        else
            return usage (name, "unbekannte Option");
    }

    // Help needs neither stems nor --demo, so it skips the checks below. A bad option on the same
    // line has already failed in the loop.
    if (options.help)
        return {};
    if (options.demo && ! options.stemPaths.isEmpty())
        return usage ("--demo", "entweder --demo oder Stem-Dateien, nicht beides");
    if (! options.demo && options.stemPaths.isEmpty())
        return usage ("", "keine Stem-Dateien angegeben (oder --demo für die eingebaute Session)"_u8);
    if (! options.demo && options.sampleRateGiven)
        return usage ("--sample-rate", "gilt nur für --demo; Stems behalten ihre eigene Abtastrate"_u8);
    return {};
}

namespace
{
// A list as indented lines of at most about 96 columns.
juce::String wrappedList (const juce::StringArray& items, const juce::String& indent)
{
    // text holds the finished lines, line the one still being filled.
    juce::String text, line = indent;
    for (int i = 0; i < items.size(); ++i)
    {
        const auto item = items[i] + (i + 1 < items.size() ? "," : "");
        // The extra 1 is the space after the item: at 80 columns an item of 15 still fits (96),
        // one of 16 wraps (97). An item too long for any line is put on a fresh one anyway;
        // without the comparison with indent, a blank line would come out before it.
        if (line.length() + item.length() + 1 > 96 && line != indent)
        {
            text << line.trimEnd() << "\n";
            line = indent;
        }
        line << item << " ";
    }
    // The last line is still pending after the loop. An empty list leaves just a line break, as
    // the indent is trimmed away.
    return text + line.trimEnd() + "\n";
}
} // namespace

juce::String helpText (const juce::String& defaultPlugin)
{
    // Both lists come from the tables that findFactoryPreset and findParameter search, so the help
    // follows when an entry is added.
    juce::StringArray presets, ids;
    for (const auto& preset : bw::kFactoryPresets)
        presets.add (juce::String::fromUTF8 (preset.name));
    for (const auto& def : bw::kParameterDefs)
        ids.add (def.id);

    juce::String text;
    // Limits and defaults are written out as text here, not taken from the constants. Whoever
    // changes a bound in applyValue, a constant or default in Options.h, or an exit code must
    // change this text too.
    text << "bandwarden-render – rendert Stems offline durch das echte Bandwarden-Plug-in (VST3)\n"
            "\n"
            "Aufruf:\n"
            "  bandwarden-render [Optionen] STEMDATEI...\n"
            "  bandwarden-render --demo [Optionen]\n"
            "\n"
            "Jeder Stem bekommt eine eigene Plug-in-Instanz, benannt nach seinem Dateinamen ohne Endung;\n"
            "wie in einer DAW wählt das Plug-in daraus 600 ms später sein Werks-Preset. Alle Instanzen\n"
            "laufen Block für Block im Gleichschritt und sehen einander über den Bus. Gelesen werden\n"
         << readableFormatsText()
         << ",\n"
            "mono oder stereo (mono wird doppelt-mono bearbeitet), höchstens 64 Stems, alle mit\n"
            "derselben Abtastrate.\n"
            "\n"
            "Optionen:\n"
            "  --demo                 eingebaute Session (Kick, Bass, Pad, Vocal) synthetisieren und rendern\n"
            "  --demo-seconds S       Länge der Demo in Sekunden, 1 bis 300 (Vorgabe 10)\n"
            "  --sample-rate HZ       Abtastrate der Demo, 8000 bis 192000 (Vorgabe 48000)\n"
            "  -o, --out DIR          Ausgabeordner (Vorgabe out/render)\n"
            "  --block N              Blockgröße in Samples, 16 bis 16384 (Vorgabe 512)\n"
            "  --quality Q            eco, standard oder hq für alle Instanzen (Vorgabe: die des Plug-ins)\n"
            "  --preset STEM=NAME     Werks-Preset für einen Stem statt des Namens-Automatismus\n"
            "  --param STEM:ID=WERT   einen Parameter eines Stems setzen; WERT ist ein realer Wert (6, 1500)\n"
            "                         oder Text, den der Parameter selbst liest (\"6 dB\", \"1.5k\", \"Priority\")\n"
            "  --plugin PATH          dieses VST3 laden; ohne: das mitinstallierte (vom Ordner des Programms\n"
            "                         aus "
         << kInstalledPluginFromBin
         << "), wenn es dort liegt, sonst das\n"
            "                         des Builds; hier also:\n"
            "                         "
         << defaultPlugin
         << "\n"
            "  --shared-bus           keinen privaten Bus anlegen: dem Standard-Bus beitreten (oder dem aus\n"
            "                         KLVN_BW_BUS) und damit laufende Bandwarden-Instanzen sehen und stören\n"
            "  -q, --quiet            keine Fortschrittsanzeige und kein Bericht im Terminal\n"
            "  -h, --help             diese Hilfe\n"
            "\n"
            "STEM ist der Dateiname ohne Endung. Überschreibungen wirken nach dem automatischen Preset,\n"
            "--preset vor --param.\n"
            "  Werks-Presets:\n"
         << wrappedList (presets, "    ") << "  Parameter-IDs:\n"
         << wrappedList (ids, "    ")
         << "\n"
            "Ausgabe im Ausgabeordner:\n"
            "  stems/NAME.wav         jeder bearbeitete Stem, latenzkompensiert, Originallänge, 32-bit float\n"
            "  mix-original.wav       Summe der unbearbeiteten Stems\n"
            "  mix-processed.wav      Summe der bearbeiteten Stems (beide Mixe mit demselben Faktor auf\n"
            "                         höchstens -1 dBFS Spitze abgesenkt, falls nötig)\n"
            "  report.txt, report.png Bericht: Presets, Absenkung je Bandbereich, Kollisionen vorher/nachher\n"
            "  originals/NAME.wav     nur mit --demo: die synthetisierten Stems\n"
            "Dateien entstehen unter einem temporären Namen und werden erst am Ende umbenannt; ein\n"
            "abgebrochener Lauf lässt frühere Ergebnisse unberührt. Der Bericht steht auch im Terminal.\n"
            "Ohne --shared-bus läuft jeder Lauf auf einem eigenen Bus (/bw-render-PID), dessen Name\n"
            "verschwindet, sobald alle Instanzen ihn geöffnet haben. Das Plug-in schreibt wie immer\n"
            "sein Diagnose-Log nach ~/.config/Logs/Kolvane/Bandwarden.log.\n"
            "\n"
            "Exit-Codes:\n"
            "  0    fertig\n"
            "  1    interner Fehler\n"
            "  2    falscher Aufruf (Option, Wert, unbekannter Stem in einer Überschreibung)\n"
            "  3    Stem fehlt oder ist nicht lesbar\n"
            "  4    Stem ist keine brauchbare Audiodatei (Format, Kopf, Kanäle, Abtastrate, Samples)\n"
            "  5    Stems mit unterschiedlichen Abtastraten\n"
            "  6    mehr als 64 Stems\n"
            "  7    Ausgabeordner oder Ausgabedatei nicht beschreibbar\n"
            "  8    Plug-in nicht ladbar\n"
            "  130  abgebrochen (Ctrl-C)\n";
    return text;
}
} // namespace bw::render
