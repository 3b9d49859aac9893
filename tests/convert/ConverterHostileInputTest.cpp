// Damaged and hostile recorder files, run through the built command: every one ends in a refusal
// (exit 1 or 2 and one line) or in a conversion of no more audio than the file really holds, within
// bounded time and memory, with nothing temporary left behind and a report that parses.

#include "ConverterRun.h"
#include "ScratchFolder.h"
#include "TestAudio.h"
#include "WavFixture.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <functional>
#include <ostream>

namespace
{
constexpr int fixtureFrames = 4800;

// A 16-bit, 4-channel take with a bext and an iXML chunk, in RIFF or RF64.
WavFixture take(WavFixture::Container container = WavFixture::Container::riff)
{
    WavFixture f;
    f.audio = TestAudio::noise(4, fixtureFrames, 48000.0, 16, 0.3, 5);
    f.container = container;
    f.bext = WavFixture::bextPayload("SCENE=1 TAKE=2", "Recorder", 480000, "A=PCM,F=48000,W=16\r\n");
    f.ixml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BWFXML><IXML_VERSION>2.10</IXML_VERSION>"
             "<SCENE>1</SCENE><TAKE>2</TAKE></BWFXML>";
    return f;
}

std::string bytesOf(const WavFixture& fixture)
{
    ScratchFolder folder;
    const auto file = folder.file("f.wav");
    fixture.write(file);
    juce::MemoryBlock block;
    file.loadFileAsData(block);
    return std::string((const char*)block.getData(), block.getSize());
}

// Where the chunk id starts, found by walking the intact file; "RIFF"/"RF64" is the file's own.
size_t chunkAt(const std::string& bytes, const char* id)
{
    if (bytes.compare(0, 4, id) == 0)
        return 0;
    for (size_t p = 12; p + 8 <= bytes.size();)
    {
        if (bytes.compare(p, 4, id) == 0)
            return p;
        juce::uint32 size = 0;
        for (int i = 3; i >= 0; --i)
            size = (size << 8) | (unsigned char)bytes[p + 4 + (size_t)i];
        p += 8 + size + (size & 1);
    }
    ADD_FAILURE() << "no chunk " << id;
    return 0;
}

void put(std::string& bytes, size_t offset, juce::uint64 value, int width)
{
    const auto le = WavFixture::le(value, width);
    bytes.replace(offset, (size_t)width, le);
}

using Make = std::function<std::string()>;

// The take with one field of a chunk's payload (or its size field, at offset -4) set to value.
Make withField(WavFixture::Container container, const char* id, int offset, int width, juce::uint64 value)
{
    return [=]
    {
        auto bytes = bytesOf(take(container));
        put(bytes, chunkAt(bytes, id) + 8 + (size_t)offset, value, width);
        return bytes;
    };
}

Make withFixture(std::function<void(WavFixture&)> change)
{
    return [change]
    {
        auto f = take();
        change(f);
        return bytesOf(f);
    };
}

Make withIxml(const std::string& ixml)
{
    return withFixture([ixml](WavFixture& f) { f.ixml = ixml; });
}

Make withBytes(std::function<void(std::string&)> change)
{
    return [change]
    {
        auto bytes = bytesOf(take());
        change(bytes);
        return bytes;
    };
}

struct HostileCase
{
    std::string name;
    Make make;
    const char* extension = ".wav";
};

// The take as the framework writes it in another container (".aif" or ".flac"), then changed.
Make inContainer(const char* extension, std::function<void(std::string&)> change)
{
    return [extension, change]
    {
        ScratchFolder folder;
        const auto file = folder.file(juce::String("f") + extension);
        take().audio.write(file, 16);
        juce::MemoryBlock block;
        file.loadFileAsData(block);
        std::string bytes((const char*)block.getData(), block.getSize());
        change(bytes);
        return bytes;
    };
}

// The offset of an AIFF chunk's payload, found by walking the intact file.
size_t aiffChunk(const std::string& bytes, const char* id)
{
    for (size_t p = 12; p + 8 <= bytes.size();)
    {
        juce::uint32 size = 0;
        for (int i = 0; i < 4; ++i)
            size = (size << 8) | (unsigned char)bytes[p + 4 + (size_t)i];
        if (bytes.compare(p, 4, id) == 0)
            return p + 8;
        p += 8 + size + (size & 1);
    }
    ADD_FAILURE() << "no chunk " << id;
    return 0;
}

std::string entityBomb()
{
    std::string xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE BWFXML [\n<!ENTITY e0 \"laugh\">\n";
    for (int i = 1; i <= 12; ++i)
        xml += "<!ENTITY e" + std::to_string(i) + " \"" + std::string("&e") + std::to_string(i - 1) + ";" +
               std::string("&e") + std::to_string(i - 1) + ";&e" + std::to_string(i - 1) + ";&e" +
               std::to_string(i - 1) + ";\">\n";
    return xml + "]>\n<BWFXML><NOTE>&e12;</NOTE></BWFXML>";
}

std::vector<HostileCase> hostileCases()
{
    using C = WavFixture::Container;
    std::vector<HostileCase> cases;

    // Every size field: nothing, the 32-bit placeholder, and far past the end of the file.
    const std::pair<const char*, juce::uint64> sizes[] = {
        {"Zero", 0}, {"Max", 0xffffffff}, {"Huge", 0x7ffffff0}};
    for (const auto* id : {"RIFF", "fmt ", "bext", "iXML", "data"})
        for (const auto& [label, size] : sizes)
        {
            const auto idName = juce::String(id).trim().toStdString();
            cases.push_back({idName + "Size" + label, withField(C::riff, id, -4, 4, size)});
        }

    // RF64: a ds64 that lies about every size, is too short, or is missing.
    const std::pair<const char*, int> ds64Fields[] = {{"RiffSize", 0}, {"DataSize", 8}, {"SampleCount", 16}};
    for (const auto& [label, offset] : ds64Fields)
    {
        cases.push_back({std::string("Ds64") + label + "Zero", withField(C::rf64, "ds64", offset, 8, 0)});
        cases.push_back(
            {std::string("Ds64") + label + "Huge", withField(C::rf64, "ds64", offset, 8, 1ull << 62)});
        cases.push_back({std::string("Ds64") + label + "Max", withField(C::rf64, "ds64", offset, 8, ~0ull)});
    }
    cases.push_back({"Ds64TooShort", withField(C::rf64, "ds64", -4, 4, 4)});
    cases.push_back({"Ds64Missing", []
                     {
                         auto bytes = bytesOf(take(C::rf64));
                         bytes.replace(chunkAt(bytes, "ds64"), 4, "junk");
                         return bytes;
                     }});

    // The format: channel counts, bit depths, rates, alignment and tags no recorder writes.
    const std::tuple<const char*, int, int, juce::uint64> formatFields[] = {
        {"Channels0", 2, 2, 0},
        {"Channels65535", 2, 2, 65535},
        {"Bits0", 14, 2, 0},
        {"Bits12", 14, 2, 12},
        {"Bits64", 14, 2, 64},
        {"Bits255", 14, 2, 255},
        {"Rate0", 4, 4, 0},
        {"Rate1", 4, 4, 1},
        {"BlockAlign0", 12, 2, 0},
        {"BlockAlignHuge", 12, 2, 65535},
        {"UnknownFormatTag", 0, 2, 0x1234},
        {"ExtensibleWithoutExtension", 0, 2, 0xfffe}};
    for (const auto& [label, offset, width, value] : formatFields)
        cases.push_back({label, withField(C::riff, "fmt ", offset, width, value)});
    for (const auto& [label, rate] : {std::pair<const char*, juce::uint64>{"Rate2To31", 0x80000000},
                                      std::pair<const char*, juce::uint64>{"Rate2To32Minus1", 0xffffffff}})
        cases.push_back({label, withField(C::riff, "fmt ", 4, 4, rate)});

    // Chunks duplicated, missing or cut short.
    cases.push_back({"FmtTwiceSecondDisagrees", withBytes(
                                                    [](std::string& bytes)
                                                    {
                                                        auto second =
                                                            bytes.substr(chunkAt(bytes, "fmt "), 8 + 16);
                                                        put(second, 8 + 2, 1, 2); // one channel
                                                        bytes.insert(chunkAt(bytes, "data"), second);
                                                    })});
    cases.push_back(
        {"DataTwice", withFixture([](WavFixture& f)
                                  { f.afterData = WavFixture::chunk("data", std::string(800, '\x7f')); })});
    cases.push_back({"FmtMissing", withBytes([](std::string& bytes)
                                             { bytes.replace(chunkAt(bytes, "fmt "), 4, "junk"); })});
    cases.push_back(
        {"DataMissing", withBytes([](std::string& bytes) { bytes.resize(chunkAt(bytes, "data")); })});
    cases.push_back({"CutInTheHeader", withBytes([](std::string& bytes) { bytes.resize(30); })});
    cases.push_back({"CutInAFrame",
                     withBytes([](std::string& bytes) { bytes.resize(chunkAt(bytes, "data") + 8 + 803); })});
    cases.push_back({"Empty", [] { return std::string(); }});

    // bext: garbage, too short, not UTF-8, a coding history without end.
    cases.push_back({"BextGarbage", withFixture(
                                        [](WavFixture& f)
                                        {
                                            juce::Random random(7);
                                            for (auto& c : f.bext)
                                                c = (char)random.nextInt(256);
                                        })});
    cases.push_back({"BextTooShort", withFixture([](WavFixture& f) { f.bext.resize(10); })});
    cases.push_back({"BextNotUtf8", withFixture(
                                        [](WavFixture& f) {
                                            f.bext = WavFixture::bextPayload("\xff\xfe\xc3(", "\x80\x81", 0,
                                                                             "A=\xe2\x28\xa1\r\n");
                                        })});
    cases.push_back(
        {"BextHistoryWithoutEnd",
         withFixture([](WavFixture& f)
                     { f.bext = WavFixture::bextPayload("d", "o", 0, std::string(100000, 'A')); })});

    // iXML: garbage, not UTF-8, unfinished, entities that expand or reach outside, deep nesting and
    // text beside the elements.
    cases.push_back({"IxmlBinaryGarbage",
                     withIxml(std::string("\x00\x01\xff<\x3c\x3e&;\x00", 9) + std::string(300, '\xee'))});
    cases.push_back(
        {"IxmlNotUtf8", withIxml("<BWFXML><NOTE>\xff\xfe\xc3(\xe2\x28</NOTE><SCENE>\x80</SCENE></BWFXML>")});
    cases.push_back({"IxmlUnfinished", withIxml("<BWFXML><SCENE>1</SCENE><TAKE")});
    cases.push_back({"IxmlEntityExpansion", withIxml(entityBomb())});
    cases.push_back(
        {"IxmlExternalEntity",
         withIxml("<?xml version=\"1.0\"?><!DOCTYPE BWFXML [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                  "<BWFXML><NOTE>&x;</NOTE></BWFXML>")});
    cases.push_back({"IxmlDeepNesting", withIxml(juce::String::repeatedString("<a>", 200000).toStdString())});
    cases.push_back(
        {"IxmlTextBesideElements",
         withIxml("<BWFXML>loose text<TRACK_LIST>more<TRACK>and more<NAME>n</NAME></TRACK></TRACK_LIST>"
                  "</BWFXML>")});

    // AIFF and FLAC, read by other code than our own.
    cases.push_back({"AiffChannels0",
                     inContainer(".aif", [](std::string& b)
                                 { b[aiffChunk(b, "COMM")] = b[aiffChunk(b, "COMM") + 1] = 0; }),
                     ".aif"});
    cases.push_back({"AiffBits255",
                     inContainer(".aif", [](std::string& b) { b[aiffChunk(b, "COMM") + 7] = (char)255; }),
                     ".aif"});
    cases.push_back({"FlacClaims2To36Samples",
                     inContainer(".flac",
                                 [](std::string& b)
                                 {
                                     // STREAMINFO's 36-bit sample count: the low nibble of byte 21
                                     // and the four bytes after it.
                                     b[21] = (char)(b[21] | 0x0f);
                                     for (size_t i = 22; i < 26; ++i)
                                         b[i] = (char)0xff;
                                 }),
                     ".flac"});
    return cases;
}

void PrintTo(const HostileCase& c, std::ostream* out)
{
    *out << c.name;
}

class ConverterHostileInput : public testing::TestWithParam<HostileCase>
{
};

TEST_P(ConverterHostileInput, RefusesOrConvertsWhatIsThereWithinBounds)
{
    const auto& c = GetParam();

    ScratchFolder folder;
    const auto input = folder.file(juce::String("in") + c.extension);
    const auto bytes = c.make();
    // (The framework deletes a file replaced with nothing.)
    ASSERT_TRUE(bytes.empty() ? input.create().wasOk() : input.replaceWithData(bytes.data(), bytes.size()));
    const auto output = folder.file("out.wav");
    const auto report = folder.file("report.json");

    ConverterRun::Options options;
    options.timeoutSeconds = 60;
    const auto run = ConverterRun::run({input.getFullPathName().toStdString(), "-o",
                                        output.getFullPathName().toStdString(), "--report",
                                        report.getFullPathName().toStdString(), "--quiet"},
                                       options);

    ASSERT_FALSE(run.timedOut) << "still running after 60 s";
    ASSERT_TRUE(run.exitCode == 0 || run.exitCode == 1 || run.exitCode == 2)
        << "exit " << run.exitCode << "\n"
        << run.err;
    if (run.exitCode == 0)
    {
        // Never more than the file holds: a length field that lies must not make frames up.
        const auto written = TestAudio::read(output);
        EXPECT_EQ(written.channels.size(), 4u);
        EXPECT_LE(written.frames(), fixtureFrames);
    }
    else
    {
        EXPECT_EQ(run.errorLines().size(), 1) << run.err;
        EXPECT_FALSE(output.exists());
    }
    for (const auto& name : folder.names())
        EXPECT_TRUE(name == input.getFileName() || name == "out.wav" || name == "report.json")
            << name << " left behind";
    if (report.exists())
    {
        const auto parsed = nlohmann::json::parse(report.loadFileAsString().toStdString(), nullptr, false);
        EXPECT_FALSE(parsed.is_discarded()) << "the report does not parse";
    }
#if !defined(__SANITIZE_ADDRESS__)
    // Peak resident memory from wait4: a header that claims gigabytes must not make us allocate
    // them. (The address sanitizer's own shadow memory and quarantine would hide that figure.)
    EXPECT_LT(run.maxResidentKb, 200 * 1024);
#endif
}

INSTANTIATE_TEST_SUITE_P(DamagedFiles, ConverterHostileInput, testing::ValuesIn(hostileCases()),
                         [](const testing::TestParamInfo<HostileCase>& info) { return info.param.name; });
} // namespace
