// The engine's overlap test: colliders, their pairwise contacts and the enter/stay/exit notices.
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/engine/Collider.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"

namespace platform {
namespace {

// An axis-aligned box given by two corners. The tests below rely on min being no greater than max
// on each axis, which BoxOf ensures by taking absolute sizes.
struct Box {
    Vec3 min, max;
};

// A size of -4 around a centre of 10 still spans 8 to 12. With flat set the box has no depth, but
// it keeps the centre's z until Overlaps sets it to 0.
Box BoxOf(const Collider& c, bool flat) {
    const Vec3 centre = c.Center();
    const Vec3 half{std::abs(c.size.x) / 2, std::abs(c.size.y) / 2, flat ? 0.0f : std::abs(c.size.z) / 2};
    return {centre - half, centre + half};
}

float Clamp(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

// The comparisons include equality, so boxes that merely touch count as overlapping. Flat boxes,
// whose z values are 0, pass the z test for the same reason.
bool BoxBox(const Box& p, const Box& q) {
    return p.min.x <= q.max.x && q.min.x <= p.max.x && p.min.y <= q.max.y && q.min.y <= p.max.y &&
           p.min.z <= q.max.z && q.min.z <= p.max.z;
}

// Clamping the centre into the box gives the box's closest point. A centre inside the box clamps
// to itself, so the distance is 0 and the test succeeds for a radius of 0 or more.
bool CircleBox(Vec3 centre, float radius, const Box& box) {
    const Vec3 nearest{Clamp(centre.x, box.min.x, box.max.x), Clamp(centre.y, box.min.y, box.max.y),
                       Clamp(centre.z, box.min.z, box.max.z)};
    return (centre - nearest).Magnitude() <= radius;
}

// The order matters: Notify uses these values as the last index of kNames.
enum class Phase { Enter, Stay, Exit };

// Tells every live component of `self`'s object about its contact with `other`.
void Notify(Collider& self, Collider& other, bool trigger, Phase phase) {
    SceneObject& object = self.Owner();
    if (object.IsDestroyed()) return;
    const bool flat = self.dimension == Collider::Dimension::Two;
    const Collision collision{&other, &other.Owner()};
    const auto& components = object.Components();
    for (std::size_t i = 0; i < components.size(); ++i) {
        Component& c = *components[i];
        if (c.IsDestroyed() || !c.IsActiveAndEnabled()) continue;
        // Indexed by dimension, trigger and phase: a flat collider in a non-trigger Stay reads
        // [1][0][1], "OnCollisionStay2D".
        static constexpr const char* kNames[2][2][3] = {
            {{"OnCollisionEnter", "OnCollisionStay", "OnCollisionExit"},
             {"OnTriggerEnter", "OnTriggerStay", "OnTriggerExit"}},
            {{"OnCollisionEnter2D", "OnCollisionStay2D", "OnCollisionExit2D"},
             {"OnTriggerEnter2D", "OnTriggerStay2D", "OnTriggerExit2D"}}};
        const char* hook = kNames[flat][trigger][static_cast<int>(phase)];
        detail::RunHook(c, hook, [&] {
            if (trigger) {
                switch (phase) {
                    case Phase::Enter: flat ? c.OnTriggerEnter2D(other) : c.OnTriggerEnter(other); break;
                    case Phase::Stay: flat ? c.OnTriggerStay2D(other) : c.OnTriggerStay(other); break;
                    case Phase::Exit: flat ? c.OnTriggerExit2D(other) : c.OnTriggerExit(other); break;
                }
            } else {
                switch (phase) {
                    case Phase::Enter: flat ? c.OnCollisionEnter2D(collision) : c.OnCollisionEnter(collision); break;
                    case Phase::Stay: flat ? c.OnCollisionStay2D(collision) : c.OnCollisionStay(collision); break;
                    case Phase::Exit: flat ? c.OnCollisionExit2D(collision) : c.OnCollisionExit(collision); break;
                }
            }
        });
    }
}

// The null test comes first, so StepContacts can pass in the result of an empty handle or a failed
// cast.
bool Live(const Collider* c) { return c && !c->IsDestroyed() && !c->Owner().IsDestroyed() && c->IsActiveAndEnabled(); }

}  // namespace

Vec3 Collider::Center() const { return Owner().WorldPosition() + offset; }

bool Collider::Overlaps(const Collider& a, const Collider& b) {
    if (a.dimension != b.dimension) return false;
    const bool flat = a.dimension == Dimension::Two;
    auto centre = [flat](const Collider& c) {
        Vec3 p = c.Center();
        // Flat colliders ignore depth: objects at z 0 and z 5 can still touch.
        if (flat) p.z = 0;
        return p;
    };
    auto flatBox = [flat](const Collider& c) {
        Box box = BoxOf(c, flat);
        if (flat) box.min.z = box.max.z = 0;
        return box;
    };
    if (a.shape == Shape::Box && b.shape == Shape::Box) return BoxBox(flatBox(a), flatBox(b));
    if (a.shape == Shape::Circle && b.shape == Shape::Circle) {
        // Touching counts here too: radii 1 and 2 are in contact at a distance of exactly 3.
        return (centre(a) - centre(b)).Magnitude() <= std::abs(a.radius) + std::abs(b.radius);
    }
    // If a is not the circle, b is taken to be. The roles are sorted here because CircleBox needs
    // to know which is which.
    const Collider& circle = a.shape == Shape::Circle ? a : b;
    const Collider& box = a.shape == Shape::Circle ? b : a;
    return CircleBox(centre(circle), std::abs(circle.radius), flatBox(box));
}

// The first pass ends stale contacts, the second begins or continues the others pair by pair. In
// this order a pair whose trigger state has changed gets an Exit of the old kind and then an Enter
// of the new kind in the same step.
void Engine::StepContacts() {
    std::vector<Collider*> colliders;
    for (const auto& h : allComponents) {
        auto* c = dynamic_cast<Collider*>(h.Get());
        if (Live(c) && c->started) colliders.push_back(c);
    }
    // Ended contacts first: a collider gone, switched off or no longer overlapping. The survivor hears
    // of the end; a destroyed side hears nothing.
    for (auto it = contacts.begin(); it != contacts.end();) {
        Collider* a = it->second.a.Get();
        Collider* b = it->second.b.Get();
        const bool still = Live(a) && Live(b) && a->started && b->started && Collider::Overlaps(*a, *b) &&
                           (a->isTrigger || b->isTrigger) == it->second.trigger;
        if (still) {
            ++it;
            continue;
        }
        // Read before the erase, which destroys the entry.
        const bool trigger = it->second.trigger;
        it = contacts.erase(it);
        if (a && b && !a->IsDestroyed() && !a->Owner().IsDestroyed()) Notify(*a, *b, trigger, Phase::Exit);
        if (a && b && !b->IsDestroyed() && !b->Owner().IsDestroyed()) Notify(*b, *a, trigger, Phase::Exit);
    }
    for (std::size_t i = 0; i < colliders.size(); ++i) {
        // Starting at i + 1 visits each pair once, so 4 colliders take 6 tests.
        for (std::size_t j = i + 1; j < colliders.size(); ++j) {
            // These raw pointers outlast the notices because Engine::Destroy merely marks; the
            // memory is released in Sweep, after the frame's fixed steps.
            Collider* a = colliders[i];
            Collider* b = colliders[j];
            if (&a->Owner() == &b->Owner() || !Collider::Overlaps(*a, *b)) continue;
            const std::uint64_t idA = a->InstanceId(), idB = b->InstanceId();
            // Sorting the ids gives a pair one key whatever the list order: 7 and 3 become (3, 7).
            const std::pair<std::uint64_t, std::uint64_t> key{std::min(idA, idB), std::max(idA, idB)};
            // try_emplace leaves an existing entry untouched, so added is true just for a contact
            // that began in this step.
            auto [it, added] = contacts.try_emplace(key, Contact{a, b, a->isTrigger || b->isTrigger});
            const bool trigger = it->second.trigger;
            const Phase phase = added ? Phase::Enter : Phase::Stay;
            // A notice may destroy or disable either side; the next step sees that.
            if (Live(a) && Live(b)) Notify(*a, *b, trigger, phase);
            if (Live(a) && Live(b)) Notify(*b, *a, trigger, phase);
        }
    }
}

}  // namespace platform
