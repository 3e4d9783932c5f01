#pragma once
// Stars twinkling on a UI panel: each spawn source places a copy of its star template at a random
// anchored position under this object every so often (a random span of seconds), and each copy is
// removed again `animTime` seconds of game time after it appeared.
#include <cstdint>
#include <random>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/ui/ObjectRef.h"

namespace RandomStar {

// One spawn source.
struct Spawnter {
    platform::ui::SceneObjectRef star;  // the template object (a path in templates)
    platform::Vec2 rangeX{-500, 500};
    platform::Vec2 rangeY{-800, 800};
    platform::Vec2 spaceRandom{0.5f, 2};  // seconds between two stars, from .x to .y
    float animTime = 5;                    // a star's life
    float nextTime = 0;
    float currTime = 0;
};

struct Star {
    platform::Handle<platform::SceneObject> star;
    float liftTime = 5;  // the game-clock time at which it goes
};

class StarRandomer final : public platform::Component {
public:
    std::vector<Spawnter> spawnters;
    std::vector<Star> Stars;
    std::vector<Star> destroyStars;
    // Seed of the random positions and spans (0: a fresh seed from the system).
    std::uint32_t seed = 0;

    void OnStart() override;
    void OnFrame() override;

private:
    float Between(platform::Vec2 range);
    void Spawn(Spawnter& source, float now);
    std::mt19937 random;
};

// Most spawn sources one randomer takes from a template.
inline constexpr std::size_t kMaxSpawnters = 64;

}  // namespace RandomStar
