#pragma once
// A vehicle of the decorative map: its scale shakes endlessly, and it drives a closed loop of points
// (offsets from where it starts) at a constant speed, turning to face the way it goes at each point.
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/media/Tween.h"

namespace Redizad {

class CarAnimation final : public platform::Component {
public:
    bool Shake = true;
    float ShakeStrength = 0.015f;
    int Shakevibrato = 15;
    bool Move = true;
    bool Rot = true;
    float speed = 1;  // units per second
    std::vector<platform::Vec3> movePoints;  // offsets from the start position
    int pointIdx = 0;
    float distance = 0;  // the path from the start through every point; the leg back is not counted

    // The loop's points in world space, the start first (empty until the car starts moving).
    const std::vector<platform::Vec3>& Path() const { return path; }

    void OnStart() override;
    void OnDestroyed() override;

private:
    void GoToNextPoint();

    std::vector<platform::Vec3> path;
    platform::media::TweenHandle shake, move, turn;
};

// Seconds the rotation toward a new direction of travel takes.
inline constexpr float kCarTurnSeconds = 0.25f;

}  // namespace Redizad
