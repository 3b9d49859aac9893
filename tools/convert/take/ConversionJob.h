#pragma once

#include "io/BFormatFileWriter.h"
#include "take/CapsuleSource.h"
#include "core/ConversionSettings.h"
#include "take/OutputConvention.h"
#include "dsp/ABConversionChain.h"

#include <atomic>
#include <functional>

namespace kalto
{
// Runs A-format through the plug-in's signal path into a B-format file, block by block. The chain
// gets its settings before it is prepared, so no ramp runs, and sees every block at the prepared
// size (the last one shorter), as in a host. The output convention follows the chain
// (OutputConvention), so the block listener sees the file's channels.
class ConversionJob
{
public:
    // Called with the frames of each block as they go to the file, already aligned.
    using BlockListener =
        std::function<void(const juce::AudioBuffer<double>& block, int start, int numFrames)>;
    // Called with the chain's B-format of each block before the convention's last stage, already
    // aligned; its W, X, Y and Z are the channels bFormatChannels() names.
    using BFormatListener = BlockListener;
    // Called after each block with the number of output frames written so far.
    using ProgressListener = std::function<void(juce::int64 framesDone)>;

    explicit ConversionJob(const ConversionSettings& settings);
    ~ConversionJob();

    // The channels of W, X, Y and Z in the blocks a BFormatListener sees.
    std::array<int, 4> bFormatChannels() const;

    // Sets the chain's settings and prepares it and the output convention's stage; fails when that
    // stage cannot be made (a head-related set that cannot be read).
    juce::Result prepare(double sampleRate);

    // The rotation the chain uses, the request snapped to whole degrees.
    float getAppliedRotation() const;

    // After prepare: streams the whole source into the writer. Reading, the chain's two halves,
    // measuring with the convention's last stage, and writing overlap on oneTBB's worker threads and the
    // calling thread; each stage takes one chunk at a time and in order, so the source, the writer, onBlock
    // and onProgress are each called by one thread at a time, and so is onBFormat. Stops between chunks once
    // cancel is set and fails with "interrupted"; returns when every stage has finished.
    juce::Result run(CapsuleSource& source, BFormatFileWriter& writer, const std::atomic<bool>& cancel,
                     const BlockListener& onBlock = nullptr, const ProgressListener& onProgress = nullptr,
                     const BFormatListener& onBFormat = nullptr);

    // Frames read and written per disk access: a whole number of processing blocks near
    // targetChunkFrames.
    int getChunkFrames() const noexcept;
    static constexpr int targetChunkFrames = 16384;

    // Chunks between reading and writing at any time, which bounds the memory used.
    static constexpr int chunksInFlight = 6;

private:
    ConversionSettings settings;
    kalto::ABConversionChain chain;
    bool prepared = false;
    OutputConvention outputConvention;
};
} // namespace kalto
