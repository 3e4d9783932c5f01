// Queued dispatch from several threads while the frame loop delivers. Also built with ThreadSanitizer
// (hotfix_dispatcher_tsan).
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "shell/hotfix_host/RediZadEventDispatcher.h"
#include "tests/support/EngineFixture.h"

namespace {

using Redizad::RediZadBaseEvent;
using Redizad::RediZadEventDispatcher;

class DispatcherThreadTest : public rztest::EngineTest {};

// Four threads queue 200 numbered events apiece, each thread under its own type, while the main
// thread keeps stepping frames. Order is checked within a type only, since the threads may
// interleave freely.
TEST_F(DispatcherThreadTest, EventsFromOtherThreadsAreDeliveredOnceInTheirOrderOnTheMainThread) {
    auto* hub = engine->CreateObject("Hub")->AddComponent<RediZadEventDispatcher>();
    constexpr int kThreads = 4;
    constexpr int kEach = 200;
    const auto mainThread = std::this_thread::get_id();
    std::map<std::string, std::vector<int>> received;
    bool offMain = false;
    for (int t = 0; t < kThreads; ++t) {
        // `received` and `offMain` are written without a lock. That holds only as long as
        // listeners run on the main thread, which is the very thing `offMain` checks.
        hub->AddEventListener("t" + std::to_string(t), {hub, [&](const std::shared_ptr<RediZadBaseEvent>& e) {
                                                            if (std::this_thread::get_id() != mainThread) offMain = true;
                                                            received[e->type].push_back(std::any_cast<int>((*e->datas)[0]));
                                                        }});
    }
    std::atomic<int> lost{0};
    std::atomic<int> running{kThreads};
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t) {
        // `t` is captured by value because the loop changes it while the threads are running.
        senders.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                auto e = std::make_shared<RediZadBaseEvent>("t" + std::to_string(t), std::vector<std::any>{i});
                if (!hub->DispatchEvent(e)) ++lost;
            }
            --running;
        });
    }
    // Steps frames while the senders work, so queuing and delivery really compete for the lock.
    // Joining first would leave them nothing to compete with.
    ASSERT_TRUE(StepUntil([&] { return running.load() == 0; }));
    for (auto& s : senders) s.join();
    // A sender may have queued its last events after the latest step, so one more frame is needed
    // to empty the queue.
    Frames(1);
    EXPECT_FALSE(offMain);
    EXPECT_EQ(lost.load(), 0) << "no step holds the lock for anything near 200 ms here";
    for (int t = 0; t < kThreads; ++t) {
        const auto& got = received["t" + std::to_string(t)];
        ASSERT_EQ(got.size(), static_cast<std::size_t>(kEach));
        // The payload is the sender's loop counter, so position i must hold i; a lost, doubled or
        // swapped event would shift the row.
        for (int i = 0; i < kEach; ++i) EXPECT_EQ(got[i], i);
    }
}

}  // namespace
