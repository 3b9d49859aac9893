#include "io/SofaReader.h"

#include "io/Sha256.h"

#include <mysofa.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace kalto
{
namespace
{
// Responses longer than a tenth of a second hold a room, not a head.
constexpr double maximumSeconds = 0.1;

juce::String describe(int error)
{
    switch (error)
    {
    case MYSOFA_READ_ERROR:
        return "cannot read it as a SOFA file";
    case MYSOFA_NO_MEMORY:
        return "not enough memory to read it";
    case MYSOFA_INVALID_FORMAT:
        return "not a SOFA (HDF5) file";
    case MYSOFA_UNSUPPORTED_FORMAT:
        return "a SOFA layout the reader does not support";
    default:
        return "not a usable head-related SOFA set (libmysofa error " + juce::String(error) + ")";
    }
}

struct HrtfFreer
{
    void operator()(MYSOFA_HRTF* hrtf) const noexcept { mysofa_free(hrtf); }
};
using Hrtf = std::unique_ptr<MYSOFA_HRTF, HrtfFreer>;

// The shape every later step relies on: two ears, Cartesian-sized positions and as many samples as
// the dimensions say.
bool isTwoEarSet(const MYSOFA_HRTF& hrtf)
{
    const unsigned m = hrtf.M, n = hrtf.N;
    return hrtf.R == 2 && m > 0 && n > 0 && m <= (unsigned)HeadRelatedSet::mostMeasurements && hrtf.C == 3 &&
           hrtf.DataIR.elements == m * 2 * n && hrtf.SourcePosition.elements >= m * 3;
}

std::array<double, 3> unitVector(const float* position)
{
    const double length = std::sqrt((double)position[0] * position[0] + (double)position[1] * position[1] +
                                    (double)position[2] * position[2]);
    if (!std::isfinite(length) || length <= 0.0)
        return {0.0, 0.0, 0.0};
    return {position[0] / length, position[1] / length, position[2] / length};
}

// The measurement libmysofa refers the set's level to when it normalises loudness: the least sum
// of azimuth and elevation, of equals the farthest (its radius compared as it keeps it, in whole
// units).
unsigned loudnessReference(const MYSOFA_HRTF& hrtf)
{
    const char* type = mysofa_getAttribute(hrtf.SourcePosition.attributes, const_cast<char*>("Type"));
    const bool cartesian = type != nullptr && std::strcmp(type, "cartesian") == 0;
    float least = FLT_MAX;
    int radius = 0;
    unsigned reference = 0;
    for (unsigned i = 0; i < hrtf.M; ++i)
    {
        float c[3] = {hrtf.SourcePosition.values[3 * i], hrtf.SourcePosition.values[3 * i + 1],
                      hrtf.SourcePosition.values[3 * i + 2]};
        if (cartesian)
            mysofa_c2s(c);
        if (least > c[0] + c[1])
        {
            least = c[0] + c[1];
            radius = (int)c[2];
            reference = i;
        }
        else if (least == c[0] + c[1] && (float)radius < c[2])
        {
            radius = (int)c[2];
            reference = i;
        }
    }
    return reference;
}

// Keeps only the measurements nearest the given directions, and the loudness reference, in the
// file's order: resampling the hundreds of others would take most of a render's start. The
// nearest is chosen as BinauralDecoder chooses among the kept ones (the first of the largest dot
// products), so it finds the same measurements. Delays stored per measurement go with them; sets
// laid out otherwise are kept whole.
void keepNearest(MYSOFA_HRTF& hrtf, const std::vector<std::array<double, 3>>& directions)
{
    const unsigned m = hrtf.M, n = hrtf.N;
    const auto& delays = hrtf.DataDelay;
    const bool delaysPerMeasurement = delays.elements == 2 * m && m > 1;
    if (directions.empty() || hrtf.SourcePosition.elements != 3 * m ||
        !(delays.elements <= 2 || delaysPerMeasurement))
        return;

    const char* type = mysofa_getAttribute(hrtf.SourcePosition.attributes, const_cast<char*>("Type"));
    const bool spherical = type != nullptr && std::strcmp(type, "spherical") == 0;
    std::vector<std::array<double, 3>> unit(m);
    for (unsigned i = 0; i < m; ++i)
    {
        float c[3] = {hrtf.SourcePosition.values[3 * i], hrtf.SourcePosition.values[3 * i + 1],
                      hrtf.SourcePosition.values[3 * i + 2]};
        if (spherical)
            mysofa_s2c(c);
        unit[i] = unitVector(c);
        // A measurement without a direction makes the whole set unusable; kept whole, it is refused.
        if (unit[i] == std::array<double, 3>{0.0, 0.0, 0.0})
            return;
    }
    std::vector<bool> kept(m, false);
    kept[loudnessReference(hrtf)] = true;
    for (const auto& direction : directions)
    {
        unsigned best = 0;
        double bestDot = -2.0;
        for (unsigned i = 0; i < m; ++i)
        {
            const double dot =
                unit[i][0] * direction[0] + unit[i][1] * direction[1] + unit[i][2] * direction[2];
            if (dot > bestDot)
            {
                bestDot = dot;
                best = i;
            }
        }
        kept[best] = true;
    }

    unsigned count = 0;
    for (unsigned i = 0; i < m; ++i)
    {
        if (!kept[i])
            continue;
        std::memmove(hrtf.SourcePosition.values + 3 * count, hrtf.SourcePosition.values + 3 * i,
                     3 * sizeof(float));
        std::memmove(hrtf.DataIR.values + (size_t)2 * n * count, hrtf.DataIR.values + (size_t)2 * n * i,
                     (size_t)2 * n * sizeof(float));
        if (delaysPerMeasurement)
            std::memmove(delays.values + 2 * count, delays.values + 2 * i, 2 * sizeof(float));
        ++count;
    }
    hrtf.M = count;
    hrtf.SourcePosition.elements = 3 * count;
    hrtf.DataIR.elements = 2 * n * count;
    if (delaysPerMeasurement)
        hrtf.DataDelay.elements = 2 * count;
}

// The longest delay in whole samples at `sampleRate`, over every measurement, scaled as libmysofa's
// resampling scales them; collect() reads each one the same way.
int longestDelay(const MYSOFA_HRTF& hrtf, float sampleRate)
{
    const auto& delays = hrtf.DataDelay;
    if (delays.values == nullptr || delays.elements == 0 || hrtf.DataSamplingRate.elements != 1)
        return 0;
    const float native = hrtf.DataSamplingRate.values[0];
    const float factor = sampleRate / native;
    const float resampledN = sampleRate == native ? (float)hrtf.N : std::ceil((float)hrtf.N * factor);
    int longest = 0;
    for (unsigned i = 0; i < delays.elements; ++i)
    {
        float delay = delays.values[i];
        if (sampleRate != native)
            delay *= factor;
        if (std::isfinite(delay) && delay > 0.0f && delay < resampledN)
            longest = juce::jmax(longest, (int)std::lround(delay));
    }
    return longest;
}

std::shared_ptr<HeadRelatedSet> collect(Hrtf prepared, int error, int delayFloor, double sampleRate,
                                        juce::String& why)
{
    if (prepared == nullptr)
    {
        why = describe(error == MYSOFA_OK ? MYSOFA_INTERNAL_ERROR : error);
        return nullptr;
    }
    const auto& hrtf = *prepared;
    const unsigned m = hrtf.M, n = hrtf.N;
    if (!isTwoEarSet(hrtf))
    {
        why = "not a two-ear set of impulse responses";
        return nullptr;
    }
    if (n > (unsigned)(sampleRate * maximumSeconds))
    {
        why = "impulse responses longer than " + juce::String(maximumSeconds * 1000.0) + " ms";
        return nullptr;
    }

    // Delays are stored per receiver once for all, or per measurement and receiver; in samples.
    const auto delayOf = [&hrtf, n](unsigned measurement, unsigned ear) -> int
    {
        const auto& delays = hrtf.DataDelay;
        if (delays.values == nullptr || delays.elements == 0)
            return 0;
        const unsigned index = delays.elements >= 2 * (measurement + 1) ? 2 * measurement + ear
                               : delays.elements >= 2                   ? ear
                                                                        : 0;
        const float delay = delays.values[index];
        return std::isfinite(delay) && delay > 0.0f && delay < (float)n ? (int)std::lround(delay) : 0;
    };
    int longest = delayFloor;
    for (unsigned i = 0; i < m; ++i)
        longest = juce::jmax(longest, delayOf(i, 0), delayOf(i, 1));

    auto set = std::make_shared<HeadRelatedSet>();
    set->sampleRate = sampleRate;
    set->length = (int)n + longest;
    set->measurements.reserve(m);
    for (unsigned i = 0; i < m; ++i)
    {
        HeadRelatedSet::Measurement measurement;
        measurement.direction = unitVector(hrtf.SourcePosition.values + 3 * i);
        if (measurement.direction == std::array<double, 3>{0.0, 0.0, 0.0})
        {
            why = "a measurement without a direction";
            return nullptr;
        }
        for (unsigned ear = 0; ear < 2; ++ear)
        {
            auto& ir = ear == 0 ? measurement.left : measurement.right;
            ir.assign((size_t)set->length, 0.0f);
            const float* data = hrtf.DataIR.values + (size_t)(i * 2 + ear) * n;
            const int delay = delayOf(i, ear);
            for (unsigned k = 0; k < n; ++k)
            {
                if (!std::isfinite(data[k]))
                {
                    why = "impulse responses that are not numbers";
                    return nullptr;
                }
                ir[(size_t)delay + k] = data[k];
            }
        }
        set->measurements.push_back(std::move(measurement));
    }
    return set;
}

struct Prepared
{
    Hrtf hrtf;
    int status = MYSOFA_OK;
    int delayFloor = 0;
    bool finite = true;
};

// What libmysofa's easy opening does with a file (load, check, resample, normalise loudness, turn
// positions Cartesian), with the set first cut down to the measurements near `directions`.
Prepared prepare(const std::string& path, float sampleRate,
                 const std::vector<std::array<double, 3>>& directions)
{
    Prepared result;
    result.hrtf.reset(mysofa_load(path.c_str(), &result.status));
    if (result.hrtf == nullptr)
        return result;
    if ((result.status = mysofa_check(result.hrtf.get())) != MYSOFA_OK)
    {
        result.hrtf = nullptr;
        return result;
    }
    auto& hrtf = *result.hrtf;
    if (isTwoEarSet(hrtf))
    {
        // A damaged value anywhere marks a damaged set, whether or not its direction is used.
        result.finite = std::all_of(hrtf.DataIR.values, hrtf.DataIR.values + hrtf.DataIR.elements,
                                    [](float v) { return std::isfinite(v); });
        if (!result.finite)
            return result;
        if (hrtf.DataDelay.elements == 2 * hrtf.M)
            result.delayFloor = longestDelay(hrtf, sampleRate);
        keepNearest(hrtf, directions);
    }
    if ((result.status = mysofa_resample(&hrtf, sampleRate)) != MYSOFA_OK)
    {
        result.hrtf = nullptr;
        return result;
    }
    mysofa_loudness(&hrtf);
    mysofa_tocartesian(&hrtf);
    return result;
}
} // namespace

juce::File SofaReader::defaultFile()
{
    return juce::File("/usr/share/libmysofa/default.sofa");
}

juce::String SofaReader::cacheKey(const juce::String& checksum, double sampleRate,
                                  const std::vector<std::array<double, 3>>& near)
{
    // The number names this reader's way with a set (which measurements it keeps, how it applies
    // delays): a change to it needs a new number, so entries of the old way are not found.
    int major = 0, minor = 0, patch = 0;
    mysofa_getversion(&major, &minor, &patch);
    const auto exactly = [](double value) { return juce::String::formatted("%.17g", value); };
    juce::String key = "sofa-reader 1\nsha256 " + checksum + "\nrate " + exactly(sampleRate) +
                       "\nlibmysofa " + juce::String(major) + "." + juce::String(minor) + "." +
                       juce::String(patch) + "\nnear";
    for (const auto& direction : near)
        key << " " << exactly(direction[0]) << "," << exactly(direction[1]) << "," << exactly(direction[2]);
    return key + "\n";
}

std::shared_ptr<const HeadRelatedSet> SofaReader::read(const juce::File& file, double sampleRate,
                                                       juce::String& error, double limitSeconds,
                                                       const std::vector<std::array<double, 3>>& near,
                                                       const HeadRelatedSetCache* cache)
{
    juce::MemoryBlock bytes;
    if (!file.existsAsFile())
    {
        error = "no such file";
        return nullptr;
    }
    if (!file.loadFileAsData(bytes))
    {
        error = "cannot read it";
        return nullptr;
    }
    if (bytes.isEmpty())
    {
        error = "an empty file";
        return nullptr;
    }

    const auto checksum = Sha256::of(bytes.getData(), bytes.getSize());
    const bool cached = cache != nullptr && !near.empty();
    const auto key = cached ? cacheKey(checksum, sampleRate, near) : juce::String();
    if (cached)
    {
        if (auto found = cache->find(key))
        {
            found->fileName = file.getFullPathName();
            found->checksum = checksum;
            return found;
        }
    }

    // libmysofa's reader of files in memory reads past the end of a cut-short file, while its
    // reader of paths stops at the end: the path is what it gets.
    struct Opening
    {
        std::mutex lock;
        std::condition_variable opened;
        bool done = false, abandoned = false;
        Prepared prepared;
    };
    auto opening = std::make_shared<Opening>();
    std::thread(
        [opening, path = file.getFullPathName().toStdString(), rate = (float)sampleRate, directions = near]
        {
            auto prepared = prepare(path, rate, directions);
            const std::lock_guard<std::mutex> held(opening->lock);
            if (opening->abandoned)
                return;
            opening->prepared = std::move(prepared);
            opening->done = true;
            opening->opened.notify_all();
        })
        .detach();
    std::unique_lock<std::mutex> held(opening->lock);
    if (!opening->opened.wait_for(held, std::chrono::duration<double>(limitSeconds),
                                  [&opening] { return opening->done; }))
    {
        opening->abandoned = true;
        error = "not read within " + juce::String(limitSeconds, 0) + " s: a damaged SOFA file";
        return nullptr;
    }
    auto prepared = std::move(opening->prepared);
    held.unlock();
    if (!prepared.finite)
    {
        error = "impulse responses that are not numbers";
        return nullptr;
    }
    auto set = collect(std::move(prepared.hrtf), prepared.status, prepared.delayFloor, sampleRate, error);
    if (set != nullptr)
    {
        if (cached)
            cache->store(key, *set);
        set->fileName = file.getFullPathName();
        set->checksum = checksum;
    }
    return set;
}
} // namespace kalto
