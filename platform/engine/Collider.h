#pragma once
// Shapes for the engine's overlap test: an axis-aligned box or a circle (a sphere in 3D) centred on its
// object's world position plus `offset`. Once per fixed step the engine tests every pair of active
// colliders of the same dimension and tells the components of both objects when a contact begins, goes
// on and ends: a trigger contact when either collider is a trigger, a collision otherwise. Rotation and
// scale are not applied; there is no response (nothing moves), only the notices.
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Object.h"

namespace platform {

class Collider : public Component {
public:
    enum class Shape { Box, Circle };
    enum class Dimension { Two, Three };

    Shape shape = Shape::Box;
    Dimension dimension = Dimension::Two;
    bool isTrigger = false;
    Vec3 offset;
    Vec3 size{1, 1, 1};   // the box's full extent (z unused in 2D)
    float radius = 0.5f;  // the circle's

    // The centre in world space.
    Vec3 Center() const;
    // Whether the two shapes overlap (touching counts); false across dimensions.
    static bool Overlaps(const Collider& a, const Collider& b);
};

// A collision as its receiver sees it: the other collider and its object.
struct Collision {
    Handle<Collider> collider;
    Handle<SceneObject> sceneObject;
};

}  // namespace platform
