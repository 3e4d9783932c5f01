#pragma once
// A development camera control for laying out the map on a desktop: with the right mouse button held
// the mouse pans the camera, with the left one it orbits the camera around `target`, and the wheel
// moves it along its view. Nothing happens while the pointer is over a UI element.
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/ui/ObjectRef.h"

namespace Redizad {

struct AroundTargetParams {
    bool AroundX = true;
    bool AroundY = true;
    float AroundSpeed = 200;  // degrees per second per unit of the mouse axis
    bool MoveX = true;
    bool MoveY = true;
    float MoveSpeed = 10;
    bool Zoom = true;
    float ZoomSpeed = 50;
};

class CameraAroundTarget final : public platform::Component {
public:
    // The object orbited about (a path relative to this object, else a name or path in the scene).
    std::string targetPath;
    platform::Handle<platform::SceneObject> target;
    AroundTargetParams aroundTarget;

    void OnFrame() override;

private:
    platform::SceneObject* Target();
};

// The mouse axes move by this much per pixel the mouse moves in a frame.
inline constexpr float kMouseAxisPerPixel = 0.1f;

}  // namespace Redizad
