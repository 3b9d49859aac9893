#pragma once

// The renders that the in-process reference program and the hosting tests both carry out: the
// same input, the same block partition and the same parameter changes, so the hosted plug-in's
// output can be compared with the processor's bit for bit. Standard C++ only, because the two
// programs are built against separate copies of the framework.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kalto::render
{
constexpr double sampleRate = 48000.0;
constexpr int numChannels = 4;
// Longer than the 0.5 s rotation ramp (24000 samples), so that even the first changes complete in
// view and the steady state after them is compared too.
constexpr int numSamples = 32768;

// Normalised values in host index order: High Pass, Coincidence Filter, Rotation, Position,
// Output Format.
using Settings = std::array<float, 5>;
constexpr Settings defaults{0.0f, 1.0f, 0.5f, 0.0f, 1.0f};

struct Change
{
    int block;        // applied before this block is processed
    int parameter;    // host index
    float normalised; // new value
};

struct Case
{
    const char* name;
    int maximumBlockSize;          // what the processor is prepared with
    std::vector<int> blockPattern; // block lengths, repeated until the render is complete
    Settings settings;             // set after preparing, before the first block
    std::vector<Change> changes;   // set between later blocks
    bool doublePrecision;
};

inline const std::vector<Case>& cases()
{
    static const std::vector<Case> all{
        {"defaults, ambiX, 512", 512, {512}, defaults, {}, false},
        {"FuMa, rotation -90, 64", 64, {64}, {0.0f, 1.0f, 0.25f, 0.0f, 0.0f}, {}, false},
        {"high pass, upside down, rotation 45, 1024",
         1024,
         {1024},
         {1.0f, 1.0f, 0.625f, 0.5f, 1.0f},
         {},
         false},
        {"endfire, coincidence off, FuMa, irregular blocks",
         480,
         {480, 17, 1, 300, 479},
         {0.0f, 0.0f, 0.5f, 1.0f, 0.0f},
         {},
         false},
        {"changes while running, 256",
         256,
         {256},
         defaults,
         {{4, 2, 1.0f}, {10, 4, 0.0f}, {20, 0, 1.0f}, {30, 1, 0.0f}, {40, 3, 1.0f}},
         false},
        {"double: defaults, 512", 512, {512}, defaults, {}, true},
        {"double: FuMa, endfire, rotation 180, high pass, changes, 333",
         333,
         {333, 100},
         {1.0f, 1.0f, 1.0f, 1.0f, 0.0f},
         {{3, 4, 1.0f}, {7, 2, 0.25f}, {12, 1, 0.0f}},
         true},
    };
    return all;
}

// Deterministic full-scale noise, identical in both programs; single-precision values, so that the
// float and the double renders start from the same samples.
inline std::vector<float> input(int channel)
{
    std::vector<float> samples((size_t)numSamples);
    std::uint32_t state = 0x9e3779b9u * (std::uint32_t)(channel + 1);
    for (auto& s : samples)
    {
        state = state * 1664525u + 1013904223u;
        s = (float)((double)(state >> 8) / (double)(1u << 24) * 1.6 - 0.8);
    }
    return samples;
}

// Walks a render: hands each block's changes to set (parameter, normalised) and then the block to
// process (start, length). The settings of the case are the changes before block 0; like the
// later ones they fade in, which is what a host's automation does to a prepared plug-in.
template <typename SetParameter, typename Process>
void run(const Case& c, SetParameter&& set, Process&& process)
{
    for (int i = 0; i < (int)c.settings.size(); ++i)
        set(i, c.settings[(std::size_t)i]);

    std::size_t patternIndex = 0;
    for (int start = 0, block = 0; start < numSamples; ++block)
    {
        for (const auto& change : c.changes)
            if (change.block == block)
                set(change.parameter, change.normalised);

        const int pattern = c.blockPattern[patternIndex++ % c.blockPattern.size()];
        const int length = pattern < numSamples - start ? pattern : numSamples - start;
        process(start, length);
        start += length;
    }
}

// The reference file: a header, then for every case its output, channel after channel, as
// doubles (float renders widened exactly).
constexpr std::uint32_t referenceMagic = 0x4b524546; // "KREF"

inline std::size_t samplesPerCase()
{
    return (std::size_t)numChannels * (std::size_t)numSamples;
}
} // namespace kalto::render
