// The animation controller on the virtual clock: exit-time and parameter transitions, triggers used
// up, one transition per frame, callbacks in order, and the template form refused when it does not fit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/SceneObject.h"
#include "platform/media/Animator.h"
#include "tests/support/EngineFixture.h"

using namespace platform;
using namespace platform::media;

namespace {

struct Recorder : StateBehaviour {
    explicit Recorder(std::vector<std::string>* log) : log(log) {}
    void OnStateEnter(Animator&, const AnimatorStateInfo& s) override { log->push_back("enter " + s.name); }
    void OnStateUpdate(Animator&, const AnimatorStateInfo& s) override { lastTime = s.normalizedTime; ++updates; }
    void OnStateExit(Animator&, const AnimatorStateInfo& s) override { log->push_back("exit " + s.name); }
    std::vector<std::string>* log;
    float lastTime = -1;
    int updates = 0;
};

class AnimatorTest : public rztest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        animator = engine->CreateObject("Chest")->AddComponent<Animator>();
        for (const char* name : {"closed", "opening", "open"}) {
            auto& s = animator->AddState(name, 0.5f);
            auto r = std::make_shared<Recorder>(&log);
            recorders.push_back(r);
            s.behaviours.push_back(r);
        }
        animator->FindState("closed")->loop = true;
        animator->FindState("closed")->transitions.push_back({"opening", false, 1, {{"open", ConditionMode::If, 0}}});
        animator->FindState("opening")->transitions.push_back({"open", true, 1, {}});
        animator->FindState("open")->transitions.push_back({"closed", false, 1, {{"coins", ConditionMode::Less, 1}}});
        animator->AddParameter("open", ParameterType::Trigger);
        animator->AddParameter("coins", ParameterType::Int, 5);
    }
    Animator* animator = nullptr;
    std::vector<std::string> log;
    std::vector<std::shared_ptr<Recorder>> recorders;
};

TEST_F(AnimatorTest, StatesFollowTheirTransitionsAndBehavioursHearThemInOrder) {
    Frames(1, 0.125f);
    EXPECT_EQ(log, (std::vector<std::string>{"enter closed"}));
    EXPECT_EQ(recorders[0]->updates, 0) << "updated from the frame after its entry";
    Frames(8, 0.125f);
    EXPECT_TRUE(animator->IsInState("closed")) << "a looping state without a condition met stays";
    EXPECT_FLOAT_EQ(recorders[0]->lastTime, 2.0f) << "normalised time keeps counting";

    animator->SetTrigger("open");
    Frames(1, 0.125f);
    EXPECT_TRUE(animator->IsInState("opening"));
    Frames(3, 0.125f);
    EXPECT_TRUE(animator->IsInState("opening"));
    Frames(1, 0.125f);  // normalised time 1: the exit-time transition
    EXPECT_TRUE(animator->IsInState("open"));
    Frames(4, 0.125f);
    EXPECT_TRUE(animator->IsInState("open")) << "the trigger was used up; coins still 5";
    animator->SetInteger("coins", 0);
    Frames(2, 0.125f);
    EXPECT_TRUE(animator->IsInState("closed"));
    EXPECT_EQ(log, (std::vector<std::string>{"enter closed", "exit closed", "enter opening", "exit opening", "enter open",
                                             "exit open", "enter closed"}));
}

TEST_F(AnimatorTest, PlaySwitchesAtTheNextFrameFromTheGivenTime) {
    Frames(2, 0.125f);
    animator->Play("open", 0, 0.5f);
    EXPECT_TRUE(animator->IsInState("closed"));
    Frames(1, 0.125f);
    EXPECT_TRUE(animator->IsInState("open"));
    EXPECT_FLOAT_EQ(animator->GetCurrentAnimatorStateInfo().normalizedTime, 0.5f);
    animator->Play("nowhere");
    EXPECT_EQ(capture->Count("no state \"nowhere\""), 1);
    Frames(1, 0.125f);
    EXPECT_TRUE(animator->IsInState("open"));

    // States that lead to each other at once: one step per frame, never a spin.
    animator->FindState("open")->transitions = {{"closed", true, 0, {}}};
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
    const Case kCases[] = {
        {R"([{"name": "a", "length": 1, "loop": true, "transitions": [{"to": "b", "exitTime": 0.5}]}, {"name": "b"}])", true},
        {R"([{"name": "a", "transitions": [{"to": "b", "conditions": [{"parameter": "p", "mode": "greater", "threshold": 2}]}]}])", true},
        {R"([{"length": 1}])", false},                                                   // no name
        {R"([{"name": "a", "length": -1}])", false},                                     // negative length
        {R"([{"name": "a", "transitions": [{"to": "b", "conditions": [{"parameter": "p", "mode": "sometimes"}]}]}])", false},
        {R"([{"name": "a", "behaviours": [{"fields": {}}]}])", false},                   // behaviour without a type
        {R"({"name": "a"})", false},                                                     // not a list
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.json);
        std::vector<AnimatorState> states(1);
        EXPECT_EQ(ReadAnimatorStates(Json::parse(c.json), states), c.fits);
        if (!c.fits) {
            EXPECT_EQ(states.size(), 1u) << "nothing changed";
        }
    }
    Json many = Json::array();
    for (int i = 0; i <= kMaxAnimatorStates; ++i) many.push_back({{"name", "s" + std::to_string(i)}});
    std::vector<AnimatorState> states;
    EXPECT_FALSE(ReadAnimatorStates(many, states)) << "more states than the limit";
}

}  // namespace
