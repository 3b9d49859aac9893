#include "io/SofaReader.h"

#include "io/Sha256.h"

#include <mysofa.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace kalto
{
namespace
{
// More measurements than any published set holds are taken for damage rather than allocated;
// responses longer than a tenth of a second hold a room, not a head.
constexpr unsigned maximumMeasurements = 200000;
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

struct EasyCloser
{
    void operator()(MYSOFA_EASY* easy) const noexcept { mysofa_close(easy); }
};
using Easy = std::unique_ptr<MYSOFA_EASY, EasyCloser>;

std::shared_ptr<HeadRelatedSet> collect(Easy easy, int error, double sampleRate, juce::String& why)
{
    if (easy == nullptr || easy->hrtf == nullptr)
    {
        why = describe(error == MYSOFA_OK ? MYSOFA_INTERNAL_ERROR : error);
        return nullptr;
    }
    const auto& hrtf = *easy->hrtf;
    const unsigned m = hrtf.M, n = hrtf.N;
    if (hrtf.R != 2 || m == 0 || n == 0 || m > maximumMeasurements || hrtf.C != 3 ||
        hrtf.DataIR.elements != m * 2 * n || hrtf.SourcePosition.elements < m * 3)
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
    int longestDelay = 0;
    for (unsigned i = 0; i < m; ++i)
        longestDelay = juce::jmax(longestDelay, delayOf(i, 0), delayOf(i, 1));

    auto set = std::make_shared<HeadRelatedSet>();
    set->sampleRate = sampleRate;
    set->length = (int)n + longestDelay;
    set->measurements.reserve(m);
    for (unsigned i = 0; i < m; ++i)
    {
        const float* position = hrtf.SourcePosition.values + 3 * i;
        const double length =
            std::sqrt((double)position[0] * position[0] + (double)position[1] * position[1] +
                      (double)position[2] * position[2]);
        if (!std::isfinite(length) || length <= 0.0)
        {
            why = "a measurement without a direction";
            return nullptr;
        }
        HeadRelatedSet::Measurement measurement;
        measurement.direction = {position[0] / length, position[1] / length, position[2] / length};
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
} // namespace

juce::File SofaReader::defaultFile()
{
    return juce::File("/usr/share/libmysofa/default.sofa");
}

std::shared_ptr<const HeadRelatedSet> SofaReader::read(const juce::File& file, double sampleRate,
                                                       juce::String& error, double limitSeconds)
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

    // libmysofa's reader of files in memory reads past the end of a cut-short file, while its
    // reader of paths stops at the end: the path is what it gets.
    struct Opening
    {
        std::mutex lock;
        std::condition_variable opened;
        bool done = false, abandoned = false;
        MYSOFA_EASY* easy = nullptr;
        int status = MYSOFA_OK;
    };
    auto opening = std::make_shared<Opening>();
    std::thread(
        [opening, path = file.getFullPathName().toStdString(), rate = (float)sampleRate]
        {
            int filterLength = 0, status = MYSOFA_OK;
            auto* easy = mysofa_open(path.c_str(), rate, &filterLength, &status);
            const std::lock_guard<std::mutex> held(opening->lock);
            if (opening->abandoned)
            {
                if (easy != nullptr)
                    mysofa_close(easy);
                return;
            }
            opening->easy = easy;
            opening->status = status;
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
    Easy easy(opening->easy);
    const int status = opening->status;
    held.unlock();
    auto set = collect(std::move(easy), status, sampleRate, error);
    if (set != nullptr)
    {
        set->fileName = file.getFullPathName();
        set->checksum = Sha256::of(bytes.getData(), bytes.getSize());
    }
    return set;
}
} // namespace kalto
