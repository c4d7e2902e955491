#include "tools/render/StemInput.h"

#include "tools/render/HeldLength.h"
#include "tools/render/NonFinite.h"
#include "tools/render/Text.h"

#include "common/Utf8.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace bw::render
{
namespace
{
// A relative path is taken from the working directory; an absolute one is used as it is.
juce::File fileFor (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

// The frames a run can take: the mixes are buffers of int-indexed length, and the latency tail
// must still fit behind them.
constexpr juce::int64 kMaxFrames = std::numeric_limits<int>::max() - (1 << 20);

// Open for reading, and only if it is a regular file: O_NONBLOCK because opening a FIFO waits for
// a writer, for ever (a device never ends). The check is made on what was opened, so the path
// cannot be swapped for something else in between.
Failure openRegularFile (const StemSource& source, int& fd)
{
    fd = ::open (fileFor (source.path).getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return fail (Exit::inputUnreadable, source.path, "nicht lesbar: " + juce::String (std::strerror (errno)));
    struct stat info;
    if (fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (fd);
        return fail (Exit::inputUnreadable, source.path, "keine gewöhnliche Datei (FIFO, Gerät oder Socket)"_u8);
    }
    ::fcntl (fd, F_SETFL, ::fcntl (fd, F_GETFL) & ~O_NONBLOCK);
    return {};
}

Failure openOne (const StemSource& source, Stem& stem)
{
    const auto file = fileFor (source.path);
    if (file.isDirectory())
        return fail (Exit::inputUnreadable, source.path, "ist ein Ordner, keine Audiodatei");
    if (! file.existsAsFile())
        return fail (Exit::inputUnreadable, source.path, "Datei nicht gefunden");
    int fd = -1;
    if (auto failure = openRegularFile (source, fd))
        return failure;

    // By content, not by extension: a WAV named .part or without extension is still a WAV.
    juce::String reason;
    stem.reader = StemReader::open (fd, reason);
    if (stem.reader == nullptr)
        return fail (Exit::inputNotAudio, source.path, reason);

    stem.path = source.path;
    stem.name = source.name;
    stem.numChannels = stem.reader->numChannels();
    stem.sampleRate = stem.reader->sampleRate();
    if (stem.numChannels < 1 || stem.numChannels > 2)
        return fail (Exit::inputNotAudio, source.path,
                     juce::String (stem.numChannels) + " Kanäle; unterstützt sind mono und stereo"_u8);
    if (stem.sampleRate < 8000.0 || stem.sampleRate > 384000.0)
        return fail (Exit::inputNotAudio, source.path,
                     "unbrauchbare Abtastrate " + juce::String (stem.sampleRate, 0) + " Hz");

    // What the run renders is what the file holds, read through once: beyond it, a header's
    // claim would only make up silence.
    const auto held = readThrough (*stem.reader, kMaxFrames);
    if (held.nonFinite.found())
        return fail (Exit::inputNotAudio, source.path, held.nonFinite.describe());
    if (held.longerThan (kMaxFrames))
        return fail (Exit::inputNotAudio, source.path, "zu lang für einen Lauf (über 2^31 Samples)"_u8);
    stem.numSamples = held.frames;
    stem.claimedSamples = juce::jmax (stem.numSamples, stem.reader->framesInHeader(), declaredFrames (*stem.reader));
    if (stem.numSamples <= 0)
        return fail (Exit::inputNotAudio, source.path,
                     "enthält keine Samples"_u8 +
                         (stem.claimedSamples > 0 ? "; der Kopf verspricht "_u8 + juce::String (stem.claimedSamples)
                                                  : juce::String()));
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
        // The framework's string functions misread bytes that are no UTF-8 (they cut a name
        // anywhere), so the name is taken from a repaired copy of the path: U+FFFD stands for each
        // such byte, in the plug-in's track name, the output file and the report alike.
        sources.push_back ({ path, fileFor (bw::utf8::repaired (path)).getFileNameWithoutExtension() });
    return sources;
}

Failure openStems (const std::vector<StemSource>& sources, std::vector<Stem>& stems)
{
    if ((int) sources.size() > kMaxStems)
        return fail (Exit::tooManyStems, sources[(size_t) kMaxStems].path,
                     juce::String ((int) sources.size()) + " Stems; der Bus hat Platz für höchstens "_u8 +
                         juce::String (kMaxStems));

    stems.clear();
    stems.resize (sources.size());
    for (size_t i = 0; i < sources.size(); ++i)
    {
        if (auto failure = openOne (sources[i], stems[i]))
            return failure;
        if (i > 0 && stems[i].sampleRate != stems[0].sampleRate)
            return fail (Exit::sampleRateMismatch, stems[i].path,
                         "Abtastrate " + rateText (stems[i].sampleRate) + " weicht von " +
                             rateText (stems[0].sampleRate) + " (" + stems[0].path + ") ab");
    }

    // Two stems may share a name (two "Vocal" tracks); their files must not overwrite each other.
    juce::StringArray used;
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
