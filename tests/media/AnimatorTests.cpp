// The animation controller on the virtual clock: exit-time and parameter transitions, triggers used
// up, one transition per frame, callbacks in order, sprite clips shown as states' motions, the
// template forms (and the older names) and the template form refused when it does not fit.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/SceneObject.h"
#include "platform/media/Animator.h"
#include "platform/media/MediaTypes.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/UiRect.h"
#include "platform/ui/UiTypes.h"
#include "tests/support/EngineFixture.h"

using namespace platform;
using namespace platform::media;

namespace {

// Entries and exits go to a log shared by the recorders of all states, which shows their order
// across states; update data stays in each recorder. The log is held by plain pointer and must
// outlive the calls.
struct Recorder : StateBehaviour {
    explicit Recorder(std::vector<std::string>* log) : log(log) {}
    void OnStateEnter(Animator&, const AnimatorStateInfo& s) override { log->push_back("enter " + s.name); }
    void OnStateUpdate(Animator&, const AnimatorStateInfo& s) override { lastTime = s.normalizedTime; ++updates; }
    void OnStateExit(Animator&, const AnimatorStateInfo& s) override { log->push_back("exit " + s.name); }
    std::vector<std::string>* log;
    float lastTime = -1;
    int updates = 0;
};

// A chest with three states of 0.5 s each: closed leads to opening on a trigger, opening to open
// when its time is up, and open back to closed when the coins run out. Recorders are kept in the
// order the states are added, so recorders[0] belongs to "closed".
class AnimatorTest : public rztest::EngineTest {
protected:
    void SetUp() override {
        // The base set-up comes first because the lines after it already use the engine.
        EngineTest::SetUp();
        animator = engine->CreateObject("Chest")->AddComponent<Animator>();
        for (const char* name : {"closed", "opening", "open"}) {
            auto& s = animator->AddState(name, 0.5f);
            auto r = std::make_shared<Recorder>(&log);
            recorders.push_back(r);
            s.behaviours.push_back(r);
        }
        animator->FindState("closed")->loop = true;
        // With the exit time switched off, the condition alone decides, so the chest opens at any
        // point of the closed loop.
        animator->FindState("closed")->transitions.push_back({"opening", false, 1, {{"open", ConditionMode::If, 0}}});
        // No conditions, only the exit time: the state is left once its normalised time reaches 1,
        // that is after 0.5 s.
        animator->FindState("opening")->transitions.push_back({"open", true, 1, {}});
        animator->FindState("open")->transitions.push_back({"closed", false, 1, {{"coins", ConditionMode::Less, 1}}});
        animator->AddParameter("open", ParameterType::Trigger);
        // Starting at 5 keeps the "less than 1" condition false, so "open" holds until a test
        // lowers the value.
        animator->AddParameter("coins", ParameterType::Int, 5);
    }
    Animator* animator = nullptr;
    std::vector<std::string> log;
    std::vector<std::shared_ptr<Recorder>> recorders;
};

TEST_F(AnimatorTest, StatesFollowTheirTransitionsAndBehavioursHearThemInOrder) {
    // The first frame only enters the first state added; no time has been spent in it yet.
    Frames(1, 0.125f);
    EXPECT_EQ(log, (std::vector<std::string>{"enter closed"}));
    EXPECT_EQ(recorders[0]->updates, 0) << "updated from the frame after its entry";
    // Eight updates of 0.125 s are 1 s in a 0.5 s state, hence a normalised time of 2.0 below: it
    // counts rounds and does not wrap to 0.
    Frames(8, 0.125f);
    EXPECT_TRUE(animator->IsInState("closed")) << "a looping state without a condition met stays";
    EXPECT_FLOAT_EQ(recorders[0]->lastTime, 2.0f) << "normalised time keeps counting";

    animator->SetTrigger("open");
    Frames(1, 0.125f);
    EXPECT_TRUE(animator->IsInState("opening"));
    // Three frames after entry make 0.375 s, a normalised time of 0.75, still short of the exit
    // time.
    Frames(3, 0.125f);
    EXPECT_TRUE(animator->IsInState("opening"));
    Frames(1, 0.125f);  // normalised time 1: the exit-time transition
    EXPECT_TRUE(animator->IsInState("open"));
    Frames(4, 0.125f);
    EXPECT_TRUE(animator->IsInState("open")) << "the trigger was used up; coins still 5";
    animator->SetInteger("coins", 0);
    // The first frame moves to "closed". The second shows that it stays there: a trigger still set
    // from before would send it straight on to "opening".
    Frames(2, 0.125f);
    EXPECT_TRUE(animator->IsInState("closed"));
    // Each change logs the exit of the old state before the entry of the new one.
    EXPECT_EQ(log, (std::vector<std::string>{"enter closed", "exit closed", "enter opening", "exit opening", "enter open",
                                             "exit open", "enter closed"}));
}

TEST_F(AnimatorTest, PlaySwitchesAtTheNextFrameFromTheGivenTime) {
    Frames(2, 0.125f);
    // Play only records a request, so the state read right after it is still the old one. The
    // start time is normalised: 0.5 means half way through the state.
    animator->Play("open", 0, 0.5f);
    EXPECT_TRUE(animator->IsInState("closed"));
    Frames(1, 0.125f);
    EXPECT_TRUE(animator->IsInState("open"));
    // Still exactly the requested time: the frame that makes the switch does not add its own 0.125
    // s.
    EXPECT_FLOAT_EQ(animator->GetCurrentAnimatorStateInfo().normalizedTime, 0.5f);
    // An unknown name is logged and leaves the current state alone, in the next frame as well.
    animator->Play("nowhere");
    EXPECT_EQ(capture->Count("no state \"nowhere\""), 1);
    Frames(1, 0.125f);
    EXPECT_TRUE(animator->IsInState("open"));

    // States that lead to each other at once: one step per frame, never a spin.
    animator->FindState("open")->transitions = {{"closed", true, 0, {}}};
    // An exit time of 0 is already reached on entry, so both transitions are always due. Following
    // them until none is due would never end.
    animator->FindState("closed")->transitions = {{"open", true, 0, {}}};
    Frames(1, 0.125f);
    EXPECT_TRUE(animator->IsInState("closed"));
    Frames(1, 0.125f);
    EXPECT_TRUE(animator->IsInState("open"));
}

TEST(AnimatorTemplate, StatesThatDoNotFitAreRefusedWhole) {
    struct Case {
        const char* json;
        bool fits;
    };
    // The reader judges form only. The second case fits although no state "b" is in its list, and
    // a behaviour may be given as a bare name, even an unknown one.
    const Case kCases[] = {
        {R"([{"name": "a", "length": 1, "loop": true, "transitions": [{"to": "b", "exitTime": 0.5}]}, {"name": "b"}])", true},
        {R"([{"name": "a", "transitions": [{"to": "b", "conditions": [{"parameter": "p", "mode": "greater", "threshold": 2}]}]}])", true},
        {R"([{"length": 1}])", false},                                                   // no name
        {R"([{"name": "a", "length": -1}])", false},                                     // negative length
        {R"([{"name": "a", "transitions": [{"to": "b", "conditions": [{"parameter": "p", "mode": "sometimes"}]}]}])", false},
        {R"([{"name": "a", "behaviours": [{"fields": {}}]}])", false},                   // behaviour without a type
        {R"({"name": "a"})", false},                                                     // not a list
        {R"([{"name": "a", "frames": [{"image": "x"}, {"image": "y"}], "frameRate": 4, "behaviours": ["Unknown"]}])", true},
        {R"([{"name": "a", "frames": []}])", false},                                     // a clip without frames
        {R"([{"name": "a", "frames": [{"image": "x"}], "frameRate": 0}])", false},
        {R"([{"name": "a", "frames": {"image": "x"}}])", false},                         // frames not a list
        {R"([{"name": "a", "frames": [7]}])", false},                                    // a frame that is no sprite
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.json);
        // The list starts with one state so that a refusal can be told from a list that was
        // cleared or partly filled.
        std::vector<AnimatorState> states(1);
        EXPECT_EQ(ReadAnimatorStates(Json::parse(c.json), states), c.fits);
        if (!c.fits) {
            EXPECT_EQ(states.size(), 1u) << "nothing changed";
        }
    }
    // The loop runs up to and including the limit, which makes one state too many. Each has a name
    // and the names differ, so only the count can cause the refusal.
    Json many = Json::array();
    for (int i = 0; i <= kMaxAnimatorStates; ++i) many.push_back({{"name", "s" + std::to_string(i)}});
    std::vector<AnimatorState> states;
    EXPECT_FALSE(ReadAnimatorStates(many, states)) << "more states than the limit";
}

// A one-pixel white sprite: the four bytes are its single RGBA pixel. Tests tell frames apart by
// name alone.
Sprite Frame(const std::string& name) {
    auto texture = std::make_shared<Texture>();
    texture->name = name;
    texture->width = texture->height = 1;
    texture->rgba = {255, 255, 255, 255};
    return {name, texture, {0, 0, 1, 1}};
}

// A coin's image and its controller, whose states are sprite clips.
class AnimatorSprites : public rztest::EngineTest {
protected:
    // The image sits on a child of the object with the controller, and no target is set, so the
    // controller has to find the image below itself.
    void SetUp() override {
        EngineTest::SetUp();
        SceneObject* coin = engine->CreateObject("Coin");
        coin->AddComponent<ui::UiRect>();
        SceneObject* face = engine->CreateObject("Face", coin);
        face->AddComponent<ui::UiRect>();
        image = face->AddComponent<ui::Image>();
        animator = coin->AddComponent<Animator>();
    }
    // Gives an empty string while no sprite is set, so a missing sprite fails a comparison instead
    // of crashing the test.
    std::string Shown() const { return image->MainSprite() ? image->MainSprite()->name : ""; }
    ui::Image* image = nullptr;
    Animator* animator = nullptr;
};

TEST_F(AnimatorSprites, AClipShowsTheFrameOfItsTimeAndLeadsOnLikeAnyState) {
    ASSERT_TRUE(animator->AddClip({"spin", {Frame("a"), Frame("b")}, 4, false, {}}));
    ASSERT_TRUE(animator->AddClip({"rest", {Frame("c")}, 1, true, {}}));
    EXPECT_FLOAT_EQ(animator->FindState("spin")->length, 0.5f) << "two frames at 4 a second";
    // A clip becomes an ordinary state, so it can be given transitions after it has been added.
    animator->FindState("spin")->transitions.push_back({"rest", true, 1, {}});
    Frames(1, 0.125f);
    EXPECT_EQ(Shown(), "a");
    // 0.25 s at 4 frames a second is frame index 1.
    Frames(2, 0.125f);
    EXPECT_EQ(animator->CurrentFrame(), 1);
    EXPECT_EQ(Shown(), "b");
    Frames(2, 0.125f);  // normalised time 1: the exit time
    EXPECT_TRUE(animator->IsInState("rest"));
    EXPECT_EQ(Shown(), "c");

    // A state entered on the same frame index as the one left still shows its own frame.
    animator->Play("spin");
    // Both clips are at frame index 0 here. A controller that redrew only when the index changed
    // would go on showing "c".
    Frames(1, 0.125f);
    EXPECT_EQ(Shown(), "a");
    animator->Play("rest");
    Frames(1, 0.125f);
    EXPECT_EQ(Shown(), "c");

    // Clips that cannot play are refused.
    EXPECT_FALSE(animator->AddClip({"none", {}, 12, false, {}}));
    EXPECT_FALSE(animator->AddClip({"still", {Frame("a")}, 0, false, {}}));
    // NaN needs its own case because it also fails a "zero or less" comparison, and the clip's
    // length comes from dividing by this rate.
    EXPECT_FALSE(animator->AddClip({"odd", {Frame("a")}, std::numeric_limits<float>::quiet_NaN(), false, {}}));
    EXPECT_EQ(animator->states.size(), 2u);
}

TEST_F(AnimatorSprites, EveryTemplateNameMakesTheOneController) {
    // The tree mixes interface and media components, so both sets of types are registered before
    // it is instantiated.
    ui::RegisterUiTypes();
    RegisterMediaTypes();
    const Json tree = Json::parse(R"({"name": "Root", "children": [
        {"name": "Sheet", "components": [{"type": "UI.Rect"}, {"type": "UI.Image"}, {"type": "Media.SpriteSheetAnimator",
          "fields": {"speed": 2, "clips": [{"frames": [{"image": "x"}, {"image": "y"}, {"image": "z"}], "frameRate": 6, "loop": true}]}}]},
        {"name": "States", "components": [{"type": "UI.Rect"}, {"type": "UI.Image"}, {"type": "Media.Animator",
          "fields": {"states": [{"name": "spin", "frames": [{"image": "x"}], "frameRate": 2, "transitions": [{"to": "idle", "exitTime": 1}]},
                                {"name": "idle", "length": 3}], "target": ""}}]},
        {"name": "Model", "components": [{"type": "Scene.AnimationController", "fields": {"speed": 0.5, "state": "drive"}}]}]})");
    SceneObject* root = engine->Instantiate(tree);
    ASSERT_NE(root, nullptr);
    // Three different type names in the template, yet each object yields the same Animator class.
    auto* sheet = root->FindChild("Sheet")->GetComponent<Animator>();
    auto* states = root->FindChild("States")->GetComponent<Animator>();
    auto* model = root->FindChild("Model")->GetComponent<Animator>();
    ASSERT_TRUE(sheet && states && model);
    // The older form lists clips instead of states. Its clip has no name and becomes a state with
    // an empty one, 3 frames / 6 a second = 0.5 s long.
    ASSERT_EQ(sheet->states.size(), 1u);
    EXPECT_EQ(sheet->states[0].name, "");
    EXPECT_FLOAT_EQ(sheet->states[0].length, 0.5f);
    EXPECT_TRUE(sheet->states[0].loop);
    EXPECT_EQ(sheet->speed, 2);
    ASSERT_EQ(states->states.size(), 2u);
    // One frame at 2 a second gives 0.5 s; "idle" has no frames and takes its length as written.
    EXPECT_FLOAT_EQ(states->states[0].length, 0.5f);
    EXPECT_EQ(states->states[1].length, 3);
    EXPECT_EQ(model->speed, 0.5f);
    // The field called "state" in this form ends up as the default state.
    EXPECT_EQ(model->defaultState, "drive");
    // The first frame enters "spin", the second brings it to 0.5 s, its full length, and so to
    // "idle".
    engine->RunFrames(2, 0.5f);
    EXPECT_TRUE(states->IsInState("idle"));
    EXPECT_EQ(model->GetCurrentAnimatorStateInfo().name, "") << "a model's controller without states stays inert";
    EXPECT_EQ(capture->Count("Template:"), 0);
}

}  // namespace
