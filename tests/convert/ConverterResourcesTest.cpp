// What a run costs and leaves behind besides its output: memory, analytics files, the demo file.

#include "ConverterRun.h"
#include "ScratchFolder.h"
#include "TestAudio.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
TEST(ConverterResources, MemoryDoesNotGrowWithTheLengthOfTheFile)
{
    // A low rate keeps ten minutes cheap to make and convert; a whole-file buffer would still show
    // as tens of megabytes.
    ScratchFolder folder;
    const auto shortFile = folder.file("short.wav");
    const auto longFile = folder.file("long.wav");
    for (const auto& [file, seconds] : {std::pair{shortFile, 10}, std::pair{longFile, 600}})
        ASSERT_EQ(std::system(("sox -D -n -r 8000 -c 4 -b 16 '" + file.getFullPathName() + "' synth " +
                               juce::String(seconds) + " whitenoise vol 0.2")
                                  .toRawUTF8()),
                  0);

    auto convert = [&folder](const juce::File& input)
    {
        const auto run = ConverterRun::run(
            {input.getFullPathName().toStdString(), "-o",
             folder.file("out-" + input.getFileName()).getFullPathName().toStdString(), "--quiet"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return run.maxResidentKb;
    };

    const long shortKb = convert(shortFile);
    const long longKb = convert(longFile);
    EXPECT_EQ(TestAudio::read(folder.file("out-long.wav")).frames(), 8000 * 600);
    EXPECT_LT(longKb - shortKb, 8 * 1024) << "short " << shortKb << " kB, long " << longKb << " kB";
}

TEST(ConverterResources, DemoWritesItsFileHereAndTouchesNothingElse)
{
    ScratchFolder folder;
    const auto home = folder.file("home");
    home.createDirectory();

    ConverterRun::Options options;
    options.workingDirectory = folder.get();
    // Analytics would keep its user id and unsent events under the home folder.
    options.environment = {{"HOME", home.getFullPathName().toStdString()},
                           {"XDG_CONFIG_HOME", home.getChildFile(".config").getFullPathName().toStdString()}};
    const auto run = ConverterRun::run({"--demo"}, options);

    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const auto output = folder.file("kalto-demo-bformat.wav");
    EXPECT_NE(run.out.find("B-format file: " + output.getFullPathName().toStdString()), std::string::npos)
        << run.out;

    const auto written = TestAudio::read(output);
    EXPECT_EQ(written.channels.size(), 4u);
    EXPECT_EQ(written.frames(), 8 * 48000);
    EXPECT_EQ(home.findChildFiles(juce::File::findFilesAndDirectories, true).size(), 0);
    EXPECT_EQ(folder.names(), juce::StringArray({"home", "kalto-demo-bformat.wav"}));
}
} // namespace
