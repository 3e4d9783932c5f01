#pragma once
// A development camera control: from 1.5 s after it starts, the arrow keys slide the camera over the
// map (up and down along its view flattened onto the ground, twice as fast; right and left along its
// right axis). While no arrow is held the target follows the camera, so other controls may move it.
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace Devp {

class CameraManualController final : public platform::Component {
public:
    float speed = 100;
    float smoothing = 1;  // kept for the scene's sake; unused
    bool arrowDowns[4] = {false, false, false, false};  // up, down, right, left
    platform::Vec3 targetPoint;
    bool used = false;

    void OnStart() override;
    void OnFrame() override;

private:
    platform::FrameTask Arm();
};

inline constexpr float kManualControlDelaySeconds = 1.5f;

}  // namespace Devp
