// The demo's walk: its file is checked step by step, and its presses reach a button through the
// engine's input the way a finger's do; a missing element or a state that never comes ends the walk
// with the step named.
#include "apps/shell/DemoWalk.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/engine/Log.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Graphic.h"
#include "tests/ui/UiTestScene.h"

using Redizad::Host::DemoWalk;
using Redizad::Host::WalkStep;

// Checks the demo's walk in two parts. The file tests give Parse a text and look at the steps or
// at the error that names the bad step. The play tests put a real button on a canvas and run a
// parsed walk frame by frame, where presses go through the engine's input and the button's click
// logs the line that an "until" step waits for. Status ends as Done or Failed, and Failure() then
// names the step.
TEST(DemoWalkFile, ReadsEachKindOfStep) {
    const auto steps = DemoWalk::Parse(R"({"steps": [{"tap": "A/B"}, {"hold": "A", "seconds": 2}, {"hold": "A"},
        {"scratch": "C"}, {"wait": 0.5}, {"until": "ready"}, {"until": "done", "seconds": 3}, {"shot": "shop-1"}]})");
    ASSERT_TRUE(steps) << steps.error().message;
    ASSERT_EQ(steps->size(), 8u);
    const auto& s = *steps;
    EXPECT_EQ(s[0].kind, WalkStep::Kind::Tap);
    EXPECT_EQ(s[0].target, "A/B");
    EXPECT_EQ(s[1].kind, WalkStep::Kind::Hold);
    EXPECT_EQ(s[1].seconds, 2);
    EXPECT_EQ(s[2].seconds, 1);  // a hold's default
    EXPECT_EQ(s[3].kind, WalkStep::Kind::Scratch);
    EXPECT_EQ(s[4].kind, WalkStep::Kind::Wait);
    EXPECT_EQ(s[4].seconds, 0.5);
    EXPECT_EQ(s[5].seconds, 10);  // an until's default
    EXPECT_EQ(s[6].seconds, 3);
    EXPECT_EQ(s[7].kind, WalkStep::Kind::Shot);
    EXPECT_EQ(s[7].target, "shop-1");
}

TEST(DemoWalkFile, RefusesWhatItCannotPlay) {
    std::string many = R"({"steps": [)";
    // Makes 501 steps, one more than the limit of 500, with a comma before each but the first.
    for (int i = 0; i < 501; ++i) many += std::string(i ? "," : "") + R"({"wait": 0})";
    many += "]}";
    // `error` is a piece of the message, not all of it. Steps are numbered from 1, so a fault in
    // the second entry reads "step 2".
    const struct {
        const char* what;
        std::string text;
        const char* error;
    } cases[] = {
        {"not JSON", "{", "does not parse"},
        {"no steps", R"({"step": []})", "no \"steps\" array"},
        {"a step that is not an object", R"({"steps": [1]})", "step 1: not an object"},
        {"two kinds in one step", R"({"steps": [{"wait": 1}, {"tap": "A", "shot": "b"}]})", "step 2: one of"},
        {"no kind", R"({"steps": [{"seconds": 1}]})", "step 1: one of"},
        {"an empty path", R"({"steps": [{"tap": ""}]})", "needs a text"},
        {"a path that is not a text", R"({"steps": [{"tap": 3}]})", "needs a text"},
        {"a picture named outside its folder", R"({"steps": [{"shot": "../lobby"}]})", "a picture's name"},
        {"a negative wait", R"({"steps": [{"wait": -1}]})", "seconds must be"},
        {"an endless wait", R"({"steps": [{"until": "x", "seconds": 1e9}]})", "seconds must be"},
        {"too many steps", many, "more than 500 steps"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto steps = DemoWalk::Parse(c.text);
        ASSERT_FALSE(steps);
        EXPECT_NE(steps.error().message.find(c.error), std::string::npos) << steps.error().message;
    }
}

class DemoWalkPlay : public rztest::UiTest {
protected:
    void SetUp() override {
        // Comes first, since the root that the button is placed under belongs to the base fixture.
        UiTest::SetUp();
        button = Box("Button", root, 100, 100, 80, 40);
        button->AddComponent<platform::ui::Image>();
        auto* b = button->AddComponent<platform::ui::Button>();
        clicked = b->onClick.AddListener([this] {
            ++clicks;
            // The number makes each click's line different, so a walk can wait for the second
            // click and not be satisfied by the first.
            platform::Log::Info("[Game] clicked " + std::to_string(clicks));
        });
        pressable = b;
    }
    // Plays the walk frame by frame on the virtual clock until it ends or `frames` have run.
    DemoWalk::Status Play(DemoWalk& walk, int frames, const std::function<void()>& eachFrame = {}) {
        // Has to come before the first frame, or lines logged in it would be missed by an "until"
        // step.
        walk.Listen();
        auto status = DemoWalk::Status::Running;
        for (int i = 0; i < frames && status == DemoWalk::Status::Running; ++i) {
            Frames(1);
            // The walk's time is what is passed in here, 1/60 s a frame, and not the wall clock.
            // The null argument stands for no renderer.
            status = walk.Frame(*engine, nullptr, 1.0 / 60);
            // Also runs after the frame that ends the walk, so counts taken here include that
            // frame.
            if (eachFrame) eachFrame();
        }
        return status;
    }
    static std::vector<WalkStep> Steps(const char* text) {
        auto steps = DemoWalk::Parse(text);
        EXPECT_TRUE(steps) << steps.error().message;
        // A text that does not parse has already failed the test above; the empty list avoids
        // reading a value that is not there.
        return steps ? *steps : std::vector<WalkStep>{};
    }

    platform::SceneObject* button = nullptr;
    platform::ui::Button* pressable = nullptr;
    platform::Subscription clicked;
    int clicks = 0;
};

TEST_F(DemoWalkPlay, TapsAButtonThroughTheInputAndWaitsForTheGamesState) {
    DemoWalk walk(Steps(R"({"steps": [{"tap": "Canvas/Button"}, {"until": "[Game] clicked 1"},
        {"tap": "Canvas/Button"}, {"until": "[Game] clicked 2"}, {"shot": "after"}]})"), dir.Path());
    EXPECT_EQ(Play(walk, 120), DemoWalk::Status::Done) << walk.Failure();
    EXPECT_EQ(clicks, 2);
    // Without a renderer the shot is skipped, not failed.
    EXPECT_TRUE(walk.Shots().empty());
}

TEST_F(DemoWalkPlay, AHoldKeepsThePointerDownForItsTimeThenClicks) {
    DemoWalk walk(Steps(R"({"steps": [{"hold": "Canvas/Button", "seconds": 0.5}]})"), dir.Path());
    int heldFrames = 0;
    EXPECT_EQ(Play(walk, 120, [&] { heldFrames += pressable->IsPointerDown() ? 1 : 0; }), DemoWalk::Status::Done);
    // 0.5 s at 60 frames a second is 30 frames; the bounds leave room for the frames in which the
    // press begins and ends.
    EXPECT_GE(heldFrames, 29);  // half a second at 60 frames a second
    EXPECT_LE(heldFrames, 32);
    EXPECT_EQ(clicks, 1);
}

TEST_F(DemoWalkPlay, EndsWithTheStepNamedWhenAScreenDoesNotCome) {
    {
        SCOPED_TRACE("an element that is not shown");
        // The button still exists but is inactive, which the walk must treat like a missing
        // element. The wait before the tap makes the tap step 2.
        button->SetActive(false);
        DemoWalk walk(Steps(R"({"steps": [{"wait": 0.1}, {"tap": "Canvas/Button"}]})"), dir.Path());
        EXPECT_EQ(Play(walk, 60), DemoWalk::Status::Failed);
        EXPECT_NE(walk.Failure().find("step 2 (tap): no shown element at Canvas/Button"), std::string::npos) << walk.Failure();
        button->SetActive(true);
    }
    {
        SCOPED_TRACE("a state never logged");
        // The tap of the block above never landed, so this one logs "clicked 1" and the awaited
        // "clicked 2" cannot come.
        DemoWalk walk(Steps(R"({"steps": [{"tap": "Canvas/Button"}, {"until": "[Game] clicked 2", "seconds": 0.5}]})"),
                      dir.Path());
        int frames = 0;
        EXPECT_EQ(Play(walk, 600, [&] { ++frames; }), DemoWalk::Status::Failed);
        EXPECT_NE(walk.Failure().find("step 2 (until): \"[Game] clicked 2\" not logged within 0.5 s"), std::string::npos)
            << walk.Failure();
        // The half second takes 30 frames and the tap a few more, which stays under 40 although
        // 600 were allowed.
        EXPECT_LT(frames, 40);  // given up after its half second, not at the end of the run
    }
}

TEST_F(DemoWalkPlay, ATapMayCloseTheScreenItPressed) {
    // A Back button: its click hides the screen it sits on, before the walk's next step.
    const auto hide = pressable->onClick.AddListener([this] { button->SetActive(false); });
    // The click that hides the button also logs "clicked 1", so the second step is met although
    // the pressed element is gone.
    DemoWalk walk(Steps(R"({"steps": [{"tap": "Canvas/Button"}, {"until": "[Game] clicked 1"}]})"), dir.Path());
    EXPECT_EQ(Play(walk, 60), DemoWalk::Status::Done) << walk.Failure();
    EXPECT_FALSE(button->ActiveSelf());
}
