// The binaural render checked from outside: by the built command (options, refusals, the report)
// and against another renderer.

#include "core/BinauralStage.h"
#include "core/ComplexFft.h"
#include "io/Sha256.h"
#include "io/SofaReader.h"
#include "ConverterRun.h"
#include "EarAnalysis.h"
#include "ScratchFolder.h"
#include "TestAudio.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>

namespace kalto
{
namespace
{
std::string path(const juce::File& file)
{
    return file.getFullPathName().toStdString();
}

// ffmpeg run with the arguments given: what it printed, and whether it exited with 0.
std::pair<juce::String, bool> ffmpeg(const juce::StringArray& arguments)
{
    juce::StringArray command{"ffmpeg", "-hide_banner", "-nostdin"};
    command.addArray(arguments);
    juce::ChildProcess process;
    if (!process.start(command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return {"ffmpeg did not start", false};
    const auto printed = process.readAllProcessOutput();
    return {printed, process.waitForProcessToFinish(120000) && process.getExitCode() == 0};
}

// a convolved with b, by one transform.
std::vector<double> convolve(const std::vector<double>& a, const std::vector<double>& b)
{
    const int size = ComplexFft::nextPowerOfTwo((int)(a.size() + b.size()));
    const ComplexFft fft(size);
    std::vector<ComplexFft::Complex> x((size_t)size), y((size_t)size);
    std::copy(a.begin(), a.end(), x.begin());
    std::copy(b.begin(), b.end(), y.begin());
    fft.forward(x.data());
    fft.forward(y.data());
    for (size_t k = 0; k < x.size(); ++k)
        x[k] *= y[k];
    fft.inverse(x.data());
    std::vector<double> out(a.size() + b.size() - 1);
    for (size_t n = 0; n < out.size(); ++n)
        out[n] = x[n].real();
    return out;
}

class BinauralTools : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!SofaReader::defaultFile().existsAsFile())
            GTEST_SKIP() << "no default head-related set";
        TestAudio::noise(4, 24000, 48000.0, 24, 0.2, 9).write(input, 24);
    }

    ScratchFolder folder;
    juce::File input = folder.file("take.wav");
};

TEST_F(BinauralTools, CommandRendersTwoEarsAndReportsTheSet)
{
    const auto output = folder.file("ears.flac"), report = folder.file("report.json");
    const auto run = ConverterRun::run(
        {"--format", "binaural", path(input), "-o", path(output), "--report", path(report)});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("binaural through default.sofa"), std::string::npos) << run.out;
    const auto ears = TestAudio::read(output);
    ASSERT_EQ(ears.channels.size(), 2u);
    EXPECT_EQ(ears.frames(), 24000);

    const auto json = nlohmann::json::parse(report.loadFileAsString().toStdString());
    const auto& set = json["settings"]["hrtf"];
    EXPECT_EQ(set["file"], path(SofaReader::defaultFile()));
    juce::MemoryBlock bytes;
    ASSERT_TRUE(SofaReader::defaultFile().loadFileAsData(bytes));
    EXPECT_EQ(set["sha256"], Sha256::of(bytes.getData(), bytes.getSize()).toStdString());
}

// Sets of our own, written by tools/make_sofa_corpus.py: false when it cannot run here.
bool writeSphereSet(const juce::File& file, const juce::String& quietEar = {})
{
    juce::StringArray command{"/usr/bin/python3", KALTO_SOURCE_DIR "/tools/make_sofa_corpus.py", "--set",
                              file.getFullPathName()};
    if (quietEar.isNotEmpty())
        command.addArray({"--quiet-ear", quietEar});
    juce::ChildProcess process;
    return process.start(command, juce::ChildProcess::wantStdErr) && process.waitForProcessToFinish(60000) &&
           process.getExitCode() == 0 && file.existsAsFile();
}

double rms(const std::vector<double>& samples)
{
    double sum = 0.0;
    for (const double s : samples)
        sum += s * s;
    return std::sqrt(sum / (double)samples.size());
}

TEST_F(BinauralTools, AnotherSetIsRenderedThroughAndADamagedOneRefused)
{
    // The set's responses, not only its name, reach the output: a made-up sphere renders otherwise
    // than the default head, and turning one ear of it down 20 dB moves the balance between the
    // ears by that much (the loudness normalisation and equaliser treat both ears alike). A copy
    // cut short is refused before anything is written.
    const auto sphere = folder.file("sphere.sofa"), quiet = folder.file("quiet-right.sofa");
    if (!writeSphereSet(sphere) || !writeSphereSet(quiet, "right"))
        GTEST_SKIP() << "tools/make_sofa_corpus.py cannot write sets here (python3-netcdf4)";

    const auto render = [this](const juce::File& set, const char* name)
    {
        const auto output = folder.file(name);
        std::vector<std::string> arguments{"--format", "binaural", path(input), "-o", path(output)};
        if (set != juce::File())
            arguments.insert(arguments.begin(), {"--hrtf", path(set)});
        const auto run = ConverterRun::run(arguments);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return TestAudio::read(output);
    };
    const auto byDefault = render({}, "default.wav"), bySphere = render(sphere, "sphere.wav"),
               byQuiet = render(quiet, "quiet.wav");
    ASSERT_EQ(bySphere.channels.size(), 2u);
    ASSERT_EQ(byQuiet.channels.size(), 2u);
    ASSERT_EQ(byDefault.frames(), bySphere.frames());

    std::vector<double> difference(bySphere.channels[0].size());
    for (size_t n = 0; n < difference.size(); ++n)
        difference[n] = bySphere.channels[0][n] - byDefault.channels[0][n];
    EXPECT_GT(rms(difference), 0.1 * rms(byDefault.channels[0]));

    const auto balanceDb = [](const TestAudio& ears)
    { return 20.0 * std::log10(rms(ears.channels[0]) / rms(ears.channels[1])); };
    EXPECT_NEAR(balanceDb(byQuiet) - balanceDb(bySphere), 20.0, 0.5);

    juce::MemoryBlock whole;
    ASSERT_TRUE(sphere.loadFileAsData(whole));
    const auto cut = folder.file("cut.sofa");
    ASSERT_TRUE(cut.replaceWithData(whole.getData(), whole.getSize() / 2));
    const auto run = ConverterRun::run(
        {"--format", "binaural", "--hrtf", path(cut), path(input), "-o", path(folder.file("c.wav"))});
    EXPECT_NE(run.exitCode, 0);
    ASSERT_EQ(run.errorLines().size(), 1) << run.err;
    EXPECT_NE(run.err.find("--hrtf " + path(cut)), std::string::npos) << run.err;
    EXPECT_FALSE(folder.file("c.wav").exists());
}

TEST_F(BinauralTools, UnusableSetsAndContainersAreRefusedInOneLine)
{
    juce::MemoryBlock sofa;
    ASSERT_TRUE(SofaReader::defaultFile().loadFileAsData(sofa));
    const auto truncated = folder.file("truncated.sofa");
    ASSERT_TRUE(truncated.replaceWithData(sofa.getData(), sofa.getSize() / 3));
    const auto text = folder.file("text.sofa");
    ASSERT_TRUE(text.replaceWithText("hello\n"));

    struct Case
    {
        std::vector<std::string> options;
        std::string output, says;
    };
    const std::vector<Case> cases{
        {{"--format", "binaural", "--hrtf", path(folder.file("missing.sofa"))},
         "a.wav",
         "missing.sofa: no such file"},
        {{"--format", "binaural", "--hrtf", path(truncated)}, "b.wav", "--hrtf " + path(truncated)},
        {{"--format", "binaural", "--hrtf", path(text)}, "c.wav", "--hrtf " + path(text)},
        {{"--hrtf", path(SofaReader::defaultFile())}, "d.wav", "--hrtf applies to --format binaural"},
        {{"--format", "binaural"}, "e.amb", ".amb files hold FuMa only"},
        {{"--format", "binaural"}, "f.mov", "describes ambiX only"},
        {{"--batch", "--format", "binaural", "--hrtf", path(text)}, "out", "--hrtf " + path(text)},
    };
    for (const auto& c : cases)
    {
        auto arguments = c.options;
        for (const auto& more : {path(input), std::string("-o"), path(folder.file(c.output))})
            arguments.push_back(more);
        const auto run = ConverterRun::run(arguments);
        EXPECT_NE(run.exitCode, 0) << c.says;
        ASSERT_EQ(run.errorLines().size(), 1) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_FALSE(folder.file(c.output).exists()) << c.output;
    }
}

// At the set's own rate (44.1 kHz), so neither renderer resamples: Debian's FFmpeg 5.1 sofalizer
// resamples a set otherwise than libmysofa's reader does (an impulse through one measurement at
// 48 kHz correlates only 0.78 with libmysofa's resampled response, while at 44.1 kHz it is the
// measured response exactly), which scattered the bands by up to 1.7 dB at 48 kHz.
TEST_F(BinauralTools, AnotherRendererAgreesOnTheEarResponses)
{
    // ffmpeg's sofalizer hears the same eight loudspeaker feeds through the same set. The feeds are
    // ours (decode, crossover and equaliser), so agreement proves the rest: the nearest measured
    // directions and the convolution with the ear responses and their sum.
    if (const auto [filters, ran] = ffmpeg({"-filters"}); !ran || !filters.contains("sofalizer"))
        GTEST_SKIP() << "no ffmpeg with the sofalizer filter";

    constexpr double rate = 44100.0;
    juce::String error;
    const auto set = SofaReader::read(SofaReader::defaultFile(), rate, error);
    ASSERT_NE(set, nullptr) << error;
    BinauralStage stage(std::make_shared<const BinauralDecoder>(*set));
    stage.prepare(rate, 1 << 17);
    const auto& decoder = *stage.getDecoder();

    // Independent noise on W, X, Y and Z: every filter and loudspeaker plays its part.
    const auto noise = TestAudio::noise(4, 48000, rate, 32, 0.1, 21);
    const int frames = noise.frames() + 2 * decoder.getLength() + stage.getLatencyFrames();
    std::array<std::vector<double>, 4> wxyz;
    for (size_t ch = 0; ch < 4; ++ch)
    {
        wxyz[ch] = noise.channels[ch];
        wxyz[ch].resize((size_t)frames, 0.0);
    }

    juce::AudioBuffer<double> chunk(4, frames);
    const std::array<int, 4> ambixOf{0, 3, 1, 2};
    for (int ch = 0; ch < 4; ++ch)
        chunk.copyFrom(ambixOf[(size_t)ch], 0, wxyz[(size_t)ch].data(), frames);
    stage.process(chunk, frames);
    std::array<std::vector<double>, 2> ours;
    for (int ear = 0; ear < 2; ++ear)
        ours[(size_t)ear].assign(chunk.getReadPointer(ear), chunk.getReadPointer(ear) + frames);

    TestAudio feeds;
    feeds.sampleRate = rate;
    juce::StringArray speakers;
    // sofalizer in Debian's FFmpeg 5.1 puts a named position on the input channel whose index is
    // the name's channel id, so these names address the eight feeds in order.
    const char* names[] = {"FL", "FR", "FC", "LFE", "BL", "BR", "FLC", "FRC"};
    ASSERT_EQ(decoder.getLoudspeakers().size(), 8u);
    for (int s = 0; s < 8; ++s)
    {
        std::vector<double> feed((size_t)frames, 0.0);
        for (int ch = 0; ch < 4; ++ch)
        {
            const auto part = convolve(wxyz[(size_t)ch], decoder.feedFilter(s, ch));
            for (int n = 0; n < frames; ++n)
                feed[(size_t)n] += part[(size_t)n];
        }
        feeds.channels.push_back(std::move(feed));
        const auto& d = decoder.getLoudspeakers()[(size_t)s].direction;
        const double azimuth = juce::radiansToDegrees(std::atan2(d[1], d[0]));
        const double elevation = juce::radiansToDegrees(std::asin(juce::jlimit(-1.0, 1.0, d[2])));
        speakers.add(juce::String(names[s]) + " " + juce::String(azimuth, 4) + " " +
                     juce::String(elevation, 4));
    }
    const auto feedFile = folder.file("feeds.wav"), theirsFile = folder.file("theirs.wav");
    feeds.write(feedFile, 32);
    const juce::String filters = "channelmap=map=0|1|2|3|4|5|6|7:channel_layout=octagonal,sofalizer=sofa=" +
                                 SofaReader::defaultFile().getFullPathName() +
                                 ":type=time:radius=1.4:speakers=" + speakers.joinIntoString("|");
    const auto [log, ran] = ffmpeg({"-y", "-i", feedFile.getFullPathName(), "-af", filters, "-c:a",
                                    "pcm_f32le", theirsFile.getFullPathName()});
    ASSERT_TRUE(ran) << log;
    const auto theirs = TestAudio::read(theirsFile);
    ASSERT_EQ(theirs.channels.size(), 2u);

    std::array<std::vector<double>, 2> difference;
    double mean = 0.0;
    for (int ear = 0; ear < 2; ++ear)
    {
        const auto a = EarAnalysis::bandLevelsDb(ours[(size_t)ear], rate, 100.0, 12000.0);
        const auto b = EarAnalysis::bandLevelsDb(theirs.channels[(size_t)ear], rate, 100.0, 12000.0);
        for (size_t i = 0; i < a.size(); ++i)
        {
            difference[(size_t)ear].push_back(a[i] - b[i]);
            mean += (a[i] - b[i]) / (2.0 * (double)a.size());
        }
    }
    double worst = 0.0;
    for (const auto& ear : difference)
        for (const double d : ear)
            worst = std::max(worst, std::abs(d - mean));
    std::printf("sofalizer: overall gain %+.2f dB, then within %.2f dB per third octave, 100 Hz to 12 kHz\n",
                mean, worst);
    EXPECT_LE(worst, 0.25);
}
} // namespace
} // namespace kalto
