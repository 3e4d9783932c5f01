/*
 * Feeds scripted mouse and keyboard input to the engine and checks where two camera components
 * move the eye. Input is injected first and acts in the frames run after it, so the order of
 * injection and Frames matters throughout. Expected positions are speed times frame time times the
 * number of frames, which makes the frame counts part of each expectation. The mouse fixture
 * tracks an absolute position because drags are described as steps while the input takes points.
 */
#include <gtest/gtest.h>

#include "platform/engine/Scene3D.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/PointerEvents.h"
#include "platform/ui/UiRect.h"
#include "shell/decor/CameraAroundTarget.h"
#include "shell/decor/CameraManualController.h"
#include "tests/support/EngineFixture.h"

using namespace platform;

namespace {

// The expected distances assume this step, so it has to agree with the frame time the engine is
// run at.
constexpr float kFrame = 1.0f / 60.0f;

// The tolerance applies to each axis separately, not to the distance between the points.
void ExpectNear(Vec3 got, Vec3 want, float eps = 1e-3f) {
    EXPECT_NEAR(got.x, want.x, eps);
    EXPECT_NEAR(got.y, want.y, eps);
    EXPECT_NEAR(got.z, want.z, eps);
}

class CameraControls : public rztest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        eye = engine->CreateObject("Eye");
        eye->localPosition = {0, 0, -10};
        eye->AddComponent<SceneCamera>();
        target = engine->CreateObject("Target");
        around = eye->AddComponent<Redizad::CameraAroundTarget>();
        around->target = target;
        // One frame with the mouse at rest here makes the first drag count from this point, not as
        // a jump from wherever the pointer began.
        mouse = {500, 500};
        engine->GetInput().InjectMouseMove(mouse);
        Frames(1);
    }
    // One frame of the mouse moving by `delta` pixels with `button` held (-1: none).
    void Drag(int button, Vec2 delta, int frames = 1) {
        Input& input = engine->GetInput();
        if (button >= 0) input.InjectMouseButton(button, true);
        for (int i = 0; i < frames; ++i) {
            mouse = mouse + delta;
            input.InjectMouseMove(mouse);
            Frames(1);
        }
        // The extra frame lets the release be seen before the next step, so a drag runs one frame
        // more than it moves.
        if (button >= 0) input.InjectMouseButton(button, false);
        Frames(1);
    }

    SceneObject* eye = nullptr;
    SceneObject* target = nullptr;
    Redizad::CameraAroundTarget* around = nullptr;
    Vec2 mouse;
};

TEST_F(CameraControls, LeftDragOrbitsTheTargetAtItsDistance) {
    // 10 pixels a frame is 1 unit of the mouse axis: 200 degrees per second, 10/3 degrees a frame.
    Drag(0, {10, 0}, 27);  // 90 degrees about the world up axis
    ExpectNear(eye->WorldPosition(), {-10, 0, 0}, 1e-2f);
    ExpectNear(eye->Forward(), Vec3::Right(), 1e-3f);
    Drag(0, {0, -10}, 9);  // the mouse down: 30 degrees about the camera's own right axis, looking down
    EXPECT_NEAR(Vec3::Distance(eye->WorldPosition(), target->WorldPosition()), 10, 1e-3);
    // Nine frames of 10/3 degrees give 30 degrees, so the eye rises to 10 x sin 30 = 5 while its
    // distance stays 10.
    EXPECT_NEAR(eye->WorldPosition().y, 10 * std::sin(30 * kDegreesToRadians), 1e-2);
    ExpectNear(eye->Forward(), (target->WorldPosition() - eye->WorldPosition()).Normalized(), 1e-3f);
    EXPECT_NEAR(eye->Right().y, 0, 1e-4);  // no roll

    around->aroundTarget.AroundX = false;
    const Vec3 before = eye->WorldPosition();
    Drag(0, {10, 0}, 5);
    ExpectNear(eye->WorldPosition(), before);
}

TEST_F(CameraControls, RightDragPansAndTheWheelMovesAlongTheView) {
    eye->localRotation = Quat::AroundY(90);  // looking along +x: its left is +z
    Drag(1, {10, 0}, 6);                      // left axis x 1 unit x 10 x 1/60 s, six times
    ExpectNear(eye->WorldPosition(), {0, 0, -10 + 1});
    Drag(1, {0, 10}, 6);  // world forward by -mouse-y
    ExpectNear(eye->WorldPosition(), {0, 0, -10 + 1 - 1});

    const Vec3 before = eye->WorldPosition();
    Input& input = engine->GetInput();
    input.InjectWheel(1);
    Frames(1);
    // One wheel frame moves 50 x 1/60, about 0.83 units, along the view, which points to +x here.
    ExpectNear(eye->WorldPosition(), before + Vec3::Right() * (50 * kFrame));
    input.InjectWheel(-3);  // the amount does not matter, only the direction
    Frames(1);
    ExpectNear(eye->WorldPosition(), before);
    around->aroundTarget.Zoom = false;
    input.InjectWheel(1);
    Frames(1);
    ExpectNear(eye->WorldPosition(), before);
}

TEST_F(CameraControls, NothingMovesWhileThePointerIsOverTheUi) {
    SceneObject* canvas = engine->CreateObject("Canvas");
    canvas->AddComponent<ui::UiRect>();
    canvas->AddComponent<ui::Canvas>();
    SceneObject* panel = engine->CreateObject("Panel", canvas);
    auto* rect = panel->AddComponent<ui::UiRect>();
    // Anchors from 0 to 1 with no extra size stretch the panel over the whole canvas, so the
    // pointer stays above it during the drags.
    rect->anchorMin = {0, 0};
    rect->anchorMax = {1, 1};
    rect->sizeDelta = {0, 0};
    panel->AddComponent<ui::Image>();
    ui::PointerEvents::Ensure();
    Frames(1);
    Drag(0, {10, 0}, 10);
    Drag(1, {10, 0}, 10);
    ExpectNear(eye->WorldPosition(), {0, 0, -10});
    panel->SetActive(false);
    Drag(1, {10, 0}, 6);
    // The same kind of drag works once the panel is hidden, which shows that the panel was what
    // held it back. Looking along +z, left is -x: six frames of 10/60 make 1 unit.
    ExpectNear(eye->WorldPosition(), {-1, 0, -10});
}

class ManualCamera : public rztest::EngineTest {};

TEST_F(ManualCamera, ArrowsSlideTheCameraOverTheGroundAfterItsDelay) {
    SceneObject* eye = engine->CreateObject("Eye");
    eye->localRotation = Quat::Euler(30, 90, 0);  // looking down towards +x
    auto* manual = eye->AddComponent<Devp::CameraManualController>();
    Input& input = engine->GetInput();
    input.InjectKeyDown(Key::UpArrow);
    // Sixty frames are one second, less than the 1.5 s delay, so this key press must have no
    // effect, even later.
    Frames(60);
    input.InjectKeyUp(Key::UpArrow);
    Frames(1);
    EXPECT_FALSE(manual->used);
    ExpectNear(eye->WorldPosition(), {});
    engine->RunUntil([&] { return manual->used; }, 60);
    EXPECT_NEAR(engine->Time(), 1.5f + kFrame, 1.5f * kFrame);

    const Vec3 forward = eye->Forward();
    const Vec3 ground{forward.x, 0, forward.z};
    // With a pitch of 30 degrees the flattened vector is cos 30, about 0.87, long, so a steeper
    // view moves the camera more slowly.
    EXPECT_LT(ground.Magnitude(), 0.99f);  // flattened, not made unit length
    input.InjectKeyDown(Key::UpArrow);
    Frames(30);
    // Up and down count double: 2 x 100 x 30/60 = 100 times the ground vector, about 86.6 units
    // along +x.
    ExpectNear(eye->WorldPosition(), ground * (2 * 100 * kFrame * 30), 1e-2f);
    EXPECT_TRUE(manual->arrowDowns[0]);
    input.InjectKeyUp(Key::UpArrow);
    Frames(1);
    EXPECT_FALSE(manual->arrowDowns[0]);
    // Once the key is up the camera must stay put, with no leftover distance still to be covered.
    const Vec3 parked = eye->WorldPosition();
    Frames(10);
    ExpectNear(eye->WorldPosition(), parked);

    // While no arrow is held the target follows the camera wherever something else puts it.
    eye->localPosition = {0, 5, 0};
    Frames(1);
    ExpectNear(manual->targetPoint, {0, 5, 0});
    input.InjectKeyDown(Key::LeftArrow);
    input.InjectKeyDown(Key::DownArrow);
    Frames(12);
    // Both keys add up without being scaled to one length: 12 frames give 100 x 12/60 = 20, so the
    // eye goes 20 units left and 40 times the ground vector back.
    ExpectNear(eye->WorldPosition(), Vec3{0, 5, 0} - (eye->Right() + ground * 2) * (100 * kFrame * 12), 1e-2f);
    input.InjectKeyUp(Key::LeftArrow);
    input.InjectKeyUp(Key::DownArrow);
    Frames(1);
    EXPECT_FALSE(manual->arrowDowns[1] || manual->arrowDowns[3]);
}

}  // namespace
