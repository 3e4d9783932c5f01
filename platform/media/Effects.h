#pragma once
// Small self-running effects: a particle system stand-in (points emitted from the object's origin,
// moving outwards, growing or shrinking and fading over their lifetime; deterministic for a seed) and
// a spinner that turns its object at a constant rate. Both step on game time unless told otherwise.
#include <cstdint>
#include <random>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace platform::media {

struct Particle {
    Vec2 position;  // local to the emitting object
    Vec2 velocity;
    float age = 0;
    float lifetime = 1;
    float size = 8;
    Color color;
    float RemainingLifetime() const { return lifetime > age ? lifetime - age : 0; }
};

// NOTE: whatever its fields say (a template, the module), a system holds at most kMaxParticles
// particles and emits at most that many in one step: a huge rate costs one full frame, never a hang.
class ParticleSystem final : public Component {
public:
    static constexpr float kMaxRate = 10000;     // particles per second a template may ask for
    static constexpr int kMaxParticles = 10000;  // live particles, whatever maxParticles says

    float rate = 10;          // particles per second
    float lifetime = 1;       // seconds
    float speed = 50;         // units per second
    float startSize = 8;
    float endSize = 0;
    Color startColor{1, 1, 1, 1};
    Color endColor{1, 1, 1, 0};
    int maxParticles = 100;   // capped at kMaxParticles
    bool playOnAwake = true;
    bool loop = true;
    float duration = 1;       // seconds of emission when not looping
    bool realTime = false;
    std::uint32_t seed = 1;

    void Play();
    // Stops emitting; live particles finish their lives unless `clear`.
    void Stop(bool clear = false);
    void Clear() { particles.clear(); }
    bool IsPlaying() const { return playing; }
    // Playing or still showing particles.
    bool IsAlive() const { return playing || !particles.empty(); }
    int ParticleCount() const { return static_cast<int>(particles.size()); }
    const std::vector<Particle>& Particles() const { return particles; }
    // Copies the live particles into `out` (replacing its contents) and returns how many there are.
    int GetParticles(std::vector<Particle>& out) const;
    // Replaces the live particles; those with no lifetime left are dropped at once, and at most
    // maxParticles (and kMaxParticles) are kept.
    void SetParticles(const std::vector<Particle>& list);
    // Advances the simulation by `seconds` (the frame loop does this every frame).
    void Simulate(float seconds);

    void OnStart() override;
    void OnFrame() override;

private:
    int Capacity() const;

    std::vector<Particle> particles;
    std::mt19937 random;
    float emitDebt = 0;
    float playedSeconds = 0;
    bool playing = false;
    bool seeded = false;
};

class Spin final : public Component {
public:
    float degreesPerSecond = 360;  // positive: counter-clockwise
    bool realTime = false;
    void OnFrame() override;
};

}  // namespace platform::media
