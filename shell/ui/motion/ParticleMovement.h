#pragma once
// The fly-to-target effect (rewards travelling to a counter): Play() starts the emitter; the moving
// particles float for stayTime, then leave one after another, intervalTime apart (the last in the
// list first), each closing the fraction clamp(speed x frame time, 0, 1) of its distance to the
// target every frame. A particle within stopRange disappears and raises OnArrivePoint(i, false);
// the last one, or an empty system, ends the effect with exactly one OnArrivePoint(0, true).
//
// The departure schedule has a slot for every particle the moving system can hold (particleCount or
// the system's maxParticles, whichever is larger); particles beyond it, should the system be allowed
// more while the effect runs, are left where they are.
#include <functional>
#include <limits>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/media/Effects.h"
#include "platform/ui/ObjectRef.h"

namespace Redizad {

class ParticleMovement final : public platform::Component {
public:
    static constexpr const char* kTypeName = "Redizad.ParticleMovement";
    // Upper bound of the schedule, whatever a template asks for.
    static constexpr int kMaxSchedule = 4096;

    std::function<void(int id, bool end)> OnArrivePoint;
    float speed = 10;
    float stayTime = 1;
    float intervalTime = 0.1f;
    float stopRange = 0.3f;
    int particleCount = 8;
    platform::ui::ObjectRef<platform::media::ParticleSystem> movePrticles;
    platform::Handle<platform::media::ParticleSystem> mainParticle;
    int arrCount = 0;
    std::vector<float> startTimes;
    platform::Handle<platform::SceneObject> moveTarget;
    bool usePos = false;
    float waitTime = std::numeric_limits<float>::max();
    int Status = 0;

    void Play(platform::SceneObject* _target, bool use_pos);
    bool isPlaying() const { return Status > 0; }

    void OnWake() override;
    void OnFrame() override;

private:
    platform::Vec3 Destination() const;
    std::vector<platform::media::Particle> particles;
};

}  // namespace Redizad
