// The page report as a browser shows it. Headless Chromium loads the page written for a slated take
// with networking off: it proves the page parses and renders with no console error and no request
// for anything outside the file, that the direction map, its front mark and the slate mark are in the
// document, and, decoding Chromium's screenshot with FFmpeg, that the map is painted with its
// heaviest cells. Skips without chromium (and the pixel check without ffmpeg).

#include "ConverterRun.h"
#include "ExternalTool.h"
#include "ScratchFolder.h"
#include "SlatedTake.h"

#include <gtest/gtest.h>

namespace
{
juce::File findChromium()
{
    for (const auto* name : {"chromium", "chromium-browser"})
        if (const auto found = ExternalTool::find(name); found != juce::File())
            return found;
    return {};
}

TEST(ConverterHtmlReport, RendersInHeadlessChromiumWithTheMapAndNoConsoleError)
{
    const auto chromium = findChromium();
    if (chromium == juce::File())
        GTEST_SKIP() << "chromium is not installed";

    ScratchFolder folder;
    slatedTake({0, 1, 2, 3}).write(folder.file("take.wav"), 32);
    const auto page = folder.file("report.html");
    const auto run = ConverterRun::run({folder.file("take.wav").getFullPathName().toStdString(), "-o",
                                        folder.file("out.wav").getFullPathName().toStdString(), "--report",
                                        page.getFullPathName().toStdString()});
    ASSERT_EQ(run.exitCode, 0) << run.err;

    // Nothing on the page could reach outside it.
    const auto html = page.loadFileAsString();
    for (const auto* outside : {"<script", "src=", "href=", "url(", "@import"})
        EXPECT_FALSE(html.containsIgnoreCase(outside)) << outside;

    const auto browse = [&](const juce::String& what)
    {
        return ExternalTool::run({chromium.getFullPathName(), "--headless", "--no-sandbox", "--disable-gpu",
                                  "--disable-background-networking", "--disable-component-update",
                                  "--disable-sync", "--no-first-run",
                                  "--user-data-dir=" + folder.file("profile").getFullPathName(),
                                  "--enable-logging=stderr", "--v=0", "--window-size=1000,2000", what,
                                  juce::URL(page).toString(false)});
    };
    const auto dom = browse("--dump-dom");
    ASSERT_EQ(dom.exitCode, 0) << dom.output;
    // A script error, a failed load or a blocked request is logged as a console message or a net error.
    for (const auto& line : juce::StringArray::fromLines(dom.output))
        EXPECT_FALSE(line.contains("CONSOLE") || line.contains("net::ERR") || line.contains("Uncaught"))
            << line;
    EXPECT_TRUE(dom.output.contains("class=\"direction-map\"")) << dom.output.substring(0, 2000);
    EXPECT_TRUE(dom.output.contains("class=\"front\""));
    EXPECT_TRUE(dom.output.contains("class=\"slate\""));
    // In the right order the slate is not flagged as away from the front.
    EXPECT_TRUE(dom.output.contains("class=\"slate-direction\""));

    const auto shot = folder.file("shot.png");
    const auto screenshot = browse("--screenshot=" + shot.getFullPathName());
    ASSERT_EQ(screenshot.exitCode, 0) << screenshot.output;
    ASSERT_TRUE(shot.existsAsFile()) << screenshot.output;

    const auto ffmpeg = ExternalTool::find("ffmpeg");
    if (ffmpeg == juce::File())
        GTEST_SKIP() << "ffmpeg is not installed to decode the screenshot";
    const auto raw = folder.file("shot.rgb");
    ASSERT_EQ(ExternalTool::run({ffmpeg.getFullPathName(), "-v", "error", "-i", shot.getFullPathName(), "-f",
                                 "rawvideo", "-pix_fmt", "rgb24", raw.getFullPathName()})
                  .exitCode,
              0);
    juce::MemoryBlock pixels;
    ASSERT_TRUE(raw.loadFileAsData(pixels));
    // The map's background (#101830) and its heavier cells (full red, little blue: orange to yellow).
    int background = 0, heaviest = 0;
    const auto* p = static_cast<const juce::uint8*>(pixels.getData());
    for (size_t i = 0; i + 2 < pixels.getSize(); i += 3)
    {
        background += p[i] == 0x10 && p[i + 1] == 0x18 && p[i + 2] == 0x30;
        heaviest += p[i] == 0xff && p[i + 2] < 0x80;
    }
    std::cout << "screenshot: " << background << " map background pixels, " << heaviest
              << " in the heavier cells\n";
    EXPECT_GT(background, 100000); // most of the 720 x 360 map
    EXPECT_GT(heaviest, 150);      // a cell of 10 by 10 pixels or more at each of the slate's two directions
}
} // namespace
