#pragma once

#include "common/FileInFolder.h"
#include "tools/render/StemInput.h"
#include "tools/render/WavOutput.h"

#include <memory>
#include <vector>

namespace bw::render
{
// Where a run puts its results.
struct OutputFolder
{
    juce::File root;

    juce::File stems() const { return root.getChildFile ("stems"); }
    juce::File originals() const { return root.getChildFile ("originals"); }
    juce::File stemFile (const Stem& stem) const { return bw::fileInFolder (stems(), stem.outputName + ".wav"); }
    juce::File mixOriginal() const { return root.getChildFile ("mix-original.wav"); }
    juce::File mixProcessed() const { return root.getChildFile ("mix-processed.wav"); }
    juce::File reportText() const { return root.getChildFile ("report.txt"); }
    juce::File reportPicture() const { return root.getChildFile ("report.png"); }
};

// Creates the folders and makes sure files can be written there, before anything expensive runs.
Failure prepareOutputFolder (const OutputFolder& folder, bool withOriginals);

// Renaming a result over its own source would destroy the original.
Failure checkNoInputIsOverwritten (const std::vector<Stem>& stems, const OutputFolder& folder);

// A whole buffer as a pending 32-bit float WAV.
Failure writePendingWav (const juce::AudioBuffer<float>& audio, const juce::File& target, double sampleRate,
                         std::unique_ptr<WavOutput>& output);

Failure writePendingBytes (const void* data, size_t numBytes, const juce::File& target,
                           std::unique_ptr<PendingFile>& output);
} // namespace bw::render
