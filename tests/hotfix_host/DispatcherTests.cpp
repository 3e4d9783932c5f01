/*
 * Checks the event dispatcher with its queue, the singleton helper, and the component that reports
 * an object's enabling and destruction to the module. DispatchEventImmediately calls the listeners
 * at once, while DispatchEvent only queues and the next frame step delivers. The step holds the
 * queue's lock while it calls listeners, and it can end early on a delivery limit, a spent window
 * or a thrown exception, leaving the rest for later frames. The dispatcher instance, its window
 * hook and HotfixCallQueue are process-wide, so tests that change the last two put them back.
 */
#include <gtest/gtest.h>

#include <any>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "shell/hotfix_host/EventDispatcherOnEnable.h"
#include "shell/hotfix_host/HotfixCallQueue.h"
#include "shell/hotfix_host/PlainSingleton.h"
#include "shell/hotfix_host/RediZadEventDispatcher.h"
#include "tests/support/EngineFixture.h"

namespace {

using Redizad::EventListener;
using Redizad::RediZadBaseEvent;
using Redizad::RediZadEventDispatcher;

std::shared_ptr<RediZadBaseEvent> Evt(const char* type) { return std::make_shared<RediZadBaseEvent>(type); }

// Gives each test one dispatcher, created first and so the process's instance, and a list that
// records deliveries in order.
class DispatcherTest : public rztest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        hub = engine->CreateObject("Hub")->AddComponent<RediZadEventDispatcher>();
    }
    // A listener that appends "name:type" to `seen`.
    EventListener Recorder(const char* name) {
        // The lambda keeps the name pointer and not a copy of the text, so pass a string literal
        // or something else that outlives the listener.
        return {name, [this, name](const std::shared_ptr<RediZadBaseEvent>& e) { seen.push_back(std::string(name) + ":" + e->type); }};
    }
    // Owned by the engine through its object; the pointer is valid until that object is destroyed.
    RediZadEventDispatcher* hub = nullptr;
    std::vector<std::string> seen;
};

TEST_F(DispatcherTest, ListenersRunInTheOrderAddedOncePerEventQueuedOrImmediate) {
    hub->AddEventListener("Win", Recorder("a"));
    hub->AddEventListener("Win", Recorder("b"));
    EXPECT_TRUE(hub->DispatchEventImmediately(Evt("Win")));
    EXPECT_EQ(seen, (std::vector<std::string>{"a:Win", "b:Win"}));
    seen.clear();

    // True means queued, not delivered. The second frame below adds nothing, so an event leaves
    // the queue once it has been delivered.
    EXPECT_TRUE(hub->DispatchEvent(Evt("Win")));
    EXPECT_TRUE(seen.empty()) << "queued events wait for the frame step";
    Frames(1);
    EXPECT_EQ(seen, (std::vector<std::string>{"a:Win", "b:Win"}));
    Frames(1);
    EXPECT_EQ(seen.size(), 2u);

    // With no listener for the type both calls return false, and DispatchEvent does not queue the
    // event at all.
    EXPECT_FALSE(hub->DispatchEvent(Evt("Nobody")));
    EXPECT_FALSE(hub->DispatchEventImmediately(Evt("Nobody")));
    EXPECT_EQ(hub->QueuedCount(), 0u);
}

// Both listeners share one key, and a removal takes a single entry, the one added last. So the
// first removal leaves the first listener in place, and the second one empties the list.
TEST_F(DispatcherTest, RemovingTakesTheLastOccurrenceAndAnEventWithoutListenersIsDropped) {
    int first = 0, second = 0;
    int key = 0;
    hub->AddEventListener("T", {&key, [&](const auto&) { ++first; }});
    hub->AddEventListener("T", {&key, [&](const auto&) { ++second; }});
    hub->RemoveEventListener("T", &key);
    hub->RemoveEventListener("Unknown", &key);  // ignored
    hub->DispatchEventImmediately(Evt("T"));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);

    // The event is accepted while a listener exists, and removing that listener does not touch the
    // queue. The frame step then finds nobody to call and drops the event, so a listener added
    // afterwards never gets it.
    EXPECT_TRUE(hub->DispatchEvent(Evt("T")));
    hub->RemoveEventListener("T", &key);
    EXPECT_EQ(hub->QueuedCount(), 1u);
    Frames(1);
    EXPECT_EQ(hub->QueuedCount(), 0u) << "taken from the queue";
    hub->AddEventListener("T", {&key, [&](const auto&) { ++first; }});
    Frames(1);
    EXPECT_EQ(first, 1) << "dropped, not kept for later listeners";
}

TEST_F(DispatcherTest, AListenerDispatchingDuringTheStepKeepsTheHoldAndOthersWaitAtMost200ms) {
    // Both start at values that would fail the checks below, so the test cannot pass if the other
    // thread's code never ran.
    bool otherThreadQueued = true;
    double otherThreadWaited = 0;
    hub->AddEventListener("b", Recorder("b"));
    hub->AddEventListener("a", {"a", [&](const auto& e) {
                                    seen.push_back("a:" + e->type);
                                    // Same thread: works under the frame step's hold, no wait.
                                    EXPECT_TRUE(hub->DispatchEvent(Evt("b")));
                                    // The hold is still the step's: another thread cannot queue.
                                    std::thread other([&] {
                                        const auto t0 = std::chrono::steady_clock::now();
                                        otherThreadQueued = hub->DispatchEvent(Evt("b"));
                                        otherThreadWaited =
                                            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
                                    });
                                    // Joining inside the listener keeps the frame step, and with
                                    // it the lock, in place for the whole of the other thread's
                                    // wait. The join also makes its results readable here.
                                    other.join();
                                }});
    EXPECT_TRUE(hub->DispatchEvent(Evt("a")));
    Frames(1);
    EXPECT_EQ(seen, (std::vector<std::string>{"a:a"})) << "an event queued during the step waits for the next";
    EXPECT_FALSE(otherThreadQueued) << "the event is lost when the lock cannot be had";
    // Slightly under the 200 ms limit, to leave room for timer rounding.
    EXPECT_GE(otherThreadWaited, 0.19);
    // Once the step has ended the lock is free again.
    EXPECT_TRUE(hub->DispatchEvent(Evt("b")));
    Frames(1);
    // One "b" was queued by the listener and one after the step. The other thread's event is not
    // among them.
    EXPECT_EQ(seen, (std::vector<std::string>{"a:a", "b:b", "b:b"}));
}

// The listener queues the very event object it is handling. It has to wait for the next frame,
// otherwise the step would keep finding new work and never end.
TEST_F(DispatcherTest, AListenerThatDispatchesItsOwnEventGetsItOnceAFrame) {
    int delivered = 0;
    hub->AddEventListener("Echo", {"echo", [&](const std::shared_ptr<RediZadBaseEvent>& e) {
                                       ++delivered;
                                       EXPECT_TRUE(hub->DispatchEvent(e));
                                   }});
    hub->DispatchEvent(Evt("Echo"));
    for (int frame = 1; frame <= 100; ++frame) {
        Frames(1);
        ASSERT_EQ(delivered, frame) << "one delivery a frame";
        ASSERT_EQ(hub->QueuedCount(), 1u) << "the queue does not grow";
    }
    EXPECT_EQ(engine->FrameCount(), 100);
}

// Each delivery queues two more events: the queue doubles up to its limit while every frame delivers a
// bounded number, in order, and the refusals are logged once.
TEST_F(DispatcherTest, AFloodOfEventsIsBoundedPerFrameAndInTheQueue) {
    constexpr std::size_t kPerFrame = RediZadEventDispatcher::kMaxDeliveriesPerFrame;
    constexpr std::size_t kQueued = RediZadEventDispatcher::kMaxQueuedEvents;
    std::size_t delivered = 0;
    bool inOrder = true;
    std::size_t lastSeen = 0;
    // Numbers start at 1 so that the first one passes the test against lastSeen, which starts at
    // 0. A refused event still uses up a number, so the order check asks for growing numbers and
    // not for consecutive ones.
    std::size_t next = 1;
    auto numbered = [&next] {
        auto e = std::make_shared<RediZadBaseEvent>("Split", std::vector<std::any>{next++});
        return e;
    };
    hub->AddEventListener("Split", {"split", [&](const std::shared_ptr<RediZadBaseEvent>& e) {
                                        const auto n = std::any_cast<std::size_t>(e->datas->front());
                                        inOrder = inOrder && n > lastSeen;
                                        lastSeen = n;
                                        ++delivered;
                                        hub->DispatchEvent(numbered());
                                        hub->DispatchEvent(numbered());
                                    }});
    hub->DispatchEvent(numbered());
    std::size_t before = 0, lastFrame = 0;
    // Frames deliver 1, 2, 4 and so on, reaching 4096 in the thirteenth, which leaves 8192 queued.
    // From then on each frame takes 4096 and offers 8192, so the queue goes to 12288, then 16384,
    // and the next frame brings the first refusals. Thirty frames run well past that point.
    for (int frame = 0; frame < 30; ++frame) {
        Frames(1);
        SCOPED_TRACE(frame);
        lastFrame = delivered - before;
        ASSERT_LE(lastFrame, kPerFrame);
        ASSERT_LE(hub->QueuedCount(), kQueued);
        before = delivered;
    }
    EXPECT_TRUE(inOrder) << "events keep the order they were queued in";
    EXPECT_EQ(lastFrame, kPerFrame) << "frames go on delivering their share";
    // Each delivery offers two events for the one it takes out, so the queue is full again at the
    // end of every later frame.
    EXPECT_EQ(hub->QueuedCount(), kQueued);
    EXPECT_EQ(capture->Count("the queue holds 16384 events, its limit; a dispatched event is dropped"), 1);
    EXPECT_EQ(capture->Count("a frame delivers at most 4096 events; the rest wait for the next frame"), 1);
    EXPECT_FALSE(hub->DispatchEvent(Evt("Split")));

    // Once the listener stops adding, the queue drains and the refusals are summed up.
    hub->RemoveEventListener("Split", "split");
    // A listener that does nothing keeps the type alive, so the queued events are delivered and
    // not dropped for want of one.
    hub->AddEventListener("Split", {"quiet", [](const auto&) {}});
    // 16384 / 4096 is 4 frames to empty the queue, plus one more.
    Frames(static_cast<int>(kQueued / kPerFrame) + 1);
    EXPECT_EQ(hub->QueuedCount(), 0u);
    EXPECT_EQ(capture->Count("its limit; a dispatched event is dropped … "), 1) << "the summary with the count";
}

// The module host shares one deadline among a step's listeners: once spent, the rest waits.
TEST_F(DispatcherTest, AStepEndsWhenItsDeliveryWindowIsSpent) {
    // Stands in for a time limit with a counter: the window is spent once left reaches 0. It holds
    // a reference, so the listener's countdown is seen at once.
    struct Window final : RediZadEventDispatcher::DeliveryWindow {
        explicit Window(const int& left) : left(left) {}
        bool Spent() const override { return left <= 0; }
        const int& left;
    };
    int left = 0;
    // The dispatcher calls this hook to open a window for a step, and that refills the counter to
    // 3. Five events therefore split into three in the first frame and two in the second.
    RediZadEventDispatcher::openDeliveryWindow = [&left] {
        left = 3;
        return std::make_unique<Window>(left);
    };
    hub->AddEventListener("T", {"t", [&](const std::shared_ptr<RediZadBaseEvent>& e) {
                                    --left;
                                    seen.push_back(std::any_cast<std::string>(e->datas->front()));
                                }});
    for (const char* name : {"1", "2", "3", "4", "5"}) {
        hub->DispatchEvent(std::make_shared<RediZadBaseEvent>("T", std::vector<std::any>{std::string(name)}));
    }
    Frames(1);
    EXPECT_EQ(seen, (std::vector<std::string>{"1", "2", "3"}));
    Frames(1);
    EXPECT_EQ(seen, (std::vector<std::string>{"1", "2", "3", "4", "5"}));
    // Logged by the first frame only; the second runs out of events with one delivery to spare.
    EXPECT_EQ(capture->Count("used up the module's call time limit"), 1);
    // The hook is static and refers to the local counter, so it must be cleared before this
    // function returns.
    RediZadEventDispatcher::openDeliveryWindow = nullptr;
}

TEST_F(DispatcherTest, AThrowingListenerEndsTheStepAndTheRestWaitsForTheNextFrame) {
    hub->AddEventListener("bad", {"bad", [](const auto&) { throw std::runtime_error("listener broke"); }});
    hub->AddEventListener("good", Recorder("g"));
    hub->DispatchEvent(Evt("bad"));
    hub->DispatchEvent(Evt("good"));
    Frames(1);
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(capture->Contains("listener broke"));
    EXPECT_TRUE(hub->DispatchEvent(Evt("good"))) << "the lock was released";
    Frames(1);
    // One event waited behind the failing one and one was queued afterwards. The failing event
    // itself is used up; had it been kept at the front, it would have thrown again and blocked
    // both.
    EXPECT_EQ(seen, (std::vector<std::string>{"g:good", "g:good"}));
}

TEST_F(DispatcherTest, ClearEventEmptiesQueueAndTable) {
    hub->AddEventListener("T", Recorder("a"));
    hub->DispatchEvent(Evt("T"));
    hub->clearEvent();
    Frames(1);
    EXPECT_TRUE(seen.empty());
    EXPECT_FALSE(hub->DispatchEventImmediately(Evt("T")));
}

// The dispatcher made in SetUp woke first, so its object was renamed from "Hub" and set to survive
// scene changes. A later one keeps its object's name.
TEST_F(DispatcherTest, TheFirstToWakeIsTheInstanceAndInstanceCreatesOneOnDemand) {
    auto* second = engine->CreateObject("Other")->AddComponent<RediZadEventDispatcher>();
    EXPECT_EQ(RediZadEventDispatcher::Instance(), hub);
    EXPECT_EQ(hub->Owner().Name(), "Redizad.RediZadEventDispatcher (Singleton)");
    EXPECT_TRUE(hub->Owner().SurvivesSceneChange());
    EXPECT_EQ(second->Owner().Name(), "Other");

    // Both are destroyed, and a frame is run, so that Instance() has none left to return and must
    // create its own object. Asking again gives the same one.
    engine->Destroy(&hub->Owner());
    engine->Destroy(&second->Owner());
    Frames(1);
    RediZadEventDispatcher* made = RediZadEventDispatcher::Instance();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Owner().Name(), "Redizad.RediZadEventDispatcher (Singleton)");
    EXPECT_EQ(RediZadEventDispatcher::Instance(), made);
    EXPECT_EQ(engine->Find("Redizad.RediZadEventDispatcher (Singleton)"), &made->Owner());
}

// Passing itself as the template argument gives this type its own Instance().
struct Counter : Redizad::PlainSingleton<Counter> {
    int value = 0;
};

TEST(PlainSingleton, OneInstanceMadeOnFirstUse) {
    Counter::Instance().value = 7;
    EXPECT_EQ(Counter::Instance().value, 7);
    EXPECT_EQ(&Counter::Instance(), &Counter::Instance());
}

class SceneEventTest : public rztest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Redizad::HotfixCallQueue::ResetForProcessStart();
        Redizad::ModuleCalls calls;
        // Set to do nothing, since these tests look only at scene events.
        calls.invokeStatic = [](const std::string&, const std::string&, const std::vector<std::string>&) {};
        calls.invokeSceneEvent = [this](const std::string& name, platform::SceneObject* t) {
            events.push_back(name + "@" + (t ? t->Name() : std::string("none")));
        };
        Redizad::HotfixCallQueue::AttachModule(std::move(calls));
    }
    void TearDown() override {
        // The attached callback points to this fixture, so it has to go before the fixture does.
        Redizad::HotfixCallQueue::ResetForProcessStart();
        EngineTest::TearDown();
    }
    std::vector<std::string> events;
};

// Event names are built from the object's name plus "Active", with "_Destroy" added at the end of
// its life. Events raised before GameInited are lost, though the component still counts as
// started.
TEST_F(SceneEventTest, StartReEnableAndDestroyReachTheModuleFromGameInitedOn) {
    Redizad::HotfixCallQueue::OnSetHotfixStatus(Redizad::HotfixStatusType::DllLoaded);
    auto* early = engine->CreateObject("Early")->AddComponent<Redizad::EventDispatcherOnEnable>();
    Frames(1);
    EXPECT_TRUE(events.empty()) << "dropped before GameInited";
    EXPECT_TRUE(early->isStarted);

    Redizad::HotfixCallQueue::OnSetHotfixStatus(Redizad::HotfixStatusType::GameInited);
    platform::SceneObject* obj = engine->CreateObject("Stamp");
    auto* quiet = obj->AddComponent<Redizad::EventDispatcherOnEnable>();
    // Set before the first frame, because the start event would be sent in that frame. The empty
    // list afterwards also shows that the event dropped for "Early" is not sent later.
    quiet->FirstStartDispatch = false;
    Frames(1);
    EXPECT_TRUE(events.empty()) << "no event at start, none at the first enable";
    // Each switch back on reports at once, with no frame in between, and switching off reports
    // nothing: two rounds give two events.
    obj->SetActive(false);
    obj->SetActive(true);
    obj->SetActive(false);
    obj->SetActive(true);
    EXPECT_EQ(events, (std::vector<std::string>{"StampActive@Stamp", "StampActive@Stamp"}));
    engine->Destroy(obj);
    Frames(1);
    EXPECT_EQ(events.back(), "StampActive_Destroy@Stamp");
    EXPECT_EQ(events.size(), 3u);

    events.clear();
    engine->CreateObject("Loud")->AddComponent<Redizad::EventDispatcherOnEnable>();
    Frames(1);
    // By default the start sends one event, and the first enable does not add a second.
    EXPECT_EQ(events, (std::vector<std::string>{"StampActive@Loud"}));
}

}  // namespace
