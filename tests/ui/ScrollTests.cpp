/*
 * Drives a ScrollView with injected pointer and wheel input and checks where its content ends up.
 * Presses, moves and releases pass through the engine's input, the view turns them into an offset
 * of the content's rectangle, and the tests read back that offset, the normalised position, the
 * velocity and the change reports. Content of 600 units in a 200-unit viewport leaves a scroll
 * range of 400: offset 0 shows the top (normalised 1) and offset 400 the bottom (normalised 0).
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/ui/ScrollView.h"
#include "tests/ui/UiTestScene.h"

using namespace platform;
using namespace platform::ui;

namespace {

// A 200 x 200 viewport at (100, 50) with a 600-unit-tall content pinned to its top.
class Scroll : public rztest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        view = ImageBox("Scroll", root, 100, 50, 200, 200);
        view->AddComponent<RectClip>();
        auto* c = engine->CreateObject("Content", view);
        content = c->AddComponent<UiRect>();
        content->anchorMin = {0, 1};
        content->anchorMax = {1, 1};
        content->pivot = {0.5f, 1};
        content->sizeDelta = {0, 600};
        scroll = view->AddComponent<ScrollView>();
        scroll->content.Set(content);
        scroll->horizontal = false;
        Frames(1);
    }
    // Press, cross the drag threshold, then move by `dy` more and hold there.
    void DragBy(float dy, int steps = 1) {
        // The first 10 units only start the drag and do not move the content. The pointer ends at
        // 150 ± 10 + dy, so DragBy(120) ends at y = 280; callers release at that same point to add
        // no further motion.
        Press({200, 150});
        MoveTo({200, 150 + (dy < 0 ? -10.0f : 10.0f)});
        for (int i = 1; i <= steps; ++i) MoveTo({200, 150 + (dy < 0 ? -10.0f : 10.0f) + dy * i / steps});
    }
    SceneObject* view = nullptr;
    UiRect* content = nullptr;
    ScrollView* scroll = nullptr;
};

TEST_F(Scroll, DragMovesContentWithThePointer) {
    DragBy(120);
    EXPECT_TRUE(scroll->IsDragging());
    EXPECT_NEAR(content->AnchoredPosition().y, 120, 1e-3);
    EXPECT_NEAR(scroll->VerticalNormalizedPosition(), 1 - 120.0f / 400.0f, 1e-4);
    Release({200, 280});
    EXPECT_FALSE(scroll->IsDragging());
}

TEST_F(Scroll, OverscrollStretchesElasticallyAndSpringsBackOnRealTime) {
    DragBy(-100);  // pull the top of the content down, past the view's top
    const float stretched = content->AnchoredPosition().y;
    // Rubber band: (1 - 1 / (100 · 0.55 / 200 + 1)) · 200 ≈ 43.1 of the 100 pulled.
    EXPECT_NEAR(stretched, -43.14f, 0.05f);
    Release({200, 40});
    engine->SetTimeScale(0);  // the spring runs on real time
    Frames(3);
    const float early = content->AnchoredPosition().y;
    EXPECT_GT(early, stretched);
    // Three frames in, the content must still be on its way back, so a jump straight to 0 would
    // fail here.
    EXPECT_LT(early, -1.0f);
    Frames(60);
    EXPECT_NEAR(content->AnchoredPosition().y, 0, 0.05f);
    EXPECT_NEAR(scroll->VerticalNormalizedPosition(), 1, 1e-3);

    // Clamped movement never leaves the bounds.
    scroll->movementType = MovementType::Clamped;
    DragBy(-100);
    EXPECT_NEAR(content->AnchoredPosition().y, 0, 1e-3);
    Release({200, 40});
}

TEST_F(Scroll, InertiaKeepsGlidingAfterRelease) {
    DragBy(60, 3);  // 20 units a frame upwards
    const float atRelease = content->AnchoredPosition().y;
    Release({200, 220});
    Frames(1);
    const float next = content->AnchoredPosition().y;
    EXPECT_GT(next, atRelease);
    Frames(300);
    const float rest = content->AnchoredPosition().y;
    EXPECT_GT(rest, next);
    EXPECT_LE(rest, 400.01f);
    // Exact equality: the glide has to end in a true zero, not in an ever smaller speed.
    EXPECT_EQ(scroll->Velocity().y, 0);
    // Without inertia the content stops where it was released.
    scroll->inertia = false;
    // Starting at 100 keeps the 60-unit drag well inside the 0 to 400 range, so no spring can move
    // the content after the release.
    content->SetAnchoredPosition({0, 100});
    DragBy(60, 3);
    const float held = content->AnchoredPosition().y;
    Release({200, 220});
    Frames(10);
    EXPECT_FLOAT_EQ(content->AnchoredPosition().y, held);
}

TEST_F(Scroll, NormalisedPositionAndValueChanged) {
    std::vector<Vec2> seen;
    const auto changing = scroll->onValueChanged.AddListener([&](Vec2 v) { seen.push_back(v); });
    scroll->SetVerticalNormalizedPosition(0);
    EXPECT_NEAR(content->AnchoredPosition().y, 400, 1e-3);
    Frames(1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NEAR(seen[0].y, 0, 1e-4);
    scroll->SetVerticalNormalizedPosition(0.25f);
    // (1 - 0.25) · 400 = 300.
    EXPECT_NEAR(content->AnchoredPosition().y, 300, 1e-3);
    Frames(1);
    EXPECT_EQ(seen.size(), 2u);
    Frames(1);  // no motion, no report
    EXPECT_EQ(seen.size(), 2u);
    // The wheel scrolls the content under the pointer.
    MoveTo({200, 150});
    // The pointer must already be over the view when the wheel turns. A wheel step of 1 takes the
    // offset from 300 to 299, towards the top.
    engine->GetInput().InjectWheel(1);
    Frames(1);
    EXPECT_NEAR(content->AnchoredPosition().y, 299, 1e-3);
}

TEST_F(Scroll, ButtonInsideScrollsWhenDraggedAndClicksWhenTapped) {
    // The content's bottom lies at 250 - 600 = -350 on the screen, so the item covers y 150 to 250
    // and the click at 200 hits it.
    auto* item = ImageBox("Item", &content->Owner(), 0, 500, 200, 100);
    auto* button = item->AddComponent<Button>();
    int clicks = 0;
    const auto clicking = button->onClick.AddListener([&] { ++clicks; });
    Click({200, 200});
    EXPECT_EQ(clicks, 1);
    DragBy(50);
    // The item has moved up with the content and is still under the pointer, yet the count stays
    // at 1: a press that became a drag is no click.
    Release({200, 210});
    EXPECT_EQ(clicks, 1);
    EXPECT_GT(content->AnchoredPosition().y, 30);
}

}  // namespace
