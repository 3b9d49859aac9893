// A field recorder's bext and iXML reach the B-format file: the same time reference and
// descriptions, a coding-history line for the conversion, and an iXML naming the new channels.

#include "ConverterRun.h"
#include "ScratchFolder.h"
#include "TestAudio.h"
#include "io/WavFileReader.h"
#include "WavFixture.h"

#include <gtest/gtest.h>

namespace kalto
{
namespace
{
std::string path(const juce::File& file)
{
    return file.getFullPathName().toStdString();
}

// Ends in CR LF, so the line added by the conversion starts on a line of its own and the expected
// history is a plain concatenation.
const std::string recorderHistory = "A=PCM,F=48000,W=24,M=mono,T=field recorder\r\n";
// 1,728,012,345 samples, which at 48000 Hz is 36000.2571875 seconds; the mediainfo check below
// looks for that delay.
const juce::uint64 timeReference = 48000ull * 3600 * 10 + 12345; // 10:00:00 and a bit, past 2^31

// Builds a recorder's file in memory; nothing is on disk until the caller writes it, so a test can
// still replace a field, as the mono test does with bext.
WavFixture take(int numChannels, juce::uint64 startSample, juce::uint32 seed)
{
    WavFixture f;
    f.audio = TestAudio::noise(numChannels, 2000, 48000.0, 24, 0.3, seed);
    f.bits = 24;
    f.bext = WavFixture::bextPayload("SCENE=12 TAKE=3 NOTE=wind", "FieldRec 8", startSample, recorderHistory);
    // Lists a single track called capsule whatever numChannels is, so the names W, X, Y and Z in
    // an output cannot have been copied from here. The escaped ampersand shows whether text
    // survives being parsed and written again.
    f.ixml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BWFXML><IXML_VERSION>2.10</IXML_VERSION>"
        "<SCENE>12</SCENE><TAKE>3</TAKE><NOTE>wind &amp; rain</NOTE><TRACK_LIST><TRACK_COUNT>1</TRACK_COUNT>"
        "<TRACK><CHANNEL_INDEX>1</CHANNEL_INDEX><NAME>capsule</NAME></TRACK></TRACK_LIST></BWFXML>";
    return f;
}

// Names in document order. A track without a NAME adds an empty string, so the number of tracks
// still shows; a missing TRACK_LIST gives an empty array.
juce::StringArray trackNames(const juce::XmlElement& root)
{
    juce::StringArray names;
    if (auto* list = root.getChildByName("TRACK_LIST"))
        for (auto* track : list->getChildWithTagNameIterator("TRACK"))
            names.add(track->getChildElementAllSubText("NAME", {}));
    return names;
}

// What one --format value should leave in the file. ambisonicFormat is checked twice, in the iXML
// and at the end of the coding history.
struct ConventionCase
{
    const char* format;
    juce::StringArray names;
    const char *ambisonicFormat, *order, *norm;
};

TEST(ConverterMetadata, CarriesBextAndIxmlIntoWavOutputs)
{
    // The names follow the channel order: ACN puts Y and Z before X, FuMa runs W, X, Y, Z.
    const ConventionCase cases[] = {{"ambix", {"W", "Y", "Z", "X"}, "ambiX", "ACN", "SN3D"},
                                    {"fuma", {"W", "X", "Y", "Z"}, "FuMa", "FuMa", "FuMa"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.format);
        // A fresh folder per case, so the second format cannot be judged by the first one's
        // out.wav.
        ScratchFolder folder;
        take(4, timeReference, 1).write(folder.file("take.wav"));
        const auto run = ConverterRun::run(
            {path(folder.file("take.wav")), "-o", path(folder.file("out.wav")), "--format", c.format});
        ASSERT_EQ(run.exitCode, 0) << run.err;

        juce::String error;
        auto reader = WavFileReader::open(folder.file("out.wav"), error);
        ASSERT_NE(reader, nullptr) << error;
        const auto& m = reader->getMetadata();
        ASSERT_TRUE(m.hasBext);
        EXPECT_EQ(m.timeReference, timeReference);
        EXPECT_EQ(m.description, "SCENE=12 TAKE=3 NOTE=wind");
        EXPECT_EQ(m.originator, "FieldRec 8");
        // take() does not pass the reference, date or time; these are the values that bextPayload
        // fills in.
        EXPECT_EQ(m.originatorReference, "REF-0001");
        EXPECT_EQ(m.originationDate, "2026-12-17");
        EXPECT_EQ(m.originationTime, "10:00:00");
        // The recorder's line must come first and unchanged, followed by exactly one new line. Its
        // W=24 also pins the output's bit depth when no sample format is given.
        EXPECT_EQ(m.codingHistory, recorderHistory +
                                       "A=PCM,F=48000,W=24,M=multichannel,T=kalto-convert B-format " +
                                       c.ambisonicFormat + "\r\n");

        const auto ixml = juce::XmlDocument::parse(juce::String::fromUTF8(m.ixml.data(), (int)m.ixml.size()));
        ASSERT_NE(ixml, nullptr) << m.ixml;
        EXPECT_EQ(ixml->getChildElementAllSubText("SCENE", {}), "12");
        // Read back through the XML parser, so the escaped ampersand appears as a plain one.
        EXPECT_EQ(ixml->getChildElementAllSubText("NOTE", {}), "wind & rain");
        EXPECT_EQ(trackNames(*ixml), c.names);
        // The input has no ASWG element, so this one has to come from the conversion.
        auto* aswg = ixml->getChildByName("ASWG");
        ASSERT_NE(aswg, nullptr) << m.ixml;
        EXPECT_EQ(aswg->getChildElementAllSubText("ambisonicFormat", {}), c.ambisonicFormat);
        EXPECT_EQ(aswg->getChildElementAllSubText("ambisonicChnOrder", {}), c.order);
        EXPECT_EQ(aswg->getChildElementAllSubText("ambisonicNorm", {}), c.norm);
    }
}

// The four files differ in description and in noise, while their time reference is the same. The
// description therefore shows which file the metadata came from.
TEST(ConverterMetadata, FourMonoFilesGiveTheFirstFilesMetadata)
{
    ScratchFolder folder;
    std::vector<std::string> arguments;
    for (int capsule = 0; capsule < 4; ++capsule)
    {
        auto f = take(1, timeReference, (juce::uint32)capsule);
        f.bext =
            WavFixture::bextPayload("capsule " + std::to_string(capsule + 1), "FieldRec 8", timeReference);
        const auto file = folder.file("c" + juce::String(capsule + 1) + ".wav");
        f.write(file);
        arguments.push_back(path(file));
    }
    arguments.insert(arguments.end(), {"-o", path(folder.file("out.wav"))});
    ASSERT_EQ(ConverterRun::run(arguments).exitCode, 0);

    juce::String error;
    auto reader = WavFileReader::open(folder.file("out.wav"), error);
    ASSERT_NE(reader, nullptr) << error;
    EXPECT_EQ(reader->getMetadata().description, "capsule 1");
    EXPECT_EQ(reader->getMetadata().timeReference, timeReference);
}

// The conversion still succeeds, and the error output holds one line and no more, so a second
// notice or an unrelated warning fails the test too.
TEST(ConverterMetadata, AiffAndFlacOutputsSayOnceThatItWasNotCarried)
{
    ScratchFolder folder;
    take(4, timeReference, 1).write(folder.file("take.wav"));
    for (const char* name : {"out.aiff", "out.flac"})
    {
        const auto run = ConverterRun::run({path(folder.file("take.wav")), "-o", path(folder.file(name))});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const auto lines = run.errorLines();
        ASSERT_EQ(lines.size(), 1) << run.err;
        EXPECT_TRUE(lines[0].contains("not carried")) << lines[0];
    }
}

// Readers written elsewhere see the same time reference and descriptions in the output as in the
// input.
juce::String runTool(const juce::StringArray& command)
{
    // Captures standard output alone, so that a tool's messages on standard error do not spoil the
    // JSON the callers parse. The output is read before waiting, since a tool blocked on a full
    // pipe would never finish. A tool that cannot start gives an empty string.
    juce::ChildProcess process;
    if (!process.start(command, juce::ChildProcess::wantStdOut))
        return {};
    auto out = process.readAllProcessOutput();
    process.waitForProcessToFinish(30000);
    return out;
}

TEST(ConverterMetadata, OtherReadersSeeTheSameTimeReferenceAndDescription)
{
    const juce::File ffprobe("/usr/bin/ffprobe"), mediainfo("/usr/bin/mediainfo");
    if (!ffprobe.existsAsFile() || !mediainfo.existsAsFile())
        GTEST_SKIP() << "ffprobe or mediainfo is not installed";

    ScratchFolder folder;
    take(4, timeReference, 1).write(folder.file("take.wav"));
    const auto run = ConverterRun::run({path(folder.file("take.wav")), "-o", path(folder.file("out.wav"))});
    ASSERT_EQ(run.exitCode, 0) << run.err;

    // What each tool shows of the bext chunk, as "name=value" lines.
    auto shown = [&](const juce::File& file)
    {
        juce::StringArray fields;
        const auto probe =
            juce::JSON::parse(runTool({ffprobe.getFullPathName(), "-v", "error", "-show_format", "-of",
                                       "json", file.getFullPathName()}));
        // A tag the tool does not report still adds its line, with nothing after the equals sign,
        // so the lists for input and output stay comparable entry by entry.
        for (const char* tag :
             {"time_reference", "comment", "encoded_by", "originator_reference", "date", "creation_time"})
            fields.add(juce::String("ffprobe ") + tag + "=" + probe["format"]["tags"][tag].toString());

        const auto info = juce::JSON::parse(
            runTool({mediainfo.getFullPathName(), "--Output=JSON", file.getFullPathName()}));
        // mediainfo lists the general section first and the audio track second; the descriptions
        // are in the former and the delay in the latter.
        const auto general = info["media"]["track"][0], audio = info["media"]["track"][1];
        fields.add("mediainfo Description=" + general["Description"].toString());
        fields.add("mediainfo Producer=" + general["Producer"].toString());
        fields.add("mediainfo Encoded_Date=" + general["Encoded_Date"].toString());
        fields.add("mediainfo Delay=" + audio["Delay"].toString() + " from " +
                   audio["Delay_Source"].toString());
        return fields;
    };

    const auto output = shown(folder.file("out.wav"));
    // Equality alone would also hold if the tools showed nothing for either file, so the checks
    // below demand actual values.
    EXPECT_EQ(output, shown(folder.file("take.wav")));
    EXPECT_TRUE(output.contains("ffprobe time_reference=" + juce::String(timeReference)))
        << output.joinIntoString("\n");
    EXPECT_TRUE(output.contains("ffprobe comment=SCENE=12 TAKE=3 NOTE=wind")) << output.joinIntoString("\n");
    EXPECT_TRUE(output.contains("mediainfo Description=SCENE=12 TAKE=3 NOTE=wind"))
        << output.joinIntoString("\n");
    // 1728012345 / 48000 = 36000.2571875 seconds; the same figure is accepted with or without
    // trailing zeros.
    EXPECT_TRUE(output.contains("mediainfo Delay=36000.2571875 from Container (bext)") ||
                output.contains("mediainfo Delay=36000.257187500 from Container (bext)"))
        << output.joinIntoString("\n");

    // The bext loudness fields are marked unset, so a reader shows no figure for them (with zeros
    // it showed a measured loudness of 0.00).
    const auto info = juce::JSON::parse(
        runTool({mediainfo.getFullPathName(), "--Output=JSON", folder.file("out.wav").getFullPathName()}));
    const auto shownText = juce::JSON::toString(info, true);
    // Shows that mediainfo really reported on the file; on an empty text the absence checks below
    // would pass for nothing.
    ASSERT_TRUE(shownText.contains("\"Delay\"")) << shownText;
    for (const char* figure : {"Loudness", "TruePeak"})
        EXPECT_FALSE(shownText.containsIgnoreCase(figure)) << shownText;
}

// A FLAC output names its convention where FLAC readers look, in its Vorbis comments, as metaflac
// lists them: no speaker positions for B-format (the zero mask of a WAV output), left and right for
// UHJ, and the ambisonic format, channel ordering, normalisation and order.
TEST(ConverterMetadata, FlacOutputsNameTheirConventionInVorbisComments)
{
    const juce::File metaflac("/usr/bin/metaflac");
    if (!metaflac.existsAsFile())
        GTEST_SKIP() << "metaflac is not installed";

    ScratchFolder folder;
    take(4, timeReference, 1).write(folder.file("take.wav"));
    // The comments are compared as a whole list, so their order counts and an extra one fails.
    // Mask 0x0003 is front left (1) plus front right (2). UHJ is a stereo pair, so it gets no
    // ordering, normalisation or order.
    const struct
    {
        const char* format;
        juce::StringArray comments;
    } cases[] = {
        {"ambix",
         {"WAVEFORMATEXTENSIBLE_CHANNEL_MASK=0x0000", "AMBISONIC_FORMAT=ambiX",
          "AMBISONIC_CHANNEL_ORDERING=ACN", "AMBISONIC_NORMALIZATION=SN3D", "AMBISONIC_ORDER=1"}},
        {"fuma",
         {"WAVEFORMATEXTENSIBLE_CHANNEL_MASK=0x0000", "AMBISONIC_FORMAT=FuMa",
          "AMBISONIC_CHANNEL_ORDERING=FuMa", "AMBISONIC_NORMALIZATION=FuMa", "AMBISONIC_ORDER=1"}},
        {"uhj", {"WAVEFORMATEXTENSIBLE_CHANNEL_MASK=0x0003", "AMBISONIC_FORMAT=UHJ"}},
    };
    for (const auto& c : cases)
    {
        const auto out = folder.file(juce::String(c.format) + ".flac");
        const auto run =
            ConverterRun::run({path(folder.file("take.wav")), "--format", c.format, "-o", path(out)});
        ASSERT_EQ(run.exitCode, 0) << run.err;

        juce::StringArray comments;
        // metaflac prints each entry as comment[0]: NAME=value. Filtering on the prefix drops the
        // vendor string and the block header, and cutting after the first colon and space leaves
        // NAME=value.
        for (const auto& line :
             juce::StringArray::fromLines(runTool({metaflac.getFullPathName(), "--list",
                                                   "--block-type=VORBIS_COMMENT", out.getFullPathName()})))
            if (line.trim().startsWith("comment["))
                comments.add(line.fromFirstOccurrenceOf(": ", false, false));
        EXPECT_EQ(comments, c.comments) << c.format;
    }
}
} // namespace
} // namespace kalto
