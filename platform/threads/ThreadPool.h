#pragma once
// A fixed pool of worker threads for background work (archive extraction, hashing, bundle reads).
// Work items run in submission order per free worker; a work item that throws is logged by the caller's
// wrapper, never lost silently: Submit wraps it and prints the reason to stderr. The destructor finishes
// queued work before joining.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

class ThreadPool final {
public:
    // 0: one worker per CPU this process may run on (its affinity mask), at most the machine's CPUs.
    explicit ThreadPool(unsigned workerCount = 0);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    void Submit(std::function<void()> work);
    // Blocks until every submitted item has finished (tests and shutdown).
    void WaitIdle();
    unsigned WorkerCount() const { return static_cast<unsigned>(workers.size()); }

    // The CPUs the calling thread may run on (at least 1), never more than the machine has.
    static unsigned UsableCpus();

private:
    void WorkerLoop();

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<std::function<void()>> queue;
    std::vector<std::thread> workers;
    unsigned busy = 0;
    bool stopping = false;
};

}  // namespace platform
