#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Tag.h"
#include "shell/ui/cropper/AvatarImageDrager.h"
#include "shell/ui/cropper/ImageDrager.h"
#include "tests/ui/UiTestScene.h"

using namespace platform;
using namespace platform::ui;
using Redizad::AvatarImageDrager;
using Redizad::ImageDrager;

namespace {

// Builds a one-colour picture, since the tests look at its size alone. A zero side gives an empty
// pixel buffer but still a texture and a sprite, so SetSprite can be tried with a picture that
// exists and has no area.
Sprite Picture(float w, float h) {
    auto t = std::make_shared<Texture>();
    t->width = static_cast<int>(w);
    t->height = static_cast<int>(h);
    t->rgba.assign(static_cast<std::size_t>(t->width) * t->height * 4, 180);
    return Sprite{"avatar", t, {0, 0, w, h}};
}

// An 800 x 800 screen; the cropper's parts are centred in its rectangle, the region 300 x 300.
class Cropper : public rztest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        engine->Screen().width = engine->Screen().height = 800;
        auto* main = Box("Cropper", root, 0, 0, 800, 800);
        back = Centred("Back", main, 100, 100, true);
        region = Centred("Region", main, 300, 300, false);
        front = Centred("Front", main, 100, 100, true);
        drager = main->AddComponent<AvatarImageDrager>();
        drager->rtf_Avatar_Back.Set(back);
        drager->rtf_Avatar_Front.Set(front);
        drager->rtf_Avatar_Region.Set(region);
        drager->rtf_Dragtemp.Set(Centred("Dragtemp", main, 1, 1, false));
        drager->rtf_ScaleTemps[0].Set(Centred("ScaleTemp0", main, 1, 1, false));
        drager->rtf_ScaleTemps[1].Set(Centred("ScaleTemp1", main, 1, 1, false));
        Frames(1);
    }
    // Sets only the size, so the placement rests on UiRect's default anchors and pivot. An
    // anchored position of {0, 0} then means the parent's centre, here screen point {400, 400}.
    UiRect* Centred(const std::string& name, SceneObject* parent, float w, float h, bool image) {
        auto* r = engine->CreateObject(name, parent)->AddComponent<UiRect>();
        r->sizeDelta = {w, h};
        if (image) r->Owner().AddComponent<Image>();
        return r;
    }
    // Both fingers are injected before the single frame runs, so that frame sees them together.
    void Touches(Vec2 a, TouchPhase pa, Vec2 b, TouchPhase pb) {
        engine->GetInput().InjectTouch({0, a, pa});
        engine->GetInput().InjectTouch({1, b, pb});
        Frames(1);
    }
    UiRect *back = nullptr, *region = nullptr, *front = nullptr;
    AvatarImageDrager* drager = nullptr;
};

TEST_F(Cropper, SetSpriteCoversTheRegionAndRefusesEmptyPictures) {
    // No picture yet: a zoom has no limit to hold and changes nothing.
    drager->DoScale(500);
    EXPECT_EQ(back->Size(), (Vec2{100, 100}));
    // Covering 300 x 300 needs a factor of 300 / 100 = 3 for the width and 300 / 200 = 1.5 for the
    // height. The larger one wins, which gives 300 x 600, and the zoom limit is twice that.
    ASSERT_TRUE(drager->SetSprite(Picture(100, 200)));
    EXPECT_EQ(back->Size(), (Vec2{300, 600}));
    EXPECT_EQ(front->Size(), (Vec2{300, 600}));
    EXPECT_EQ(drager->max_src_sizeDelta, (Vec2{600, 1200}));
    for (Vec2 size : {Vec2{0, 100}, Vec2{100, 0}, Vec2{0, 0}}) {
        SCOPED_TRACE(size.x);
        EXPECT_FALSE(drager->SetSprite(Picture(size.x, size.y)));
        EXPECT_EQ(back->Size(), (Vec2{300, 600}));
    }
    // A picture larger than the region keeps its native size.
    ASSERT_TRUE(drager->SetSprite(Picture(400, 320)));
    EXPECT_EQ(back->Size(), (Vec2{400, 320}));
}

TEST_F(Cropper, MouseDragNeverOpensAGap) {
    ASSERT_TRUE(drager->SetSprite(Picture(100, 200)));
    // The picture is as wide as the region, so it has no play sideways. It is 600 high, so it can
    // move (600 - 300) / 2 = 150 up or down from the centre.
    Press({400, 400});
    MoveTo({450, 400});  // 50 to the right: the left edge would leave the region
    EXPECT_FLOAT_EQ(back->AnchoredPosition().x, 0);
    MoveTo({400, 300});
    EXPECT_EQ(back->AnchoredPosition(), (Vec2{0, -100}));
    MoveTo({400, 100});  // the top may come down to the region's top, no further
    EXPECT_EQ(back->AnchoredPosition(), (Vec2{0, -150}));
    EXPECT_EQ(front->AnchoredPosition(), back->AnchoredPosition());
    Release({400, 100});
    MoveTo({400, 400});
    EXPECT_EQ(back->AnchoredPosition(), (Vec2{0, -150}));
}

TEST_F(Cropper, ZoomKeepsTheRegionCoveredAndStopsAtTheLimit) {
    ASSERT_TRUE(drager->SetSprite(Picture(100, 200)));
    drager->DoScale(-100);  // a gap would open on both sides
    EXPECT_EQ(back->Size(), (Vec2{300, 600}));
    // The wheel asks for about 833 units where only 300 are left. The size must stop exactly at
    // the limit; rejecting the whole step would leave it at 300 x 600.
    engine->GetInput().InjectWheel(1);  // 1 × 1/60 s × 50000: far past the limit
    Frames(1);
    EXPECT_EQ(back->Size(), (Vec2{600, 1200}));
    // Moved to one side, shrinking takes half and shifts the picture to close the gap.
    back->SetAnchoredPosition({150, 0});
    front->SetAnchoredPosition({150, 0});
    // At x = 150 the 600-wide picture spans -150 to 450, with its left edge on the region's.
    // Losing 100 of width about its centre would pull that edge in to -100, so the centre moves to
    // 50 and the picture spans -200 to 300.
    drager->DoScale(-200);
    EXPECT_FLOAT_EQ(back->Size().x, 500);
    EXPECT_FLOAT_EQ(back->AnchoredPosition().x + 250, 300);  // its right edge on the region's right edge
}

// Every frame in which a finger moves applies the spread since the gesture began: held apart and moving,
// the picture keeps growing; with both fingers still it holds; closer than at the start it shrinks.
TEST_F(Cropper, TwoFingerZoomAppliesTheSpreadSinceTheGestureBeganOnEveryFrameWithMovement) {
    ASSERT_TRUE(drager->SetSprite(Picture(100, 200)));
    Touches({300, 400}, TouchPhase::Began, {500, 400}, TouchPhase::Began);  // spread 200
    EXPECT_FLOAT_EQ(back->Size().x, 300);
    const struct {
        const char* step;
        float left, right;
        TouchPhase phaseLeft, phaseRight;
        float width;
    } steps[] = {
        {"spread 100 more", 250, 550, TouchPhase::Moved, TouchPhase::Moved, 400},
        {"held apart, one finger moving", 250, 550, TouchPhase::Stationary, TouchPhase::Moved, 500},
        {"held apart, both still", 250, 550, TouchPhase::Stationary, TouchPhase::Stationary, 500},
        {"spread 50 over the start", 275, 525, TouchPhase::Moved, TouchPhase::Moved, 550},
        {"closer than at the start", 325, 475, TouchPhase::Moved, TouchPhase::Moved, 500},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        Touches({s.left, 400}, s.phaseLeft, {s.right, 400}, s.phaseRight);
        EXPECT_TRUE(drager->isScaling);
        EXPECT_FLOAT_EQ(back->Size().x, s.width);
        EXPECT_FLOAT_EQ(back->Size().y, 2 * s.width);
        EXPECT_EQ(front->Size(), back->Size());
    }
    engine->GetInput().InjectTouch({0, {325, 400}, TouchPhase::Ended});
    engine->GetInput().InjectTouch({1, {475, 400}, TouchPhase::Ended});
    Frames(2);
    EXPECT_FLOAT_EQ(back->Size().x, 500);
    // A new gesture starts from its own spread.
    Touches({300, 400}, TouchPhase::Began, {500, 400}, TouchPhase::Began);
    Touches({300, 400}, TouchPhase::Moved, {500, 400}, TouchPhase::Moved);
    EXPECT_FLOAT_EQ(back->Size().x, 500);
}

// Two slots with a cell each and a recovery bin on an 800 x 400 panel.
class Cells : public rztest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        engine->Screen().width = 800;
        engine->Screen().height = 400;
        panel = Box("Panel", root, 0, 0, 800, 400);
        cell0 = Cell("Cell0", Box("Slot0", panel, 50, 50, 100, 100), 0);
        cell1 = Cell("Cell1", Box("Slot1", panel, 250, 50, 100, 100), 1);
        ImageBox("Bin", panel, 500, 50, 100, 100)->AddComponent<Tag>()->tag = "Recovery";
        ImageBox("Plain", panel, 650, 50, 100, 100);
        Frames(1);
    }
    ImageDrager* Cell(const std::string& name, SceneObject* slot, int id) {
        Box("Frame", slot, 0, 0, 100, 100);  // the cell is the slot's second child
        auto* o = engine->CreateObject(name, slot);
        auto* r = o->AddComponent<UiRect>();
        r->sizeDelta = {80, 80};
        o->AddComponent<Image>();
        o->AddComponent<Tag>()->tag = "Cell";
        auto* d = o->AddComponent<ImageDrager>();
        d->cellId = id;
        d->parentPanel.Set(panel->GetComponent<UiRect>());
        d->OnBeginDragCall = [this](ImageDrager* c) { calls.push_back("begin " + std::to_string(c->cellId)); };
        d->OnEndDragCall = [this](ImageDrager* c) { calls.push_back("end " + std::to_string(c->cellId)); };
        d->OnRecoveryCall = [this](ImageDrager* c) { calls.push_back("recovery " + std::to_string(c->cellId)); };
        // The target may be null, which is recorded as "none".
        d->OnExchangeCellCall = [this](ImageDrager* c, ImageDrager* t) {
            calls.push_back("exchange " + std::to_string(c->cellId) + " " + (t ? std::to_string(t->cellId) : "none"));
        };
        return d;
    }
    // Drags cell 0 from its slot to `to`, checking where it hangs on the way.
    void DragCell0To(Vec2 to) {
        Press({100, 100});
        // This short move starts the drag before the jump to the target.
        MoveTo({115, 100});
        MoveTo(to);
        // Position and parent are read before the release, because the release puts the cell back
        // in its slot.
        during = cell0->Owner().GetComponent<UiRect>()->WorldPosition();
        parentDuring = cell0->Owner().Parent();
        Release(to);
    }
    void ExpectBackInSlot() {
        EXPECT_EQ(cell0->Owner().Parent()->Name(), "Slot0");
        // The parent alone is not enough: "Frame" is child 0, so the cell has to return to index 1
        // to keep the slot's order.
        EXPECT_EQ(cell0->Owner().SiblingIndex(), 1);
        EXPECT_EQ(cell0->Owner().GetComponent<UiRect>()->AnchoredPosition(), (Vec2{0, 0}));
        EXPECT_TRUE(cell0->cg->blocksRaycasts);
    }
    SceneObject* panel = nullptr;
    ImageDrager *cell0 = nullptr, *cell1 = nullptr;
    std::vector<std::string> calls;
    Vec3 during;
    SceneObject* parentDuring = nullptr;
};

TEST_F(Cells, DropsReportTheTargetAndTheCellReturnsToItsSlot) {
    struct Case {
        Vec2 to;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {{550, 100}, {"begin 0", "recovery 0", "end 0"}},          // the recovery bin
        {{300, 100}, {"begin 0", "exchange 0 1", "end 0"}},        // the other cell
        {{700, 100}, {"begin 0", "end 0"}},                        // an untagged image
        {{700, 300}, {"begin 0", "end 0"}},                        // nothing at all
    };
    // All drops use the same cell, so each round relies on the previous one having put it back.
    // The expected lists also fix the order: the target is reported before the end of the drag.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.calls[1]);
        calls.clear();
        DragCell0To(c.to);
        EXPECT_EQ(parentDuring, panel);
        EXPECT_EQ(during.x, c.to.x);
        EXPECT_EQ(calls, c.calls);
        ExpectBackInSlot();
    }
}

TEST_F(Cells, OutsideThePanelOrForcedOutTheCellIsParked) {
    // Narrowing the panel to 700 puts x = 750 outside it while the point is still on the 800-wide
    // screen.
    panel->GetComponent<UiRect>()->sizeDelta = {700, 400};
    DragCell0To({750, 300});  // right of the panel
    EXPECT_EQ(during, (Vec3{-1000, -1000, 0}));
    cell0->isForceOutParentPanel = true;
    // This point lies inside the panel, so the flag alone accounts for the parking.
    DragCell0To({300, 300});
    EXPECT_EQ(during, (Vec3{-1000, -1000, 0}));
    ExpectBackInSlot();
    cell0->disableDrag = true;
    calls.clear();
    DragCell0To({550, 100});
    EXPECT_TRUE(calls.empty());
    ExpectBackInSlot();
}

}  // namespace
