#include "shell/ui/motion/ParticleMovement.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"

namespace Redizad {

using platform::Vec2;
using platform::Vec3;

namespace {

Vec3 WorldScale(const platform::SceneObject& o) {
    Vec3 s{1, 1, 1};
    for (const platform::SceneObject* p = &o; p; p = p->Parent()) s = {s.x * p->localScale.x, s.y * p->localScale.y, s.z * p->localScale.z};
    return s;
}

float SafeDivide(float a, float b) { return b != 0 ? a / b : 0; }

}  // namespace

void ParticleMovement::OnWake() {
    waitTime = std::numeric_limits<float>::max();
    Status = 0;
    mainParticle = Owner().GetComponent<platform::media::ParticleSystem>();
}

void ParticleMovement::Play(platform::SceneObject* _target, bool use_pos) {
    if (Status != 0) return;
    moveTarget = _target;
    usePos = use_pos;
    waitTime = stayTime;
    Status = 1;
    int slots = std::max(particleCount, 0);
    if (auto* move = movePrticles.Get(Owner())) slots = std::max(slots, move->maxParticles);
    slots = std::min(slots, kMaxSchedule);
    startTimes.assign(static_cast<std::size_t>(slots), 0.0f);
    for (int i = 0; i < slots; ++i) startTimes[i] = intervalTime * static_cast<float>(i);
    if (auto* emitter = mainParticle.Get(); emitter && !mainParticle.IsGone()) {
        emitter->Owner().SetActive(true);
        emitter->Stop(true);
        emitter->Play();
    }
}

// The world has one unit per screen pixel and the camera looks straight along z, so bringing a UI
// target to the particles' plane keeps its x and y; the particles' own depth is kept.
Vec3 ParticleMovement::Destination() const {
    const platform::SceneObject* target = moveTarget.IsGone() ? nullptr : moveTarget.Get();
    return target ? target->WorldPosition() : Vec3{};
}

void ParticleMovement::OnFrame() {
    auto* move = movePrticles.Get(Owner());
    if (Status <= 0 || !move) return;
    const float dt = platform::Engine::Get().DeltaTime();
    waitTime -= dt;
    if (Status == 1 && waitTime > 0) return;
    Status = 2;

    arrCount = move->GetParticles(particles);
    if (arrCount == 0) {
        Status = 0;
        if (OnArrivePoint) OnArrivePoint(0, true);
        return;
    }
    // The particles live in their system's space: its object's position and scale.
    const platform::SceneObject& space = move->Owner();
    const Vec3 origin = space.WorldPosition();
    const Vec3 scale = WorldScale(space);
    const Vec3 dest = Destination();
    const Vec2 localDest{SafeDivide(dest.x - origin.x, scale.x), SafeDivide(dest.y - origin.y, scale.y)};
    const float step = std::clamp(speed * dt, 0.0f, 1.0f);
    const int n = arrCount;
    const int slots = static_cast<int>(startTimes.size());
    // Every countdown first, so successive departures are exactly intervalTime apart.
    for (int i = 0; i < std::min(n, slots); ++i) startTimes[i] -= dt;
    bool ended = false;
    std::vector<std::pair<int, bool>> arrivals;
    for (int i = 0; i < n; ++i) {
        auto& p = particles[i];
        const int slot = n - 1 - i;
        if (slot < slots && startTimes[slot] < 0) {
            p.position = p.position + (localDest - p.position) * step;
        }
        const Vec2 d{(localDest.x - p.position.x) * scale.x, (localDest.y - p.position.y) * scale.y};
        if (std::sqrt(d.x * d.x + d.y * d.y) < stopRange) {
            p.lifetime = p.age;
            if (n == 1) {
                Status = 0;
                ended = true;
            } else {
                arrivals.push_back({i, false});
            }
        }
    }
    move->SetParticles(particles);
    // Listeners run after the particles are written back, so one that plays again finds a clean state.
    if (OnArrivePoint) {
        auto listener = OnArrivePoint;
        for (const auto& [id, end] : arrivals) listener(id, end);
        if (ended) listener(0, true);
    }
}

}  // namespace Redizad
