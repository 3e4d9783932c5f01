// The engine's later hooks: the GUI pass, the overlap test's contact notices, and hooks that throw.
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/engine/Collider.h"
#include "platform/engine/SceneObject.h"
#include "tests/support/EngineFixture.h"

namespace {

using platform::Collider;
using platform::Collision;

// Writes each hook call as one text into a list shared by all the logs of a test, so the list
// shows the order of calls across objects as well as the calls themselves.
class ContactLog : public platform::Component {
public:
    // Only a reference is kept; the list must outlive every hook call on this component.
    explicit ContactLog(std::vector<std::string>& out) : out(out) {}
    void OnTriggerEnter(Collider& o) override { Add("TriggerEnter", o); }
    void OnTriggerStay(Collider& o) override { Add("TriggerStay", o); }
    void OnTriggerExit(Collider& o) override { Add("TriggerExit", o); }
    // The partner is reached through a handle and dereferenced at once, so it has to be alive
    // while the notice is delivered.
    void OnCollisionEnter(const Collision& c) override { Add("CollisionEnter", *c.collider.Get()); }
    void OnCollisionExit(const Collision& c) override { Add("CollisionExit", *c.collider.Get()); }
    void OnTriggerEnter2D(Collider& o) override { Add("TriggerEnter2D", o); }
    void OnTriggerExit2D(Collider& o) override { Add("TriggerExit2D", o); }
    void OnCollisionEnter2D(const Collision& c) override { Add("CollisionEnter2D", *c.collider.Get()); }
    void OnCollisionStay2D(const Collision& c) override { Add("CollisionStay2D", *c.collider.Get()); }
    void OnCollisionExit2D(const Collision& c) override { Add("CollisionExit2D", *c.collider.Get()); }
    void OnGui() override { out.push_back(Owner().Name() + ":Gui"); }

private:
    // Gives "a:CollisionEnter2D:b" when a's component hears of b. The owner comes first, so the
    // two sides of one contact give different texts.
    void Add(const char* what, Collider& other) { out.push_back(Owner().Name() + ":" + what + ":" + other.Owner().Name()); }
    std::vector<std::string>& out;
};

class Hooks : public rztest::EngineTest {
protected:
    // Collider and log sit on the same object, so the log hears that collider's contacts. Shape,
    // dimension and trigger flag are set before any frame has run.
    Collider* Place(const char* name, Collider::Shape shape, platform::Vec3 at, bool trigger = false,
                    Collider::Dimension dimension = Collider::Dimension::Two) {
        auto* object = engine->CreateObject(name);
        object->localPosition = at;
        auto* c = object->AddComponent<Collider>();
        c->shape = shape;
        c->dimension = dimension;
        c->isTrigger = trigger;
        object->AddComponent<ContactLog>(seen);
        return c;
    }
    // One fixed step per frame: the contact notices of a frame come from one overlap test.
    void Step() { Frames(1, engine->FixedDeltaTime()); }
    // Returns the entries and leaves the list empty, so each expectation covers only the steps
    // since the last call.
    std::vector<std::string> Take() { return std::exchange(seen, {}); }
    std::vector<std::string> seen;
};

TEST_F(Hooks, ShapesOverlapAsExpected) {
    struct Case { Collider::Shape a, b; platform::Vec3 at; bool overlap; };
    // The numbers rest on a box one unit wide and a circle one unit across, both centred on their
    // objects. Boxes 0.9 apart on each axis overlap; circles 0.8 apart on each axis do not, though
    // boxes would.
    const Case kCases[] = {
        {Collider::Shape::Box, Collider::Shape::Box, {0.9f, 0.9f, 0}, true},
        {Collider::Shape::Box, Collider::Shape::Box, {1.1f, 0, 0}, false},
        {Collider::Shape::Circle, Collider::Shape::Circle, {0.99f, 0, 0}, true},
        {Collider::Shape::Circle, Collider::Shape::Circle, {0.8f, 0.8f, 0}, false},  // 1.13 apart
        {Collider::Shape::Circle, Collider::Shape::Box, {0.95f, 0, 0}, true},        // 0.45 to the box's edge
        {Collider::Shape::Circle, Collider::Shape::Box, {0.9f, 0.9f, 0}, false},     // corner 0.57 away
        {Collider::Shape::Box, Collider::Shape::Box, {0, 0, 5}, true},               // 2D ignores depth
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.a) << static_cast<int>(c.b) << " at " << c.at.x << ","
                                        << c.at.y << "," << c.at.z);
        auto* a = Place("a", c.a, {});
        auto* b = Place("b", c.b, c.at);
        EXPECT_EQ(Collider::Overlaps(*a, *b), c.overlap);
        // Asked both ways, since the answer must not depend on which shape comes first.
        EXPECT_EQ(Collider::Overlaps(*b, *a), c.overlap);
        b->dimension = Collider::Dimension::Three;
        EXPECT_FALSE(Collider::Overlaps(*a, *b)) << "no contact across dimensions";
        a->dimension = Collider::Dimension::Three;
        // Only the last case has a depth: at z = 5 the boxes overlap in 2D and must not in 3D.
        EXPECT_EQ(Collider::Overlaps(*a, *b), c.overlap && c.at.z == 0) << "3D tests depth";
        engine->Destroy(&a->Owner());
        engine->Destroy(&b->Owner());
        Step();
    }
}

TEST_F(Hooks, ContactsEnterStayAndExitOnBothSides) {
    auto* a = Place("a", Collider::Shape::Box, {});
    auto* b = Place("b", Collider::Shape::Circle, {5, 0, 0});
    // This step also starts the colliders, which is why the move below gives an enter notice in
    // the very next step.
    Step();
    EXPECT_EQ(Take(), (std::vector<std::string>{"a:Gui", "b:Gui"})) << "apart: no contact";

    b->Owner().localPosition = {0.5f, 0, 0};
    Step();
    // All contact notices come before the GUI pass, and a, created first, is told first in both.
    EXPECT_EQ(Take(), (std::vector<std::string>{"a:CollisionEnter2D:b", "b:CollisionEnter2D:a", "a:Gui", "b:Gui"}));
    Step();
    EXPECT_EQ(Take(), (std::vector<std::string>{"a:CollisionStay2D:b", "b:CollisionStay2D:a", "a:Gui", "b:Gui"}));

    b->Owner().localPosition = {5, 0, 0};
    Step();
    EXPECT_EQ(Take(), (std::vector<std::string>{"a:CollisionExit2D:b", "b:CollisionExit2D:a", "a:Gui", "b:Gui"}));

    // A trigger on either side makes it a trigger contact; switching a collider off ends it.
    a->isTrigger = true;
    b->Owner().localPosition = {0, 0, 0};
    Step();
    EXPECT_EQ(Take(), (std::vector<std::string>{"a:TriggerEnter2D:b", "b:TriggerEnter2D:a", "a:Gui", "b:Gui"}));
    // Only the collider is switched off. The log on the same object stays enabled, so b still
    // hears the exit and still draws its GUI.
    b->SetEnabled(false);
    Step();
    EXPECT_EQ(Take(), (std::vector<std::string>{"a:TriggerExit2D:b", "b:TriggerExit2D:a", "a:Gui", "b:Gui"}));
}

TEST_F(Hooks, ThreeDimensionalContactsAndDestroyedPartners) {
    // Only a is a trigger, yet both sides must get the trigger hooks. The partner is 0.5 away in
    // depth alone, which keeps it within reach of the box in 3D.
    Place("a", Collider::Shape::Box, {}, true, Collider::Dimension::Three);
    auto* b = Place("b", Collider::Shape::Circle, {0, 0, 0.5f}, false, Collider::Dimension::Three);
    Step();
    EXPECT_EQ(Take(), (std::vector<std::string>{"a:Gui", "b:Gui"})) << "the overlap test starts with started colliders";
    Step();
    EXPECT_EQ(Take(), (std::vector<std::string>{"a:TriggerEnter:b", "b:TriggerEnter:a", "a:Gui", "b:Gui"}));
    Step();
    EXPECT_EQ(Take(), (std::vector<std::string>{"a:TriggerStay:b", "b:TriggerStay:a", "a:Gui", "b:Gui"}));
    // The survivor hears that the contact ended; the destroyed side hears nothing.
    engine->Destroy(&b->Owner());
    Step();
    // The text ends in b's name, so the destroyed object must still be readable while the survivor
    // is told.
    EXPECT_EQ(Take(), (std::vector<std::string>{"a:TriggerExit:b", "a:Gui"}));
    Step();
    // The exit is given once; the ended contact must leave nothing behind that would repeat it.
    EXPECT_EQ(Take(), (std::vector<std::string>{"a:Gui"}));
}

// Throws from three hooks in three ways: two standard exceptions that carry a message, and a plain
// int that carries none.
class Thrower : public platform::Component {
public:
    explicit Thrower(int& frames) : frames(frames) {}
    void OnStart() override { throw std::runtime_error("start broke"); }
    void OnFrame() override {
        // Counted before the throw, so the number shows how often the hook was entered.
        ++frames;
        throw std::logic_error("frame broke");
    }
    void OnDestroyed() override { throw 42; }
    int& frames;
};

class Counter : public platform::Component {
public:
    // Holds the test's own variable by reference, so no frame may run after that variable is gone.
    explicit Counter(int& frames) : frames(frames) {}
    void OnFrame() override { ++frames; }
    int& frames;
};

TEST_F(Hooks, AThrowingHookIsLoggedAndTheFrameGoesOn) {
    int thrown = 0, counted = 0;
    auto* object = engine->CreateObject("Broken");
    object->AddComponent<Thrower>(thrown);
    // Created after the broken object, so in each frame its hook runs only if the exception before
    // it was contained.
    engine->CreateObject("Fine")->AddComponent<Counter>(counted);
    Frames(3);
    // Three frames give three calls although OnStart threw in the first: a failed start neither
    // stops the component nor delays its first OnFrame.
    EXPECT_EQ(thrown, 3) << "a hook that threw still runs next frame";
    EXPECT_EQ(counted, 3) << "the components after it still run";
    // The expected text includes the class's qualified name, so renaming Thrower or moving it out
    // of this namespace changes the message.
    EXPECT_TRUE(capture->Contains("Engine: (anonymous namespace)::Thrower on Broken raised in OnStart: start broke"));
    EXPECT_EQ(capture->Count("raised in OnFrame: frame broke; the frame goes on"), 3);
    engine->Destroy(object);
    Frames(1);
    // An int is no std::exception and has no text to show, so the log can only say that the type
    // is unknown.
    EXPECT_TRUE(capture->Contains("raised in OnDestroyed: an exception of unknown type"));
    // The fourth frame, the one run after the destruction, must reach the other object as well.
    EXPECT_EQ(counted, 4);
}

}  // namespace
