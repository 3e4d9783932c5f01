#pragma once
// A limit on the live scene objects and components made for one creator (the hot-update module, whose
// own memory budget does not see native objects). An object charged to it keeps its place until it is
// deleted, whoever destroys it (the end-of-frame sweep deletes), even after the budget itself is gone.
// The creator asks HasRoom before it creates; refusing is its business. Main thread only, like the scene.
#include <cstddef>
#include <memory>

#include "platform/engine/Object.h"
#include "platform/json/Json.h"

namespace platform {

class SceneObject;

class ObjectBudget final {
public:
    explicit ObjectBudget(std::size_t limit) : limit(limit) {}

    std::size_t Limit() const { return limit; }
    std::size_t Live() const { return count->live; }
    // Whether `n` more objects fit.
    bool HasRoom(std::size_t n = 1) const { return n <= limit && count->live <= limit - n; }

    // Counts `object` until it is deleted. An object counts once, against one budget: one already
    // charged (to this or another budget) is left as it is.
    void Charge(Object& object);
    // Charges a scene object with its components and its whole subtree; returns how many were charged.
    std::size_t ChargeTree(SceneObject& root);

private:
    std::size_t limit;
    std::shared_ptr<detail::BudgetCount> count = std::make_shared<detail::BudgetCount>();
};

// The scene objects and components Engine::Instantiate may build from `tree` (unknown component types
// counted too), read without building anything: what a creator checks HasRoom for.
std::size_t TemplateObjectCount(const Json& tree);

}  // namespace platform
