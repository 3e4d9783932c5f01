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

// Four threads queue 200 numbered events each under their own type while the main thread steps
// frames. Order is promised within one thread only, so each type is checked by itself.
TEST_F(DispatcherThreadTest, EventsFromOtherThreadsAreDeliveredOnceInTheirOrderOnTheMainThread) {
    auto* hub = engine->CreateObject("Hub")->AddComponent<RediZadEventDispatcher>();
    constexpr int kThreads = 4;
    constexpr int kEach = 200;
    const auto mainThread = std::this_thread::get_id();
    // This map and offMain have no lock. They rely on listeners running on the main thread, in the
    // frame step, which is what offMain checks.
    std::map<std::string, std::vector<int>> received;
    bool offMain = false;
    for (int t = 0; t < kThreads; ++t) {
        // All four listeners use the same key; they stay apart because each is added under its own
        // type.
        hub->AddEventListener("t" + std::to_string(t), {hub, [&](const std::shared_ptr<RediZadBaseEvent>& e) {
                                                            if (std::this_thread::get_id() != mainThread) offMain = true;
                                                            received[e->type].push_back(std::any_cast<int>((*e->datas)[0]));
                                                        }});
    }
    // Written by all the senders, so the counters are atomic.
    std::atomic<int> lost{0};
    std::atomic<int> running{kThreads};
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value, since the loop goes on changing t while the
        // thread runs; everything else is shared by reference.
        senders.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                auto e = std::make_shared<RediZadBaseEvent>("t" + std::to_string(t), std::vector<std::any>{i});
                if (!hub->DispatchEvent(e)) ++lost;
            }
            // Lowered after the thread's last dispatch, so zero means that nothing more will be
            // queued.
            --running;
        });
    }
    // Frames run while the senders are still queuing, so delivery and dispatch compete for the
    // lock.
    ASSERT_TRUE(StepUntil([&] { return running.load() == 0; }));
    for (auto& s : senders) s.join();
    // Picks up what was queued after the last step. One frame is enough, as all 800 events
    // together are below the limit for a frame.
    Frames(1);
    EXPECT_FALSE(offMain);
    EXPECT_EQ(lost.load(), 0) << "no step holds the lock for anything near 200 ms here";
    for (int t = 0; t < kThreads; ++t) {
        const auto& got = received["t" + std::to_string(t)];
        // The exact count and the match of every number with its index rule out loss, repeats and
        // reordering.
        ASSERT_EQ(got.size(), static_cast<std::size_t>(kEach));
        for (int i = 0; i < kEach; ++i) EXPECT_EQ(got[i], i);
    }
}

// More events than the queue holds, from several threads at once: the queue stops at its limit, the
// refusals make one line and its summary, and what was queued is delivered once, in each thread's order.
TEST_F(DispatcherThreadTest, AFloodFromOtherThreadsStopsAtTheQueueLimit) {
    auto* hub = engine->CreateObject("Hub")->AddComponent<RediZadEventDispatcher>();
    constexpr int kThreads = 4;
    constexpr int kEach = 6000;
    constexpr std::size_t kLimit = RediZadEventDispatcher::kMaxQueuedEvents;
    // Keeps the test meaningful if the limit is raised: 24000 events must be more than the queue
    // can hold.
    static_assert(kThreads * kEach > static_cast<int>(kLimit));
    std::map<std::string, std::vector<int>> received;
    for (int t = 0; t < kThreads; ++t) {
        hub->AddEventListener("t" + std::to_string(t),
                              {hub, [&](const std::shared_ptr<RediZadBaseEvent>& e) {
                                   received[e->type].push_back(std::any_cast<int>((*e->datas)[0]));
                               }});
    }
    std::atomic<int> refused{0};
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t) {
        senders.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                auto e = std::make_shared<RediZadBaseEvent>("t" + std::to_string(t), std::vector<std::any>{i});
                if (!hub->DispatchEvent(e)) ++refused;
            }
        });
    }
    // No frame runs before the joins, so nothing leaves the queue while it fills. That makes the
    // counts below exact: 16384 queued and 24000 - 16384 = 7616 refused, however the threads
    // interleave.
    for (auto& s : senders) s.join();
    EXPECT_EQ(hub->QueuedCount(), kLimit);
    EXPECT_EQ(refused.load(), kThreads * kEach - static_cast<int>(kLimit));
    EXPECT_EQ(capture->Count("the queue holds 16384 events, its limit"), 1);
    // Four frames of 4096 empty the queue, and the fifth is one to spare.
    Frames(static_cast<int>(kLimit / RediZadEventDispatcher::kMaxDeliveriesPerFrame) + 1);
    EXPECT_EQ(hub->QueuedCount(), 0u);
    // The first refusal has its own line, so the summary speaks of the other 7615.
    EXPECT_TRUE(
        capture->Contains("a dispatched event is dropped … " + std::to_string(refused.load() - 1) + " more times"));
    std::size_t total = 0;
    for (int t = 0; t < kThreads; ++t) {
        const auto& got = received["t" + std::to_string(t)];
        total += got.size();
        // Refused events leave gaps, so the numbers need only grow. Strict growth also means that
        // none came twice.
        for (std::size_t i = 1; i < got.size(); ++i) ASSERT_LT(got[i - 1], got[i]);
    }
    // Together with the order check, this shows that each accepted event arrived exactly once.
    EXPECT_EQ(total, kLimit);
}

}  // namespace
