// A recorder's card as it comes: takes in every naming the converter knows, in one or several files,
// and files that make no take. --list and --batch must find the same takes with their capsules in
// the right order, join a split take, and name each file they skip with the reason.

#include "ConverterRun.h"
#include "ScratchFolder.h"
#include "TestAudio.h"
#include "WavFixture.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
std::string pathOf(const juce::File& file)
{
    return file.getFullPathName().toStdString();
}

constexpr double rate = 48000.0;
constexpr int frames = 4800;

// A file of these channels of audio, with a bext start when given.
void writeChannels(const juce::File& file, const TestAudio& audio, const std::vector<int>& channels,
                   std::optional<juce::uint64> start, int from = 0, int count = frames)
{
    WavFixture f;
    f.bits = 24;
    f.audio.sampleRate = rate;
    for (const int c : channels)
        f.audio.channels.emplace_back(audio.channels[(size_t)c].begin() + from,
                                      audio.channels[(size_t)c].begin() + from + count);
    if (start)
        f.bext = WavFixture::bextPayload("", "FieldRec 8", *start);
    file.getParentDirectory().createDirectory();
    f.write(file);
}

// The card, and beside it each take as one 4-channel file in capsule order: what the take's output
// must equal. Each take's capsules are noise of their own, so any channel in the wrong place shows.
struct Card
{
    ScratchFolder folder;
    juce::File card = folder.file("card");
    juce::File reference = folder.file("reference");

    Card()
    {
        juce::uint32 seed = 1;
        const juce::uint64 nine = 48000ull * 3600 * 9;
        const auto take = [&](const juce::String& name, std::optional<juce::uint64> start)
        {
            auto audio = TestAudio::noise(4, frames, rate, 24, 0.2, seed++);
            writeChannels(reference.getChildFile(name + ".wav"), audio, {0, 1, 2, 3}, start);
            return audio;
        };
        const auto tracks = [&](const juce::String& name, const juce::StringArray& suffixes)
        {
            // Written last capsule first, so no order on disk helps.
            const auto start = nine + seed;
            const auto audio = take(name, start);
            for (int c = 3; c >= 0; --c)
                writeChannels(card.getChildFile(name + suffixes[c] + ".WAV"), audio, {c}, start);
        };
        tracks("ZOOM0001", {"_Tr1", "_TR2", "_tr3", "_Tr4"});
        tracks("T2", {"_1", "_2", "_3", "_4"});
        tracks("T3", {"-1", "-2", "-3", "-4"});
        tracks("T4", {"_a", "_B", "_C", "_d"});

        const auto stereo = take("ST", nine);
        writeChannels(card.getChildFile("ST_Tr34.WAV"), stereo, {2, 3}, nine);
        writeChannels(card.getChildFile("ST_Tr12.WAV"), stereo, {0, 1}, nine);

        const auto poly = take("POLY4", std::nullopt);
        writeChannels(card.getChildFile("POLY4.WAV"), poly, {0, 1, 2, 3}, std::nullopt);
        const auto sub = take("DEEP", std::nullopt);
        writeChannels(card.getChildFile("sub/DEEP.WAV"), sub, {0, 1, 2, 3}, std::nullopt);

        // Split at 3000 frames; the reference is the take as it would be unsplit.
        const auto whole = take("SPLIT_0001", nine + 100);
        writeChannels(card.getChildFile("SPLIT_0001.WAV"), whole, {0, 1, 2, 3}, nine + 100, 0, 3000);
        writeChannels(card.getChildFile("SPLIT_0002.WAV"), whole, {0, 1, 2, 3}, nine + 3100, 3000,
                      frames - 3000);

        const auto six = TestAudio::noise(6, frames, rate, 24, 0.2, seed++);
        writeChannels(card.getChildFile("POLY6.WAV"), six, {0, 1, 2, 3, 4, 5}, std::nullopt);
        writeChannels(reference.getChildFile("POLY6.wav"), six, {5, 4, 1, 0}, std::nullopt);

        const auto odd = TestAudio::noise(4, frames, rate, 24, 0.2, seed++);
        writeChannels(card.getChildFile("LONE_Tr3.WAV"), odd, {2}, nine);
        writeChannels(card.getChildFile("ambience.wav"), odd, {0}, std::nullopt);
        for (int c = 0; c < 4; ++c)
            writeChannels(card.getChildFile("BAD_Tr" + juce::String(c + 1) + ".WAV"), odd, {c}, nine, 0,
                          c == 3 ? frames - 1 : frames);
        card.getChildFile("notes.txt").replaceWithText("wind from the left");
    }

    // The run's outputs must hold what converting each reference alone gives.
    void expectOutputsMatchReferences(const juce::File& outputs, const juce::StringArray& names,
                                      const std::vector<std::string>& options = {}) const
    {
        std::vector<std::string> arguments{"--batch", "-o", pathOf(folder.file("reference-out"))};
        arguments.insert(arguments.end(), options.begin(), options.end());
        for (const auto& name : names)
            arguments.push_back(pathOf(reference.getChildFile(name + ".wav")));
        const auto run = ConverterRun::run(arguments);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        for (const auto& name : names)
        {
            const auto expected = TestAudio::read(folder.file("reference-out/" + name + ".wav"));
            const auto got = TestAudio::read(outputs.getChildFile(name + ".wav"));
            ASSERT_EQ(got.channels.size(), 4u) << name;
            EXPECT_EQ(got.frames(), frames) << name;
            EXPECT_TRUE(got.channels == expected.channels)
                << name << ": capsules out of order or samples differ";
        }
    }
};

const juce::StringArray takesOnTheCard{"POLY4", "SPLIT_0001", "ST", "T2", "T3", "T4", "ZOOM0001"};

// Each skipped file and the words its reason must hold.
const std::map<juce::String, juce::String> skippedOnTheCard{
    {"ambience.wav", "mono file whose name gives no track"},
    {"BAD_Tr1.WAV", "has 4799 frames but"},
    {"BAD_Tr4.WAV", "has 4799 frames but"},
    {"LONE_Tr3.WAV", "LONE, which lacks tracks 1, 2 and 4"},
    {"notes.txt", "not a WAV, AIFF or FLAC file"},
    {"POLY6.WAV", "has 6 channels; --capsules picks"},
    {"sub", "a folder (--recursive"},
};

TEST(ConverterCard, ListFindsEveryTakeWithItsCapsulesInOrderAndSaysWhyTheRestIsSkipped)
{
    Card card;
    const auto run = ConverterRun::run({"--list", pathOf(card.card)});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto& out = run.out;

    const auto line = [&](const juce::String& text) { return juce::String(out).contains(text); };
    for (const auto& name : takesOnTheCard)
        EXPECT_TRUE(line("\n" + name + "  0:00.100  48000 Hz") ||
                    juce::String(out).startsWith(name + "  0:00.100"))
            << name << "\n"
            << out;
    for (int c = 1; c <= 4; ++c)
    {
        const juce::String suffixes[] = {"_Tr1", "_TR2", "_tr3", "_Tr4"};
        EXPECT_TRUE(line("  capsule " + juce::String(c) + ": " +
                         card.card.getChildFile("ZOOM0001" + suffixes[c - 1] + ".WAV").getFullPathName() +
                         "\n"))
            << out;
        EXPECT_TRUE(line("  capsule " + juce::String(c) + ": " +
                         card.card.getChildFile(c <= 2 ? "ST_Tr12.WAV" : "ST_Tr34.WAV").getFullPathName() +
                         " channel " + juce::String(2 - c % 2) + "\n"))
            << out;
    }
    EXPECT_TRUE(line("ZOOM0001  0:00.100  48000 Hz  starts 09:00:00.000")) << out;
    EXPECT_TRUE(line("SPLIT_0001  0:00.100  48000 Hz  starts 09:00:00.002  joined from 2 parts")) << out;
    EXPECT_TRUE(line("  part 2, capsule 4: " + card.card.getChildFile("SPLIT_0002.WAV").getFullPathName() +
                     " channel 4\n"))
        << out;

    for (const auto& [name, reason] : skippedOnTheCard)
        EXPECT_TRUE(
            line("skipped " + card.card.getChildFile(name).getFullPathName() + ": ") &&
            juce::String(out)
                .fromFirstOccurrenceOf(card.card.getChildFile(name).getFullPathName() + ":", false, false)
                .upToFirstOccurrenceOf("\n", false, false)
                .contains(reason))
            << name << "\n"
            << out;
    EXPECT_TRUE(line("\n7 takes, 9 files skipped\n")) << out;
    EXPECT_FALSE(card.folder.file("out").exists());
}

TEST(ConverterCard, BatchConvertsEachTakeAsItsFourChannelFileWouldAndJobsChangeNoByte)
{
    Card card;
    // The outputs go into the card itself, which is searched through.
    const auto one = card.card.getChildFile("bformat"), three = card.folder.file("three");
    const std::vector<std::string> oneJob{"--batch", "--recursive", "--jobs",         "1",
                                          "-o",      pathOf(one),   pathOf(card.card)};
    // Three jobs first, while the card holds nothing but the recorder's files.
    const auto second =
        ConverterRun::run({"--batch", "--recursive", "--jobs", "3", "-o", pathOf(three), pathOf(card.card)});
    ASSERT_EQ(second.exitCode, 0) << second.err;
    const auto first = ConverterRun::run(oneJob);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    auto names = takesOnTheCard;
    names.add("DEEP");
    card.expectOutputsMatchReferences(one, names);
    EXPECT_EQ(one.findChildFiles(juce::File::findFilesAndDirectories, false, "*").size(), names.size());

    // Skipped files are named on stderr with the reason; the folder is gone into this time.
    for (const auto& [name, reason] : skippedOnTheCard)
    {
        if (name == "sub")
            continue;
        EXPECT_TRUE(juce::String(first.err).contains("skipped '" +
                                                     card.card.getChildFile(name).getFullPathName() + "': "))
            << name << "\n"
            << first.err;
    }
    EXPECT_TRUE(juce::String(first.out).contains("8 takes: 8 converted, 0 skipped, 0 failed; 8 files fit no take")) << first.out;

    // Again: the output folder is not taken for part of the card, and every take's output exists.
    const auto again = ConverterRun::run(oneJob);
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_TRUE(
        juce::String(again.err).contains("skipped '" + one.getFullPathName() + "': the output folder"))
        << again.err;
    EXPECT_TRUE(juce::String(again.out).contains("8 takes: 0 converted, 8 skipped, 0 failed; 9 files fit no take")) << again.out;

    for (const auto& name : names)
    {
        juce::MemoryBlock a, b;
        ASSERT_TRUE(one.getChildFile(name + ".wav").loadFileAsData(a));
        ASSERT_TRUE(three.getChildFile(name + ".wav").loadFileAsData(b));
        EXPECT_TRUE(a == b) << name << " differs between one job and three";
    }
}

TEST(ConverterCard, CapsulesPicksFourChannelsInAnyOrder)
{
    Card card;
    const auto out = card.folder.file("six");
    const auto poly6 = pathOf(card.card.getChildFile("POLY6.WAV"));
    const auto batch = ConverterRun::run({"--batch", "--capsules", "6,5,2,1", "-o", pathOf(out), poly6});
    ASSERT_EQ(batch.exitCode, 0) << batch.err;
    card.expectOutputsMatchReferences(out, {"POLY6"});

    // A single conversion picks the same channels.
    const auto single =
        ConverterRun::run({"--capsules", "6,5,2,1", poly6, "-o", pathOf(card.folder.file("single.wav"))});
    ASSERT_EQ(single.exitCode, 0) << single.err;
    EXPECT_TRUE(TestAudio::read(card.folder.file("single.wav")).channels ==
                TestAudio::read(out.getChildFile("POLY6.wav")).channels);

    // Per-track files: the tracks of each capsule.
    const auto list = ConverterRun::run({"--list", "--capsules", "4,3,2,1", pathOf(card.card)});
    EXPECT_TRUE(juce::String(list.out).contains(
        "  capsule 1: " + card.card.getChildFile("ZOOM0001_Tr4.WAV").getFullPathName() + "\n"))
        << list.out;
    const auto tooFew =
        ConverterRun::run({"--capsules", "1,2,3,7", poly6, "-o", pathOf(card.folder.file("x.wav"))});
    EXPECT_EQ(tooFew.exitCode, 1);
    EXPECT_TRUE(juce::String(tooFew.err).contains("capsule 4 is channel 7 but input")) << tooFew.err;
}
} // namespace
