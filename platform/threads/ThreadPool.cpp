/*
 * Runs submitted work on a fixed set of threads that share one queue. Submit appends and wakes a
 * worker, which takes the oldest item and runs it outside the lock. The mutex guards the queue,
 * the busy count and the stopping flag, and both condition variables wait on it.
 */
#include "platform/threads/ThreadPool.h"

#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <exception>

namespace platform {

unsigned ThreadPool::UsableCpus() {
    const unsigned machine = std::max(1u, std::thread::hardware_concurrency());
    cpu_set_t mask;
    CPU_ZERO(&mask);
    // A mask wider than cpu_set_t (over 1024 CPUs) fails here: the machine's count then stands.
    if (::sched_getaffinity(0, sizeof(mask), &mask) != 0) return machine;
    return std::clamp(static_cast<unsigned>(CPU_COUNT(&mask)), 1u, machine);
}

ThreadPool::ThreadPool(unsigned workerCount) {
    if (workerCount == 0) workerCount = UsableCpus();
    for (unsigned i = 0; i < workerCount; ++i) workers.emplace_back([this] { WorkerLoop(); });
}

ThreadPool::~ThreadPool() {
    {
        std::lock_guard lock(mutex);
        // Set under the lock, so a worker cannot miss it between testing its condition and going
        // to sleep.
        stopping = true;
    }
    wake.notify_all();
    for (auto& w : workers) w.join();
}

void ThreadPool::Submit(std::function<void()> work) {
    {
        std::lock_guard lock(mutex);
        queue.push_back(std::move(work));
    }
    wake.notify_one();
}

void ThreadPool::WaitIdle() {
    std::unique_lock lock(mutex);
    // An empty queue is not enough, as a taken item may still be running. A work item must not
    // call this: it counts as busy itself and would wait forever.
    idle.wait(lock, [this] { return queue.empty() && busy == 0; });
}

void ThreadPool::WorkerLoop() {
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock lock(mutex);
            wake.wait(lock, [this] { return stopping || !queue.empty(); });
            if (queue.empty()) return;  // stopping, and nothing left to finish
            work = std::move(queue.front());
            queue.pop_front();
            // Counted under the same lock as the pop, so WaitIdle cannot see the item in neither
            // place.
            ++busy;
        }
        try {
            work();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "ThreadPool: work item failed: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "ThreadPool: work item failed\n");
        }
        {
            std::lock_guard lock(mutex);
            --busy;
            if (queue.empty() && busy == 0) idle.notify_all();
        }
    }
}

}  // namespace platform
