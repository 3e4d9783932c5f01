/*
 * Steps two self-running effects from the frame loop. The particle system ages, moves and restyles
 * its live points, removes the expired ones, and then emits new ones from a fractional debt
 * carried between steps. Playing and stopping switch only the emission, so points left alive keep
 * moving afterwards. The spinner adds a time-scaled angle to its owner's rotation.
 */
#include "platform/media/Effects.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"

namespace platform::media {

void ParticleSystem::Play() {
    // Seeding happens on the first Play only; a later Play continues the random sequence instead
    // of repeating it.
    if (!seeded) {
        random.seed(seed);
        seeded = true;
    }
    playing = true;
    playedSeconds = 0;
}

void ParticleSystem::Stop(bool clear) {
    playing = false;
    emitDebt = 0;
    if (clear) particles.clear();
}

int ParticleSystem::GetParticles(std::vector<Particle>& out) const {
    out = particles;
    return static_cast<int>(out.size());
}

void ParticleSystem::SetParticles(const std::vector<Particle>& list) {
    particles.clear();
    for (const auto& p : list) {
        if (p.RemainingLifetime() <= 0) continue;
        if (static_cast<int>(particles.size()) >= std::max(maxParticles, 0)) break;
        particles.push_back(p);
    }
}

void ParticleSystem::OnStart() {
    if (playOnAwake) Play();
}

void ParticleSystem::OnFrame() {
    Engine& e = Engine::Get();
    Simulate(realTime ? e.UnscaledDeltaTime() : e.DeltaTime());
}

void ParticleSystem::Simulate(float seconds) {
    if (seconds <= 0) return;
    for (auto& p : particles) {
        p.age += seconds;
        p.position = p.position + p.velocity * seconds;
        // A lifetime of zero or less counts as fully aged, which avoids the division.
        const float t = p.lifetime > 0 ? std::clamp(p.age / p.lifetime, 0.0f, 1.0f) : 1;
        p.size = startSize + (endSize - startSize) * t;
        p.color = {startColor.r + (endColor.r - startColor.r) * t, startColor.g + (endColor.g - startColor.g) * t,
                   startColor.b + (endColor.b - startColor.b) * t, startColor.a + (endColor.a - startColor.a) * t};
    }
    std::erase_if(particles, [](const Particle& p) { return p.age >= p.lifetime; });
    if (!playing) return;
    playedSeconds += seconds;
    if (!loop && playedSeconds >= duration) {
        playing = false;
        return;
    }
    // At rate 10 and steps of 0.05 s the debt grows by 0.5, so a particle appears every second
    // step.
    emitDebt += rate * seconds;
    std::uniform_real_distribution<float> angle(0.0f, 6.2831853f);
    while (emitDebt >= 1) {
        emitDebt -= 1;
        // At the cap the debt is still paid off, so no burst follows once there is room.
        if (static_cast<int>(particles.size()) >= maxParticles) continue;
        const float a = angle(random);
        Particle p;
        p.velocity = {std::cos(a) * speed, std::sin(a) * speed};
        p.lifetime = lifetime;
        p.size = startSize;
        p.color = startColor;
        particles.push_back(p);
    }
}

void Spin::OnFrame() {
    Engine& e = Engine::Get();
    const float dt = realTime ? e.UnscaledDeltaTime() : e.DeltaTime();
    SceneObject& o = Owner();
    // The remainder keeps the angle within one turn however long the object spins.
    o.localRotation = Quat::AroundZ(std::fmod(o.localRotation.ZDegrees() + degreesPerSecond * dt, 360.0f));
}

}  // namespace platform::media
