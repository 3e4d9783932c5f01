#pragma once
// Markers that exist only while the map scene is being laid out: they remove their object when the
// scene runs (NavBlocker, AutoDestroySelf) or only carry authoring data (RangeDefinition).
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace platform {
class SceneObject;
}

namespace Redizad {

// Destroys its own object when it starts.
class SelfRemovingMarker : public platform::Component {
public:
    void OnStart() override;
};

class NavBlocker final : public SelfRemovingMarker {};
class AutoDestroySelf final : public SelfRemovingMarker {};

class RangeDefinition final : public platform::Component {
public:
    float radius = 3;
    platform::Color color{0, 1, 0, 1};
    // Kept for the layout tools' calls; does nothing.
    static void AddDevpBuffRange(platform::SceneObject* gob, float rad);
};

}  // namespace Redizad
