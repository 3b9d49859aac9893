/*
 * Implements the queue as a ring buffer under one mutex, with head marking the oldest entry and
 * size locating the next free slot.
 */
#include "ChunkQueue.h"

ChunkQueue::ChunkQueue(int capacity) : ring((size_t)capacity) {}

bool ChunkQueue::push(int chunk)
{
    std::unique_lock<std::mutex> held(lock);
    changed.wait(held, [this] { return aborted || size < (int)ring.size(); });
    if (aborted)
        return false;
    ring[(size_t)((head + size) % (int)ring.size())] = chunk;
    ++size;
    // Producers and consumers wait on the same condition, so waking just one could pick a thread
    // that still cannot proceed.
    changed.notify_all();
    return true;
}

bool ChunkQueue::pop(int& chunk)
{
    std::unique_lock<std::mutex> held(lock);
    changed.wait(held, [this] { return aborted || finished || size > 0; });
    if (aborted || size == 0)
        return false;
    chunk = ring[(size_t)head];
    head = (head + 1) % (int)ring.size();
    --size;
    changed.notify_all();
    return true;
}

void ChunkQueue::finish()
{
    std::lock_guard<std::mutex> held(lock);
    finished = true;
    changed.notify_all();
}

void ChunkQueue::abort()
{
    std::lock_guard<std::mutex> held(lock);
    aborted = true;
    changed.notify_all();
}
