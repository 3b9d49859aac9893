#pragma once

#if defined(__SANITIZE_THREAD__)
#define KALTO_PIPELINE_HAND_OFFS 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KALTO_PIPELINE_HAND_OFFS 1
#endif
#endif

#ifdef KALTO_PIPELINE_HAND_OFFS
#include <sanitizer/tsan_interface.h>
#endif

#include <array>
#include <cassert>
#include <cstdint>

namespace kalto
{
// Shows the thread sanitizer the hand-offs of a oneTBB pipeline. The library as the system ships it
// is not instrumented, so the sanitizer cannot see that a stage's call starts only after the thread
// before it is done, and takes whatever a stage shares with that thread for a race. Each call of a
// stage takes over from the thread that started the pipeline, from the stage's own previous call
// and from the previous stage on the item it is given, and hands on to all three when it returns.
// Compiles to nothing unless the thread sanitizer is on.
class PipelineHandOffs
{
public:
    // On the thread that runs the pipeline, before it starts and once it has returned.
    void starting() noexcept
    {
        give(&started);
        give(&anyStarted);
    }

    // First in every call of a stage: the call reads its lambda's captures, which oneTBB copied on
    // the thread that built the pipeline, before it can name this object's hand-offs. So the first
    // read takes over from the start of any pipeline (build the stages before starting()).
    static void enteringStage() noexcept { take(&anyStarted); }
    void finished() noexcept { take(&ended); }

    static constexpr int maxStages = 8;

    // Lasts one call of the stage numbered stage, from 0 up in the pipeline's order.
    class StageCall
    {
    public:
        StageCall(PipelineHandOffs& owner, int stage) noexcept
            : handOffs(owner), stageToken(&owner.stages[(size_t)stage])
        {
            assert(stage >= 0 && stage < maxStages);
            take(&handOffs.started);
            take(stageToken);
        }

        ~StageCall()
        {
            if (item != nullptr)
                give(item);
            give(stageToken);
            give(&handOffs.ended);
        }

        // The item this call works on: from the previous stage, or for the first stage from the last
        // stage's previous use of it.
        void passes(const void* passedItem) noexcept
        {
            item = passedItem;
            take(item);
        }

        StageCall(const StageCall&) = delete;
        StageCall& operator=(const StageCall&) = delete;

    private:
        PipelineHandOffs& handOffs;
        const void* stageToken;
        const void* item = nullptr;
    };

private:
    static void give([[maybe_unused]] const void* token) noexcept
    {
#ifdef KALTO_PIPELINE_HAND_OFFS
        __tsan_release(const_cast<void*>(token));
#endif
    }

    static void take([[maybe_unused]] const void* token) noexcept
    {
#ifdef KALTO_PIPELINE_HAND_OFFS
        __tsan_acquire(const_cast<void*>(token));
#endif
    }

    // Tokens a word apart, each the sanitizer's record of one hand-off.
    static inline std::uint64_t anyStarted = 0;
    std::uint64_t started = 0;
    std::uint64_t ended = 0;
    std::array<std::uint64_t, maxStages> stages{};
};
} // namespace kalto
