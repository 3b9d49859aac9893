// Every kind of bad input ends in one line on stderr and a non-zero exit, with nothing written.

#include "ConverterRun.h"
#include "ScratchFolder.h"
#include "TestAudio.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
// One faulty command line and the way it has to be turned down.
struct BadInput
{
    // Becomes the last part of the test's name, so it must be unique in the table and use only
    // letters, digits and underscores.
    const char* name;
    std::vector<std::string> arguments; // "@name" stands for the scratch folder's file "name"
    // A fragment that must occur somewhere in the error line, not the full message.
    const char* expectedInMessage;
    // Both codes occur in the table: an unknown option expects 2, for instance, and a missing
    // input file expects 1.
    int exitCode;
};

// Files named here must be created by the test body, except those whose absence is the point, such
// as "@missing.wav" and "@nowhere/out.wav". Rows that carry --force show that it does not permit
// writing over an input. "@folder/quad.wav" in the last row does not exist beforehand: it is the
// path the batch itself would write for quad.wav.
const BadInput badInputs[] = {
    {"StereoFile", {"@stereo.wav", "-o", "@out.wav"}, "2 channels", 1},
    {"SingleMonoFile", {"@m1.wav", "-o", "@out.wav"}, "1 channel", 1},
    {"ThreeInputs", {"@m1.wav", "@m2.wav", "@m3.wav", "-o", "@out.wav"}, "not 3", 2},
    {"TwoInputs", {"@m1.wav", "@m2.wav", "-o", "@out.wav"}, "not 2", 2},
    {"FourChannelFileAmongFour", {"@m1.wav", "@quad.wav", "@m3.wav", "@m4.wav", "-o", "@out.wav"}, "mono", 1},
    {"MonoFilesOfUnequalLength",
     {"@m1.wav", "@m2.wav", "@m3.wav", "@short.wav", "-o", "@out.wav"},
     "frames",
     1},
    {"MonoFilesOfUnequalRate", {"@m1.wav", "@m2.wav", "@m44k.wav", "@m4.wav", "-o", "@out.wav"}, "Hz", 1},
    {"MissingInput", {"@missing.wav", "-o", "@out.wav"}, "does not exist", 1},
    {"FolderAsInput", {"@folder", "-o", "@out.wav"}, "is a folder", 1},
    {"NotAnAudioFile", {"@text.wav", "-o", "@out.wav"}, "not a WAV, AIFF or FLAC", 1},
    {"UnknownOption", {"--frobnicate", "@quad.wav", "-o", "@out.wav"}, "--frobnicate", 2},
    {"UnknownFormat", {"--format", "ambi", "@quad.wav", "-o", "@out.wav"}, "--format", 2},
    {"UnknownOrientation", {"--orientation", "sideways", "@quad.wav", "-o", "@out.wav"}, "--orientation", 2},
    {"UnknownSwitchValue", {"--highpass", "yes", "@quad.wav", "-o", "@out.wav"}, "--highpass", 2},
    {"UnknownSampleFormat",
     {"--sample-format", "int32", "@quad.wav", "-o", "@out.wav"},
     "--sample-format",
     2},
    {"RotationAboveRange", {"--rotation", "180.5", "@quad.wav", "-o", "@out.wav"}, "between -180 and 180", 2},
    {"RotationBelowRange", {"--rotation=-181", "@quad.wav", "-o", "@out.wav"}, "between -180 and 180", 2},
    {"RotationNotANumber", {"--rotation", "left", "@quad.wav", "-o", "@out.wav"}, "--rotation", 2},
    {"PitchAboveRange", {"--pitch", "90.5", "@quad.wav", "-o", "@out.wav"}, "between -90 and 90", 2},
    {"RollBelowRange", {"--roll=-180.01", "@quad.wav", "-o", "@out.wav"}, "between -180 and 180", 2},
    {"PitchNotANumber", {"--pitch", "up", "@quad.wav", "-o", "@out.wav"}, "--pitch", 2},
    {"BlockSizeZero", {"--block-size", "0", "@quad.wav", "-o", "@out.wav"}, "--block-size", 2},
    {"NoOutput", {"@quad.wav"}, "-o", 2},
    {"NoInput", {"-o", "@out.wav"}, "no input", 2},
    {"DemoWithInputs", {"--demo", "@quad.wav", "-o", "@out.wav"}, "--demo", 2},
    {"OutputFolderMissing", {"@quad.wav", "-o", "@nowhere/out.wav"}, "does not exist", 1},
    {"OutputIsAFolder",
     {"@quad.wav", "-o", "@folder"},
     "is a folder; to convert several takes into it, add --batch",
     1},
    {"OutputWithoutDashO", {"@quad.wav", "@out.wav"}, "put -o before the output, as in -o out.wav", 2},
    {"MistypedOption", {"--formt", "fuma", "@quad.wav", "-o", "@out.wav"}, "did you mean --format?", 2},
    {"UnknownOutputType", {"@quad.wav", "-o", "@out.mp3"}, ".wav", 1},
    {"OutputIsTheInput", {"@quad.wav", "-o", "@quad.wav", "--force"}, "one of the inputs", 1},
    {"OutputIsAMonoInput",
     {"@m1.wav", "@m2.wav", "@m3.wav", "@m4.wav", "-o", "@m2.wav", "--force"},
     "one of the inputs",
     1},
    {"FloatIntoFlac", {"@quad.wav", "-o", "@out.flac", "--sample-format", "float32"}, "FLAC", 1},
    {"TypeWithoutBatch", {"--type", "flac", "@quad.wav", "-o", "@out.wav"}, "--type", 2},
    {"UnknownBatchType", {"--batch", "--type", "mp3", "@quad.wav", "-o", "@folder"}, "--type", 2},
    {"BatchWithDemo", {"--batch", "--demo", "-o", "@folder"}, "--demo", 2},
    {"UhjIntoAmb", {"@quad.wav", "-o", "@out.amb", "--format", "uhj"}, ".amb", 2},
    {"N3dIntoAmb", {"@quad.wav", "-o", "@out.amb", "--format", "n3d"}, ".amb", 2},
    {"AmbixBatchIntoAmb",
     {"--batch", "--type", "amb", "--format", "ambix", "@quad.wav", "-o", "@folder"},
     ".amb",
     2},
    {"BatchWithoutOutputFolder", {"--batch", "@quad.wav"}, "-o", 2},
    {"BatchIntoAFile", {"--batch", "@quad.wav", "-o", "@text.wav"}, "is a file", 1},
    {"ReportIsAFolder", {"@quad.wav", "-o", "@out.wav", "--report", "@folder"}, "is a folder", 1},
    {"ReportFolderMissing",
     {"@quad.wav", "-o", "@out.wav", "--report", "@nowhere/r.json"},
     "does not exist",
     1},
    {"ReportOverAnInput", {"@quad.wav", "-o", "@out.wav", "--report", "@quad.wav"}, "audio file", 1},
    {"ReportOverABatchOutput",
     {"--batch", "@quad.wav", "-o", "@folder", "--report", "@folder/quad.wav"},
     "audio file",
     1},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// BadInput. Without it, a failure would print the struct as raw bytes.
void PrintTo(const BadInput& c, std::ostream* os)
{
    *os << c.name;
}

// Adds nothing but the parameter type; each test builds its own folder, so no row sees files left
// by another.
class ConverterBadInput : public testing::TestWithParam<BadInput>
{
};

TEST_P(ConverterBadInput, FailsWithOneLineAndWritesNothing)
{
    ScratchFolder folder;
    // A valid four-channel take, so rows that use it fail for the option or output under test and
    // not for their input.
    TestAudio::noise(4, 480, 48000.0, 16, 0.1, 1).write(folder.file("quad.wav"), 16);
    TestAudio::noise(2, 480, 48000.0, 16, 0.1, 2).write(folder.file("stereo.wav"), 16);
    for (int i = 1; i <= 4; ++i)
        TestAudio::noise(1, 480, 48000.0, 16, 0.1, (juce::uint32)i)
            .write(folder.file("m" + juce::String(i) + ".wav"), 16);
    // One frame fewer than the 480 of m1 to m4, the smallest mismatch in length there can be.
    TestAudio::noise(1, 479, 48000.0, 16, 0.1, 5).write(folder.file("short.wav"), 16);
    // Has the usual 480 frames, so the sample rate is its only difference from the other mono
    // files.
    TestAudio::noise(1, 480, 44100.0, 16, 0.1, 6).write(folder.file("m44k.wav"), 16);
    folder.file("text.wav").replaceWithText("not audio at all\n");
    folder.file("folder").createDirectory();

    std::vector<std::string> arguments;
    // "@m1.wav" becomes the full path of m1.wav in the scratch folder, while "--force" passes
    // through unchanged. Outputs are mapped in the same way, so a file written by mistake lands
    // where the listing below can show it.
    for (const auto& a : GetParam().arguments)
        arguments.push_back(a[0] == '@' ? folder.file(a.substr(1)).getFullPathName().toStdString() : a);

    // Taken once all inputs are in place, so a difference after the run can only come from the
    // converter.
    const auto before = folder.names();
    const auto run = ConverterRun::run(arguments);

    EXPECT_EQ(run.exitCode, GetParam().exitCode);
    const auto lines = run.errorLines();
    // Asserted rather than expected, because the checks below index the first line.
    ASSERT_EQ(lines.size(), 1) << run.err;
    EXPECT_TRUE(lines[0].startsWith("kalto-convert: ")) << lines[0];
    EXPECT_TRUE(lines[0].contains(GetParam().expectedInMessage)) << lines[0];
    // Errors belong on stderr alone; a script reading stdout must get nothing from a failed run.
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(folder.names(), before);
}

// The generator turns each row's name into the test suffix, so a single case can be picked with a
// filter ending in, say, "/StereoFile".
INSTANTIATE_TEST_SUITE_P(Cases, ConverterBadInput, testing::ValuesIn(badInputs),
                         [](const testing::TestParamInfo<BadInput>& info)
                         { return std::string(info.param.name); });

// Kept out of the table because it needs a change of permissions and must be skipped for some
// users. Sharing the suite name is no clash, since the table's tests are registered under the
// prefix "Cases/".
TEST(ConverterBadInput, UnreadableInputIsRefused)
{
    // Permission bits do not stop root, so the conversion would succeed and the expectations below
    // would fail.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";

    ScratchFolder folder;
    const auto input = folder.file("locked.wav");
    // Written as valid audio before its permissions are removed, which leaves the file mode as the
    // one reason to refuse it.
    TestAudio::noise(4, 480, 48000.0, 16, 0.1, 1).write(input, 16);
    ::chmod(input.getFullPathName().toRawUTF8(), 0);

    const auto run = ConverterRun::run({input.getFullPathName().toStdString(), "-o",
                                        folder.file("out.wav").getFullPathName().toStdString()});
    EXPECT_EQ(run.exitCode, 1);
    ASSERT_EQ(run.errorLines().size(), 1) << run.err;
    EXPECT_TRUE(run.errorLines()[0].contains("cannot be read"));
    EXPECT_FALSE(folder.file("out.wav").exists());
}
} // namespace
