#pragma once
// What the module holds of engine objects: handles that know when their target is gone. Bound to the
// module as "SceneObject" and "Component" (ManualHostBinding); never raw pointers.
#include "platform/engine/Component.h"
#include "platform/engine/Object.h"
#include "platform/engine/SceneObject.h"

namespace Redizad {

struct SceneObjectHandle {
    platform::Handle<platform::SceneObject> target;
    // The live object, or nullptr when it is gone or marked for destruction.
    platform::SceneObject* Live() const { return target.IsGone() ? nullptr : target.Get(); }
    friend bool operator==(const SceneObjectHandle& a, const SceneObjectHandle& b) { return a.target == b.target; }
};

struct ComponentHandle {
    platform::Handle<platform::Component> target;
    platform::Component* Live() const { return target.IsGone() ? nullptr : target.Get(); }
    friend bool operator==(const ComponentHandle& a, const ComponentHandle& b) { return a.target == b.target; }
};

}  // namespace Redizad
