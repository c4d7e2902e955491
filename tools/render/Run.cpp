/*
 * Takes a run from its options to the finished files. Sources become opened stems, stems become
 * tracks with an instance each, and the tracks are rendered and summed up in one RenderResult that
 * feeds both report and picture. Each step relies on the one before, and a failure in any of them
 * leaves run() through report(). Outputs are written under pending names and get their final names
 * together at the very end, so a run that stops earlier leaves previous results in place.
 */
#include "tools/render/Run.h"

#include "common/EscapedText.h"
#include "common/FileInFolder.h"

#include "tools/render/BusName.h"
#include "tools/render/DemoSession.h"
#include "tools/render/HeldLength.h"
#include "tools/render/Interrupt.h"
#include "tools/render/OutputFolder.h"
#include "tools/render/Picture.h"
#include "tools/render/PresetSetup.h"
#include "tools/render/RenderLoop.h"
#include "tools/render/Report.h"
#include "tools/render/Text.h"
#include "tools/render/TrackSetup.h"
#include "tools/render/TrackSummary.h"

#include <cstdio>

namespace bw::render
{
namespace
{
// The plug-in takes its automatic preset 600 ms after the name; this leaves room for a slow start.
constexpr int kAutoPresetTimeoutMs = 10000;

// Prints the failure and hands back its code, so a step in run() can report and leave in one
// statement.
Exit report (const Failure& failure)
{
    std::fprintf (stderr, "%s\n", failure.line().toRawUTF8());
    return failure.code;
}

// The demo stems are written as originals and then read back like any stem, from their pending
// names: they get their final names together with everything else.
Failure synthesiseDemoStems (const Options& options, const OutputFolder& folder,
                             std::vector<std::unique_ptr<WavOutput>>& originals, std::vector<StemSource>& sources)
{
    for (auto& stem : synthesiseDemo (options.sampleRate, options.demoSeconds))
    {
        std::unique_ptr<WavOutput> out;
        if (auto failure = writePendingWav (stem.audio, bw::fileInFolder (folder.originals(), stem.name + ".wav"),
                                            options.sampleRate, out))
            return failure;
        // The path has to be read before the next line moves out away. It points to the pending
        // file, since the final name does not exist yet.
        sources.push_back ({ out->file().temp().getFullPathName(), stem.name });
        originals.push_back (std::move (out));
    }
    return {};
}

void warnAboutShortStems (const std::vector<Stem>& stems)
{
    for (const auto& s : stems)
        if (s.isShort())
            std::fprintf (stderr, "bandwarden-render: Warnung: %s: %s\n", bw::escapedText (s.path).toRawUTF8(),
                          shortfallText (s.claimedSamples, s.numSamples).toRawUTF8());
}

// Names without a rule have a negative expectedPreset and are skipped, as no choice was due from
// their instances. The run goes on after the warning.
void warnAboutUndecidedPresets (const std::vector<Track>& tracks)
{
    for (const auto& t : tracks)
        if (t.expectedPreset >= 0 && ! t.autoPresetSeen)
            std::fprintf (stderr,
                          "bandwarden-render: Warnung: %s: das Plug-in hat sein automatisches Preset nicht "
                          "innerhalb von %d ms gewählt\n",
                          bw::escapedText (t.stem->outputName).toRawUTF8(), kAutoPresetTimeoutMs);
}
} // namespace

Exit run (const Options& options)
{
    const OutputFolder folder{ juce::File::getCurrentWorkingDirectory().getChildFile (options.outDir) };

    // Every check that needs no plug-in comes first, so a bad input fails at once.
    std::vector<std::unique_ptr<WavOutput>> originals;
    std::vector<StemSource> sources;
    if (options.demo)
    {
        // The demo writes its originals into the folder, so here it must be ready before there are
        // any stems to check.
        if (auto failure = prepareOutputFolder (folder, true))
            return report (failure);
        if (auto failure = synthesiseDemoStems (options, folder, originals, sources))
            return report (failure);
    }
    else
    {
        sources = sourcesFromPaths (options.stemPaths);
    }

    std::vector<Stem> stems;
    if (auto failure = openStems (sources, stems))
        return report (failure);
    if (auto failure = checkOverrideTargets (stems, options))
        return report (failure);
    // With stems from the command line the folder waits until they have opened and the override
    // targets are known to exist, so a mistyped path does not touch it.
    if (! options.demo)
        if (auto failure = prepareOutputFolder (folder, false))
            return report (failure);
    if (auto failure = checkNoInputIsOverwritten (stems, folder))
        return report (failure);
    warnAboutShortStems (stems);

    // openStems() has made sure that all rates are equal, so the first stands for all. front()
    // needs at least one stem.
    const double sampleRate = stems.front().sampleRate;
    BusName bus (options.sharedBus); // before the plug-in is loaded
    PluginHost host;
    if (auto failure = host.load (options.pluginPath, sampleRate, options.blockSize))
        return report (failure);

    std::vector<Track> tracks;
    if (auto failure = createTracks (stems, host, options.pluginPath, tracks))
        return report (failure);
    // Comes after createTracks(), once the instances exist. The bus object itself has to stay,
    // because its name and privacy go into the result further down.
    bus.removeName();
    awaitAutomaticPresets (tracks, kAutoPresetTimeoutMs);
    warnAboutUndecidedPresets (tracks);
    // Overrides follow the wait so that a preset taken during it cannot replace them.
    if (auto failure = applyOverrides (tracks, options))
        return report (failure);
    if (auto failure = prepareTracks (tracks, sampleRate, options.blockSize, folder))
        return report (failure);

    // The stream position by which every track has delivered its last sample: 48000 samples with a
    // latency of 512 need 48512. The latency is read after prepareTracks().
    juce::int64 streamLength = 0;
    for (const auto& t : tracks)
        streamLength = juce::jmax (streamLength, t.stem->numSamples + t.latency);

    Mixes mixes;
    {
        Progress progress (! options.quiet, streamLength, sampleRate);
        if (auto failure = renderInLockstep (tracks, options.blockSize, progress, mixes))
            return report (failure);
    }

    RenderResult result;
    result.sampleRate = sampleRate;
    result.blockSize = options.blockSize;
    result.pluginPath = juce::File::getCurrentWorkingDirectory().getChildFile (options.pluginPath).getFullPathName();
    result.busName = bus.name();
    result.privateBus = bus.isPrivate();
    result.demo = options.demo;
    result.outDir = folder.root;
    for (auto& t : tracks)
    {
        // An error may show only when the file is closed, so each output is closed and checked
        // here, while the final names are still untouched.
        if (const auto error = t.output->close(); error.isNotEmpty())
            return report (fail (Exit::outputNotWritable, t.output->file().target().getFullPathName(), error));
        result.stems.push_back (summariseTrack (t));
    }
    // Must run before the mixes are written, so that the files carry the gain the report states.
    result.mix = guardMixes (mixes);

    std::unique_ptr<WavOutput> mixOriginal, mixProcessed;
    if (auto failure = writePendingWav (mixes.original, folder.mixOriginal(), sampleRate, mixOriginal))
        return report (failure);
    if (auto failure = writePendingWav (mixes.processed, folder.mixProcessed(), sampleRate, mixProcessed))
        return report (failure);

    // Needs the stems and the mix guard filled in. The same string goes to the file and to the
    // terminal.
    const auto text = buildReport (result);
    std::unique_ptr<PendingFile> reportFile, pictureFile;
    if (auto failure = writePendingBytes (text.toRawUTF8(), text.getNumBytesAsUTF8(), folder.reportText(), reportFile))
        return report (failure);
    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream (drawPicture (result), png);
    if (auto failure = writePendingBytes (png.getData(), png.getDataSize(), folder.reportPicture(), pictureFile))
        return report (failure);

    // The render loop looks for a stop request only while it runs; this catches one that came
    // during the writing of mixes, report and picture.
    if (interruptRequested())
        return report (fail (Exit::interrupted, "", "abgebrochen; frühere Ergebnisse bleiben unverändert"_u8));

    // Everything is complete under its pending name: only now replace the earlier results, all of
    // them or none.
    std::vector<PendingFile*> pending;
    // The list only borrows these files. Their owners, from originals to pictureFile, must stay
    // alive until commitAll() returns. Outside the demo, originals is empty.
    for (auto& o : originals)
        pending.push_back (&o->file());
    for (auto& t : tracks)
        pending.push_back (&t.output->file());
    pending.push_back (&mixOriginal->file());
    pending.push_back (&mixProcessed->file());
    pending.push_back (reportFile.get());
    pending.push_back (pictureFile.get());
    {
        // The guard needs a name: an unnamed temporary would end with its own statement, before
        // the renaming starts.
        const UninterruptedSection renaming;
        if (auto failure = commitAll (pending))
            return report (failure);
    }

    // Printed after the commit, so a report on standard output means that the files are in place.
    // quiet silences this and the progress bar, but not the warnings.
    if (! options.quiet)
        std::fputs (text.toRawUTF8(), stdout);
    return Exit::ok;
}
} // namespace bw::render
