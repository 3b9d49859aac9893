#include "report/BatchProgress.h"

namespace kalto
{
BatchProgress::BatchProgress(std::FILE* s, const ProgressReporter::Options& o, size_t count)
    : stream(s), options(o)
{
    takes.reserve(count);
    for (size_t i = 0; i < count; ++i)
    {
        auto take = std::make_unique<Take>();
        take->owner = this;
        take->index = i;
        takes.push_back(std::move(take));
    }
    startSeconds = now();
}

double BatchProgress::now() const
{
    return options.clock ? options.clock() : juce::Time::getMillisecondCounterHiRes() * 0.001;
}

TakeConverter::Listener& BatchProgress::listenerFor(size_t index)
{
    return *takes.at(index);
}

ProgressReporter::Figures BatchProgress::figures(double time) const
{
    ProgressReporter::Figures f;
    size_t ended = 0;
    double share = 0.0;
    juce::StringArray running;
    for (const auto& t : takes)
    {
        if (t->ended)
            ++ended;
        else if (t->running)
        {
            running.add(t->name);
            if (t->total > 0)
                share += juce::jlimit(0.0, 1.0, (double)t->done / (double)t->total);
        }
    }
    const auto count = (double)juce::jmax<size_t>(1, takes.size());
    f.takeName = running.joinIntoString(", ");
    // The counter shows the takes ended so far; the bar and the percentage the whole batch.
    f.batch = {juce::jmin(ended, takes.size() - 1), takes.size()};
    f.fraction = juce::jlimit(0.0, 1.0, ((double)ended + share) / count);
    f.wholeBatch = true;
    const double elapsed = time - startSeconds;
    if (f.fraction > 0.0 && elapsed >= 1.0)
        f.remainingSeconds = elapsed * (1.0 - f.fraction) / f.fraction;
    return f;
}

void BatchProgress::redraw()
{
    if (!options.enabled || takes.empty())
        return;
    const double time = now();
    if (time - startSeconds < 0.5 || time - lastDrawSeconds < 0.1)
        return;
    lastDrawSeconds = time;
    const int width = options.width > 0 ? options.width : ProgressReporter::terminalWidth(stream);
    std::fprintf(stream, "\r%s\033[K", ProgressReporter::line(figures(time), width).toRawUTF8());
    std::fflush(stream);
    drawn = true;
}

void BatchProgress::wipe()
{
    if (drawn)
    {
        std::fprintf(stream, "\r\033[K");
        std::fflush(stream);
        drawn = false;
    }
}

void BatchProgress::printing(const std::function<void()>& print)
{
    const std::lock_guard<std::mutex> held(lock);
    wipe();
    print();
}

void BatchProgress::finish()
{
    const std::lock_guard<std::mutex> held(lock);
    wipe();
}

void BatchProgress::takeEnded(size_t index)
{
    const std::lock_guard<std::mutex> held(lock);
    takes.at(index)->running = false;
    takes.at(index)->ended = true;
    redraw();
}

void BatchProgress::Take::writingStarted(const juce::String& takeName, juce::int64 totalFrames, double)
{
    const std::lock_guard<std::mutex> held(owner->lock);
    name = takeName;
    total = totalFrames;
    done = 0;
    running = true;
}

void BatchProgress::Take::framesWritten(juce::int64 framesDone)
{
    const std::lock_guard<std::mutex> held(owner->lock);
    done = framesDone;
    owner->redraw();
}

void BatchProgress::Take::writingEnded()
{
    const std::lock_guard<std::mutex> held(owner->lock);
    running = false;
    ended = true;
    owner->redraw();
}
} // namespace kalto
