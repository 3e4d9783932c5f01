/*
 * Checks the coroutine tasks that components run across frames: when each kind of wait resumes,
 * how tasks nest, and what ends them. StartTask runs a task at once up to its first wait; after
 * that the frame loop resumes it. The test components note the frame number at each resumption,
 * and the expected lists fix the order within a frame: tasks, then the late step, then the end of
 * the frame. Waits on operations can also resume between frames, through RunCompletedWaits or
 * IdleUntil, without the frame count moving.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "platform/engine/FrameTask.h"
#include "tests/support/EngineFixture.h"

namespace {

using namespace platform;

class Waiter : public Component {
public:
    // Stays -1 until the wait is over, which lets the tests tell a task still waiting from one
    // that resumed on frame 0.
    long long resumedAt = -1;
    float resumedTime = -1;
    std::vector<std::string> steps;

    FrameTask WaitGame(double seconds) {
        co_await WaitSeconds(seconds);
        resumedAt = Engine::Get().FrameCount();
        resumedTime = Engine::Get().Time();
    }
    FrameTask WaitReal(double seconds) {
        co_await WaitRealSeconds(seconds);
        resumedAt = Engine::Get().FrameCount();
    }
    // The tag is taken by value: a coroutine copies its parameters into its own state, so the text
    // is still there after the wait, when the caller's argument may be gone.
    FrameTask Child(std::string tag) {
        steps.push_back(tag + ":begin");
        co_await NextFrame();
        steps.push_back(tag + ":end@" + std::to_string(Engine::Get().FrameCount()));
    }
    FrameTask Parent() {
        steps.push_back("parent:begin");
        co_await Child("a");
        co_await Child("b");
        steps.push_back("parent:end@" + std::to_string(Engine::Get().FrameCount()));
    }
    FrameTask Frames() {
        // Has no end of its own; it runs until it is stopped or its component goes.
        for (;;) {
            steps.push_back("frame@" + std::to_string(Engine::Get().FrameCount()));
            co_await NextFrame();
        }
    }
    FrameTask EndOfFrames() {
        co_await EndOfFrame();
        steps.push_back("eof@" + std::to_string(Engine::Get().FrameCount()));
        co_await EndOfFrame();
        steps.push_back("eof@" + std::to_string(Engine::Get().FrameCount()));
    }
    void OnLateFrame() override { steps.push_back("late@" + std::to_string(Engine::Get().FrameCount())); }
};

using Tasks = rztest::EngineTest;

TEST_F(Tasks, GameTimeWaitResumesOnTheRightFrame) {
    struct Case { float dt; double wait; long long frame; };
    // The wait ends on the first frame whose summed time reaches it: five frames of 0.1 s for 0.5
    // s, but two of 0.3 s, since one is too short and two make 0.6 s. A wait of zero still costs
    // one frame.
    const Case cases[] = {{0.1f, 0.5, 5}, {1.0f / 60.0f, 0.5, 30}, {0.3f, 0.5, 2}, {0.1f, 0.0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "dt=" << c.dt << " wait=" << c.wait);
        StartEngine();
        auto* w = engine->CreateObject("W")->AddComponent<Waiter>();
        w->StartTask(w->WaitGame(c.wait));
        // The limit of 100 steps ends the loop when a task never resumes, and the check below then
        // fails on -1.
        for (int i = 0; i < 100 && w->resumedAt < 0; ++i) engine->Step(c.dt);
        EXPECT_EQ(w->resumedAt, c.frame);
    }
}

TEST_F(Tasks, TimeScaleStopsGameTimeButNotRealTime) {
    auto* object = engine->CreateObject("W");
    auto* game = object->AddComponent<Waiter>();
    auto* real = object->AddComponent<Waiter>();
    engine->SetTimeScale(0);
    game->StartTask(game->WaitGame(0.5));
    real->StartTask(real->WaitReal(0.5));
    Frames(60, 0.1f);
    EXPECT_EQ(game->resumedAt, -1);
    // Sixty frames of 0.1 s add up to 6 s of real time, and 0.5 s of it has passed at frame 5. The
    // game clock never leaves zero, so the other task is still waiting.
    EXPECT_EQ(real->resumedAt, 5);
    EXPECT_EQ(engine->Time(), 0.0f);
    EXPECT_NEAR(engine->UnscaledTime(), 6.0f, 1e-4);
}

TEST_F(Tasks, NestedTasksRunInlineAndResumeTheirParent) {
    auto* w = engine->CreateObject("W")->AddComponent<Waiter>();
    w->StartTask(w->Parent());
    EXPECT_EQ(w->steps, (std::vector<std::string>{"parent:begin", "a:begin"})) << "runs at once to the first wait";
    Frames(2);
    // When a ends in frame 1 the parent goes on in the same frame and starts b at once, ahead of
    // the late step. In the same way, the end of b and of the parent fall together in frame 2.
    EXPECT_EQ(w->steps, (std::vector<std::string>{"parent:begin", "a:begin", "a:end@1", "b:begin", "late@1",
                                                  "b:end@2", "parent:end@2", "late@2"}));
}

TEST_F(Tasks, EndOfFrameComesAfterTheLateStep) {
    auto* w = engine->CreateObject("W")->AddComponent<Waiter>();
    Frames(1);
    w->steps.clear();
    w->StartTask(w->EndOfFrames());
    Frames(2);
    // The second wait begins during the end of frame 2 and so belongs to frame 3; otherwise both
    // entries would show 2.
    EXPECT_EQ(w->steps, (std::vector<std::string>{"late@2", "eof@2", "late@3", "eof@3"}));
}

struct Ticker : Component {
    // Points to a counter held by the test, which can still be read after the component has been
    // deleted.
    int* ticks = nullptr;
    FrameTask Run() {
        for (;;) {
            ++*ticks;
            co_await NextFrame();
        }
    }
};

TEST_F(Tasks, TasksEndWhenTheirComponentIsDestroyed) {
    int ticks = 0;
    auto* object = engine->CreateObject("W");
    auto* t = object->AddComponent<Ticker>();
    t->ticks = &ticks;
    t->StartTask(t->Run());
    Frames(2);
    // One tick comes from StartTask itself and one from each of the two frames.
    EXPECT_EQ(ticks, 3);
    engine->Destroy(object);
    Frames(3);  // not resumed once marked, and never after the component is deleted (ASan would see it)
    EXPECT_EQ(ticks, 3);

    auto* u = engine->CreateObject("U")->AddComponent<Ticker>();
    u->ticks = &ticks;
    u->StartTask(u->Run());
    // Destroys the component alone and leaves its object. The fourth tick is the one made by
    // StartTask.
    engine->Destroy(u);
    Frames(2);
    EXPECT_EQ(ticks, 4);
}

TEST_F(Tasks, StopTaskAndWaitUntil) {
    auto* w = engine->CreateObject("W")->AddComponent<Waiter>();
    const auto id = w->StartTask(w->Frames());
    Frames(1);
    w->StopTask(id);
    Frames(2);
    // Frame 0 is the run inside StartTask. After the stop the late entries continue, because the
    // component itself is still alive.
    EXPECT_EQ(w->steps, (std::vector<std::string>{"frame@0", "frame@1", "late@1", "late@2", "late@3"}));

    struct Cond : Component {
        int counter = 3;
        long long doneAt = -1;
        FrameTask Run() {
            // Started after frame 3, the check counts down from 3 to 2, 1 and 0 in frames 4, 5 and
            // 6. A check made at once would have finished in frame 5.
            co_await WaitUntil([this] { return --counter <= 0; });
            doneAt = Engine::Get().FrameCount();
        }
    };
    auto* c = engine->CreateObject("C")->AddComponent<Cond>();
    c->StartTask(c->Run());
    Frames(5);
    EXPECT_EQ(c->doneAt, 6) << "checked from the next frame, once per frame";
}

// An operation as the frame loop sees one: done once its flag is set (by a worker, a request).
struct Operation {
    bool done = false;
    bool IsDone() const { return done; }
};

struct OperationWaiter : Component {
    // Shared with the waiting task, so the test or the late step can set the flag while the task
    // looks at it.
    std::shared_ptr<Operation> op = std::make_shared<Operation>();
    std::vector<std::string> steps;
    int attempts = 0;
    FrameTask WaitThenEndOfFrame() {
        co_await WaitFor(op);
        steps.push_back("done@" + std::to_string(Engine::Get().FrameCount()));
        co_await EndOfFrame();
        steps.push_back("eof@" + std::to_string(Engine::Get().FrameCount()));
    }
    FrameTask NextFrameOnly() {
        co_await NextFrame();
        steps.push_back("next@" + std::to_string(Engine::Get().FrameCount()));
    }
    // A request that fails at once, retried at once without end.
    FrameTask RetryForEver() {
        for (;;) {
            ++attempts;
            // The operation is finished before it is waited for, so nothing but the engine's own
            // limit slows this loop down.
            co_await WaitFor(std::make_shared<Operation>(Operation{true}));
        }
    }
    void OnLateFrame() override {
        // Finishes the operation after the frame's tasks have run but before the frame ends.
        if (finishInLateStep) op->done = true;
    }
    bool finishInLateStep = false;
};

TEST_F(Tasks, AnOperationThatEndsBetweenFramesCostsNoFrame) {
    auto* w = engine->CreateObject("W")->AddComponent<OperationWaiter>();
    w->StartTask(w->WaitThenEndOfFrame());
    w->StartTask(w->NextFrameOnly());
    Frames(2);
    // The result tells whether a wait was resumed; the other call tells whether tasks are still
    // waiting on operations.
    EXPECT_FALSE(engine->RunCompletedWaits()) << "nothing done yet";
    EXPECT_TRUE(engine->HasOperationWaits());
    w->op->done = true;
    EXPECT_TRUE(engine->RunCompletedWaits());
    EXPECT_FALSE(engine->HasOperationWaits());
    // Between frames 2 and 3: the clock and the frame stay; the end of frame is the next frame's.
    EXPECT_EQ(w->steps, (std::vector<std::string>{"next@1", "done@2"}));
    Frames(1);
    EXPECT_EQ(w->steps, (std::vector<std::string>{"next@1", "done@2", "eof@3"}));
}

TEST_F(Tasks, AnOperationThatEndsDuringAFrameGoesOnBeforeItsEnd) {
    auto* w = engine->CreateObject("W")->AddComponent<OperationWaiter>();
    w->StartTask(w->WaitThenEndOfFrame());
    Frames(1);
    w->finishInLateStep = true;
    Frames(1);
    // The wait is looked at again after the late step, so the task goes on in frame 2 and its next
    // wait still catches the end of that same frame.
    EXPECT_EQ(w->steps, (std::vector<std::string>{"done@2", "eof@2"}));
}

TEST_F(Tasks, TheHostsWaitForTheNextFrameCollectsARequestsEnd) {
    struct Requester : Component {
        long long endedAt = -1;
        FrameTask Run() {
            // Nothing listens on port 1: the connection is refused at once.
            auto request = Engine::Get().Http().Get("http://127.0.0.1:1/");
            // A refused connection also counts as done, so the wait ends on failure as it would on
            // success.
            co_await WaitFor(request);
            endedAt = Engine::Get().FrameCount();
        }
    };
    auto* r = engine->CreateObject("R")->AddComponent<Requester>();
    r->StartTask(r->Run());
    Frames(1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (r->endedAt < 0 && std::chrono::steady_clock::now() < deadline) {
        // No frame is stepped here: the idle call both moves the request along and resumes the
        // task. Short slices let the loop notice the result soon, and the deadline keeps a failure
        // from hanging the run.
        engine->IdleUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(20));
    }
    EXPECT_EQ(r->endedAt, 1) << "ended between frames 1 and 2, with no frame stepped";
    EXPECT_FALSE(engine->HasOperationWaits());
}

TEST_F(Tasks, ARetryLoopOnFinishedOperationsIsBoundedPerFrame) {
    auto* w = engine->CreateObject("W")->AddComponent<OperationWaiter>();
    w->StartTask(w->RetryForEver());
    EXPECT_EQ(w->attempts, 1) << "even a finished operation is waited for";
    for (int i = 0; i < 100; ++i) (void)engine->RunCompletedWaits();
    // The first attempt came from StartTask. The hundred calls add no more than the limit for one
    // frame, however often they are repeated.
    EXPECT_EQ(w->attempts, 1 + Engine::kMaxEarlyResumesPerFrame);
    Frames(1);
    // Once in the frame's task phase, once more before its end.
    EXPECT_EQ(w->attempts, 3 + Engine::kMaxEarlyResumesPerFrame);
}

TEST_F(Tasks, DelayedCallsByNameCanBeCancelled) {
    struct Caller : Component {
        std::vector<long long> calls;
        Caller() {
            RegisterMethod("DoExecute", [this](const std::string&) { calls.push_back(Engine::Get().FrameCount()); });
        }
    };
    auto* c = engine->CreateObject("C")->AddComponent<Caller>();
    c->Invoke("DoExecute", 0.25f);
    EXPECT_TRUE(c->IsInvoking("DoExecute"));
    Frames(10, 0.1f);
    // The delay of 0.25 s is reached on the third frame of 0.1 s, and without a repeat interval
    // the call is made once.
    EXPECT_EQ(c->calls, std::vector<long long>{3});
    c->Invoke("DoExecute", 0.1f, 0.2f);
    Frames(5, 0.1f);
    // Ten frames have passed, so the first call falls 0.1 s later in frame 11 and the repeats
    // follow every 0.2 s, which is two frames.
    EXPECT_EQ(c->calls, (std::vector<long long>{3, 11, 13, 15}));
    c->CancelInvoke("DoExecute");
    Frames(5, 0.1f);
    EXPECT_EQ(c->calls.size(), 4u);
    EXPECT_FALSE(c->IsInvoking("DoExecute"));
}

}  // namespace
