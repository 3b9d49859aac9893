// Checks that the audio thread neither allocates nor takes a mutex while other threads automate
// every parameter and the "message" thread reads and toggles the meters.
//
// This file replaces the C allocator entry points and pthread_mutex_lock for the whole test binary
// with pass-throughs that count calls made on a thread that has switched auditing on; every other
// thread (and every other test) sees the plain functions. Replacing malloc rather than operator new
// also catches the framework's heap blocks, which allocate with malloc directly. Under a sanitizer,
// which supplies its own allocator, the counters are left out and only the concurrency runs.
#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <random>
#include <thread>

#include <dlfcn.h>
#include <pthread.h>

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define KALTO_AUDIT_CALLS 0
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
#define KALTO_AUDIT_CALLS 0
#endif
#endif
#ifndef KALTO_AUDIT_CALLS
#define KALTO_AUDIT_CALLS 1
#endif

namespace
{
thread_local bool auditing = false;
std::atomic<int> allocations{0};
std::atomic<int> deallocations{0};
std::atomic<int> mutexLocks{0};

// Counts only while the current thread audits itself.
struct ScopedAudit
{
    ScopedAudit() { auditing = true; }
    ~ScopedAudit() { auditing = false; }
};
} // namespace

#if KALTO_AUDIT_CALLS
extern "C"
{
    void* __libc_malloc(size_t);
    void* __libc_calloc(size_t, size_t);
    void* __libc_realloc(void*, size_t);
    void* __libc_memalign(size_t, size_t);
    void __libc_free(void*);

    void* malloc(size_t size) noexcept
    {
        if (auditing)
            allocations.fetch_add(1);
        return __libc_malloc(size);
    }

    void* calloc(size_t count, size_t size) noexcept
    {
        if (auditing)
            allocations.fetch_add(1);
        return __libc_calloc(count, size);
    }

    void* realloc(void* p, size_t size) noexcept
    {
        if (auditing)
            allocations.fetch_add(1);
        return __libc_realloc(p, size);
    }

    void* memalign(size_t alignment, size_t size) noexcept
    {
        if (auditing)
            allocations.fetch_add(1);
        return __libc_memalign(alignment, size);
    }

    void* aligned_alloc(size_t alignment, size_t size) noexcept
    {
        if (auditing)
            allocations.fetch_add(1);
        return __libc_memalign(alignment, size);
    }

    int posix_memalign(void** result, size_t alignment, size_t size) noexcept
    {
        if (auditing)
            allocations.fetch_add(1);
        void* p = __libc_memalign(alignment, size);
        if (p == nullptr)
            return ENOMEM;
        *result = p;
        return 0;
    }

    void free(void* p) noexcept
    {
        if (p != nullptr && auditing)
            deallocations.fetch_add(1);
        __libc_free(p);
    }

    int pthread_mutex_lock(pthread_mutex_t* mutex) noexcept
    {
        using Lock = int (*)(pthread_mutex_t*);
        static std::atomic<Lock> next{nullptr};
        auto lock = next.load(std::memory_order_acquire);
        if (lock == nullptr)
        {
            lock = reinterpret_cast<Lock>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
            next.store(lock, std::memory_order_release);
        }
        if (auditing)
            mutexLocks.fetch_add(1);
        return lock(mutex);
    }
}
#endif

using namespace testsupport;

TEST(RealtimeSafety, AuditCountsAllocationsAndMutexLocks)
{
    if (!KALTO_AUDIT_CALLS)
        GTEST_SKIP() << "the sanitizer's allocator is in place";

    const int before = allocations.load(), locksBefore = mutexLocks.load();
    std::thread(
        []
        {
            ScopedAudit audit;
            void* (*volatile allocate)(size_t) = std::malloc;
            std::free(allocate(64));
            std::mutex m;
            m.lock();
            m.unlock();
        })
        .join();
    EXPECT_EQ(allocations.load() - before, 1);
    EXPECT_EQ(mutexLocks.load() - locksBefore, 1);
}

TEST(RealtimeSafety, ProcessingAllocatesNothingAndLocksNoMutexUnderConcurrentAutomationAndMetering)
{
    Processor p(Processor::Analytics::disabled);
    p.prepareToPlay(48000.0, 256);
    for (auto* meters : {&p.getInputMeters(), &p.getOutputMeters()})
        for (auto& m : *meters)
            m.enable();

    const int before = allocations.load(), freesBefore = deallocations.load(),
              locksBefore = mutexLocks.load();
    std::atomic<bool> audioDone{false};
    std::atomic<int> blocksDone{0};

    // The host's automation: one thread per parameter, as a host automates each from one place.
    std::vector<std::thread> writers;
    for (const auto* id :
         {&p.highPassId, &p.coincidenceId, &p.rotationId, &p.orientationId, &p.outputFormatId})
        writers.emplace_back(
            [&, id]
            {
                auto* parameter = p.parameterTree->getParameter(*id);
                std::mt19937 rng((unsigned)id->hashCode());
                std::uniform_real_distribution<float> dist(0.0f, 1.0f);
                while (!audioDone.load())
                {
                    parameter->setValueNotifyingHost(dist(rng));
                    std::this_thread::yield();
                }
            });

    std::thread audio(
        [&]
        {
            const auto dSource = noise<double>(300, 1, 0.1);
            const auto fSource = noise<float>(300, 2, 0.1);
            auto dBlock = copyOf(dSource);
            auto fBlock = copyOf(fSource);
            juce::MidiBuffer midi;
            // Lengths up to the prepared 256, an empty block and one longer than prepared.
            const int lengths[] = {256, 1, 0, 100, 300, 256, 31, 64};

            ScopedAudit audit;
            for (int k = 0; k < 4000; ++k)
            {
                const int n = lengths[k % 8];
                dBlock.makeCopyOf(dSource, true);
                fBlock.makeCopyOf(fSource, true);
                juce::AudioBuffer<double> d(dBlock.getArrayOfWritePointers(), 4, 0, n);
                juce::AudioBuffer<float> f(fBlock.getArrayOfWritePointers(), 4, 0, n);
                if (k % 50 == 49)
                    p.processBlockBypassed(d, midi);
                else if (k % 3 == 0)
                    p.processBlock(f, midi);
                else
                    p.processBlock(d, midi);
                blocksDone.fetch_add(1);
            }
            audioDone.store(true);
        });

    // The editor's timer on the message thread: reads every meter, and now and then closes and
    // reopens a section.
    for (int tick = 0; !audioDone.load(); ++tick)
    {
        for (auto* meters : {&p.getInputMeters(), &p.getOutputMeters()})
            for (auto& m : *meters)
            {
                m.readPeak();
                m.readHold();
                m.readLevel();
                if (tick % 20 == 10)
                    m.disable();
                else if (tick % 20 == 15)
                    m.enable();
            }
        std::this_thread::yield();
    }

    audio.join();
    for (auto& w : writers)
        w.join();

    EXPECT_EQ(blocksDone.load(), 4000);
    // Under a sanitizer the counters are compiled out; the run still feeds its race detector.
    if (KALTO_AUDIT_CALLS)
    {
        EXPECT_EQ(allocations.load() - before, 0);
        EXPECT_EQ(deallocations.load() - freesBefore, 0);
        EXPECT_EQ(mutexLocks.load() - locksBefore, 0);
    }
}
