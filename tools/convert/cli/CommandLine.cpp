#include "cli/CommandLine.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>

namespace kalto
{
namespace
{
constexpr const char* examples = R"(
Examples:
  kalto-convert take1.wav -o take1-ambix.wav
  kalto-convert TAKE1_1.WAV TAKE1_2.WAV TAKE1_3.WAV TAKE1_4.WAV -o take1.wav
  kalto-convert --format fuma take1.wav -o take1-fuma.wav
  kalto-convert --orientation endfire --rotation -90 take1.wav -o take1.flac
  kalto-convert --batch --type flac -o bformat/ CARD/*.WAV --report bformat/report.json
  kalto-convert --pitch 12 --roll -5 take1.wav -o take1-level.wav
  kalto-convert --format uhj take1.wav -o take1-stereo.wav
  kalto-convert --demo

Four mono inputs are taken in capsule order: front-left-up, front-right-down, back-left-down,
back-right-up. The output is time-aligned with the input and exactly as long.
)";

template <typename Value>
std::optional<Value> lookUp(const std::string& given, const std::map<juce::String, Value>& choices)
{
    const auto it = choices.find(juce::String(given).toLowerCase());
    if (it == choices.end())
        return std::nullopt;
    return it->second;
}

juce::String choiceError(const char* option, const std::string& given, const char* allowed)
{
    return juce::String(option) + " must be " + allowed + ", not '" + juce::String(given) + "'";
}

std::optional<double> parseNumber(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

juce::File fileFromArgument(const std::string& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile(
        juce::String(juce::CharPointer_UTF8(path.c_str())));
}

// An angle option's value in degrees, from -limit to limit; an empty optional when it is refused, with
// the reason in error.
std::optional<double> parseAngle(const char* option, const std::string& text, double limit,
                                 juce::String& error)
{
    const auto degrees = parseNumber(text);
    if (!degrees)
    {
        error = juce::String(option) + " must be a number of degrees, not '" + juce::String(text) + "'";
        return std::nullopt;
    }
    if (*degrees < -limit || *degrees > limit)
    {
        error = juce::String(option) + " must be between " + juce::String(-juce::roundToInt(limit)) +
                " and " + juce::String(juce::roundToInt(limit)) + " degrees, not " + juce::String(text);
        return std::nullopt;
    }
    return degrees;
}

// .amb files hold FuMa only: it is their default, and another convention asked for is refused.
juce::String ambFormat(CommandLine& line, bool formatGiven, bool isAmb)
{
    if (!isAmb)
        return {};
    if (formatGiven && line.settings.outputFormat != ConversionSettings::OutputFormat::fuma)
        return ".amb files hold FuMa B-format only: use --format fuma, or a .wav output for " +
               juce::String(ConversionSettings::name(line.settings.outputFormat));
    line.settings.outputFormat = ConversionSettings::OutputFormat::fuma;
    return {};
}

CommandLine failure(const juce::String& message)
{
    CommandLine line;
    line.action = CommandLine::Action::error;
    line.error = message;
    return line;
}
} // namespace

CommandLine CommandLine::parse(int argc, const char* const* argv)
{
    CLI::App app{"Converts A-format from a tetrahedral microphone (one 4-channel file or four mono files) "
                 "to first-order B-format, exactly as the KALTO A-B Format Converter plug-in does.",
                 programName};
    app.footer(examples);
    app.get_formatter()->column_width(34);

    std::vector<std::string> inputArguments;
    std::string output, report, type, format = "ambix", orientation = "upright", rotation = "0", pitch = "0",
                                      roll = "0", highPass = "off", coincidence = "on", sampleFormat,
                                      blockSize = std::to_string(ConversionSettings::defaultBlockSize);
    bool batch = false, demo = false, noAlign = false, force = false, quiet = false, version = false;

    app.add_option("INPUT", inputArguments, "one 4-channel file, or four mono files in capsule order")
        ->type_name("FILE");
    app.add_option("-o,--output", output, "output file: .wav, .amb, .aif/.aiff or .flac")->type_name("FILE");
    auto* formatOption =
        app.add_option(
               "--format", format,
               "output convention: ambix, fuma, n3d, or uhj for 2-channel stereo (default ambix; fuma "
               "for .amb)")
            ->type_name("NAME");
    app.add_option("--orientation", orientation,
                   "microphone mount: upright, upsidedown or endfire (default upright)")
        ->type_name("NAME");
    app.add_option("--rotation", rotation,
                   "turn the sound field left by DEG degrees, -180 to 180 (default 0)")
        ->type_name("DEG");
    app.add_option("--pitch", pitch,
                   "level a microphone whose front was raised by DEG degrees (lowered if negative), "
                   "-90 to 90 (default 0)")
        ->type_name("DEG");
    app.add_option("--roll", roll,
                   "level a microphone rolled about its front axis by DEG degrees, positive with its "
                   "left side lowered, -180 to 180 (default 0)")
        ->type_name("DEG");
    app.add_option("--highpass", highPass, "low-cut filter on the capsules: on or off (default off)")
        ->type_name("on|off");
    app.add_option("--coincidence", coincidence, "capsule-correction filters: on or off (default on)")
        ->type_name("on|off");
    app.add_option("--sample-format", sampleFormat, "int16, int24 or float32 (default: the input's)")
        ->type_name("NAME");
    app.add_option("--block-size", blockSize, "processing block size in frames (default 512)")
        ->type_name("N");
    app.add_flag("--no-align", noAlign, "keep the signal path's latency instead of removing it");
    app.add_flag("--force", force, "replace an existing output file");
    app.add_flag("--quiet", quiet, "print nothing but errors");
    app.add_flag("--demo", demo,
                 std::string("convert a built-in scene and show what came out (output ") + defaultDemoOutput +
                     " unless -o is given)");
    app.add_flag("--batch", batch,
                 "convert each INPUT, a 4-channel take, into the folder given with -o under its own name");
    app.add_option("--type", type, "with --batch: output type wav, amb, aiff or flac (default wav)")
        ->type_name("NAME");
    app.add_option("--report", report, "write the takes' capsule and output levels and warnings as JSON")
        ->type_name("FILE");
    app.add_flag("--version", version, "print the version and exit");

    try
    {
        app.parse(argc, argv);
    }
    catch (const CLI::CallForHelp&)
    {
        CommandLine line;
        line.action = Action::help;
        line.text = app.help();
        return line;
    }
    catch (const CLI::ParseError& e)
    {
        return failure(juce::String(e.what()).replaceCharacters("\r\n", "  ").trim());
    }

    if (version)
    {
        CommandLine line;
        line.action = Action::version;
        line.text = juce::String(programName) + " " + KALTO_CONVERT_VERSION + "\n";
        return line;
    }

    CommandLine line;
    auto& s = line.settings;

    const std::map<juce::String, ConversionSettings::OutputFormat> formats{
        {"ambix", ConversionSettings::OutputFormat::ambix},
        {"fuma", ConversionSettings::OutputFormat::fuma},
        {"n3d", ConversionSettings::OutputFormat::n3d},
        {"uhj", ConversionSettings::OutputFormat::uhj}};
    const std::map<juce::String, ConversionSettings::Orientation> orientations{
        {"upright", ConversionSettings::Orientation::upright},
        {"upsidedown", ConversionSettings::Orientation::upsideDown},
        {"endfire", ConversionSettings::Orientation::endfire}};
    const std::map<juce::String, bool> switches{{"on", true}, {"off", false}};
    const std::map<juce::String, ConversionSettings::SampleFormat> sampleFormats{
        {"int16", ConversionSettings::SampleFormat::int16},
        {"int24", ConversionSettings::SampleFormat::int24},
        {"float32", ConversionSettings::SampleFormat::float32}};

    if (auto v = lookUp(format, formats))
        s.outputFormat = *v;
    else
        return failure(choiceError("--format", format, "ambix, fuma, n3d or uhj"));

    if (auto v = lookUp(orientation, orientations))
        s.chain.orientation = *v;
    else
        return failure(choiceError("--orientation", orientation, "upright, upsidedown or endfire"));

    if (auto v = lookUp(highPass, switches))
        s.chain.lowCut = *v;
    else
        return failure(choiceError("--highpass", highPass, "on or off"));

    if (auto v = lookUp(coincidence, switches))
        s.chain.coincidence = *v;
    else
        return failure(choiceError("--coincidence", coincidence, "on or off"));

    if (!sampleFormat.empty())
    {
        if (auto v = lookUp(sampleFormat, sampleFormats))
            s.sampleFormat = *v;
        else
            return failure(choiceError("--sample-format", sampleFormat, "int16, int24 or float32"));
    }

    juce::String angleError;
    const auto rotationDegrees =
        parseAngle("--rotation", rotation, (double)kalto::parameters::rotation.end, angleError);
    if (!rotationDegrees)
        return failure(angleError);
    s.chain.rotationDegrees = (float)*rotationDegrees;

    const auto pitchDegrees =
        parseAngle("--pitch", pitch, ConversionSettings::maximumPitchDegrees, angleError);
    if (!pitchDegrees)
        return failure(angleError);
    s.chain.pitchDegrees = *pitchDegrees;

    const auto rollDegrees = parseAngle("--roll", roll, ConversionSettings::maximumRollDegrees, angleError);
    if (!rollDegrees)
        return failure(angleError);
    s.chain.rollDegrees = *rollDegrees;

    const auto frames = parseNumber(blockSize);
    if (!frames || *frames != std::floor(*frames) || *frames < 1 ||
        *frames > ConversionSettings::maximumBlockSize)
        return failure("--block-size must be a whole number from 1 to " +
                       juce::String(ConversionSettings::maximumBlockSize) + ", not '" +
                       juce::String(blockSize) + "'");
    s.blockSize = (int)*frames;
    s.align = !noAlign;

    line.force = force;
    line.quiet = quiet;
    for (const auto& input : inputArguments)
        line.inputs.push_back(fileFromArgument(input));

    if (!report.empty())
        line.report = fileFromArgument(report);
    if (!type.empty() && !batch)
        return failure("--type applies to --batch; a single output's type follows its extension");

    if (batch)
    {
        if (demo)
            return failure("--batch and --demo do not go together");
        const std::map<juce::String, juce::String> types{
            {"wav", ".wav"}, {"amb", ".amb"}, {"aiff", ".aiff"}, {"flac", ".flac"}};
        if (auto v = lookUp(type.empty() ? std::string("wav") : type, types))
            line.outputSuffix = *v;
        else
            return failure(choiceError("--type", type, "wav, amb, aiff or flac"));
        if (auto amb = ambFormat(line, formatOption->count() > 0, line.outputSuffix == ".amb");
            amb.isNotEmpty())
            return failure(amb);
        if (line.inputs.empty())
            return failure("no input given (try --help)");
        if (output.empty())
            return failure("no output folder given (-o FOLDER)");
        line.output = fileFromArgument(output);
        line.action = Action::batch;
        return line;
    }

    if (demo)
    {
        if (!line.inputs.empty())
            return failure("--demo takes no input files");
        line.action = Action::demo;
        line.output = fileFromArgument(output.empty() ? std::string(defaultDemoOutput) : output);
        if (auto amb = ambFormat(line, formatOption->count() > 0, line.output.hasFileExtension("amb"));
            amb.isNotEmpty())
            return failure(amb);
        return line;
    }

    if (line.inputs.empty())
        return failure("no input given (try --help)");
    if (line.inputs.size() != 1 && line.inputs.size() != 4)
        return failure("give one 4-channel file or four mono files, not " +
                       juce::String((int)line.inputs.size()));
    if (output.empty())
        return failure("no output file given (-o FILE)");

    line.output = fileFromArgument(output);
    line.action = Action::convert;
    if (auto amb = ambFormat(line, formatOption->count() > 0, line.output.hasFileExtension("amb"));
        amb.isNotEmpty())
        return failure(amb);
    return line;
}
} // namespace kalto
