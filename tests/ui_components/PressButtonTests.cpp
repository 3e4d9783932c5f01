/*
 * Clicks and moves a simulated mouse over small boxes and checks which callbacks run, in what
 * order, and how the box's scale reacts. Each test builds its own box, attaches listeners and runs
 * a frame before pointer input is judged, and points such as (50, 30) lie inside a box placed at
 * (10, 10) with size 80 by 40. Listeners append to a local list or counter, so order and number
 * are compared exactly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/ui/buttons/PressButtons.h"
#include "tests/ui/UiTestScene.h"

using namespace platform;
using namespace platform::ui;
using Redizad::ColorTintButton;
using Redizad::CustomPointerButton;
using Redizad::CustomPointerClick;
using Redizad::PointerChecker;
using Redizad::PointerRegionChecker;

namespace {

using PressButtonTest = rztest::UiTest;

// The pop is a tenth of the object's own scale, so a button resting at 2 starts from 2.2 and
// shrinks back. The interval limits only the pop: all three clicks still reach the listener.
TEST_F(PressButtonTest, ColorTintClicksPopFromTheOwnScaleAtMostOncePerInterval) {
    auto* o = ImageBox("B", root, 10, 10, 80, 40);
    o->localScale = {2, 2, 1};
    auto* b = o->AddComponent<ColorTintButton>();
    int clicks = 0;
    const auto clickSubscription = b->onClick.AddListener([&] { ++clicks; });
    Frames(1);
    Click({50, 30});  // two frames: the pop is under way from 2.2
    EXPECT_GT(o->localScale.x, 2.05f);
    EXPECT_LE(o->localScale.x, 2.2f + 1e-4f);
    Frames(4);
    const float before = o->localScale.x;
    Click({50, 30});  // within 0.15 s: no new pop
    // A new pop would have jumped back towards 2.2. A smaller scale shows that the first one
    // simply went on shrinking.
    EXPECT_LT(o->localScale.x, before);
    Frames(20);
    EXPECT_NEAR(o->localScale.x, 2.0f, 1e-4);
    Click({50, 30});  // a later click pops again, from the resting 2
    EXPECT_GT(o->localScale.x, 2.05f);
    EXPECT_LE(o->localScale.x, 2.2f + 1e-4f);
    EXPECT_EQ(clicks, 3);
    // This changes the look alone: the normal colour becomes half grey and half transparent, yet
    // the click below still counts.
    b->SetInteractableColor(false);
    EXPECT_EQ(b->colors.normal.r, 0.5f);
    EXPECT_EQ(b->colors.normal.a, 0.5f);
    Click({50, 30});
    EXPECT_EQ(clicks, 4);
}

TEST_F(PressButtonTest, PointerButtonsReportDownAndUpOnlyWhileInteractable) {
    auto* o = ImageBox("B", root, 10, 10, 80, 40);
    auto* b = o->AddComponent<Redizad::PointerButton>();
    auto* custom = ImageBox("C", root, 200, 10, 80, 40)->AddComponent<CustomPointerButton>();
    std::vector<std::string> seen;
    const auto down = b->onPointerDown.AddListener([&] { seen.push_back("down"); });
    const auto up = b->onPointerUp.AddListener([&] { seen.push_back("up"); });
    const auto click = b->onClick.AddListener([&] { seen.push_back("click"); });
    Frames(1);
    EXPECT_EQ(custom->transition, Transition::None);
    Click({50, 30});
    EXPECT_EQ(seen, (std::vector<std::string>{"down", "up", "click"}));
    seen.clear();
    // Real interactability, unlike the colour switch in the test above, silences down, up and
    // click alike.
    b->SetInteractable(false);
    Click({50, 30});
    EXPECT_TRUE(seen.empty());
}

// Get adds the component on the first call and returns the same one afterwards, so callers may use
// it repeatedly without stacking handlers.
TEST_F(PressButtonTest, CustomPointerClickForwardsAndClearKeepsTheDragListeners) {
    auto* o = ImageBox("Cell", root, 10, 10, 80, 40);
    auto* c = CustomPointerClick::Get(*o);
    EXPECT_EQ(CustomPointerClick::Get(*o), c);
    std::vector<std::string> seen;
    auto note = [&](const char* what) {
        // The label and the object are captured by value because note's parameter is gone once it
        // returns; the list is captured by reference so that all handlers share it.
        return [&seen, what, o](SceneObject& go, PointerData&) {
            EXPECT_EQ(&go, o);
            seen.push_back(what);
        };
    };
    c->onDown = note("down");
    c->onUp = note("up");
    c->onClick = note("click");
    c->onEnter = note("enter");
    c->onBeginDrag = note("begin");
    c->onDrag = note("drag");
    c->onEndDrag = note("end");
    Frames(1);
    MoveTo({50, 30});
    Click({50, 30});
    // The pointer stays still while pressed, so no drag entries appear.
    EXPECT_EQ(seen, (std::vector<std::string>{"enter", "down", "up", "click"}));
    c->ClearAllLister();
    EXPECT_FALSE(c->onDown || c->onUp || c->onClick || c->onEnter || c->onExit);
    EXPECT_TRUE(c->onDrag && c->onBeginDrag && c->onEndDrag);
}

TEST_F(PressButtonTest, PointerCheckerReportsEnterAndExit) {
    auto* checker = ImageBox("Zone", root, 10, 10, 80, 40)->AddComponent<PointerChecker>();
    int entered = 0, left = 0;
    checker->OnPointerEnterCall = [&] { ++entered; };
    checker->OnPointerExitCall = [&] { ++left; };
    Frames(1);
    MoveTo({50, 30});
    MoveTo({300, 200});
    EXPECT_EQ(entered, 1);
    EXPECT_EQ(left, 1);
}

TEST_F(PressButtonTest, RegionCheckerStartingInsideReportsOnlyLeavingAndEntering) {
    // The pointer is put inside before the checker exists, so its first look already finds it
    // there. That sets the state without a call.
    MoveTo({50, 30});
    auto* checker = Box("Region", root, 10, 10, 80, 40)->AddComponent<PointerRegionChecker>();
    std::vector<int> calls;
    checker->OnRegionCall = [&](int s) { calls.push_back(s); };
    Frames(2);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(checker->state, 1);
    MoveTo({300, 200});
    MoveTo({320, 200});
    MoveTo({60, 30});
    // Three moves give two calls: 1 for leaving, nothing for moving about outside, and 2 for
    // coming back.
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
}

}  // namespace
