/*
 * Waits out the start delay, then turns arrow key events into held flags and slides the camera
 * through `targetPoint`.
 */
#include "shell/decor/CameraManualController.h"

#include "platform/engine/Engine.h"

namespace Devp {

void CameraManualController::OnStart() { StartTask(Arm()); }

platform::FrameTask CameraManualController::Arm() {
    co_await platform::WaitSeconds(kManualControlDelaySeconds);
    // Taken after the wait, so the first step begins where the camera is by then.
    targetPoint = Owner().WorldPosition();
    used = true;
}

void CameraManualController::OnFrame() {
    if (!used) return;
    auto& engine = platform::Engine::Get();
    const platform::Input& input = engine.GetInput();
    static constexpr platform::Key kArrows[4] = {platform::Key::UpArrow, platform::Key::DownArrow,
                                                 platform::Key::RightArrow, platform::Key::LeftArrow};
    for (int i = 0; i < 4; ++i) {
        // Only the press event sets a flag, so an arrow already held when control begins counts
        // after it is pressed again.
        if (input.GetKeyDown(kArrows[i])) arrowDowns[i] = true;
        if (input.GetKeyUp(kArrows[i])) arrowDowns[i] = false;
    }
    platform::SceneObject& camera = Owner();
    const float step = speed * engine.DeltaTime();
    const platform::Vec3 forward = camera.Forward();
    // Not normalised: a camera pitched 60 degrees down has a ground vector of length 0.5 and moves
    // half as fast.
    const platform::Vec3 ground{forward.x, 0, forward.z};
    if (arrowDowns[0]) targetPoint += ground * (2 * step);
    if (arrowDowns[1]) targetPoint -= ground * (2 * step);
    if (arrowDowns[2]) targetPoint += camera.Right() * step;
    if (arrowDowns[3]) targetPoint -= camera.Right() * step;
    if (arrowDowns[0] || arrowDowns[1] || arrowDowns[2] || arrowDowns[3]) camera.SetWorldPosition(targetPoint);
    else targetPoint = camera.WorldPosition();
}

}  // namespace Devp
