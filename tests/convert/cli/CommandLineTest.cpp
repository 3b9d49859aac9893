/*
 * Checks how command-line words become a CommandLine, without converting anything. The parse
 * helper supplies the program name, and each test then looks at the resulting action before
 * trusting the other fields. The first two tests cover accepted lines: option words, numbers, and
 * the options for batches and lists. The last runs a table of rejected lines and checks the
 * message and the kind of error for each.
 */
#include "cli/CommandLine.h"
#include "take/BatchRunner.h"
#include "io/OutputContainers.h"

#include <gtest/gtest.h>

namespace kalto
{
namespace
{
CommandLine parse(std::vector<std::string> arguments)
{
    // Has to come before the pointers are collected: inserting at the front moves the strings,
    // which would leave pointers taken earlier referring to the wrong text or to freed memory.
    arguments.insert(arguments.begin(), CommandLine::programName);
    std::vector<const char*> argv;
    for (const auto& a : arguments)
        argv.push_back(a.c_str());
    return CommandLine::parse((int)argv.size(), argv.data());
}
} // namespace

// Every word the tables offer reaches the settings as its value, in any letter case.
TEST(CommandLine, WordsOfEachTableReachTheSettings)
{
    // Looping over the program's own table means a newly added format is covered without touching
    // the test. Upper-casing the word checks that letter case is ignored.
    for (const auto& format : OutputFormats::all())
    {
        const auto line = parse(
            {"--format", juce::String(format.word).toUpperCase().toStdString(), "in.wav", "-o", "out.wav"});
        ASSERT_EQ(line.action, CommandLine::Action::convert) << line.error;
        EXPECT_EQ(line.settings.outputFormat, format.format) << format.word;
    }
    for (const auto orientation :
         {ConversionSettings::Orientation::upright, ConversionSettings::Orientation::upsideDown,
          ConversionSettings::Orientation::endfire})
    {
        // The word comes from the settings' own name function, so this is a round trip: the name
        // of a value must parse back to that value.
        const auto word = ConversionSettings::name(orientation);
        const auto line = parse({"--orientation", word.toStdString(), "in.wav", "-o", "out.wav"});
        EXPECT_EQ(line.settings.chain.orientation, orientation) << word;
    }
    for (const auto& container : OutputContainers::all())
    {
        // In a batch, -o names a folder, so no file name gives the container away and --type has
        // to decide the suffix. The first extension listed for a container is the one expected.
        const auto line = parse({"--batch", "--type", container.word, "in.wav", "-o", "outputs"});
        ASSERT_EQ(line.action, CommandLine::Action::batch) << line.error;
        EXPECT_EQ(line.outputSuffix, container.extensions.front()) << container.word;
    }

    // One line mixes the accepted spellings: words in odd letter case, a value after a space or
    // joined with an equals sign, and negative numbers, which must not be mistaken for options.
    const auto line =
        parse({"--highpass", "ON", "--coincidence", "Off", "--sample-format", "Float32", "--rotation",
               "-90.5", "--pitch", "12", "--roll=-5", "--block-size", "64", "in.wav", "-o", "out.wav"});
    ASSERT_EQ(line.action, CommandLine::Action::convert) << line.error;
    EXPECT_TRUE(line.settings.chain.lowCut);
    EXPECT_FALSE(line.settings.chain.coincidence);
    EXPECT_EQ(line.settings.sampleFormat, ConversionSettings::SampleFormat::float32);
    // -90.5 is exact in binary floating point, so comparing for equality is sound here.
    EXPECT_EQ(line.settings.chain.rotationDegrees, -90.5f);
    EXPECT_EQ(line.settings.chain.pitchDegrees, 12.0);
    EXPECT_EQ(line.settings.chain.rollDegrees, -5.0);
    EXPECT_EQ(line.settings.blockSize, 64);
}

TEST(CommandLine, TakeOptionsReachTheLine)
{
    // The list contains a space after a comma, which must be accepted. The channels stay numbered
    // from 1 as typed, so 3, 4, 5, 6 are not shifted to 2, 3, 4, 5.
    const auto line =
        parse({"--batch", "--recursive", "--jobs", "3", "--capsules", "3, 4,5,6", "card", "-o", "out"});
    ASSERT_EQ(line.action, CommandLine::Action::batch) << line.error;
    EXPECT_TRUE(line.recursive);
    EXPECT_EQ(line.jobs, 3);
    EXPECT_EQ(line.capsules, (TakeLayout::Channels{3, 4, 5, 6}));
    EXPECT_EQ(parse({"--batch", "card", "-o", "out"}).jobs, BatchRunner::defaultJobs());

    // Listing needs no -o. Without --capsules the value stays unset, which keeps "not given"
    // distinct from any real choice of channels.
    const auto list = parse({"--list", "card"});
    ASSERT_EQ(list.action, CommandLine::Action::list) << list.error;
    EXPECT_FALSE(list.capsules.has_value());
}

// The mistakes a new user makes get a line that points to the fix.
TEST(CommandLine, CommonMistakesArePointedToTheirFix)
{
    struct Case
    {
        std::vector<std::string> arguments;
        const char* expected; // nullptr: the line must not contain "did you mean"
        bool isUsageError;
    };
    // Expected texts are fragments, so wording around them may change freely. The capsule cases
    // cover a repeated channel, a zero (channels count from 1) and too few numbers. Of the two
    // folder cases, the path ending in a slash counts as a usage error, while the existing folder
    // "." does not.
    const Case cases[] = {
        {{"--formt", "fuma", "in.wav", "-o", "out.wav"},
         "unknown option '--formt': did you mean --format?",
         true},
        {{"--orientaton=endfire", "in.wav", "-o", "out.wav"}, "did you mean --orientation?", true},
        {{"--frobnicate", "in.wav", "-o", "out.wav"}, nullptr, true},
        {{"in.wav", "out.wav"}, "put -o before the output, as in -o out.wav", true},
        {{"in.wav", "-o", "no-such-folder/"},
         "names a folder; to convert several takes into it, add --batch",
         true},
        {{"in.wav", "-o", "."}, "is a folder; to convert several takes into it, add --batch", false},
        {{"--format", "ambi", "in.wav", "-o", "out.wav"},
         "--format: must be ambix, fuma, n3d, uhj or binaural, not 'ambi'",
         true},
        {{"--rotation", "nan", "in.wav", "-o", "out.wav"}, "between -180 and 180", true},
        // A choice's number is not one of its words.
        {{"--format", "1", "in.wav", "-o", "out.wav"}, "must be ambix, fuma, n3d, uhj or binaural", true},
        // The 360-video options belong to one .mov output.
        {{"--spherical", "in.wav", "-o", "out.mov"}, "--spherical marks the video given with --video", true},
        {{"--video", "clip.mp4", "in.wav", "-o", "out.wav"},
         "--video and --head-locked need a .mov output",
         true},
        {{"--batch", "--type", "mov", "--video", "clip.mp4", "in.wav", "-o", "outputs"},
         "belong to one take: leave out --batch",
         true},
        {{"--tag-360", "in.mov", "in.wav", "-o", "out.mov"}, "--tag-360 takes one file and -o", true},
        {{"--tag-360", "in.mov"}, "no output file given (-o FILE)", true},
        {{"--capsules", "1,2,2,3", "in.wav", "-o", "out.wav"},
         "must be four different channel numbers",
         true},
        {{"--capsules", "0,1,2,3", "in.wav", "-o", "out.wav"},
         "must be four different channel numbers",
         true},
        {{"--capsules", "1,2,3", "in.wav", "-o", "out.wav"}, "must be four different channel numbers", true},
        {{"--jobs", "2", "in.wav", "-o", "out.wav"}, "--jobs applies to --batch", true},
        {{"--batch", "--jobs", "0", "in.wav", "-o", "out"}, "--jobs: must be a whole number from 1 to", true},
        {{"--recursive", "in.wav", "-o", "out.wav"}, "--recursive applies to --batch and --list", true},
    };
    for (const auto& c : cases)
    {
        const auto line = parse(c.arguments);
        ASSERT_EQ(line.action, CommandLine::Action::error) << c.arguments.front();
        // An error must fit on one line, so line breaks are refused in every message.
        EXPECT_FALSE(line.error.containsAnyOf("\r\n")) << line.error;
        // A null expectation is for an option too unlike the known ones: a guess there would
        // mislead, so no suggestion may appear.
        if (c.expected != nullptr)
            EXPECT_TRUE(line.error.contains(c.expected)) << line.error;
        else
            EXPECT_FALSE(line.error.contains("did you mean")) << line.error;
        EXPECT_EQ(line.isUsageError, c.isUsageError) << line.error;
    }
}
} // namespace kalto
