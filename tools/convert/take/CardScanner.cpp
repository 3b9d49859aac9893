/*
 * Sorts the files found among the given files and folders into takes of four capsules, and lists
 * what it skips with the reason. scan gathers the files through collect and reads their headers
 * with probe. A file that holds all capsules becomes a take by itself; mono and stereo files are
 * grouped by the track that trackOf finds in their names, then checked by checkGroup and laid out
 * by takeOfGroup. The takes are put back in listing order before joinSplitTakes links those that
 * continue one another. Groups point into the list of probes, which must not change meanwhile.
 */
#include "take/CardScanner.h"

#include "io/SndFileReader.h"
#include "io/WavFileReader.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

namespace kalto
{
namespace
{
using Take = CardScanner::Take;
using Skipped = CardScanner::Skipped;

// What a file's header says, or why it could not be read.
struct Probe
{
    juce::File file;
    juce::String error;
    // Stays 0 when no audio could be read; probe then makes sure that error says something.
    int channels = 0;
    double sampleRate = 0.0;
    juce::int64 frames = 0;
    // The bext time reference. It stays empty for files without one, and those are never joined to
    // another take.
    std::optional<juce::uint64> start;
};

// Keeps only the figures and lets the reader go on return, so scanning a large card does not hold
// all its files open.
Probe probe(const juce::File& file)
{
    Probe p;
    p.file = file;
    if (!file.existsAsFile())
    {
        p.error = "does not exist";
        return p;
    }
    // A null reader leaves the zeros in place; the check at the end of probe adds a message if
    // opening gave none.
    auto describeWith = [&p](const auto& reader)
    {
        if (reader == nullptr)
            return;
        p.channels = reader->getNumChannels();
        p.sampleRate = reader->getSampleRate();
        p.frames = reader->getLengthInFrames();
    };
    if (WavFileReader::isRiffFile(file))
    {
        const auto reader = WavFileReader::open(file, p.error);
        describeWith(reader);
        if (reader != nullptr && reader->getMetadata().hasBext)
            p.start = reader->getMetadata().timeReference;
    }
    else
    {
        describeWith(SndFileReader::open(file, p.error));
    }
    if (p.channels == 0 && p.error.isEmpty())
        p.error = "holds no audio";
    return p;
}

// Goes by the name alone, and is asked only about files found inside folders.
bool isAudioFileName(const juce::File& file)
{
    return file.hasFileExtension("wav;bwf;rf64;w64;aif;aiff;aifc;flac");
}

juce::String quoted(const juce::File& file)
{
    return "'" + file.getFileName() + "'";
}

// "1", "1 and 2", "1, 2 and 4".
juce::String listOf(const std::vector<int>& numbers)
{
    juce::StringArray words;
    for (const int n : numbers)
        words.add(juce::String(n));
    if (words.size() < 2)
        return words.joinIntoString("");
    // The third argument is a number of words, so all but the last are joined with commas.
    return words.joinIntoString(", ", 0, words.size() - 1) + " and " + words[words.size() - 1];
}

// The files to look at, in the order given, each once: folders opened in name order.
void collect(const juce::File& input, bool given, const CardScanner::Options& options,
             std::vector<juce::File>& files, std::vector<Skipped>& skipped)
{
    // A file named by the caller goes onto the list whatever its extension or leading dot; probe
    // decides whether it can be read.
    if (!input.isDirectory())
    {
        files.push_back(input);
        return;
    }
    // given is true only for the caller's own inputs, so a folder named outright is opened even if
    // it is the output folder or recursion is off. This test comes before the one for recursion so
    // that the output folder is listed with its own reason.
    if (!given && input == options.outputFolder)
    {
        skipped.push_back({input, "the output folder"});
        return;
    }
    if (!given && !options.recursive)
    {
        skipped.push_back({input, "a folder (--recursive goes into folders)"});
        return;
    }
    auto children = input.findChildFiles(juce::File::findFilesAndDirectories, false, "*");
    // Natural order puts T2 before T10. The order made here carries through to the order of the
    // takes in the result.
    std::sort(children.begin(), children.end(),
              [](const juce::File& a, const juce::File& b)
              { return a.getFileName().compareNatural(b.getFileName()) < 0; });
    for (const auto& child : children)
    {
        // The dot is tested first, so a hidden folder is not entered even when recursion is on.
        if (child.getFileName().startsWithChar('.'))
            skipped.push_back({child, "a hidden file"});
        else if (child.isDirectory())
            collect(child, false, options, files, skipped);
        else if (!isAudioFileName(child))
            skipped.push_back({child, "not a WAV, AIFF or FLAC file"});
        else
            files.push_back(child);
    }
}

// A take being put together: where it came from, to find the parts that follow on.
struct Found
{
    Take take;
    // An index into the probes, by which scan sorts the takes.
    size_t order = 0; // of its first file
    juce::File folder;
    juce::String shape; // what must match for a part to follow: files and channels
};

// The track files of one take by their names, before they are checked.
struct TrackGroup
{
    juce::String name;
    std::map<int, const Probe*> tracks; // by track number; a stereo pair under both its tracks
    std::vector<const Probe*> files;    // in the order found
    size_t order = 0;
    // The first clash of two files over one track number; empty while there is none.
    juce::String conflict;
};

// Why the group's files do not make one take, or nothing when they do.
juce::String checkGroup(const TrackGroup& group, const TakeLayout::Channels& capsules)
{
    // A clash rules out the group even when the track in question carries no capsule.
    if (group.conflict.isNotEmpty())
        return group.conflict;
    // Once nothing is missing, tracks.at cannot throw for a capsule's track; the loop below,
    // takeOfGroup and scan count on that.
    std::vector<int> missing;
    for (const int track : capsules)
        if (group.tracks.count(track) == 0)
            missing.push_back(track);
    if (!missing.empty())
        return "belongs to " + group.name + ", which lacks track" + (missing.size() > 1 ? "s " : " ") +
               listOf(missing);

    // Only tracks that carry capsules are compared, each with the first capsule's. A spare track
    // may differ in rate or length.
    const auto* first = group.tracks.at(capsules[0]);
    for (const int track : capsules)
    {
        const auto* p = group.tracks.at(track);
        if (p->sampleRate != first->sampleRate)
            return "belongs to " + group.name + ", whose tracks differ: " + quoted(p->file) + " runs at " +
                   juce::String(p->sampleRate) + " Hz but " + quoted(first->file) + " at " +
                   juce::String(first->sampleRate) + " Hz";
        if (p->frames != first->frames)
            return "belongs to " + group.name + ", whose tracks differ: " + quoted(p->file) + " has " +
                   juce::String(p->frames) + " frames but " + quoted(first->file) + " has " +
                   juce::String(first->frames);
        // Starts are compared only when both files have one, so a file without bext does not break
        // up the group.
        if (p->start && first->start && *p->start != *first->start)
            return "belongs to " + group.name + ", whose tracks differ: " + quoted(p->file) + " and " +
                   quoted(first->file) + " start at different times (bext)";
    }
    return {};
}

// Call it only for a group that checkGroup has passed, since it looks up every capsule's track
// without testing for it.
Found takeOfGroup(const TrackGroup& group, const TakeLayout::Channels& capsules)
{
    // The files in the order of the capsules they carry, then each capsule's channel across them.
    std::vector<const Probe*> used;
    // A stereo file stands under two tracks; the search keeps it from being listed twice.
    for (const int track : capsules)
        if (const auto* p = group.tracks.at(track); std::find(used.begin(), used.end(), p) == used.end())
            used.push_back(p);

    Found found;
    TakeLayout::Part part;
    TakeLayout::Channels channels{};
    for (size_t capsule = 0; capsule < 4; ++capsule)
    {
        const auto* p = group.tracks.at(capsules[capsule]);
        // Counts the channels of the files before this one. With stereo files Tr12 and Tr34 and
        // capsules 1,2,3,4, track 4 lies in the second file: offset is 2, track 3 is the same
        // file, so it is the second channel there and becomes channel 4.
        int offset = 0;
        for (const auto* u : used)
        {
            if (u == p)
                break;
            offset += u->channels;
        }
        // A stereo pair carries its lower track first.
        const bool second = p->channels == 2 && group.tracks.count(capsules[capsule] - 1) != 0 &&
                            group.tracks.at(capsules[capsule] - 1) == p;
        channels[capsule] = offset + (second ? 2 : 1);
    }
    found.take.fileChannels.emplace_back();
    for (const auto* u : used)
    {
        part.files.push_back(u->file);
        found.take.fileChannels.back().push_back(u->channels);
        // Two stereo files with capsules 1,2,3,4 give "2,2,1,2,3,4". scan builds the shape of a
        // single file in the same form.
        found.shape << u->channels << ",";
    }
    part.channels = channels;
    found.shape << CardScanner::describe(channels);

    // The capsules' tracks agree in rate and length by now, so the first file speaks for the take.
    const auto* first = used.front();
    found.take.layout.name = group.name;
    found.take.layout.parts.push_back(part);
    found.take.sampleRate = first->sampleRate;
    found.take.frames = first->frames;
    found.take.start = first->start;
    found.order = group.order;
    found.folder = first->file.getParentDirectory();
    return found;
}

// Joins takes that go on where another ends, sample for sample, in the same folder and laid out
// alike: a recorder splits a long take at its file-size limit so.
void joinSplitTakes(std::vector<Found>& found)
{
    // The end must meet the start exactly: a take that starts at 1000 and has 500 frames is
    // followed only by one that starts at 1500. A gap or overlap of a single frame keeps them
    // apart.
    const auto follows = [](const Found& a, const Found& b)
    {
        return a.take.problem.isEmpty() && b.take.problem.isEmpty() && a.take.start && b.take.start &&
               a.folder == b.folder && a.shape == b.shape && a.take.sampleRate == b.take.sampleRate &&
               *a.take.start + (juce::uint64)a.take.frames == *b.take.start;
    };
    // The takes by their start, so an archive of thousands is not searched once per take.
    std::multimap<juce::uint64, size_t> byStart;
    // The map holds positions in found, so found must keep its order and size until the joining is
    // done.
    for (size_t i = 0; i < found.size(); ++i)
        if (found[i].take.start)
            byStart.emplace(*found[i].take.start, i);

    std::vector<bool> joined(found.size(), false);
    for (size_t i = 0; i < found.size(); ++i)
    {
        // A take already joined to another is passed over. The others look again after each join,
        // because their end has moved and a further part may now fit.
        for (bool grew = !joined[i]; grew;)
        {
            grew = false;
            if (!found[i].take.start)
                break;
            const auto [from, to] =
                byStart.equal_range(*found[i].take.start + (juce::uint64)found[i].take.frames);
            std::vector<size_t> followers;
            // A take without frames ends where it starts and would find itself here, hence j != i.
            for (auto candidate = from; candidate != to; ++candidate)
                if (const size_t j = candidate->second; j != i && !joined[j] && follows(found[i], found[j]))
                    followers.push_back(j);
            // Two files that both go on from this one (a copy of a part) leave it open which is the
            // take's: neither is joined.
            if (followers.size() != 1)
                break;
            // The take still starts at its first part, so its end moves on with its length. The part
            // may have been joined to its own follower already: all its parts come along.
            const size_t j = followers.front();
            // fileChannels grows in step with layout.parts, since takeOfGroup adds one entry to it
            // for its part.
            auto& take = found[i].take;
            auto& next = found[j].take;
            take.layout.parts.insert(take.layout.parts.end(), next.layout.parts.begin(),
                                     next.layout.parts.end());
            take.fileChannels.insert(take.fileChannels.end(), next.fileChannels.begin(),
                                     next.fileChannels.end());
            // Parts of 1000, 1000 and 500 frames starting at 0 move the end to 1000, 2000 and
            // 2500. The start stays, so the next search begins at the new end.
            take.frames += next.frames;
            joined[j] = grew = true;
        }
    }
    // Keeps the order of the remaining takes; a joined take stands where its first part stood.
    std::vector<Found> kept;
    for (size_t i = 0; i < found.size(); ++i)
        if (!joined[i])
            kept.push_back(std::move(found[i]));
    found = std::move(kept);
}
} // namespace

// Writes the channels as --capsules takes them. It also ends a take's shape, so parts with the
// capsules on different channels are not joined.
juce::String CardScanner::describe(const TakeLayout::Channels& channels)
{
    return juce::String(channels[0]) + "," + juce::String(channels[1]) + "," + juce::String(channels[2]) +
           "," + juce::String(channels[3]);
}

// Splits the name at its last underscore or hyphen, whichever comes later: T-01_Tr3 gives take
// T-01 and track 3. It sees only the name, so whether Tr12 means a pair is left to scan, which
// knows the channels.
std::optional<CardScanner::TrackName> CardScanner::trackOf(const juce::String& name)
{
    const int separator = juce::jmax(name.lastIndexOfChar('_'), name.lastIndexOfChar('-'));
    // A value of -1 means there is no separator, 0 that no take name stands before it.
    if (separator < 1)
        return std::nullopt;
    const auto take = name.substring(0, separator);
    auto token = name.substring(separator + 1).toUpperCase();
    // The key holds the separator and the way of numbering besides the take in lower case. T_1,
    // T-2 and T_A thus fall into three groups, while T_1 and t_2 share one.
    const auto keyOf = [&](const char* scheme)
    { return take.toLowerCase() + juce::String::charToString(name[separator]) + scheme; };

    TrackName found;
    found.take = take;
    // A to H become tracks 1 to 8, so T_C is track 3.
    if (token.length() == 1 && token[0] >= 'A' && token[0] <= 'H')
    {
        found.key = keyOf("letter");
        found.track = token[0] - 'A' + 1;
        return found;
    }
    const bool tr = token.startsWith("TR");
    if (tr)
        token = token.substring(2);
    // More than two digits are not taken for a track, so T_0012 gives none.
    if (token.isEmpty() || token.length() > 2 || !token.containsOnly("0123456789"))
        return std::nullopt;
    found.key = keyOf(tr ? "tr" : "number");
    found.track = token.getIntValue();
    // Tr12, Tr34: a stereo pair (the caller decides by the channels).
    if (tr && token.length() == 2 && token[1] == token[0] + 1 && token[0] != '0')
    {
        found.track = token[0] - '0';
        found.pairedTrack = token[1] - '0';
    }
    // Tracks count from 1, which rules out T_0 and Tr00.
    if (found.track < 1)
        return std::nullopt;
    return found;
}

CardScanner::Result CardScanner::scan(const std::vector<juce::File>& inputs, const Options& options)
{
    Result result;
    std::vector<juce::File> listed;
    for (const auto& input : inputs)
        collect(input, true, options, listed, result.skipped);

    // Must be complete before the grouping starts: the groups keep pointers to its elements, which
    // would dangle if the vector grew later.
    std::vector<Probe> probes;
    std::set<juce::String> seen;
    // A file given both by itself and through its folder is probed once, at the first place it was
    // listed.
    for (const auto& file : listed)
        if (seen.insert(file.getFullPathName()).second)
            probes.push_back(probe(file));

    // These four numbers serve two ends: they are channels within a file of more than two
    // channels, and track numbers among mono and stereo files.
    const auto capsules = options.capsules.value_or(TakeLayout::Channels{1, 2, 3, 4});
    const int highest = *std::max_element(capsules.begin(), capsules.end());
    std::vector<Found> found;
    std::map<juce::String, TrackGroup> groups;
    std::vector<juce::String> groupOrder;

    for (size_t i = 0; i < probes.size(); ++i)
    {
        const auto& p = probes[i];
        const auto skip = [&](const juce::String& why) { result.skipped.push_back({p.file, why}); };
        // Makes a take of this file alone. An unreadable one gets its error as the take's problem.
        const auto wholeFile = [&]()
        {
            Found f;
            f.take.layout = TakeLayout::of({p.file}, options.capsules);
            f.take.sampleRate = p.sampleRate;
            f.take.frames = p.frames;
            f.take.start = p.start;
            f.take.problem = p.error;
            f.take.fileChannels = {{p.channels}};
            f.order = i;
            f.folder = p.file.getParentDirectory();
            f.shape << p.channels << "," << describe(capsules);
            found.push_back(f);
        };

        // An unreadable file ends up among the takes with its problem set rather than among the
        // skipped, and the joining leaves it alone.
        if (p.error.isNotEmpty())
        {
            wholeFile();
            continue;
        }
        // With no choice of capsules, four channels are taken as the four capsules in order. If
        // capsules were chosen, the file goes on to the check of the highest channel below.
        if (p.channels == 4 && !options.capsules)
        {
            wholeFile();
            continue;
        }
        if (p.channels > 2)
        {
            if (!options.capsules)
                skip("has " + juce::String(p.channels) +
                     " channels; --capsules picks the microphone's four, as in --capsules 1,2,3,4");
            else if (highest > p.channels)
                skip("has " + juce::String(p.channels) + " channels but --capsules " + describe(capsules) +
                     " names channel " + juce::String(highest));
            else
                wholeFile();
            continue;
        }

        auto track = trackOf(p.file.getFileNameWithoutExtension());
        // trackOf reads Tr12 as the pair 1 and 2, but a mono file holds one track: 1 * 10 + 2
        // makes it track 12, and pairedTrack goes back to 0.
        if (track && p.channels == 1 && track->pairedTrack != 0)
            track->track = track->track * 10 + std::exchange(track->pairedTrack, 0);
        // Only one or two channels get this far. A stereo file must name a pair and a mono file
        // must not, which the line above has seen to for names like Tr12.
        if (!track || (p.channels == 2) != (track->pairedTrack != 0))
        {
            skip(p.channels == 1
                     ? "a mono file whose name gives no track (NAME_Tr1, NAME_1, NAME-1 or NAME_A)"
                     : "a stereo file whose name gives no track pair (NAME_Tr12 or NAME_Tr34)");
            continue;
        }

        // With the folder in the key, tracks of the same name in two folders stay two takes.
        const auto key = p.file.getParentDirectory().getFullPathName() + "/" + track->key;
        auto& group = groups[key];
        if (group.files.empty())
        {
            group.name = track->take;
            group.order = i;
            groupOrder.push_back(key);
        }
        // Added even if its track turns out to be taken, so that the reason for skipping the group
        // reaches this file too.
        group.files.push_back(&p);
        // emplace keeps the file that had the track first, and conflict keeps the first clash. A
        // mono Tr1 beside a stereo Tr12 of the same take clashes over track 1. A pairedTrack of 0
        // stands for none and is passed over.
        for (const int t : {track->track, track->pairedTrack})
            if (t != 0 && !group.tracks.emplace(t, &p).second && group.conflict.isEmpty())
                group.conflict = "belongs to " + group.name + ", whose track " + juce::String(t) +
                                 " is both " + quoted(group.tracks[t]->file) + " and " + quoted(p.file);
    }

    // The map is sorted by key, so groupOrder is what keeps the groups in the order they were
    // found.
    for (const auto& key : groupOrder)
    {
        const auto& group = groups[key];
        if (const auto why = checkGroup(group, capsules); why.isNotEmpty())
        {
            // The group stands or falls as a whole, so each of its files is listed with the same
            // reason.
            for (const auto* p : group.files)
                result.skipped.push_back({p->file, why});
            continue;
        }
        for (const auto* p : group.files)
        {
            // A stereo file counts as used if either of its tracks carries a capsule.
            const bool used = std::any_of(capsules.begin(), capsules.end(),
                                          [&](int track) { return group.tracks.at(track) == p; });
            if (!used)
                result.skipped.push_back({p->file, "a track of " + group.name +
                                                       " that carries no capsule (--capsules " +
                                                       describe(capsules) + ")"});
        }
        found.push_back(takeOfGroup(group, capsules));
    }

    // Single files were added in the first loop and groups only afterwards, so the list is out of
    // order here. Sorting must come before the joining, which works with positions in this list.
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.order < b.order; });
    joinSplitTakes(found);
    for (auto& f : found)
        result.takes.push_back(std::move(f.take));
    return result;
}
} // namespace kalto
