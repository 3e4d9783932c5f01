/*
 * Checks when the engine calls component hooks, by having small test components write down what
 * reaches them and comparing that record with the exact expected sequence. The tests create
 * objects on the fixture's engine, change them, and call Frames to step time by hand. A comparison
 * made before any Frames call therefore shows what happens at once, and one made after it shows
 * what the frame loop does. The same pattern covers messages sent by name, application notices,
 * the fixed step rate and the lifetime of listener subscriptions.
 */
#include <gtest/gtest.h>

#include "platform/engine/SceneObject.h"
#include "tests/support/EngineFixture.h"

namespace {

using platform::Component;

// Records every hook into a shared journal as "name:hook".
struct Journal {
    // Kept in arrival order, so comparing the whole vector checks both which hooks ran and their
    // order.
    std::vector<std::string> entries;
    void Add(const std::string& who, const char* hook) { entries.push_back(who + ":" + hook); }
    int CountOf(const std::string& entry) const {
        return static_cast<int>(std::count(entries.begin(), entries.end(), entry));
    }
};

class Recorder : public Component {
public:
    // The journal is held by reference and is also written from the disabled and destroyed hooks,
    // so it has to live longer than the component. Passing false for recordFrames drops the
    // per-frame entries and leaves the hooks that mark a change of state.
    Recorder(Journal& j, std::string n, bool recordFrames = true) : journal(j), who(std::move(n)), frames(recordFrames) {}
    void OnWake() override { journal.Add(who, "wake"); }
    void OnEnabled() override { journal.Add(who, "enabled"); }
    void OnStart() override { journal.Add(who, "start"); }
    void OnFrame() override {
        if (frames) journal.Add(who, "frame");
    }
    void OnLateFrame() override {
        if (frames) journal.Add(who, "late");
    }
    void OnDisabled() override { journal.Add(who, "disabled"); }
    void OnDestroyed() override { journal.Add(who, "destroyed"); }
    Journal& journal;
    std::string who;
    bool frames;
};

// The journals outlive the engine, which tears its objects down (and records that) when it goes.
class Lifecycle : public rztest::EngineTest {
protected:
    Journal j, k;
};

TEST_F(Lifecycle, HooksRunInOrderAndDestroyIsDeferred) {
    auto* object = engine->CreateObject("A");
    object->AddComponent<Recorder>(j, "a");
    // No frame has run yet: wake and enabled arrive inside AddComponent, while start waits for the
    // first frame.
    EXPECT_EQ(j.entries, (std::vector<std::string>{"a:wake", "a:enabled"}));
    Frames(1);
    EXPECT_EQ(j.entries, (std::vector<std::string>{"a:wake", "a:enabled", "a:start", "a:frame", "a:late"}));

    j.entries.clear();
    // The raw pointer dangles once the sweep has deleted the object, so the later check goes
    // through a handle, which then reads as false.
    platform::Handle<platform::SceneObject> handle(object);
    engine->Destroy(object);
    EXPECT_TRUE(j.entries.empty()) << "destroy only marks";
    EXPECT_EQ(engine->Find("A"), nullptr) << "a marked object is not found any more";
    Frames(1);
    // Not stepped any more once marked; torn down by the sweep at the end of the frame.
    EXPECT_EQ(j.entries, (std::vector<std::string>{"a:disabled", "a:destroyed"}));
    EXPECT_FALSE(handle);

    auto* b = engine->CreateObject("B");
    // With false the frame in between adds no frame or late entry, so the final list holds the
    // one-time hooks alone.
    b->AddComponent<Recorder>(k, "b", false);
    Frames(1);
    platform::Handle<platform::SceneObject> bh(b);
    engine->Destroy(b);
    EXPECT_TRUE(bh) << "still alive until the end of the frame";
    Frames(1);
    EXPECT_FALSE(bh);
    EXPECT_EQ(k.entries, (std::vector<std::string>{"b:wake", "b:enabled", "b:start", "b:disabled", "b:destroyed"}));
}

TEST_F(Lifecycle, InactiveObjectsAndDisabledComponentsAreNotStepped) {
    auto* parent = engine->CreateObject("P");
    auto* child = engine->CreateObject("C", parent);
    // The parent is switched off before the component is added; on an active object the wake would
    // come inside AddComponent.
    parent->SetActive(false);
    child->AddComponent<Recorder>(j, "c");
    EXPECT_TRUE(j.entries.empty()) << "no wake while the hierarchy is inactive";
    Frames(2);
    EXPECT_TRUE(j.entries.empty());

    parent->SetActive(true);
    // The wake held back earlier comes from within SetActive, before another frame is stepped.
    EXPECT_EQ(j.entries, (std::vector<std::string>{"c:wake", "c:enabled"}));
    Frames(1);
    EXPECT_EQ(j.CountOf("c:frame"), 1);

    auto* rec = child->GetComponent<Recorder>();
    rec->SetEnabled(false);
    Frames(3);
    EXPECT_EQ(j.CountOf("c:frame"), 1);
    EXPECT_EQ(j.CountOf("c:disabled"), 1);
    rec->SetEnabled(true);
    parent->SetActive(false);
    // One disabled entry came from SetEnabled(false). Enabling again and then switching off the
    // parent gives the second, so losing the active hierarchy counts as being disabled too.
    EXPECT_EQ(j.CountOf("c:disabled"), 2);
    EXPECT_EQ(j.CountOf("c:wake"), 1) << "wake happens once in a lifetime";
}

TEST_F(Lifecycle, StartRunsBeforeFirstStepForComponentsAddedLater) {
    // Adds a component from inside a frame hook, while the engine is stepping components. The flag
    // keeps it to a single addition.
    struct Adder : Component {
        Journal* j = nullptr;
        bool added = false;
        void OnFrame() override {
            if (!added) {
                added = true;
                Owner().AddComponent<Recorder>(*j, "late");
            }
        }
    };
    auto* object = engine->CreateObject("A");
    object->AddComponent<Adder>()->j = &j;
    Frames(1);
    // The new component wakes at once but gets neither start nor late in frame 1, although the
    // late step was still to come. Its start opens frame 2.
    EXPECT_EQ(j.entries, (std::vector<std::string>{"late:wake", "late:enabled"}));
    Frames(1);
    EXPECT_EQ(j.entries, (std::vector<std::string>{"late:wake", "late:enabled", "late:start", "late:frame", "late:late"}));
}

TEST_F(Lifecycle, FixedStepRunsAtItsOwnRate) {
    struct Fixed : Component {
        int steps = 0;
        void OnFixedStep() override { ++steps; }
    };
    auto* f = engine->CreateObject("F")->AddComponent<Fixed>();
    // A frame of zero length lets the component start without adding any time to the fixed step.
    Frames(1, 0.0f);  // start
    // One frame of 0.05 s covers 2.5 fixed steps, so the remainder must carry over: two frames
    // make 5 steps and ten make 25. Dropping the remainder would give 20.
    Frames(10, 0.05f);  // 0.5 s at 0.02 s per fixed step
    EXPECT_EQ(f->steps, 25);
}

TEST_F(Lifecycle, SendMessageReachesNamedMethodsOfEnabledComponents) {
    struct Receiver : Component {
        std::vector<std::string> got;
        Receiver() {
            // Registered in the constructor, so the name can be called as soon as AddComponent
            // returns.
            RegisterMethod("OnJavaMessage", [this](const std::string& arg) { got.push_back(arg); });
        }
    };
    auto* object = engine->CreateObject("MainHostObject");
    auto* r1 = object->AddComponent<Receiver>();
    auto* r2 = object->AddComponent<Receiver>();
    // The result counts the components that took the message: two receivers on one object give 2,
    // a name nobody registered gives 0.
    EXPECT_EQ(object->SendMessage("OnJavaMessage", "{\"a\":1}"), 2);
    EXPECT_EQ(object->SendMessage("Missing", "x"), 0);
    EXPECT_EQ(r1->got, std::vector<std::string>{"{\"a\":1}"});
    EXPECT_EQ(r2->got.size(), 1u);
}

TEST_F(Lifecycle, ApplicationNoticesReachActiveComponents) {
    struct Notices : Component {
        std::vector<std::string> got;
        void OnApplicationFocus(bool f) override { got.push_back(f ? "focus" : "blur"); }
        void OnApplicationPause(bool p) override { got.push_back(p ? "pause" : "resume"); }
        void OnApplicationQuit() override { got.push_back("quit"); }
    };
    auto* n = engine->CreateObject("N")->AddComponent<Notices>();
    // The notices are delivered inside these calls; no frame is stepped before the list is
    // compared.
    engine->NotifyPause(true);
    engine->NotifyFocus(false);
    engine->NotifyQuit();
    EXPECT_EQ(n->got, (std::vector<std::string>{"pause", "blur", "quit"}));
}

}  // namespace

namespace {

// Each listener list of the engine: a listener runs while its Subscription lives, never after, and a
// Subscription may outlive the engine.
TEST_F(Lifecycle, EngineListenersEndWithTheirSubscription) {
    using Add = platform::Subscription (*)(platform::Engine&, std::function<void()>);
    using Raise = void (*)(platform::Engine&);
    // Lambdas without captures convert to plain function pointers, so one table can drive the same
    // check for each listener list.
    const struct {
        const char* name;
        Add add;
        Raise raise;
    } lists[] = {
        {"frame pump", [](platform::Engine& e, std::function<void()> f) { return e.AddFramePump(std::move(f)); },
         [](platform::Engine& e) { e.RunFrames(1); }},
        {"render hook", [](platform::Engine& e, std::function<void()> f) { return e.AddRenderHook(std::move(f)); },
         [](platform::Engine& e) { e.RunFrames(1); }},
        {"low memory", [](platform::Engine& e, std::function<void()> f) { return e.AddLowMemoryListener(std::move(f)); },
         [](platform::Engine& e) { e.NotifyLowMemory(); }},
    };
    for (const auto& list : lists) {
        SCOPED_TRACE(list.name);
        // Each round ends by destroying the engine, so the next one needs a new one.
        StartEngine();
        int calls = 0;
        platform::Subscription kept = list.add(*engine, [&] { ++calls; });
        {
            // Ends at the closing brace, which removes its listener before the second raise.
            const platform::Subscription scoped = list.add(*engine, [&] { calls += 100; });
            list.raise(*engine);
        }
        list.raise(*engine);
        // The first raise adds 1 and 100, the second adds 1, which makes 102. A listener still
        // running after its scope would make it 202.
        EXPECT_EQ(calls, 102);
        kept.Reset();
        list.raise(*engine);
        EXPECT_EQ(calls, 102);
        // Subscribed again so that a live subscription, not one already reset, is left when the
        // engine goes.
        kept = list.add(*engine, [&] { ++calls; });
        engine.reset();  // the subscription outlives the engine and then does nothing
        EXPECT_FALSE(kept.Active());
    }
}

}  // namespace
