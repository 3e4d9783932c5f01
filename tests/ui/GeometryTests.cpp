/*
 * Places rectangles under a root canvas and compares the corners, sizes and positions they report
 * with fixed expected numbers. Coordinates grow to the right and upwards, and corner 0 is bottom
 * left, 1 top left and 2 top right. Anchors, pivot and size come first, then parent resizing,
 * canvas scaling, rotation and a vertical layout. Results are read straight after a property
 * changes, with no frame run in between, so the geometry has to be current on demand; the layout
 * group is the exception and is applied explicitly.
 */
#include <gtest/gtest.h>

#include "platform/ui/ScrollView.h"
#include "tests/ui/UiTestScene.h"

using namespace platform;
using namespace platform::ui;

namespace {

// Compares each component on its own with an absolute tolerance.
void ExpectNear(Vec2 a, Vec2 b, float eps = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
}

class Geometry : public rztest::UiTest {};

struct RectCase {
    const char* what;
    // Size is the anchor span times the parent size, plus sizeDelta; anchored is the pivot's
    // distance from the anchor point. For "top anchored" the anchor is (200, 300), the pivot lands
    // on (210, 280), and a 100 x 40 box hanging from its top centre spans (160, 240) to (260,
    // 280).
    Vec2 anchorMin, anchorMax, pivot, anchored, sizeDelta;
    Vec2 worldBottomLeft, worldTopRight;
};

// Parent: the root canvas, 400 x 300 pixels at scale 1.
const RectCase kRects[] = {
    {"centred fixed size", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 50}, {150, 125}, {250, 175}},
    {"top anchored, pivot top", {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {10, -20}, {100, 40}, {160, 240}, {260, 280}},
    {"stretched with insets", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -40}, {10, 20}, {390, 280}},
    {"horizontal stretch, bottom", {0, 0}, {1, 0}, {0, 0}, {0, 5}, {0, 30}, {0, 5}, {400, 35}},
    {"right edge, pivot left", {1, 0.5f}, {1, 0.5f}, {0, 0.5f}, {-50, 0}, {50, 100}, {350, 100}, {400, 200}},
};

TEST_F(Geometry, AnchorsPivotOffsetsGiveWorldCorners) {
    for (const auto& c : kRects) {
        SCOPED_TRACE(c.what);
        auto* o = engine->CreateObject(c.what, root);
        auto* r = o->AddComponent<UiRect>();
        r->anchorMin = c.anchorMin;
        r->anchorMax = c.anchorMax;
        r->pivot = c.pivot;
        r->sizeDelta = c.sizeDelta;
        r->SetAnchoredPosition(c.anchored);
        const auto corners = r->WorldCorners();
        ExpectNear({corners[0].x, corners[0].y}, c.worldBottomLeft);
        ExpectNear({corners[2].x, corners[2].y}, c.worldTopRight);
        // Screen point to local and back through the rectangle's own space.
        Vec2 local;
        ASSERT_TRUE(ScreenToLocal(*r, c.worldBottomLeft, local));
        // The rectangle's own space has its origin at the pivot, so x and y are the bottom-left
        // corner: (-50, -25) for the centred 100 x 50 case.
        const Rect own = r->GetRect();
        ExpectNear(local, {own.x, own.y});
        EXPECT_TRUE(RectContainsScreenPoint(*r, (c.worldBottomLeft + c.worldTopRight) * 0.5f));
        EXPECT_FALSE(RectContainsScreenPoint(*r, c.worldTopRight + Vec2{1, 1}));
    }
}

TEST_F(Geometry, OffsetsAndParentResizeKeepAnchoring) {
    auto* panel = Box("Panel", root, 0, 0, 200, 100);
    auto* child = engine->CreateObject("Child", panel);
    auto* r = child->AddComponent<UiRect>();
    r->Stretch();
    r->SetOffsetMin({10, 10});
    // Offsets run from the anchors to the corners, so a negative maximum insets the top right: 200
    // - 10 - 10 = 180 wide and 100 - 10 - 10 = 80 high.
    r->SetOffsetMax({-10, -10});
    ExpectNear(r->Size(), {180, 80});
    // Resizing the parent moves and resizes the stretched child with it.
    panel->GetComponent<UiRect>()->sizeDelta = {300, 200};
    ExpectNear(r->Size(), {280, 180});
    // The panel grows from its bottom-left corner, which stays at the origin, so the child's far
    // corner is (300 - 10, 200 - 10).
    const auto corners = r->WorldCorners();
    ExpectNear({corners[0].x, corners[0].y}, {10, 10});
    ExpectNear({corners[2].x, corners[2].y}, {290, 190});
    // Moving the object's transform directly is taken over as an anchored-position change.
    child->localPosition.x += 7;
    // Equal insets left the anchored position at zero, so the result is just the shift of 7.
    ExpectNear(r->AnchoredPosition(), {7, 0});
    r->SetWorldPosition({100, 100, 0});
    ExpectNear({r->WorldPosition().x, r->WorldPosition().y}, {100, 100});
}

TEST_F(Geometry, ScalerMapsReferenceResolutionToScreen) {
    engine->Screen().width = 1080;
    engine->Screen().height = 1920;
    canvas->referenceSize = {720, 1280};
    // Both ratios are 1.5 (1080 / 720 and 1920 / 1280), so the result doesn't depend on how width
    // and height are weighted.
    EXPECT_NEAR(canvas->EffectiveScale(), 1.5f, 1e-4f);
    ExpectNear(root->GetComponent<UiRect>()->Size(), {720, 1280});
    // A 100-unit box at the canvas centre covers 150 pixels.
    auto* o = engine->CreateObject("Box", root);
    auto* r = o->AddComponent<UiRect>();
    r->sizeDelta = {100, 100};
    // Corners are in screen pixels: the centre (540, 960) plus and minus 50 units times 1.5, which
    // is 75.
    const auto corners = r->WorldCorners();
    ExpectNear({corners[0].x, corners[0].y}, {465, 885});
    ExpectNear({corners[2].x, corners[2].y}, {615, 1035});
    // A wider screen matched on height scales by the height ratio.
    engine->Screen().width = 2000;
    engine->Screen().height = 1280;
    canvas->matchWidthOrHeight = 1;
    EXPECT_NEAR(canvas->EffectiveScale(), 1.0f, 1e-4f);
    // Camera mode covers the main camera's viewport only.
    canvas->renderMode = RenderMode::Camera;
    // The viewport is given in fractions of the screen: 0.25 * 2000 = 500 for the left edge, 0.5 *
    // 2000 = 1000 for the width.
    engine->MainCamera().viewport = {0.25f, 0, 0.5f, 1};
    const Rect screen = canvas->ScreenRect();
    EXPECT_FLOAT_EQ(screen.x, 500);
    EXPECT_FLOAT_EQ(screen.width, 1000);
}

TEST_F(Geometry, RotatedAndScaledParentsMapPoints) {
    auto* panel = Box("Panel", root, 100, 100, 100, 100);
    panel->localScale = {2, 2, 1};
    auto* r = panel->GetComponent<UiRect>();
    // Scaling works about the pivot, here the bottom-left corner at (100, 100), so 100 units at
    // scale 2 reach 300.
    const auto corners = r->WorldCorners();
    ExpectNear({corners[2].x, corners[2].y}, {300, 300});
    panel->localRotation = Quat::AroundZ(90);
    Vec2 local;
    ASSERT_TRUE(ScreenToLocal(*r, {100, 110}, local));  // 10 px above the pivot is local +x (5 units at scale 2) after a quarter turn
    ExpectNear(local, {5, 0});
}

TEST_F(Geometry, VerticalLayoutStacksChildrenFromTheTop) {
    auto* list = Box("List", root, 0, 0, 200, 300);
    auto* layout = list->AddComponent<LayoutGroup>();
    // The order is left, right, top, bottom, as the expected values below show.
    layout->padding = {10, 10, 20, 0};
    layout->spacing = 5;
    // With both width flags on, the items' own 50 gives way to 200 - 10 - 10 = 180, while their
    // height of 40 is kept.
    layout->controlChildWidth = true;
    layout->forceExpandWidth = true;
    UiRect* items[3];
    for (int i = 0; i < 3; ++i) items[i] = Box("Item" + std::to_string(i), list, 0, 0, 50, 40)->GetComponent<UiRect>();
    list->Child(1)->SetActive(false);  // inactive children take no room
    layout->Apply();
    auto top = [](UiRect* r) { return r->WorldCorners()[1]; };
    ExpectNear({top(items[0]).x, top(items[0]).y}, {10, 280});
    // Item 0 starts at 300 - 20 = 280; item 2 follows at 280 - 40 - 5 = 235. Had the inactive item
    // counted, it would be at 190.
    ExpectNear({top(items[2]).x, top(items[2]).y}, {10, 235});
    ExpectNear(items[2]->Size(), {180, 40});
    layout->fitContent = true;
    layout->Apply();
    // Top padding, two active items and the one gap between them: 105, in place of the original
    // 300.
    EXPECT_FLOAT_EQ(list->GetComponent<UiRect>()->Size().y, 20 + 40 + 5 + 40);
}

}  // namespace
