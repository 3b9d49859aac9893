#include "core/BinauralDecoder.h"
#include "io/Sha256.h"
#include "io/SofaReader.h"
#include "convert/ScratchFolder.h"

#include <gtest/gtest.h>

namespace kalto
{
namespace
{
TEST(Sha256, KnownDigests)
{
    // FIPS 180-4's examples, and lengths either side of the tail that needs a second block.
    const std::vector<std::pair<std::string, const char*>> cases{
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000, 'a'), "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3"},
    };
    for (const auto& [text, digest] : cases)
        EXPECT_EQ(Sha256::of(text.data(), text.size()), juce::String(digest)) << text.size() << " bytes";
}

TEST(SofaReader, ReadsTheDefaultSetAtTheTakesRate)
{
    if (!SofaReader::defaultFile().existsAsFile())
        GTEST_SKIP() << "no default head-related set";
    for (const double rate : {44100.0, 96000.0})
    {
        juce::String error;
        const auto set = SofaReader::read(SofaReader::defaultFile(), rate, error);
        ASSERT_NE(set, nullptr) << error;
        EXPECT_EQ(set->sampleRate, rate);
        EXPECT_EQ(set->measurements.size(), 710u);
        // Resampled: the 512 taps measured at 44.1 kHz stretch with the rate.
        EXPECT_NEAR(set->length, 512 * rate / 44100.0, 2.0);
        EXPECT_EQ(set->checksum.length(), 64);
        for (const auto& m : set->measurements)
            ASSERT_NEAR(m.direction[0] * m.direction[0] + m.direction[1] * m.direction[1] +
                            m.direction[2] * m.direction[2],
                        1.0, 1e-6);
    }
}

// The converter reads only the measurements its decoder listens through, resampling a few instead
// of hundreds; that must change nothing it renders. Both reads of each set give the same level,
// length, kept responses and, bit for bit, the same filters: the dense default set at its own rate
// and resampled, and the made-up sphere with delays stored per measurement (which set the length).
TEST(SofaReader, KeepingTheNearestMeasurementsChangesNoFilter)
{
    ScratchFolder folder;
    const auto withDelays = folder.file("delays.sofa");
    juce::ChildProcess script;
    const bool scriptRan =
        script.start(juce::StringArray{"/usr/bin/python3", KALTO_SOURCE_DIR "/tools/make_sofa_corpus.py",
                                       "--set", withDelays.getFullPathName(), "--delays"},
                     juce::ChildProcess::wantStdErr) &&
        script.waitForProcessToFinish(60000) && script.getExitCode() == 0;
    const auto sphere = juce::File(KALTO_FILE_CORPORA_DIR).getChildFile("sofa/sphere");

    const std::vector<std::pair<juce::File, double>> cases{{SofaReader::defaultFile(), 44100.0},
                                                           {SofaReader::defaultFile(), 48000.0},
                                                           {SofaReader::defaultFile(), 96000.0},
                                                           {sphere, 48000.0},
                                                           {sphere, 44100.0},
                                                           {withDelays, 44100.0},
                                                           {withDelays, 96000.0}};
    const auto directions = BinauralDecoder::loudspeakerDirections();
    for (const auto& [file, rate] : cases)
    {
        SCOPED_TRACE(file.getFileName() + " at " + juce::String(rate));
        if (!file.existsAsFile())
        {
            ASSERT_TRUE(file == withDelays && !scriptRan) << "missing set";
            continue; // python3-netcdf4 cannot write it here
        }
        juce::String error;
        const auto whole = SofaReader::read(file, rate, error);
        ASSERT_NE(whole, nullptr) << error;
        const auto near = SofaReader::read(file, rate, error, SofaReader::defaultLimitSeconds, directions);
        ASSERT_NE(near, nullptr) << error;
        EXPECT_LE(near->measurements.size(), directions.size() + 1);
        EXPECT_EQ(near->length, whole->length);
        for (const auto& kept : near->measurements)
        {
            const auto same = std::find_if(whole->measurements.begin(), whole->measurements.end(),
                                           [&kept](const auto& m) { return m.direction == kept.direction; });
            ASSERT_NE(same, whole->measurements.end());
            EXPECT_EQ(same->left, kept.left);
            EXPECT_EQ(same->right, kept.right);
        }
        const BinauralDecoder fromWhole(*whole), fromNear(*near);
        ASSERT_EQ(fromWhole.getLength(), fromNear.getLength());
        for (int ch = 0; ch < 4; ++ch)
            for (int ear = 0; ear < 2; ++ear)
                EXPECT_EQ(fromWhole.filter(ch, ear), fromNear.filter(ch, ear))
                    << "channel " << ch << ", ear " << ear;
    }
}

TEST(SofaReader, RefusesDamagedFiles)
{
    ScratchFolder folder;
    juce::MemoryBlock good;
    if (!SofaReader::defaultFile().loadFileAsData(good))
        GTEST_SKIP() << "no default head-related set";

    // Cut short in its header (which once overran the stack) and in its data.
    juce::MemoryBlock header(good.getData(), 16384);
    juce::MemoryBlock truncated(good.getData(), good.getSize() / 2);
    juce::MemoryBlock scrambled(good);
    for (size_t i = 4096; i < scrambled.getSize(); i += 97)
        scrambled[i] = (char)(scrambled[i] ^ 0x5a);
    juce::MemoryBlock text("not a sofa file\n", 16);
    for (const auto* damaged : {&header, &truncated, &scrambled, &text})
    {
        const auto file = folder.file("damaged.sofa");
        ASSERT_TRUE(file.replaceWithData(damaged->getData(), damaged->getSize()));
        juce::String error;
        EXPECT_EQ(SofaReader::read(file, 48000.0, error), nullptr);
        EXPECT_TRUE(error.isNotEmpty());
        EXPECT_FALSE(error.containsChar('\n'));
    }
    juce::String error;
    EXPECT_EQ(SofaReader::read(folder.file("none.sofa"), 48000.0, error), nullptr);
    EXPECT_EQ(error, "no such file");
}

// A damaged set on which libmysofa's parser never returns is refused once the time limit has passed,
// instead of hanging the run.
TEST(SofaReader, RefusesASetItCannotOpenInTime)
{
    const auto endless =
        juce::File(KALTO_FILE_CORPORA_DIR).getChildFile("sofa/regression-libmysofa-endless-0b9d6a84");
    ASSERT_TRUE(endless.existsAsFile());
    juce::String error;
    const auto started = juce::Time::getMillisecondCounterHiRes();
    EXPECT_EQ(SofaReader::read(endless, 48000.0, error, 1.0), nullptr);
    const double seconds = (juce::Time::getMillisecondCounterHiRes() - started) * 0.001;
    EXPECT_LT(seconds, 5.0);
    EXPECT_EQ(error, "not read within 1 s: a damaged SOFA file");
}
} // namespace
} // namespace kalto
