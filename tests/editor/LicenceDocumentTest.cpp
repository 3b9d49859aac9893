#include "BinaryData.h"
#include "editor/DocumentOpener.h"
#include "editor/MainWindow.h"
#include "processor/ZedUdurudavorAudioProcessor.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
// Points the per-user temporary folder at a folder whose name a command interpreter would expand
// or split, and gives the main window an opener that records the arguments it was started with.
class LicenceDocumentTest : public ::testing::Test
{
protected:
    LicenceDocumentTest()
    {
        // Named after the process as well: ctest runs the tests of this fixture in parallel
        // processes, which would otherwise pick the same free name at the same moment.
        root = juce::File::getSpecialLocation(juce::File::tempDirectory)
                   .getNonexistentChildFile("kalto licence test " + juce::String((int)getpid()), "", false);
        oddFolder = root.getChildFile("a b $HOME `echo x` \"q\" \\n 'c'");
        EXPECT_TRUE(oddFolder.createDirectory().wasOk());

        if (const char* previous = std::getenv("TMPDIR"))
            savedTmpDir = previous;
        setenv("TMPDIR", oddFolder.getFullPathName().toRawUTF8(), 1);

        calls = root.getChildFile("calls.txt");
        const auto script = root.getChildFile("record-opener");
        script.replaceWithText("#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" + calls.getFullPathName() +
                                   "'\n",
                               false, false, "\n");
        script.setExecutePermission(true);
        window.setDocumentOpener(std::make_unique<kalto::DocumentOpener>(script.getFullPathName()));
    }

    ~LicenceDocumentTest() override
    {
        if (savedTmpDir.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", savedTmpDir.c_str(), 1);
        root.deleteRecursively();
    }

    // The opener's calls so far, one "argument count|first argument" per line, waiting up to ten
    // seconds for the expected number to arrive.
    juce::StringArray waitForCalls(int expected)
    {
        for (int waited = 0; waited < 10000; waited += 20)
        {
            auto lines = juce::StringArray::fromLines(calls.loadFileAsString().trimEnd());
            lines.removeEmptyStrings();
            if (lines.size() >= expected)
                return lines;
            juce::Thread::sleep(20);
        }
        return juce::StringArray::fromLines(calls.loadFileAsString().trimEnd());
    }

    static std::string withCrLf(const std::string& text)
    {
        std::string result;
        for (char c : text)
        {
            if (c == '\n')
                result += '\r';
            result += c;
        }
        return result;
    }

    juce::File root, oddFolder, calls;
    std::string savedTmpDir;
    ZedUdurudavorAudioProcessor processor{ZedUdurudavorAudioProcessor::Analytics::disabled};
    MainWindow window{processor, processor.parameterTree, {}, "MainWindow"};
};
} // namespace

TEST_F(LicenceDocumentTest, WritesTheDocumentWithCrLfLineEndsReplacingAnEarlierCopy)
{
    const auto expectedFile = oddFolder.getChildFile("Taveln End User Licence Agreement.rtf");
    expectedFile.replaceWithText(juce::String::repeatedString("stale ", 10000));

    const auto written = MainWindow::writeLicenceDocument();
    EXPECT_EQ(written, expectedFile);

    juce::MemoryBlock bytes;
    ASSERT_TRUE(written.loadFileAsData(bytes));
    const std::string source(BinaryData::temp_binary_data_31, (size_t)BinaryData::temp_binary_data_31Size);
    ASSERT_EQ(source.find('\r'), std::string::npos) << "the resource has bare line feeds";
    EXPECT_EQ(bytes.toString().toStdString(), withCrLf(source)) << "no byte-order mark, CR LF line ends";
}

TEST_F(LicenceDocumentTest, ShowEulaOpensTheDocumentWithItsPathAsOneVerbatimArgument)
{
    auto& button = window.getAboutBox().getEulaButton();
    button.triggerClick();
    testsupport::runMessageLoopFor(50);
    button.triggerClick();
    testsupport::runMessageLoopFor(50);

    const auto document = oddFolder.getChildFile("Taveln End User Licence Agreement.rtf");
    EXPECT_TRUE(document.existsAsFile());
    const auto lines = waitForCalls(2);
    ASSERT_EQ(lines.size(), 2) << lines.joinIntoString("\n");
    for (const auto& line : lines)
        EXPECT_EQ(line, "1|" + document.getFullPathName());
}

TEST(DocumentOpener, StartsTheDesktopOpenerWithThePathAsItsOnlyArgument)
{
    const juce::File document("/tmp/a b/$(x) `y`.rtf");
    EXPECT_EQ(kalto::DocumentOpener().getCommandFor(document),
              (juce::StringArray{"xdg-open", "/tmp/a b/$(x) `y`.rtf"}));
}
