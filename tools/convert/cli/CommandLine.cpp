/*
 * Turns the command's arguments into one CommandLine value that says what to do, or what is
 * refused and why. Tables of words feed the option checks, the help text and the bash completion
 * alike, so that the three agree. The parser binds options to local variables and settings, lets
 * CLI11 check and convert each value, then settles what depends on several options at once:
 * forbidden combinations, paths, the default format and the action. The bound variables hold their
 * defaults until the CLI11 parse has run, so whatever is derived from them has to come after it.
 */
#include "cli/CommandLine.h"

#include "io/OutputContainers.h"
#include "io/SofaReader.h"
#include "take/BatchRunner.h"
#include "take/OutputConvention.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

namespace kalto
{
namespace
{
// Becomes the footer of the --help text. In a raw string the line breaks and indents are part of
// the text, so reflowing it changes what users see.
constexpr const char* examples = R"(
Examples:
  kalto-convert take1.wav -o take1-ambix.wav
  kalto-convert TAKE1_1.WAV TAKE1_2.WAV TAKE1_3.WAV TAKE1_4.WAV -o take1.wav
  kalto-convert --format fuma take1.wav -o take1-fuma.wav
  kalto-convert --orientation endfire --rotation -90 take1.wav -o take1.flac
  kalto-convert --batch --type flac -o bformat/ CARD/*.WAV --report bformat/report.json
  kalto-convert --list --recursive CARD/
  kalto-convert --batch --recursive --jobs 2 -o bformat/ CARD/
  kalto-convert --capsules 3,4,5,6 take-6ch.wav -o take1.wav
  kalto-convert --pitch 12 --roll -5 take1.wav -o take1-level.wav
  kalto-convert --format uhj take1.wav -o take1-stereo.wav
  kalto-convert --format binaural take1.wav -o take1-headphones.flac
  kalto-convert --demo
  kalto-convert take1.wav --video VID_0001.mp4 -o take1-360.mov
  kalto-convert --tag-360 edit.mp4 -o edit-360.mp4

Four mono inputs are taken in capsule order: front-left-up, front-right-down, back-left-down,
back-right-up. The output is time-aligned with the input and exactly as long.
With --batch and --list, folders are searched for takes: 4-channel files, per-track files named
NAME_Tr1..4, NAME_1..4, NAME-1..4 or NAME_A..D (stereo pairs NAME_Tr12 and NAME_Tr34), and takes
split by the recorder. Files that make no take are listed as skipped, with the reason.

The binaural render's default head-related set is the KEMAR dummy head with normal pinnae,
measured by Bill Gardner and Keith Martin at the MIT Media Lab.
)";

// "a, b or c".
juce::String either(const juce::StringArray& words)
{
    // Fewer than two words leave nothing to put before "or": one word comes back as it is, and an
    // empty list gives an empty string.
    if (words.size() < 2)
        return words.joinIntoString("");
    // The second and third arguments are a start index and a count, so all but the last word are
    // joined by commas: int16, int24, float32 becomes "int16, int24 or float32".
    return words.joinIntoString(", ", 0, words.size() - 1) + " or " + words[words.size() - 1];
}

// The words an option takes, each mapped to its value, with the list users are shown.
template <typename Value> struct Words
{
    // The map is sorted by word and serves the lookup; the list keeps the order of the add()
    // calls, which is the order help and messages show.
    std::map<std::string, Value> values;
    juce::StringArray list;

    void add(const juce::String& word, Value value)
    {
        // A repeated word would keep its first value here but appear twice in the list, so words
        // must be unique within a table.
        values.emplace(word.toStdString(), value);
        list.add(word);
    }
};

Words<OutputFormat> formatWords()
{
    Words<OutputFormat> words;
    // The words come from the table of formats, so a format added there is accepted, listed in the
    // help and completed without a change here.
    for (const auto& format : OutputFormats::all())
        words.add(format.word, format.format);
    return words;
}

// The help of --format: each word, with its note, and the defaults.
juce::String formatHelp(OutputFormat defaultFormat)
{
    juce::StringArray words;
    for (const auto& format : OutputFormats::all())
        words.add(juce::String(format.word) +
                  (format.note != nullptr ? " (" + juce::String(format.note) + ")" : juce::String()));
    auto defaults = "default " + juce::String(OutputFormats::of(defaultFormat).word);
    // A container tied to one convention overrides the general default, as checkContainer() does
    // later, so the help names that exception with the container's first extension.
    for (const auto& container : OutputContainers::all())
        if (container.onlyFormat)
            defaults << "; " << OutputFormats::of(*container.onlyFormat).word << " for "
                     << container.extensions.front();
    return "output convention: " + either(words) + " (" + defaults + ")";
}

Words<ConversionSettings::Orientation> orientationWords()
{
    Words<ConversionSettings::Orientation> words;
    // Walks the plug-in parameter's choices by index. The dereference below relies on each index
    // under texts.size() naming a choice.
    for (size_t i = 0; i < kalto::parameters::orientation.texts.size(); ++i)
    {
        const auto orientation = *kalto::parameters::orientation.choiceOf(static_cast<float>(i));
        // The display name doubles as the word users type, so changing a text in
        // ConversionSettings::name() also changes what --orientation accepts.
        words.add(ConversionSettings::name(orientation), orientation);
    }
    return words;
}

Words<bool> switchWords()
{
    Words<bool> words;
    // With choice() these are the two accepted spellings, in any letter case; words such as "true"
    // or "1" are refused.
    words.add("on", true);
    words.add("off", false);
    return words;
}

Words<ConversionSettings::SampleFormat> sampleFormatWords()
{
    // SampleFormat::fromInput has no word on purpose: it is the default, so leaving the option out
    // is how to ask for it.
    Words<ConversionSettings::SampleFormat> words;
    words.add("int16", ConversionSettings::SampleFormat::int16);
    words.add("int24", ConversionSettings::SampleFormat::int24);
    words.add("float32", ConversionSettings::SampleFormat::float32);
    return words;
}

Words<Container> containerWords()
{
    Words<Container> words;
    for (const auto& container : OutputContainers::all())
        words.add(container.word, container.container);
    return words;
}

// A CLI11 check whose refusal is one line: what the option accepts and what it was given (CLI11 puts
// the option's name in front).
CLI::Validator refusing(const CLI::Validator& check, const juce::String& accepted)
{
    // Both arguments are captured by value, because the validator is stored by the option and
    // outlives them. The empty description adds nothing to the option's entry in the help.
    return CLI::Validator(
        [check, accepted](std::string& input)
        {
            // The check may rewrite its input: choice() turns "Endfire" first into "endfire" and
            // then into the number of its enumeration value. The copy lets the message quote what
            // the user typed.
            const auto given = input;
            if (check(input).empty())
                return std::string();
            return ("must be " + accepted + ", not '" + juce::String(given) + "'").toStdString();
        },
        "");
}

// A word option: any letter case, mapped to its value.
template <typename Value> CLI::Validator choice(const Words<Value>& words)
{
    // IsMember first: the transformer alone would also take a value's number.
    return refusing(CLI::IsMember(words.values, CLI::ignore_case) &
                        CLI::CheckedTransformer(words.values, CLI::ignore_case),
                    either(words.list));
}

// A number of degrees from -limit to limit.
CLI::Validator angle(double limit)
{
    // Comparisons with nan are false, so a range test alone can let "nan" through; this second
    // check refuses it.
    const CLI::Validator finite(
        [](std::string& input)
        {
            char* end = nullptr;
            const double value = std::strtod(input.c_str(), &end);
            // refusing() looks only at whether this text is empty and puts its own message in its
            // place, so users do not see these words.
            return std::isfinite(value) ? std::string() : std::string("not a number");
        },
        "");
    // The message shows the limit as a whole number, so callers should pass one: 90.0 gives
    // "between -90 and 90".
    const int whole = juce::roundToInt(limit);
    return refusing(CLI::Range(-limit, limit) & finite,
                    "a number of degrees between " + juce::String(-whole) + " and " + juce::String(whole));
}

// Four different channel numbers, "1,2,3,4".
CLI::Validator capsuleChannels()
{
    return CLI::Validator(
        [](std::string& input)
        {
            // Empty fields are kept, so "1,,3,4" still has four fields but yields three numbers,
            // and is refused below for that mismatch.
            const auto fields = juce::StringArray::fromTokens(juce::String(input), ",", "");
            std::vector<int> numbers;
            // Bad fields are passed over here and caught by the count afterwards. Three digits at
            // most keep the conversion far from overflow, and 0 is dropped because channels count
            // from 1.
            for (const auto& field : fields)
                if (field.trim().containsOnly("0123456789") && field.trim().isNotEmpty() &&
                    field.trim().length() < 4 && field.trim().getIntValue() >= 1)
                    numbers.push_back(field.trim().getIntValue());
            // Sorting brings equal numbers next to each other for the duplicate test; a copy is
            // enough, since the order matters only in the text that is read again after parsing.
            std::vector<int> sorted = numbers;
            std::sort(sorted.begin(), sorted.end());
            // Both counts are needed: "1,2,x,4" has four fields but three numbers, while
            // "1,2,3,4,x" has four numbers but five fields. "1,2,2,4" passes both and fails as a
            // duplicate.
            if (fields.size() != 4 || numbers.size() != 4 ||
                std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end())
                return "must be four different channel numbers from 1, as in 1,2,3,4, not '" + input + "'";
            return std::string();
        },
        "");
}

// Edits (insertions, deletions, changes, swaps of neighbours) that turn a into b.
size_t editDistance(const std::string& a, const std::string& b)
{
    // d[i][j] is the number of edits between the first i characters of a and the first j of b, so
    // the answer ends up in the last cell. The extra row and column stand for the empty prefix.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    // Turning i characters into none takes i deletions; the next loop does the same for
    // insertions.
    for (size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j)
        {
            // The three candidates are a deletion, an insertion and a change; the comparison adds
            // 1 when the characters differ and 0 when they match.
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
            // Two neighbours in swapped order count as one edit instead of two, so "--fromat" is
            // at distance 1 from "--format".
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

// The refusal of an option the command does not know, naming the nearest known one when it is a
// likely slip of the keyboard.
juce::String unknownOption(const CLI::App& app, const std::string& given)
{
    // Drops an attached value, so "--fromat=fuma" is compared as "--fromat". Without an equals
    // sign find() returns npos and the whole text is kept.
    const auto name = given.substr(0, given.find('='));
    std::string nearest;
    size_t nearestDistance = 3; // more edits than this is another word
    // The bound shrinks with each better match, and the strict comparison keeps the first of
    // equally near names. Two edits are still accepted; if no name is that close, nearest stays
    // empty and the message points to --help. The positional input has no long name and so drops
    // out by itself.
    for (const auto* option : app.get_options())
        for (const auto& longName : option->get_lnames())
            if (const auto distance = editDistance(name, "--" + longName); distance < nearestDistance)
                nearest = "--" + longName, nearestDistance = distance;

    const auto message = "unknown option '" + juce::String(name) + "'";
    return nearest.empty() ? message + " (--help lists the options)"
                           : message + ": did you mean " + juce::String(nearest) + "?";
}

juce::File fileFromArgument(const std::string& path)
{
    // A relative path is resolved against the working directory, while getChildFile() takes an
    // absolute one as it stands. Reading the bytes as UTF-8 keeps accented letters in file names
    // intact.
    return juce::File::getCurrentWorkingDirectory().getChildFile(
        juce::String(juce::CharPointer_UTF8(path.c_str())));
}

// A container that holds one convention only takes that one as its default and refuses any other
// asked for.
juce::String checkContainer(ConversionSettings& settings, bool formatGiven, Container container,
                            const juce::String& kind)
{
    // Returns an empty string when the container and the format fit together, and otherwise the
    // refusal. It may also change settings.outputFormat, so code that needs the final format has
    // to run after it.
    const auto& description = OutputContainers::of(container);
    const auto only = description.onlyFormat;
    if (!only)
        return {};
    // Without formatGiven, a user who never chose a format would be refused merely because the
    // general default differs from what the container holds.
    if (formatGiven && settings.outputFormat != *only)
        return kind + " files hold " + ConversionSettings::name(*only) + " only" +
               (description.onlyFormatReason != nullptr
                    ? " (" + juce::String(description.onlyFormatReason) + ")"
                    : juce::String()) +
               ": use --format " + OutputFormats::of(*only).word + ", or a .wav output for " +
               ConversionSettings::name(settings.outputFormat);
    // Here the format was either not asked for or is this one already, so no choice of the user is
    // overwritten.
    settings.outputFormat = *only;
    return {};
}

// The bash completion of the command, made from the options themselves: every long option, the
// words of each option that takes words, file names after the options that name files, nothing after
// the ones that take numbers. It relies on the bash-completion package's helpers.
juce::String bashCompletion(const CLI::App& app, const std::map<std::string, juce::StringArray>& wordsOf)
{
    juce::StringArray options, fileOptions, numberOptions, arms;
    for (const auto* option : app.get_options())
    {
        juce::StringArray names;
        for (const auto& name : option->get_snames())
            names.add("-" + juce::String(name));
        for (const auto& name : option->get_lnames())
            names.add("--" + juce::String(name));
        if (names.isEmpty() || option->get_group().empty())
            continue; // the positional inputs, and hidden options
        // Only long names are offered after a dash; the short ones still get their place in the
        // case arms through names.
        for (const auto& name : option->get_lnames())
            options.add("--" + juce::String(name));
        // The word after a flag is not its value, so it needs no arm and is completed like any
        // other.
        if (option->get_expected_max() == 0)
            continue; // a flag
        // An option that takes a value must have a long name, since front() on an empty list is
        // undefined.
        const auto longName = "--" + option->get_lnames().front();
        // The lookup goes by long name with its dashes, exactly as the keys are written in
        // parse(). For --highpass the arm offers the words "on off".
        if (const auto words = wordsOf.find(longName); words != wordsOf.end())
            arms.add("        " + names.joinIntoString("|") + ") COMPREPLY=($(compgen -W '" +
                     words->second.joinIntoString(" ") + "' -- \"$cur\")); return ;;");
        else if (option->get_type_name() == "FILE")
            fileOptions.addArray(names);
        else
            numberOptions.addArray(names);
    }

    // The hyphen is replaced to give a plain shell function name: kalto-convert would become
    // _kalto_convert.
    const juce::String function = "_" + juce::String(CommandLine::programName).replaceCharacter('-', '_');
    juce::String script;
    // _init_completion fills the local variables declared just before it. With -s it also splits
    // "--format=fu" into option and value, so the arms on $prev serve both ways of writing a
    // value.
    script << "# bash completion for " << CommandLine::programName << ", written by '"
           << CommandLine::programName << " --bash-completion'\n"
           << function << "()\n{\n"
           << "    local cur prev words cword split\n"
           << "    _init_completion -s || return\n"
           << "    case $prev in\n"
           << arms.joinIntoString("\n") << "\n";
    // An empty list would write an arm without a pattern, which is a syntax error that breaks the
    // whole script; the same holds for the numbers below.
    if (!fileOptions.isEmpty())
        script << "        " << fileOptions.joinIntoString("|") << ") _filedir; return ;;\n";
    if (!numberOptions.isEmpty())
        script << "        " << numberOptions.joinIntoString("|") << ") return ;;\n";
    // $split is true when the word was of the form --option=value. If no arm has dealt with it by
    // then, the script returns rather than offer options or files as the value.
    script << "    esac\n"
           << "    $split && return\n"
           << "    if [[ $cur == -* ]]; then\n"
           << "        COMPREPLY=($(compgen -W '" << options.joinIntoString(" ") << "' -- \"$cur\"))\n"
           << "        return\n"
           << "    fi\n"
           << "    _filedir\n"
           << "}\n"
           << "complete -F " << function << " " << CommandLine::programName << "\n";
    return script;
}

// Callers pass false for isUsageError when the command is well formed but something on disk stands
// in the way, such as an unusable head-related set or an output that is an existing folder.
CommandLine failure(const juce::String& message, bool isUsageError = true)
{
    CommandLine line;
    line.action = CommandLine::Action::error;
    line.error = message;
    line.isUsageError = isUsageError;
    return line;
}
} // namespace

// The first refusal ends the parse, so the order of the checks decides which message appears when
// several things are wrong: CLI11's own errors, then unknown options, then combinations.
CommandLine CommandLine::parse(int argc, const char* const* argv)
{
    CLI::App app{"Converts A-format from a tetrahedral microphone (one 4-channel file or four mono files) "
                 "to first-order B-format, exactly as the KALTO A-B Format Converter plug-in does.",
                 programName};
    app.footer(examples);
    app.get_formatter()->column_width(34);
    // Unknown options are refused below, with the nearest known one.
    app.allow_extras();

    CommandLine line;
    // An alias into the result: options bound to fields of s write straight into line, and the
    // values already there are the defaults when an option is left out.
    auto& s = line.settings;
    std::vector<std::string> inputArguments;
    std::string output, report, video, headLocked, tagInput, headRelated;
    bool spherical = false;
    // Bound as a double and narrowed into the chain's settings after parsing; until then the chain
    // keeps its default.
    double rotation = s.chain.rotationDegrees;
    Container type = Container::wav;
    bool batch = false, demo = false, noAlign = false, version = false, list = false;
    std::string capsules;

    // An option that takes words needs its table in optionWords as well. Otherwise
    // bashCompletion() puts it with the options that take numbers, and nothing is offered after
    // it.
    const auto formats = formatWords();
    const auto orientations = orientationWords();
    const auto containers = containerWords();
    const auto switches = switchWords();
    const auto sampleFormats = sampleFormatWords();
    // The words each option takes, by its long name, for the shell completion.
    std::map<std::string, juce::StringArray> optionWords{{"--format", formats.list},
                                                         {"--orientation", orientations.list},
                                                         {"--highpass", switches.list},
                                                         {"--coincidence", switches.list},
                                                         {"--sample-format", sampleFormats.list},
                                                         {"--type", containers.list}};

    app.add_option("INPUT", inputArguments,
                   "one 4-channel file, or four mono files in capsule order; with --batch or --list, "
                   "files and folders of takes")
        ->type_name("FILE");
    // The type name is more than help text: bashCompletion() compares it with "FILE" to decide
    // where file names are offered.
    app.add_option(
           "-o,--output", output,
           ("output file: " + OutputContainers::extensionList() + "; with --batch, a folder").toStdString())
        ->type_name("FILE");
    // The pointer is kept because the bound value cannot tell a default from the same value typed
    // by the user; count() can. The other option pointers below serve the same purpose.
    auto* formatOption = app.add_option("--format", s.outputFormat, formatHelp(s.outputFormat).toStdString())
                             ->transform(choice(formats))
                             ->type_name("NAME");
    app.add_option("--orientation", s.chain.orientation,
                   ("microphone mount: " + either(orientations.list) + " (default " +
                    ConversionSettings::name(s.chain.orientation) + ")")
                       .toStdString())
        ->transform(choice(orientations))
        ->type_name("NAME");
    app.add_option("--rotation", rotation,
                   "turn the sound field left by DEG degrees, -180 to 180 (default 0)")
        ->check(angle((double)kalto::parameters::rotation.end))
        ->type_name("DEG");
    app.add_option("--pitch", s.chain.pitchDegrees,
                   "level a microphone whose front was raised by DEG degrees (lowered if negative), "
                   "-90 to 90 (default 0)")
        ->check(angle(ConversionSettings::maximumPitchDegrees))
        ->type_name("DEG");
    app.add_option("--roll", s.chain.rollDegrees,
                   "level a microphone rolled about its front axis by DEG degrees, positive with its "
                   "left side lowered, -180 to 180 (default 0)")
        ->check(angle(ConversionSettings::maximumRollDegrees))
        ->type_name("DEG");
    app.add_option("--highpass", s.chain.lowCut, "low-cut filter on the capsules: on or off (default off)")
        ->transform(choice(switches))
        ->type_name("on|off");
    app.add_option("--coincidence", s.chain.coincidence, "capsule-correction filters: on or off (default on)")
        ->transform(choice(switches))
        ->type_name("on|off");
    app.add_option("--sample-format", s.sampleFormat,
                   ("sample format: " + either(sampleFormats.list) + " (default: the input's)").toStdString())
        ->transform(choice(sampleFormats))
        ->type_name("NAME");
    // The upper limit is 65536, so 0 is refused with "must be a whole number from 1 to 65536, not
    // '0'".
    app.add_option("--block-size", s.blockSize, "processing block size in frames (default 512)")
        ->check(refusing(CLI::Range(1, ConversionSettings::maximumBlockSize),
                         "a whole number from 1 to " + juce::String(ConversionSettings::maximumBlockSize)))
        ->type_name("N");
    app.add_option("--hrtf", headRelated,
                   ("with --format binaural: the head-related set, a SOFA file (default " +
                    SofaReader::defaultFile().getFullPathName() + ")")
                       .toStdString())
        ->type_name("FILE.sofa");
    app.add_flag("--no-align", noAlign, "keep the signal path's latency instead of removing it");
    app.add_flag("--force", line.force, "replace an existing output file");
    app.add_flag("--quiet", line.quiet, "print nothing but errors");
    app.add_flag("--demo", demo,
                 std::string("convert a built-in scene and show what came out (output ") + defaultDemoOutput +
                     " unless -o is given)");
    app.add_flag("--batch", batch,
                 "convert the takes found in the INPUT files and folders into the folder given with -o, "
                 "each under its own name");
    auto* typeOption =
        app.add_option(
               "--type", type,
               ("with --batch: output type " + either(containers.list) + " (default wav)").toStdString())
            ->transform(choice(containers))
            ->type_name("NAME");
    auto* jobsOption =
        app.add_option("--jobs", line.jobs,
                       "with --batch: takes converted at once, 1 to " +
                           std::to_string(BatchRunner::maximumJobs) + " (default: one per core)")
            ->check(refusing(CLI::Range(1, BatchRunner::maximumJobs),
                             "a whole number from 1 to " + juce::String(BatchRunner::maximumJobs)))
            ->type_name("N");
    auto* recursiveOption = app.add_flag("--recursive", line.recursive,
                                         "with --batch or --list: look for takes in folders' folders too");
    app.add_flag("--list", list,
                 "print the takes found in the INPUT files and folders, their files in capsule order, length "
                 "and start, and convert nothing");
    // Bound as text, since the check must see the list as a whole; the numbers are taken out of it
    // after parsing.
    auto* capsulesOption =
        app.add_option("--capsules", capsules,
                       "the channels of capsules 1 to 4, as in 3,4,5,6: of a file with more channels or "
                       "another order, or the tracks of per-track files (default 1,2,3,4)")
            ->check(capsuleChannels())
            ->type_name("A,B,C,D");
    app.add_option("--report", report,
                   "write the takes' levels, directions, loudness and warnings as JSON, or as a page to "
                   "look at when FILE ends in .html")
        ->type_name("FILE");
    app.add_option("--video", video,
                   "with a .mov output: copy the video stream of this MP4 or MOV clip into it, the take "
                   "starting at its first frame")
        ->type_name("CLIP");
    app.add_flag("--spherical", spherical,
                 "with --video: mark the video as equirectangular 360 video, for a clip that is not marked");
    app.add_option("--head-locked", headLocked,
                   "with a .mov output: add this stereo WAV (the take's rate and length) as a head-locked "
                   "stereo bed")
        ->type_name("STEREO.wav");
    app.add_option("--tag-360", tagInput,
                   "add the spatial-audio box to an MP4 or MOV exported with one 4-channel ambiX audio "
                   "track, writing the result to -o")
        ->type_name("FILE");
    app.add_flag("--version", version, "print the version and exit");
    // For the build, which installs what it prints; not listed in --help.
    bool completion = false;
    // The empty group is what hides the option from the help, and bashCompletion() tests for it to
    // leave the option out of the script too.
    app.add_flag("--bash-completion", completion, "print the bash completion script and exit")->group("");

    try
    {
        // CLI11 signals --help by throwing CallForHelp, which is itself a ParseError. Its handler
        // must stay first, or a request for help would come back as an error.
        app.parse(argc, argv);
    }
    catch (const CLI::CallForHelp&)
    {
        CommandLine help;
        help.action = Action::help;
        help.text = app.help();
        return help;
    }
    catch (const CLI::ParseError& e)
    {
        // Line breaks inside the CLI11 message become spaces, so the error stays on one line.
        return failure(juce::String(e.what()).replaceCharacters("\r\n", "  ").trim());
    }
    // Tested ahead of the completion and version requests, so a mistyped option next to --version
    // is still reported. Just the first unknown one is named.
    if (const auto extras = app.remaining(); !extras.empty())
        return failure(unknownOption(app, extras.front()));

    // Runs after all options are registered, since the script is built from them. The result is
    // just a text, so it is returned under Action::help.
    if (completion)
    {
        CommandLine shown;
        shown.action = Action::help;
        shown.text = bashCompletion(app, optionWords);
        return shown;
    }
    if (version)
    {
        CommandLine shown;
        shown.action = Action::version;
        shown.text = juce::String(programName) + " " + KALTO_CONVERT_VERSION + "\n";
        return shown;
    }

    s.chain.rotationDegrees = (float)rotation;
    s.align = !noAlign;
    const bool formatGiven = formatOption->count() > 0;
    for (const auto& input : inputArguments)
        line.inputs.push_back(fileFromArgument(input));
    if (!report.empty())
    {
        line.report = fileFromArgument(report);
        // The report includes loudness, so asking for one switches the measurement on.
        s.measureLoudness = true;
    }
    // Goes by count() and not by value: "--type wav" equals the default and would otherwise be
    // ignored without a word.
    if (typeOption->count() > 0 && !batch)
        return failure("--type applies to --batch; a single output's type follows its extension");
    if (jobsOption->count() > 0 && !batch)
        return failure("--jobs applies to --batch");
    // The default is filled in here because line.jobs alone would not show whether the user had
    // set it.
    if (jobsOption->count() == 0)
        line.jobs = BatchRunner::defaultJobs();
    if (recursiveOption->count() > 0 && !batch && !list)
        return failure("--recursive applies to --batch and --list");
    if (capsulesOption->count() > 0)
    {
        // capsuleChannels() has already accepted this text, so there are exactly four fields and
        // each holds a number from 1 to 999.
        const auto fields = juce::StringArray::fromTokens(juce::String(capsules), ",", "");
        // The optional being set matters in itself: it also lifts the rule of one or four inputs
        // further down. The numbers stay counted from 1.
        line.capsules.emplace();
        for (size_t i = 0; i < 4; ++i)
            (*line.capsules)[i] = fields[(int)i].trim().getIntValue();
        if (demo)
            return failure("--demo takes no --capsules");
    }

    if (!video.empty())
        line.video = fileFromArgument(video);
    if (!headLocked.empty())
        line.headLockedStereo = fileFromArgument(headLocked);
    line.spherical = spherical;
    if (spherical && video.empty())
        return failure("--spherical marks the video given with --video; give one");

    // Tagging converts nothing, so it is settled and returned here, ahead of loading binaural
    // filters and checking the container. Inputs and conversion modes beside it are refused rather
    // than dropped.
    if (!tagInput.empty())
    {
        if (batch || demo || !line.inputs.empty() || !video.empty() || !headLocked.empty())
            return failure("--tag-360 takes one file and -o, and nothing to convert");
        if (output.empty())
            return failure("no output file given (-o FILE)");
        line.tagInput = fileFromArgument(tagInput);
        line.output = fileFromArgument(output);
        line.action = Action::tag360;
        return line;
    }
    if (batch && (!video.empty() || !headLocked.empty()))
        return failure("--video and --head-locked belong to one take: leave out --batch");
    if (!headRelated.empty())
    {
        // Asks the format's own headRelated mark instead of comparing with one format, the same
        // test that decides below whether filters are loaded.
        if (!OutputFormats::of(s.outputFormat).headRelated)
            return failure("--hrtf applies to --format binaural");
        s.headRelatedFile = fileFromArgument(headRelated);
    }
    if (OutputFormats::of(s.outputFormat).headRelated)
    {
        // Read and designed here, so a set that cannot be used stops the run before any output is
        // made; takes at the rate most recordings have reuse the filters.
        if (s.headRelatedFile == juce::File())
            s.headRelatedFile = SofaReader::defaultFile();
        s.binauralFilters = OutputConvention::filtersFrom(s.headRelatedFile);
        juce::String error;
        // A null result means the set cannot be used, with the reason in error. It is not marked
        // as a usage error, because the options themselves were in order.
        if (s.binauralFilters->get(48000.0, error) == nullptr)
            return failure(error, false);
    }

    // Tested before --batch, so when both are given the takes are listed and the batch is not
    // started. No output is asked for.
    if (list)
    {
        if (demo)
            return failure("--list and --demo do not go together");
        if (line.inputs.empty())
            return failure("no input given (try --help)");
        line.action = Action::list;
        return line;
    }

    if (batch)
    {
        if (demo)
            return failure("--batch and --demo do not go together");
        // A batch has no output file name to take the type from, so --type decides, and the
        // container's first extension becomes the suffix, also quoted in a refusal.
        line.outputSuffix = OutputContainers::of(type).extensions.front();
        if (auto refused = checkContainer(s, formatGiven, type, line.outputSuffix); refused.isNotEmpty())
            return failure(refused);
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
        // An output given with -o wins over the built-in name. Either way the path goes on to the
        // container check at the end, like that of a normal conversion.
        line.output = fileFromArgument(output.empty() ? std::string(defaultDemoOutput) : output);
    }
    else
    {
        if (line.inputs.empty())
            return failure("no input given (try --help)");
        // One or four inputs make a complete set, so just -o is missing. With another count the
        // output was probably typed as a last input: "in.wav out.wav" gets the hint "-o out.wav".
        if (output.empty())
            return failure(line.inputs.size() == 1 || line.inputs.size() == 4
                               ? juce::String("no output file given (-o FILE)")
                               : "no output file given: put -o before the output, as in -o " +
                                     line.inputs.back().getFileName());
        // With --capsules any number of inputs passes here, since the channels or tracks to use
        // are then named explicitly.
        if (line.inputs.size() != 1 && line.inputs.size() != 4 && !line.capsules)
            return failure("give one 4-channel file or four mono files, not " +
                           juce::String((int)line.inputs.size()));
        line.output = fileFromArgument(output);
        // This asks the disk, so it catches a folder that exists already, however its name is
        // written.
        if (line.output.isDirectory())
            return failure("output '" + line.output.getFullPathName() +
                               "' is a folder; to convert several takes into it, add --batch",
                           false);
        // A trailing slash means a folder even when none exists yet. The typed text is tested
        // because juce::File drops the slash; output is known not to be empty here, so back() is
        // valid.
        if (output.back() == '/')
            return failure("output '" + juce::String(output) +
                           "' names a folder; to convert several takes into it, add --batch");
        line.action = Action::convert;
    }

    // Reached by --demo and by a single conversion, whose container follows from the output's
    // extension. It may still replace the default format, so it has to come before line is
    // returned.
    if (auto refused = checkContainer(s, formatGiven, OutputContainers::forFile(line.output),
                                      line.output.getFileExtension().toLowerCase());
        refused.isNotEmpty())
        return failure(refused);
    // Waits until the output path is settled, because the extension is what tells whether the
    // container is a .mov.
    if ((!video.empty() || !headLocked.empty()) && OutputContainers::forFile(line.output) != Container::mov)
        return failure("--video and --head-locked need a .mov output");
    return line;
}
} // namespace kalto
