/*
 * Builds the report page as one string: each helper returns a fragment of HTML or inline SVG, and
 * render() joins them in page order. takeSection() assembles everything about one take and stops
 * after the outcome when the take was not converted, so the charts and tables see converted takes.
 * Fragments are appended as they are, which means text from outside (paths, errors, warnings) has
 * to pass through escape() before it enters one. The number helpers already return HTML with
 * character references in it, and escaping their result would show the references as text. The
 * helpers keep no state between calls; they share just the style sheet and the capsule colours.
 */
#include "report/HtmlReport.h"

#include "core/OutputFormats.h"
#include "report/ProgressReporter.h"
#include "take/CapsuleCheck.h"

#include <algorithm>
#include <cmath>

namespace kalto
{
namespace
{
using juce::String;

// Indexed modulo 4 by levelChart(), for a capsule's line and for its label, so the two match.
const char* const capsuleColours[] = {"#e6550d", "#3182bd", "#31a354", "#9467bd"};

// The result is HTML, not plain text: any value that is not finite becomes the references for a
// minus sign and infinity. It must not be passed through escape().
String number(double value, int decimals = 1)
{
    if (!std::isfinite(value))
        return "&minus;&infin;";
    // Half a unit of the last printed digit: with one decimal, -0.04 lies under 0.05 and prints as
    // 0.0.
    if (std::abs(value) < 0.5 * std::pow(10.0, -decimals))
        value = 0.0; // no "-0.0"
    // With no decimals the value is rounded to an integer first, so 33.7 prints as 34 with no
    // decimal point.
    return decimals > 0 ? String(value, decimals) : String(juce::roundToInt(value));
}

String decibels(double level)
{
    // The level is linear; silence that converts to minus infinity is handled by number().
    return number(ChannelStatistics::toDecibels(level));
}

String degrees(double value)
{
    // Takes the value in degrees already and appends the sign as a reference, so this too is
    // finished HTML.
    return number(value) + "&deg;";
}

// Cells go in unescaped, because callers pass spans, line breaks and character references. A
// caller with a file name or other free text escapes it first.
String row(const std::vector<String>& cells, bool header = false)
{
    String text = "<tr>";
    for (const auto& cell : cells)
        text << (header ? "<th>" : "<td>") << cell << (header ? "</th>" : "</td>");
    return text + "</tr>\n";
}

// Pasted by render() into the page's head. The classes ok, warn, fail and note are written by name
// in the functions below, so renaming one here means renaming it there.
const char* const style = R"(
body { font: 15px/1.45 system-ui, sans-serif; margin: 2em auto; max-width: 960px; padding: 0 1em; color: #222; }
h1 { font-size: 1.5em; } h2 { font-size: 1.25em; border-top: 2px solid #ccc; padding-top: 0.8em; margin-top: 2em; }
h3 { font-size: 1.05em; margin-bottom: 0.3em; }
table { border-collapse: collapse; margin: 0.4em 0; }
th, td { border: 1px solid #ccc; padding: 0.2em 0.6em; text-align: left; vertical-align: top; }
td.n { text-align: right; font-variant-numeric: tabular-nums; }
.ok { color: #2a7a2a; } .warn { color: #b35900; font-weight: 600; } .fail { color: #b00; font-weight: 600; }
.note { color: #555; font-size: 0.92em; max-width: 46em; }
svg { display: block; margin: 0.4em 0; max-width: 100%; height: auto; }
svg text { font: 11px system-ui, sans-serif; }
)";

String settingsTable(const ConversionSettings& s)
{
    String text = "<table>\n";
    text << row({"output convention", ConversionSettings::name(s.outputFormat)});
    // The file row appears just for output formats marked as head related; for the others the path
    // would say nothing about the result.
    if (OutputFormats::of(s.outputFormat).headRelated)
        text << row({"head-related set", HtmlReport::escape(s.headRelatedFile.getFullPathName())});
    text << row({"mounting", HtmlReport::escape(ConversionSettings::name(s.chain.orientation))})
         << row({"rotation", degrees(s.chain.rotationDegrees)})
         << row({"pitch, roll", degrees(s.chain.pitchDegrees) + ", " + degrees(s.chain.rollDegrees)})
         << row({"low cut", s.chain.lowCut ? "on" : "off"})
         << row({"coincidence correction", s.chain.coincidence ? "on" : "off"})
         << row({"sample format", ConversionSettings::name(s.sampleFormat)})
         << row({"block size", String(s.blockSize)}) << row({"align", s.align ? "on" : "off"});
    return text + "</table>\n";
}

// The capsules' figures beside what the capsule check said of each.
String capsuleTable(const TakeRecord& take)
{
    String text = "<table>\n";
    text << row({"capsule", "file", "RMS dBFS", "peak dBFS", "DC offset", "samples at full scale", "check"},
                true);
    for (int c = 0; c < ChannelStatistics::numChannels; ++c)
    {
        // The statistics and the warnings are matched by the same zero-based capsule index; people
        // see it as c + 1.
        const auto f = take.capsules.get(c);
        juce::StringArray verdicts;
        // Gathers the warnings tied to this capsule. One that carries no matching index is absent
        // from this table but still shows in the take's list of warnings.
        for (const auto& w : take.warnings)
            if (w.capsule == c)
                verdicts.add(HtmlReport::escape(w.text));
        // With four inputs each capsule has its own file, picked by index. With any other number
        // the first file is named in all rows, and with none the take is the demo scene.
        const String file =
            take.inputs.empty()
                ? String("demo scene")
                : HtmlReport::escape(take.inputs[take.inputs.size() == 4 ? (size_t)c : 0].getFileName());
        // The DC offset gets five decimals because it is a small linear value that one decimal
        // would round to 0.0. An empty list of verdicts reads as ok.
        text << row({String(c + 1) + " " + CapsuleCheck::capsuleName(c), file, decibels(f.rms),
                     decibels(f.peak), number(f.dcOffset, 5), String(f.fullScaleSamples),
                     verdicts.isEmpty() ? String("<span class=ok>ok</span>")
                                        : "<span class=warn>" + verdicts.joinIntoString("<br>") + "</span>"});
    }
    return text + "</table>\n";
}

// A round step for axis ticks near span / 6.
double tickStep(double span)
{
    // Picks the smallest step that gives at most eight intervals. A span of 100 s gives 10
    // intervals at 10 s, which is too many, and 6.7 at 15 s, so the step is 15.
    for (double step : {1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0, 120.0, 300.0, 600.0, 900.0, 1800.0, 3600.0})
        if (span / step <= 8.0)
            return step;
    // Reached for spans over eight hours; from there on the number of labels grows with the span.
    return 7200.0;
}

// Each capsule's RMS over the take as a line, from -80 dBFS to 0.
String levelChart(const LevelTimeline& levels)
{
    constexpr double width = 720, height = 220, left = 44, top = 10, plotW = 660, plotH = 180, floorDb = -80;
    const int windows = levels.getNumWindows();
    // Returning here also keeps the zero duration out of the division in x().
    if (windows == 0)
        return "<p class=note>No levels were measured.</p>\n";
    const double duration = windows * levels.getWindowSeconds();
    // Maps 0 to the plot's left edge and the full duration to its right edge.
    const auto x = [&](double seconds) { return left + plotW * seconds / duration; };
    // Both values are negative, so the quotient grows downwards: -20 dB gives 0.25 and y = 10 +
    // 180 * 0.25 = 55. Levels above 0 dB are held at the top edge and those under -80 at the
    // bottom.
    const auto y = [&](double db) { return top + plotH * juce::jlimit(0.0, 1.0, db / floorDb); };

    String svg;
    // The view box equals the nominal size, so the style sheet can shrink the drawing on a narrow
    // screen with its proportions kept.
    svg << "<svg role=img aria-label=\"level over time per capsule\" viewBox=\"0 0 " << width << " " << height
        << "\" width=\"" << width << "\" height=\"" << height << "\" xmlns=\"http://www.w3.org/2000/svg\">\n"
        << "<rect x=\"" << left << "\" y=\"" << top << "\" width=\"" << plotW << "\" height=\"" << plotH
        << "\" fill=\"#fafafa\" stroke=\"#999\"/>\n";
    // Grid lines at 0, -20, -40, -60 and -80 dB, each with its label moved 4 units down to sit
    // level with the line.
    for (double db = 0; db >= floorDb; db -= 20)
        svg << "<line x1=\"" << left << "\" x2=\"" << left + plotW << "\" y1=\"" << y(db) << "\" y2=\""
            << y(db) << "\" stroke=\"#ddd\"/><text x=\"" << left - 4 << "\" y=\"" << y(db) + 4
            << "\" text-anchor=\"end\">" << String((int)db) << "</text>\n";
    const double step = tickStep(duration);
    // The small tolerance keeps the last label when the duration comes out a rounding error below
    // a multiple of the step.
    for (double t = 0; t <= duration + 1e-9; t += step)
        svg << "<text x=\"" << x(t) << "\" y=\"" << top + plotH + 16 << "\" text-anchor=\"middle\">"
            << ProgressReporter::formatClock(t) << "</text>\n";
    svg << "<text x=\"8\" y=\"" << top + plotH / 2 << "\" transform=\"rotate(-90 8 " << top + plotH / 2
        << ")\" text-anchor=\"middle\">dBFS</text>\n";

    for (int c = 0; c < levels.getNumChannels(); ++c)
    {
        // Opens the points attribute, which the loop fills and the code after it closes.
        svg << "<polyline fill=\"none\" stroke-width=\"1.5\" stroke=\"" << capsuleColours[c % 4]
            << "\" points=\"";
        // Each point sits in the middle of its window, hence w + 0.5. The floor of 1e-9 keeps
        // digital silence from reaching the logarithm as zero; y() then places it on the bottom
        // edge.
        for (int w = 0; w < windows; ++w)
            svg << String(x((w + 0.5) * levels.getWindowSeconds()), 1) << ","
                << String(y(ChannelStatistics::toDecibels(std::max(levels.getRms(c, w), 1.0e-9))), 1) << " ";
        // The labels stand in a row inside the plot, 90 units apart, in place of a separate
        // legend.
        svg << "\"/>\n<text x=\"" << left + 10 + 90 * c << "\" y=\"" << top + 14 << "\" fill=\""
            << capsuleColours[c % 4] << "\">capsule " << (c + 1) << "</text>\n";
    }
    return svg + "</svg>\n";
}

// Blue to yellow through red, for a cell's energy 0 (none) to 1 (the heaviest).
String heat(double t)
{
    // The three ramps overlap: red rises first, green starts at t = 0.375, and blue peaks at 0.25
    // and then fades. At t = 0 the result is #281e6c, at 0.5 #e94b6c and at 1 #ffff3c.
    const double r = juce::jlimit(0.0, 1.0, 1.8 * t), g = juce::jlimit(0.0, 1.0, 1.6 * t - 0.6),
                 b = juce::jlimit(0.0, 1.0, 0.55 - 1.2 * std::abs(t - 0.25));
    // The offsets keep each part between 30 and 255, so it always fits two hex digits and even the
    // lowest step is a visible colour.
    return String::formatted("#%02x%02x%02x", (int)(40 + 215 * r), (int)(30 + 225 * g), (int)(60 + 195 * b));
}

// Energy over azimuth and elevation, equirectangular as a panorama seen from the microphone: the front
// in the middle, left to the left, behind at both edges, up at the top. Dim cells, 30 dB below the
// heaviest, are left out.
String directionMap(const DirectionAnalyser::Summary& summary)
{
    // Two units per degree give a plot of 720 by 360; left and top leave room for the axis labels.
    constexpr double scale = 2.0, left = 34, top = 22, plotW = 360 * scale, plotH = 180 * scale;
    // Azimuth grows to the left, so it is subtracted: +90 lands at 34 + 90 * 2 = 214, the front at
    // 394 and -90 at 574.
    const auto x = [&](double azimuth) { return left + (180.0 - azimuth) * scale; };
    // Elevation grows upwards while SVG's y grows downwards, so +90 is the top edge and the
    // horizon lies at 22 + 180 = 202.
    const auto y = [&](double elevation) { return top + (90.0 - elevation) * scale; };
    const auto& map = summary.map;

    // The reference for all the cell colours. It stays zero for a map without energy, which then
    // shows just the background, grid and markers.
    double heaviest = 0.0;
    for (int r = 0; r < DirectionMap::elevationCells; ++r)
        for (int c = 0; c < DirectionMap::azimuthCells; ++c)
            heaviest = std::max(heaviest, map.getCell(r, c));

    String svg;
    svg << "<svg role=img aria-label=\"direction map\" class=\"direction-map\" viewBox=\"0 0 "
        << plotW + left + 30 << " " << plotH + top + 26 << "\" width=\"" << plotW + left + 30
        << "\" height=\"" << plotH + top + 26 << "\" xmlns=\"http://www.w3.org/2000/svg\">\n<rect x=\""
        << left << "\" y=\"" << top << "\" width=\"" << plotW << "\" height=\"" << plotH
        << "\" fill=\"#101830\"/>\n";
    // Energy in 2 dB steps; neighbours in a row with the same step share one rectangle, which keeps
    // the page small even for diffuse sound that lights every cell.
    const double cell = DirectionMap::cellDegrees * scale;
    // Fifteen steps over the 30 dB range; the step divided by this count is the position on
    // heat()'s scale.
    constexpr int steps = 15;
    const auto stepOf = [&](int r, int c)
    {
        // The floor keeps an empty cell from giving log10(0); it comes out far below -30 dB and is
        // left out.
        const double db = 10.0 * std::log10(std::max(map.getCell(r, c), 1.0e-300) / heaviest);
        // The heaviest cell gets step 15, one 10 dB below it gets (1 - 1/3) * 15 = 10, and one at
        // exactly -30 dB gets 0, which is still drawn. -1 marks a cell to leave out.
        return db < -30.0 ? -1 : juce::jlimit(0, steps, juce::roundToInt((1.0 + db / 30.0) * steps));
    };
    // Besides having nothing to draw, a map with no energy would make stepOf() divide by zero.
    if (heaviest > 0.0)
        for (int r = 0; r < DirectionMap::elevationCells; ++r)
            for (int c = 0; c < DirectionMap::azimuthCells;)
            {
                const int step = stepOf(r, c);
                int end = c + 1;
                // Extends the run while the step stays the same. The loop over c has no increment
                // of its own because c jumps to end below.
                while (end < DirectionMap::azimuthCells && stepOf(r, end) == step)
                    ++end;
                // Cells are placed by index and not through x() and y(). The picture agrees with
                // the grid only while row 0 is the highest elevation and column 0 starts at
                // azimuth +180.
                if (step >= 0)
                    svg << "<rect x=\"" << left + c * cell << "\" y=\"" << top + r * cell << "\" width=\""
                        << (end - c) * cell << "\" height=\"" << cell << "\" fill=\""
                        << heat((double)step / steps) << "\"/>";
                c = end;
            }
    svg << "\n";
    // -180 and 180 are the same direction but opposite edges of the map, so both get a line and
    // the label "back".
    for (int azimuth = -180; azimuth <= 180; azimuth += 45)
    {
        svg << "<line x1=\"" << x(azimuth) << "\" x2=\"" << x(azimuth) << "\" y1=\"" << top << "\" y2=\""
            << top + plotH << "\" stroke=\"#fff\" stroke-opacity=\"0.25\"/>";
        const char* name = azimuth == 0               ? " front"
                           : azimuth == 90            ? " left"
                           : azimuth == -90           ? " right"
                           : std::abs(azimuth) == 180 ? " back"
                                                      : "";
        svg << "<text x=\"" << x(azimuth) << "\" y=\"" << top - 6 << "\" text-anchor=\"middle\">" << azimuth
            << "&deg;" << name << "</text>\n";
    }
    for (int elevation = -90; elevation <= 90; elevation += 30)
        svg << "<line x1=\"" << left << "\" x2=\"" << left + plotW << "\" y1=\"" << y(elevation) << "\" y2=\""
            << y(elevation) << "\" stroke=\"#fff\" stroke-opacity=\"0.25\"/><text x=\"" << left - 4
            << "\" y=\"" << y(elevation) + 4 << "\" text-anchor=\"end\">" << elevation << "&deg;</text>\n";

    // The front, where a slate belongs.
    svg << "<g class=\"front\" stroke=\"#fff\" stroke-width=\"2\" fill=\"none\"><circle cx=\"" << x(0)
        << "\" cy=\"" << y(0) << "\" r=\"12\"/><line x1=\"" << x(0) - 18 << "\" x2=\"" << x(0) + 18
        << "\" y1=\"" << y(0) << "\" y2=\"" << y(0) << "\"/><line x1=\"" << x(0) << "\" x2=\"" << x(0)
        << "\" y1=\"" << y(0) - 18 << "\" y2=\"" << y(0) + 18 << "\"/></g>\n";
    // The numbers follow the order of the dominant directions, the same as the rows of
    // directionTable(), so the two can be read together.
    for (size_t i = 0; i < summary.dominant.size(); ++i)
    {
        const auto& d = summary.dominant[i];
        svg << "<text x=\"" << x(d.azimuthDegrees) + 7 << "\" y=\"" << y(d.elevationDegrees) - 7
            << "\" fill=\"#fff\" font-weight=\"bold\">" << (int)(i + 1) << "</text>\n";
    }
    // Right of azimuth -150 the label goes to the left of its square, since text starting there
    // could run past the right edge of the drawing.
    for (const auto& d : summary.slate)
        svg << "<g class=\"slate\"><rect x=\"" << x(d.azimuthDegrees) - 9 << "\" y=\""
            << y(d.elevationDegrees) - 9
            << "\" width=\"18\" height=\"18\" fill=\"none\" stroke=\"#0f0\" stroke-width=\"2\"/><text x=\""
            << x(d.azimuthDegrees) + (d.azimuthDegrees < -150.0 ? -12 : 12) << "\" y=\""
            << y(d.elevationDegrees) + 16 << "\" fill=\"#0f0\" text-anchor=\""
            << (d.azimuthDegrees < -150.0 ? "end" : "start") << "\">slate</text></g>\n";
    svg << "<text x=\"" << left << "\" y=\"" << top + plotH + 18
        << "\">azimuth (left is positive), elevation (up is positive); white cross: front; green square: "
           "slate; "
           "numbers: dominant directions</text>\n";
    return svg + "</svg>\n";
}

// Used for the dominant directions; the first column repeats the numbers drawn on the map.
String directionTable(const std::vector<DirectionMap::Direction>& directions)
{
    String text = "<table>\n" + row({"", "azimuth", "elevation", "share of energy", "heard around"}, true);
    // The share is a fraction, shown in whole percent. The time is rounded before formatClock(),
    // which cuts fractions off: 59.6 s shows as 1:00 and not 0:59.
    for (size_t i = 0; i < directions.size(); ++i)
        text << row({String((int)(i + 1)), degrees(directions[i].azimuthDegrees),
                     degrees(directions[i].elevationDegrees), number(100.0 * directions[i].share, 0) + "%",
                     ProgressReporter::formatClock(std::round(directions[i].seconds))});
    return text + "</table>\n";
}

// The slate's direction and what it says about the capsule order.
String slateSection(const DirectionAnalyser::Summary& summary)
{
    String text = "<h3>Slate (first " + String((int)DirectionAnalyser::slateSeconds) + " s)</h3>\n";
    // Must come before front() below, which needs at least one direction.
    if (summary.slate.empty())
        return text + "<p class=note>No clear direction in the first seconds.</p>\n";
    // The first direction is the one judged against the front; the others are just listed after
    // it.
    const auto& main = summary.slate.front();
    const double offFront = DirectionMap::angleBetween(main.azimuthDegrees, main.elevationDegrees, 0.0, 0.0);
    // Further off than a person standing roughly in front would be.
    const bool away = offFront > 20.0;
    // The warn class alone marks a slate that is off; the wording stays the same either way.
    text << "<p class=\"slate-direction" << (away ? " warn" : "") << "\">Slate from azimuth <b>"
         << degrees(main.azimuthDegrees) << "</b>, elevation <b>" << degrees(main.elevationDegrees)
         << "</b>, " << number(offFront) << "&deg; from the front";
    for (size_t i = 1; i < summary.slate.size(); ++i)
        text << "; then azimuth " << degrees(summary.slate[i].azimuthDegrees) << ", elevation "
             << degrees(summary.slate[i].elevationDegrees);
    text << ".</p>\n<p class=note>A slate spoken or clapped in front of the microphone belongs near 0&deg; "
            "azimuth, "
            "0&deg; elevation. Near 180&deg; (left and right mirrored, front and back swapped), the capsules "
            "are in "
            "reverse order; a slate from the side that shows straight up or down means two capsules are "
            "swapped "
            "(the first two: the right side flips upward).</p>\n";
    return text;
}

String loudnessTable(const TakeRecord& take)
{
    // Gives two cells without a name; the callers insert the name in front to fill the three
    // columns. A missing integrated loudness becomes a dash, while the true peak is always
    // printed.
    const auto figures = [](const LoudnessMeter::Figures& f)
    {
        return std::vector<String>{f.integratedLufs ? number(*f.integratedLufs) + " LUFS" : String("&ndash;"),
                                   number(f.truePeakDbtp) + " dBTP"};
    };
    String text = "<table>\n" + row({"", "integrated loudness", "true peak"}, true);
    // Both sets of figures are optional, and one that is absent loses its row. With neither, just
    // the header row remains.
    if (take.wLoudness)
    {
        auto cells = figures(*take.wLoudness);
        cells.insert(cells.begin(), "W");
        text << row(cells);
    }
    if (take.stereoLoudness)
    {
        auto cells = figures(*take.stereoLoudness);
        cells.insert(cells.begin(), "stereo output");
        text << row(cells);
    }
    return text + "</table>\n";
}

String takeSection(const TakeRecord& take, size_t index)
{
    // A take without a name is shown as the demo scene, as capsuleTable() does for a take without
    // inputs.
    const auto name = take.name().isNotEmpty() ? take.name() : String("demo scene");
    String text = "<section class=take id=\"take-" + String((int)index + 1) + "\">\n<h2>" +
                  HtmlReport::escape(name) + "</h2>\n";
    const bool converted = take.outcome == TakeRecord::Outcome::converted;
    text << "<p>" << (converted ? "<span class=ok>" : "<span class=fail>") << TakeRecord::name(take.outcome)
         << "</span>";
    if (take.error.isNotEmpty())
        text << ": " << HtmlReport::escape(take.error);
    text << "</p>\n";
    // The section is closed here, so frames, sample rate and statistics are not read for a take
    // that has no output.
    if (!converted)
        return text + "</section>\n";

    // Length of the audio, in contrast to take.seconds, which is the time the conversion took.
    const double seconds = (double)take.frames / take.sampleRate;
    text << "<p>" << HtmlReport::escape(take.output.getFullPathName()) << ": "
         << ProgressReporter::formatDuration(seconds) << " at " << String(take.sampleRate, 0) << " Hz, "
         << HtmlReport::escape(take.sampleFormat) << ", converted in " << number(take.seconds, 2)
         << " s</p>\n";
    text << "<h3>Capsules</h3>\n"
         << capsuleTable(take) << "<h3>Level over time</h3>\n"
         << levelChart(take.capsuleLevels) << "<h3>Where the sound came from</h3>\n"
         << directionMap(take.directions) << directionTable(take.directions.dominant)
         << slateSection(take.directions) << "<h3>Loudness (ITU-R BS.1770)</h3>\n"
         << loudnessTable(take);
    text << "<h3>Warnings</h3>\n";
    // Lists all of the take's warnings, including those already shown beside a capsule, and says
    // none outright so that a missing list is not mistaken for a missing check.
    if (take.warnings.empty())
        text << "<p class=ok>none</p>\n";
    else
    {
        text << "<ul>\n";
        for (const auto& w : take.warnings)
            text << "<li class=warn>" << HtmlReport::escape(w.text) << "</li>\n";
        text << "</ul>\n";
    }
    return text + "</section>\n";
}
} // namespace

String HtmlReport::escape(const String& text)
{
    // The ampersand goes first: replaced later, it would also hit the references just written and
    // turn "<" into "&amp;lt;". Both kinds of quotes are covered, so the result also fits inside
    // an attribute.
    return text.replace("&", "&amp;")
        .replace("<", "&lt;")
        .replace(">", "&gt;")
        .replace("\"", "&quot;")
        .replace("'", "&#39;");
}

std::string HtmlReport::render(const ConversionSettings& settings, bool batch,
                               const std::vector<TakeRecord>& takes, double totalSeconds)
{
    String page;
    page << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         << "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         << "<title>kalto-convert report</title>\n<style>" << style << "</style>\n</head>\n<body>\n"
         << "<h1>kalto-convert " << KALTO_CONVERT_VERSION << ": " << (batch ? "batch" : "single take")
         << " report</h1>\n";
    // Indexed by the outcome's numeric value, so the enumeration has to stay within 0 to 3. A
    // further outcome needs a larger array.
    int counts[4] = {};
    for (const auto& take : takes)
        ++counts[(int)take.outcome];
    // An interrupted take counts in the total but gets no number of its own. Five takes with three
    // converted, one failed and one interrupted read "5 takes: 3 converted, 0 skipped, 1 failed,
    // then interrupted".
    page << "<p>" << (int)takes.size() << (takes.size() == 1 ? " take" : " takes") << ": "
         << counts[(int)TakeRecord::Outcome::converted] << " converted, "
         << counts[(int)TakeRecord::Outcome::skipped] << " skipped, "
         << counts[(int)TakeRecord::Outcome::failed] << " failed"
         << (counts[(int)TakeRecord::Outcome::interrupted] > 0 ? ", then interrupted" : "") << "; "
         << number(totalSeconds, 1) << " s in all.</p>\n";
    page << "<h2>Settings</h2>\n" << settingsTable(settings);
    for (size_t i = 0; i < takes.size(); ++i)
        page << takeSection(takes[i], i);
    page << "</body>\n</html>\n";
    // JUCE gives UTF-8 here, which is what the page's charset line declares.
    return page.toStdString();
}
} // namespace kalto
