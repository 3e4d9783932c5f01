#pragma once
// Work of the update pipeline that grows with the number of listed files (splitting a list of some
// hundred thousand lines, checking its signature, choosing the files to install), run on the engine's
// thread pool so that no frame waits for it. The frame-loop task moves the inputs into the work,
// awaits it (co_await platform::WaitFor(job)) and moves the result back out; the work touches nothing
// else, so the component may go away meanwhile.
#include <atomic>
#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/threads/ThreadPool.h"

namespace Redizad {

template <class Result>
struct PoolWork {
    Result result{};
    std::atomic<bool> done{false};
    bool IsDone() const { return done.load(std::memory_order_acquire); }
};

// Runs `work()` on the pool; its return value becomes the job's result. A work that throws (out of
// memory) logs the reason and leaves the result as it was made, so the waiting task goes on.
template <class Work>
auto StartPoolWork(Work work) {
    using Result = decltype(work());
    auto job = std::make_shared<PoolWork<Result>>();
    platform::Engine::Get().Pool().Submit([job, work = std::move(work)]() mutable {
        try {
            job->result = work();
        } catch (const std::exception& e) {
            platform::Log::Error(std::string("VersionUpdater: background work failed: ") + e.what());
        }
        job->done.store(true, std::memory_order_release);
    });
    return job;
}

}  // namespace Redizad
