/*
 * Opens the stem files and refuses those the run cannot use, before any plug-in work starts.
 * openStems takes the sources in order, has openOne check each file and fill its Stem, and
 * compares the sample rates with the first stem's. Only when all have passed does it hand out
 * unique output names. The first problem ends the work with a Failure that names the path as the
 * user gave it.
 */
#include "tools/render/StemInput.h"

#include "tools/render/HeldLength.h"
#include "tools/render/NonFinite.h"
#include "tools/render/Text.h"

#include <limits>
#include <sys/stat.h>

namespace bw::render
{
namespace
{
// A relative path is taken from the working directory; an absolute one is used as it is.
juce::File fileFor (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

// Goes from cheap checks of the path to a scan of the samples. On failure the stem may be partly
// filled, so the caller must not use it.
Failure openOne (const StemSource& source, juce::AudioFormatManager& formats, Stem& stem)
{
    const auto file = fileFor (source.path);
    if (file.isDirectory())
        return fail (Exit::inputUnreadable, source.path, "ist ein Ordner, keine Audiodatei");
    if (! file.existsAsFile())
        return fail (Exit::inputUnreadable, source.path, "Datei nicht gefunden");
    // Opening a FIFO waits for a writer, for ever; a device never ends.
    if (struct stat info; stat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return fail (Exit::inputUnreadable, source.path, "keine gewöhnliche Datei (FIFO, Gerät oder Socket)"_u8);

    {
        // createReaderFor only returns null when it fails, so this extra stream is opened to get
        // the system's own reason, such as missing permission.
        juce::FileInputStream probe (file);
        if (probe.failedToOpen())
            return fail (Exit::inputUnreadable, source.path, "nicht lesbar: " + probe.getStatus().getErrorMessage());
    }

    // By content, not by extension: a WAV named .part or without extension is still a WAV.
    stem.reader.reset (formats.createReaderFor (file.createInputStream()));
    if (stem.reader == nullptr)
        return fail (Exit::inputNotAudio, source.path, "keine lesbare WAV- oder AIFF-Datei");

    stem.path = source.path;
    stem.name = source.name;
    stem.numChannels = (int) stem.reader->numChannels;
    stem.sampleRate = stem.reader->sampleRate;
    // The render loop works on two channels and knows just two cases, stereo and a mono stem
    // copied to both sides.
    if (stem.numChannels < 1 || stem.numChannels > 2)
        return fail (Exit::inputNotAudio, source.path,
                     juce::String (stem.numChannels) + " Kanäle; unterstützt sind mono und stereo"_u8);

    // From here on the reader reads no further than the file holds: beyond it, it would only
    // make up silence.
    stem.claimedSamples = stem.reader->lengthInSamples;
    // Both lengths are kept: a header that claims 96000 frames over a file holding 60000 gives a
    // stem of 60000 for which isShort is true.
    stem.numSamples = heldLength (formats, *stem.reader, file);
    stem.reader->lengthInSamples = stem.numSamples;
    if (stem.numSamples <= 0)
        return fail (Exit::inputNotAudio, source.path,
                     "enthält keine Samples"_u8 +
                         (stem.claimedSamples > 0 ? "; der Kopf verspricht "_u8 + juce::String (stem.claimedSamples)
                                                  : juce::String()));
    // The mixes are buffers of int-indexed length; the latency tail must still fit behind them.
    if (stem.numSamples > std::numeric_limits<int>::max() - (1 << 20))
        return fail (Exit::inputNotAudio, source.path, "zu lang für einen Lauf (über 2^31 Samples)"_u8);
    if (stem.sampleRate < 8000.0 || stem.sampleRate > 384000.0)
        return fail (Exit::inputNotAudio, source.path,
                     "unbrauchbare Abtastrate " + juce::String (stem.sampleRate, 0) + " Hz");
    // Needs the shortened length, and comes last so that a stem with an unusable header is refused
    // without a scan.
    if (const auto bad = findNonFinite (*stem.reader, stem.numSamples); bad.found())
        return fail (Exit::inputNotAudio, source.path, bad.describe());
    return {};
}

juce::String rateText (double rate)
{
    // Decimals appear only for a fractional rate, so a mismatch between 44100 Hz and 44100.50 Hz
    // stays visible in the message.
    return juce::String (rate, rate == std::floor (rate) ? 0 : 2) + " Hz";
}
} // namespace

std::vector<StemSource> sourcesFromPaths (const juce::StringArray& paths)
{
    std::vector<StemSource> sources;
    for (const auto& path : paths)
        sources.push_back ({ path, fileFor (path).getFileNameWithoutExtension() });
    return sources;
}

Failure openStems (const std::vector<StemSource>& sources, juce::AudioFormatManager& formats, std::vector<Stem>& stems)
{
    // Checked before any file is opened. Index kMaxStems is the first stem too many, the 65th, and
    // the message names it.
    if ((int) sources.size() > kMaxStems)
        return fail (Exit::tooManyStems, sources[(size_t) kMaxStems].path,
                     juce::String ((int) sources.size()) + " Stems; der Bus hat Platz für höchstens "_u8 +
                         juce::String (kMaxStems));

    stems.clear();
    stems.resize (sources.size());
    for (size_t i = 0; i < sources.size(); ++i)
    {
        if (auto failure = openOne (sources[i], formats, stems[i]))
            return failure;
        // The comparison is exact, with no tolerance, because the whole run uses a single rate.
        if (i > 0 && stems[i].sampleRate != stems[0].sampleRate)
            return fail (Exit::sampleRateMismatch, stems[i].path,
                         "Abtastrate " + rateText (stems[i].sampleRate) + " weicht von " +
                             rateText (stems[0].sampleRate) + " (" + stems[0].path + ") ab");
    }

    // Two stems may share a name (two "Vocal" tracks); their files must not overwrite each other.
    juce::StringArray used;
    // Names are compared without regard to case, since some file systems treat such names as
    // equal. "Vocal", "vocal" and "Vocal" become "Vocal", "vocal-2" and "Vocal-3": the third finds
    // -2 taken and counts on. A blank name falls back to "Stem".
    for (auto& stem : stems)
    {
        const auto base = stem.name.trim().isNotEmpty() ? stem.name : juce::String ("Stem");
        auto candidate = base;
        for (int n = 2; used.contains (candidate, true); ++n)
            candidate = base + "-" + juce::String (n);
        used.add (candidate);
        stem.outputName = candidate;
    }
    return {};
}
} // namespace bw::render
