#pragma once

#include <condition_variable>
#include <mutex>
#include <vector>

// A first-in first-out hand-off of chunk numbers between two stages of the conversion, each on its
// own thread. Holds at most the capacity given at construction and never allocates after it.
// A producer that has nothing more to give calls finish(): the consumer still receives what is
// queued. abort() drops everything and wakes every waiter on both sides.
class ChunkQueue
{
public:
    explicit ChunkQueue(int capacity);

    // any thread. Queues a chunk; waits while the queue is full. False once aborted.
    bool push(int chunk);

    // any thread. Waits for the next chunk; false when the queue was finished and is empty, or aborted.
    bool pop(int& chunk);

    // any thread
    void finish();
    // any thread
    void abort();

private:
    std::mutex lock;
    std::condition_variable changed;
    std::vector<int> ring;
    int head = 0, size = 0;
    bool finished = false, aborted = false;
};
