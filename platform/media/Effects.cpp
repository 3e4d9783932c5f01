/*
 * Steps a particle system and a spinner once per frame, each on scaled or unscaled time as its own
 * flag chooses. Simulate does the particle work in a fixed order: age and move the live ones,
 * remove the expired, then emit from a fractional debt carried between steps. Play and Stop switch
 * only the emission, so particles already out live on unless Stop is told to clear them.
 */
#include "platform/media/Effects.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"

namespace platform::media {

void ParticleSystem::Play() {
    // Only the first Play seeds the generator: a replay continues the random sequence, and
    // changing the seed afterwards has no effect.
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
        // Expired entries are skipped before the room check, so they never use up capacity.
        if (p.RemainingLifetime() <= 0) continue;
        if (static_cast<int>(particles.size()) >= Capacity()) break;
        particles.push_back(p);
    }
}

int ParticleSystem::Capacity() const { return std::clamp(maxParticles, 0, kMaxParticles); }

void ParticleSystem::OnStart() {
    if (playOnAwake) Play();
}

void ParticleSystem::OnFrame() {
    Engine& e = Engine::Get();
    Simulate(realTime ? e.UnscaledDeltaTime() : e.DeltaTime());
}

void ParticleSystem::Simulate(float seconds) {
    // Negating the comparison makes NaN return here too, along with zero and negative steps.
    if (!(seconds > 0) || !std::isfinite(seconds)) return;
    for (auto& p : particles) {
        p.age += seconds;
        p.position = p.position + p.velocity * seconds;
        // A lifetime of zero or less skips the division and counts as finished. At age 0.25 of
        // lifetime 1, a size going from 8 to 0 is 6.
        const float t = p.lifetime > 0 ? std::clamp(p.age / p.lifetime, 0.0f, 1.0f) : 1;
        p.size = startSize + (endSize - startSize) * t;
        p.color = {startColor.r + (endColor.r - startColor.r) * t, startColor.g + (endColor.g - startColor.g) * t,
                   startColor.b + (endColor.b - startColor.b) * t, startColor.a + (endColor.a - startColor.a) * t};
    }
    // Removing before emitting lets new particles take the freed room in the same step.
    std::erase_if(particles, [](const Particle& p) { return p.age >= p.lifetime; });
    if (!playing) return;
    playedSeconds += seconds;
    // The step that reaches the duration emits nothing.
    if (!loop && playedSeconds >= duration) {
        playing = false;
        return;
    }
    // Only whole particles leave the debt, and only as many as there is room for: the rest of a
    // large debt is dropped, as a full system drops what it cannot hold.
    const float perSecond = std::isfinite(rate) ? std::clamp(rate, 0.0f, kMaxRate) : 0.0f;
    // At rate 10, steps of 0.016 s add 0.16 each: the seventh reaches 1.12, emits one particle and
    // carries 0.12 on.
    emitDebt += perSecond * seconds;
    if (emitDebt >= 1) {
        const float whole = std::floor(emitDebt);  // infinite after an absurd step: as many as fit
        emitDebt = std::isfinite(emitDebt) ? emitDebt - whole : 0.0f;
        const int room = std::max(Capacity() - static_cast<int>(particles.size()), 0);
        // Compared as floats first, because converting a float too large for int is undefined.
        const int count = whole >= static_cast<float>(room) ? room : static_cast<int>(whole);
        std::uniform_real_distribution<float> angle(0.0f, 6.2831853f);
        for (int i = 0; i < count; ++i) {
            const float a = angle(random);
            Particle p;
            p.velocity = {std::cos(a) * speed, std::sin(a) * speed};
            p.lifetime = lifetime;
            p.size = startSize;
            p.color = startColor;
            particles.push_back(p);
        }
    }
}

void Spin::OnFrame() {
    Engine& e = Engine::Get();
    const float dt = realTime ? e.UnscaledDeltaTime() : e.DeltaTime();
    SceneObject& o = Owner();
    // The remainder keeps the angle from growing: a sum of 368 becomes 8.
    o.localRotation = Quat::AroundZ(std::fmod(o.localRotation.ZDegrees() + degreesPerSecond * dt, 360.0f));
}

}  // namespace platform::media
