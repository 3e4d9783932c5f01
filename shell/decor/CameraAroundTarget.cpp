/*
 * Turns mouse input into camera motion once a frame. Panning, orbiting and zooming run in that
 * order, each starting from where the one before left the camera, so both buttons and the wheel
 * can act in the same frame. The pivot is looked up only while orbiting and then kept in `target`.
 */
#include "shell/decor/CameraAroundTarget.h"

#include "platform/engine/Engine.h"
#include "platform/ui/PointerEvents.h"

namespace Redizad {

platform::SceneObject* CameraAroundTarget::Target() {
    // A target set directly wins over the path; the path is searched again only once that object
    // is gone.
    if (auto* t = target.Get(); t && !target.IsGone()) return t;
    if (targetPath.empty()) return nullptr;
    platform::SceneObject* found = Owner().FindChild(targetPath);
    if (!found) found = platform::Engine::Get().Find(targetPath);
    target = found;
    return found;
}

void CameraAroundTarget::OnFrame() {
    auto& engine = platform::Engine::Get();
    if (const auto* pointer = platform::ui::PointerEvents::Current(); pointer && pointer->IsPointerOverUi()) return;
    const platform::Input& input = engine.GetInput();
    const platform::Vec2 axis = input.MouseDelta() * kMouseAxisPerPixel;
    const float dt = engine.DeltaTime();
    const AroundTargetParams& p = aroundTarget;
    platform::SceneObject& camera = Owner();
    if (input.GetMouseButton(1)) {
        // Ten pixels give an axis of 1; at MoveSpeed 10 and dt 0.02 the camera shifts 0.2 units
        // against the drag.
        if (p.MoveX) camera.SetWorldPosition(camera.WorldPosition() - camera.Right() * (axis.x * p.MoveSpeed * dt));
        if (p.MoveY) camera.SetWorldPosition(camera.WorldPosition() + platform::Vec3::Forward() * (-axis.y * p.MoveSpeed * dt));
    }
    if (input.GetMouseButton(0)) {
        if (platform::SceneObject* t = Target()) {
            const platform::Vec3 pivot = t->WorldPosition();
            if (p.AroundX) camera.RotateAround(pivot, platform::Vec3::Up(), axis.x * p.AroundSpeed * dt);
            if (p.AroundY) camera.RotateAround(pivot, camera.Right(), -axis.y * p.AroundSpeed * dt);
        }
    }
    if (p.Zoom) {
        const float wheel = input.WheelDelta();
        // Only the wheel's sign counts, not how far it turned.
        if (wheel > 0) camera.SetWorldPosition(camera.WorldPosition() + camera.Forward() * (p.ZoomSpeed * dt));
        else if (wheel < 0) camera.SetWorldPosition(camera.WorldPosition() - camera.Forward() * (p.ZoomSpeed * dt));
    }
}

}  // namespace Redizad
