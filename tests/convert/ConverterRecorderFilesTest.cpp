// Files as recorders and copies really leave them: the converter converts the frames present, says
// once when the header promised more, and refuses inputs that do not belong together.

#include "ConverterRun.h"
#include "ScratchFolder.h"
#include "TestAudio.h"
#include "WavFixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
std::string path(const juce::File& file)
{
    return file.getFullPathName().toStdString();
}

// Asks for 32-bit float explicitly, so results of different inputs can be compared sample by
// sample. A failed run is recorded but doesn't stop the helper; the run is handed to runOut, if
// given, before the output is read.
TestAudio convert(const ScratchFolder& folder, const std::vector<juce::File>& inputs,
                  const juce::String& output, ConverterRun* runOut = nullptr)
{
    std::vector<std::string> arguments;
    for (const auto& input : inputs)
        arguments.push_back(path(input));
    arguments.insert(arguments.end(), {"-o", path(folder.file(output)), "--sample-format", "float32"});
    const auto run = ConverterRun::run(arguments);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    if (runOut != nullptr)
        *runOut = run;
    return TestAudio::read(folder.file(output));
}

// One way of spoiling a good file, with what the converter should still make of it. The damage
// function edits the fixture's fields, not the written file.
struct DamageCase
{
    const char* name;
    std::function<void(WavFixture&)> damage;
    // Counts whole frames only. The cut case keeps 12 * 1234 + 7 = 14815 bytes of audio data, and
    // the last 7 bytes, a piece of the next frame, must not become a frame of output.
    int framesPresent;
    // Each of these must occur in the single warning, in any order, so the wording around them can
    // change freely.
    std::vector<const char*> expectedInWarning;
};

// 4800 frames of 4-channel 24-bit audio (12 bytes a frame).
const DamageCase damageCases[] = {
    {"CutShort", [](WavFixture& f) { f.cutAt = f.dataOffset() + 12 * 1234 + 7; }, 1234, {"4800", "1234"}},
    {"SizeFieldZero", [](WavFixture& f) { f.dataSizeField = 0u; }, 4800, {"is 0", "4800"}},
    {"SizeFieldAllOnes", [](WavFixture& f) { f.dataSizeField = 0xffffffffu; }, 4800, {"0xFFFFFFFF", "4800"}},
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the same
// namespace as the struct. It makes failure messages show the case's name.
void PrintTo(const DamageCase& c, std::ostream* os)
{
    *os << c.name;
}

class ConverterDamagedInput : public testing::TestWithParam<DamageCase>
{
};

TEST_P(ConverterDamagedInput, ConvertsTheFramesPresentAndWarnsOnce)
{
    const auto& c = GetParam();
    ScratchFolder folder;
    WavFixture fixture;
    fixture.audio = TestAudio::noise(4, 4800, 48000.0, 24, 0.3, 11);
    fixture.bits = 24;
    // Has to come before write(), as the damage reaches the file only through the fixture's
    // fields.
    c.damage(fixture);
    fixture.write(folder.file("damaged.wav"));

    // The reference: a sound file holding just the frames present.
    WavFixture clean;
    // The cases change only the cut position or the size field, so these are still the full 4800
    // undamaged frames. They are shortened below, which gives a file whose header and contents
    // agree.
    clean.audio = fixture.audio;
    clean.bits = 24;
    for (auto& channel : clean.audio.channels)
        channel.resize((size_t)c.framesPresent);
    clean.write(folder.file("clean.wav"));

    ConverterRun run;
    const auto converted = convert(folder, {folder.file("damaged.wav")}, "out.wav", &run);
    const auto expected = convert(folder, {folder.file("clean.wav")}, "expected.wav");

    ASSERT_EQ(converted.frames(), c.framesPresent);
    // Exact equality is meant: both runs convert the same sample values with the same options, so
    // no tolerance is needed.
    EXPECT_EQ(converted.channels, expected.channels);
    // Filters by the word "warning" because this run isn't quiet, and other lines on the error
    // stream must not count.
    juce::StringArray warnings;
    for (const auto& line : run.errorLines())
        if (line.contains("warning"))
            warnings.add(line);
    ASSERT_EQ(warnings.size(), 1) << run.err;
    EXPECT_TRUE(warnings[0].contains("damaged.wav")) << warnings[0];
    for (const char* part : c.expectedInWarning)
        EXPECT_TRUE(warnings[0].contains(part)) << warnings[0];
}

INSTANTIATE_TEST_SUITE_P(Cases, ConverterDamagedInput, testing::ValuesIn(damageCases),
                         [](const testing::TestParamInfo<DamageCase>& info)
                         { return std::string(info.param.name); });

// Values a 32-bit float holds exactly convert the same from a 64-bit float file; the output is
// 32-bit float unless asked otherwise.
TEST(ConverterFloat64Input, ConvertsLikeTheSameValuesInFloat32)
{
    ScratchFolder folder;
    const auto audio = TestAudio::noise(4, 3000, 96000.0, 32, 0.5, 4);
    // The two fixtures differ only in their bit depth, so any difference in the results comes from
    // how the input is read.
    WavFixture wide, narrow;
    wide.audio = narrow.audio = audio;
    wide.isFloat = narrow.isFloat = true;
    wide.bits = 64;
    narrow.bits = 32;
    wide.write(folder.file("wide.wav"));
    narrow.write(folder.file("narrow.wav"));

    // Doesn't use convert(), which passes --sample-format and would hide the default that is
    // checked here.
    const auto run = ConverterRun::run({path(folder.file("wide.wav")), "-o", path(folder.file("out.wav"))});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto converted = TestAudio::read(folder.file("out.wav"));
    EXPECT_TRUE(converted.isFloat);
    EXPECT_EQ(converted.bits, 32);
    EXPECT_EQ(converted.channels, convert(folder, {folder.file("narrow.wav")}, "expected.wav").channels);
}

struct MismatchCase
{
    const char* name;
    // Called once for each of the four files with capsule 0 to 3. A case makes one file differ by
    // testing for its index, so index 2 changes the file named c3.wav.
    std::function<void(int capsule, WavFixture&)> make;
    // The times follow from the bext sample counts at 48000 Hz: 172800000 / 48000 = 3600 s is
    // 01:00:00.000, and 172700000 / 48000 = 3597.917 s is 00:59:57.917. Changing the rate or the
    // counts means changing these strings.
    std::vector<const char*> expectedInError;
};

const MismatchCase mismatches[] = {
    // The third file was cut short: its real length differs although its header agrees.
    {"ThirdCutShort",
     [](int capsule, WavFixture& f)
     {
         if (capsule == 2)
             f.cutAt = f.dataOffset() + 2 * 900;
     },
     {"c3.wav' has 900 frames", "1000"}},
    {"ThirdAtAnotherRate",
     [](int capsule, WavFixture& f)
     {
         if (capsule == 2)
             f.audio.sampleRate = 44100.0;
     },
     {"c3.wav' runs at 44100 Hz", "48000"}},
    {"FourthFromAnotherTake",
     [](int capsule, WavFixture& f)
     { f.bext = WavFixture::bextPayload("take", "rec", capsule == 3 ? 172800000u : 172700000u); },
     {"different takes", "c4.wav", "01:00:00.000", "00:59:57.917"}},
};

void PrintTo(const MismatchCase& c, std::ostream* os)
{
    *os << c.name;
}

class ConverterMonoFilesMismatch : public testing::TestWithParam<MismatchCase>
{
};

TEST_P(ConverterMonoFilesMismatch, IsRefusedNamingTheFileThatDiffers)
{
    ScratchFolder folder;
    std::vector<std::string> arguments;
    for (int capsule = 0; capsule < 4; ++capsule)
    {
        WavFixture fixture;
        fixture.audio = TestAudio::noise(1, 1000, 48000.0, 16, 0.3, (juce::uint32)capsule);
        // Runs after the common setup, so a case can override any of it, such as the sample rate,
        // and before the file is written.
        GetParam().make(capsule, fixture);
        const auto file = folder.file("c" + juce::String(capsule + 1) + ".wav");
        fixture.write(file);
        arguments.push_back(path(file));
    }
    arguments.insert(arguments.end(), {"-o", path(folder.file("out.wav"))});

    const auto run = ConverterRun::run(arguments);
    EXPECT_EQ(run.exitCode, 1);
    ASSERT_EQ(run.errorLines().size(), 1) << run.err;
    for (const char* part : GetParam().expectedInError)
        EXPECT_TRUE(run.errorLines()[0].contains(part)) << run.errorLines()[0];
    // A refusal must also leave no output behind, not even an empty file.
    EXPECT_FALSE(folder.file("out.wav").exists());
}

// The names become part of the test names, so each must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ConverterMonoFilesMismatch, testing::ValuesIn(mismatches),
                         [](const testing::TestParamInfo<MismatchCase>& info)
                         { return std::string(info.param.name); });
} // namespace
