#include "shell/decor/CarAnimation.h"

#include <algorithm>

#include "platform/engine/SceneObject.h"

namespace Redizad {

using platform::media::Ease;
using platform::media::LoopType;
using platform::media::Tweens;

namespace {
// A speed at or below zero would make every leg endless; such a car stays where it is.
constexpr float kMinSpeed = 1e-4f;
}  // namespace

void CarAnimation::OnStart() {
    if (Shake) {
        shake = Tweens::ShakeScale(&Owner(), 5, ShakeStrength, Shakevibrato, 0, false).SetLoops(-1, LoopType::Yoyo);
    }
    if (Move && !movePoints.empty() && speed > kMinSpeed) {
        const platform::Vec3 start = Owner().WorldPosition();
        path = {start};
        for (const auto& offset : movePoints) path.push_back(start + offset);
        distance = 0;
        for (std::size_t i = 0; i + 1 < path.size(); ++i) distance += platform::Vec3::Distance(path[i], path[i + 1]);
        pointIdx = std::clamp(pointIdx, 0, static_cast<int>(path.size()) - 1);
        GoToNextPoint();
    }
}

void CarAnimation::GoToNextPoint() {
    pointIdx = (pointIdx + 1) % static_cast<int>(path.size());
    const platform::Vec3 target = path[pointIdx];
    const platform::Vec3 from = Owner().WorldPosition();
    move = Tweens::WorldMoveTo(&Owner(), target, platform::Vec3::Distance(from, target) / speed)
               .SetEase(Ease::Linear)
               .OnComplete([this] { GoToNextPoint(); });
    if (Rot && !(target == from)) {
        // Facing the travel direction in world space, expressed as the local rotation under the parent.
        const platform::Quat world = platform::Quat::LookRotation(target - from);
        const platform::SceneObject* parent = Owner().Parent();
        const platform::Quat local = parent ? parent->WorldRotation().Inverse() * world : world;
        turn.Kill();
        turn = Tweens::LocalRotateTo(&Owner(), local, kCarTurnSeconds).SetEase(Ease::Linear);
    }
}

void CarAnimation::OnDestroyed() {
    // The completion callback holds `this`; the tweens must not outlive the component.
    shake.Kill();
    move.Kill();
    turn.Kill();
}

}  // namespace Redizad
