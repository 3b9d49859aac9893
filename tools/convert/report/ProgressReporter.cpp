/*
 * Draws a single progress line on a terminal and keeps rewriting it in place. update() limits how
 * often it draws, turns the frame count into figures, has line() lay them out for the current
 * width and prints the result without a newline. finish() erases the line and belongs before other
 * output to the same stream, which would otherwise land on top of it. The start time, the time of
 * the last draw and whether a line is on screen carry over between calls.
 */
#include "report/ProgressReporter.h"

#include <cstdlib>
#include <vector>

#include <sys/ioctl.h>
#include <unistd.h>

namespace kalto
{
// The clock starts here, so time spent before the first update() counts towards speed and
// remaining time. now() reads options, which therefore has to be declared before startSeconds in
// the class.
ProgressReporter::ProgressReporter(std::FILE* s, const Options& o, const juce::String& name, Batch b,
                                   juce::int64 total, double rate)
    : stream(s), options(o), takeName(name), batch(b), totalFrames(total), sampleRate(rate),
      startSeconds(now())
{
}

double ProgressReporter::now() const
{
    // A clock given in the options replaces the real one and must count in seconds too.
    return options.clock ? options.clock() : juce::Time::getMillisecondCounterHiRes() * 0.001;
}

bool ProgressReporter::wanted(std::FILE* s, bool quiet)
{
    // Carriage returns and escape codes make sense just on a terminal; in a file or pipe they
    // would be clutter.
    return !quiet && ::isatty(::fileno(s)) == 1;
}

int ProgressReporter::terminalWidth(std::FILE* s)
{
    winsize size{};
    // A terminal may answer with zero columns, which counts as no answer. COLUMNS is tried next,
    // where atoi() turns text that is not a number into 0, and then 80 is assumed.
    if (::ioctl(::fileno(s), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    if (const char* columns = std::getenv("COLUMNS"); columns != nullptr && std::atoi(columns) > 0)
        return std::atoi(columns);
    return 80;
}

juce::String ProgressReporter::formatDuration(double seconds)
{
    // Rounding to whole milliseconds before splitting lets the carry reach every field: 59.9996 s
    // becomes 60000 ms and prints as 1:00.000, not 0:59.1000.
    const auto ms = (juce::int64)std::llround(seconds * 1000.0);
    const auto h = ms / 3600000, m = (ms / 60000) % 60, s = (ms / 1000) % 60, frac = ms % 1000;
    juce::String text;
    if (h > 0)
        text << juce::String(h) << ":" << juce::String(m).paddedLeft('0', 2);
    else
        text << juce::String(m);
    return text + ":" + juce::String(s).paddedLeft('0', 2) + "." + juce::String(frac).paddedLeft('0', 3);
}

juce::String ProgressReporter::formatClock(double seconds)
{
    // Cuts fractions off and treats negative times as zero: 61.9 gives 1:01 and 3725 gives
    // 1:02:05.
    const auto whole = (juce::int64)std::floor(juce::jmax(0.0, seconds));
    const auto h = whole / 3600, m = (whole / 60) % 60, s = whole % 60;
    juce::String text;
    if (h > 0)
        text << juce::String(h) << ":" << juce::String(m).paddedLeft('0', 2);
    else
        text << juce::String(m);
    return text + ":" + juce::String(s).paddedLeft('0', 2);
}

int ProgressReporter::columnsOf(const juce::String& text)
{
    // A cautious estimate: every character outside ASCII counts as two columns. Counting too many
    // just shortens the line, while counting too few could wrap it, and a carriage return goes
    // back no further than the start of the last row.
    int columns = 0;
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
        columns += *p < 0x80 ? 1 : 2;
    return columns;
}

namespace
{
// The text cut to at most columns, keeping its start and end around "...".
juce::String fitted(const juce::String& text, int columns)
{
    if (ProgressReporter::columnsOf(text) <= columns)
        return text;
    // Under five columns there is no room for the dots and a character on each side, so nothing is
    // returned.
    if (columns < 5)
        return {};
    // Collects characters from one end until the next would exceed the budget, so a wide character
    // can leave one column unused. From the end they are put in front, which keeps their order.
    const auto take = [](const juce::String& s, int budget, bool fromEnd)
    {
        juce::String kept;
        int used = 0;
        for (int i = 0; i < s.length(); ++i)
        {
            const auto c = s[fromEnd ? s.length() - 1 - i : i];
            const int width = c < 0x80 ? 1 : 2;
            if (used + width > budget)
                break;
            used += width;
            kept = fromEnd ? juce::String::charToString(c) + kept : kept + juce::String::charToString(c);
        }
        return kept;
    };
    // The start gets the odd column: 12 columns leave 9 beside the dots, 5 for the start and 4 for
    // the end.
    const int room = columns - 3;
    return take(text, room - room / 2, false) + "..." + take(text, room / 2, true);
}
} // namespace

juce::String ProgressReporter::line(const Figures& f, int width)
{
    // The last column stays free, since filling it can make a terminal wrap.
    const int limit = juce::jmax(1, width - 1);
    const bool inBatch = f.batch.count > 0;
    const juce::String counter =
        inBatch ? "[" + juce::String((int)f.batch.index + 1) + "/" + juce::String((int)f.batch.count) + "]"
                : juce::String();
    const auto fraction = juce::jlimit(0.0, 1.0, f.fraction);
    // Cut off, not rounded, so 100% does not show before the work is done.
    const juce::String percent = juce::String((int)(fraction * 100.0)) + "%";
    const juce::String times = formatClock(f.doneSeconds) + "/" + formatClock(f.totalSeconds);
    // A negative value means no estimate yet and leaves the field out.
    const juce::String left = f.remainingSeconds >= 0.0 ? formatClock(f.remainingSeconds) + " left" : "";
    const juce::String speed =
        f.speed <= 0.0
            ? juce::String()
            : (f.speed < 10.0 ? juce::String(f.speed, 1) : juce::String(juce::roundToInt(f.speed))) + "x";
    // Takes before this one count as whole: halfway through the third of four gives (2 + 0.5) / 4,
    // shown as 62%.
    const double overallFraction = inBatch ? ((double)f.batch.index + fraction) / (double)f.batch.count : 0.0;
    const juce::String overall = inBatch ? "batch " + juce::String((int)(overallFraction * 100.0)) + "%" : "";

    // From the fullest line to the barest, the fields least needed going first.
    struct Layout
    {
        bool name, bar, times, speed, overall, counter;
    };
    // Tried from the top, and the first that fits wins. Percentage and time left are in every
    // layout.
    static constexpr Layout layouts[] = {
        {true, true, true, true, true, true},      {true, true, true, false, true, true},
        {true, true, false, false, true, true},    {true, false, false, false, true, true},
        {true, false, false, false, false, true},  {false, false, false, false, true, true},
        {false, false, false, false, false, true}, {false, false, false, false, false, false},
    };
    constexpr int minimumName = 12, minimumBar = 8, maximumBar = 30;

    // The name is shortened only when leaving out the speed and the times does not make room for
    // all of it beside a bar.
    for (const bool shortenName : {false, true})
        for (const auto& layout : layouts)
        {
            std::vector<juce::String> after{percent};
            if (layout.times)
                after.push_back(times);
            after.push_back(left);
            if (layout.speed)
                after.push_back(speed);
            if (layout.overall)
                after.push_back(overall);

            // Columns taken by everything but the name and the bar, with a space before each field.
            int fixed = layout.counter ? columnsOf(counter) : 0;
            for (const auto& field : after)
                if (field.isNotEmpty())
                    fixed += 1 + columnsOf(field);
            const bool hasName = layout.name && f.takeName.isNotEmpty();
            const int nameColumns = hasName ? columnsOf(f.takeName) : 0;
            // The bar costs three columns besides its cells: a space and two brackets.
            int room = limit - fixed - (hasName ? 1 : 0) - (layout.bar ? 3 : 0);
            const int nameNeeds = shortenName ? juce::jmin(nameColumns, minimumName) : nameColumns;
            // The first pass accepts a full name just beside a bar; layouts without one wait for
            // the second pass.
            if (!shortenName && !layout.bar)
                continue;
            if (room < nameNeeds + (layout.bar ? minimumBar : 0))
                continue;

            // The name is served before the bar grows. With a limit of 79, other fields taking 29
            // and a name of 20, room is 79 - 29 - 1 - 3 = 46; the name gets 20 and the bar 26.
            const int nameWidth = juce::jmin(nameColumns, room - (layout.bar ? minimumBar : 0));
            room -= nameWidth;
            juce::String text = layout.counter ? counter : juce::String();
            const auto append = [&text](const juce::String& field)
            {
                if (field.isEmpty())
                    return;
                if (text.isNotEmpty())
                    text << " ";
                text << field;
            };
            if (hasName)
                append(fitted(f.takeName, nameWidth));
            if (layout.bar)
            {
                const int barWidth = juce::jmin(room, maximumBar);
                // Cut off as well, so the bar fills up just at the very end.
                const int filled = (int)(fraction * barWidth);
                append("[" + juce::String::repeatedString("#", filled) +
                       juce::String::repeatedString("-", barWidth - filled) + "]");
            }
            for (const auto& field : after)
                append(field);
            if (columnsOf(text) <= limit)
                return text;
        }
    // For terminals too narrow for any layout; this may be an empty string.
    return fitted(percent, limit);
}

void ProgressReporter::update(juce::int64 framesDone)
{
    // Without a known total there is no fraction to show, and the division below would fail.
    if (!options.enabled || totalFrames <= 0)
        return;

    // Short conversions finish before a line would be worth drawing.
    const double time = now();
    // Nothing is drawn in the first half second, and later at most ten times a second. This also
    // keeps elapsed above zero for the speed.
    if (time - startSeconds < 0.5 || time - lastDrawSeconds < 0.1)
        return;
    lastDrawSeconds = time;

    Figures figures;
    figures.takeName = takeName;
    figures.batch = batch;
    figures.fraction = juce::jlimit(0.0, 1.0, (double)framesDone / (double)totalFrames);
    figures.doneSeconds = (double)framesDone / sampleRate;
    figures.totalSeconds = (double)totalFrames / sampleRate;
    const double elapsed = time - startSeconds;
    figures.speed = figures.doneSeconds / elapsed;
    // Assumes the average pace so far holds: a quarter done after 10 s leaves 10 * 0.75 / 0.25 =
    // 30 s. In the first second the estimate would jump about, so it is left unset.
    if (figures.fraction > 0.0 && elapsed >= 1.0)
        figures.remainingSeconds = elapsed * (1.0 - figures.fraction) / figures.fraction;

    // Asked anew at each draw, so the line follows a resized window.
    const int width = options.width > 0 ? options.width : terminalWidth(stream);
    // The escape code clears what a longer previous line left behind. The flush is needed because
    // no newline is written.
    std::fprintf(stream, "\r%s\033[K", line(figures, width).toRawUTF8());
    std::fflush(stream);
    drawn = true;
}

void ProgressReporter::finish()
{
    // Without a drawn line nothing is written, so short runs leave no trace and a second call does
    // nothing.
    if (drawn)
    {
        std::fprintf(stream, "\r\033[K");
        std::fflush(stream);
        drawn = false;
    }
}
} // namespace kalto
