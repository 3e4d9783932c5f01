/*
 * Counts scene objects and components against a budget, and predicts from a JSON template how many
 * it would take. Charging raises a shared live count that each object's destructor lowers again.
 */
#include "platform/engine/ObjectBudget.h"

#include <vector>

#include "platform/engine/ResourceBundle.h"
#include "platform/engine/SceneObject.h"

namespace platform {

void ObjectBudget::Charge(Object& object) {
    // An object belongs to one budget at most; charging it again, even to another, changes
    // nothing.
    if (object.charge) return;
    object.charge = count;
    ++count->live;
}

std::size_t ObjectBudget::ChargeTree(SceneObject& root) {
    std::size_t charged = 0;
    std::vector<SceneObject*> open{&root};
    while (!open.empty()) {
        SceneObject* o = open.back();
        open.pop_back();
        // The difference in the live count leaves out what was already charged: an object with two
        // components, one charged before, adds 2.
        const std::size_t before = count->live;
        Charge(*o);
        for (const auto& c : o->Components()) Charge(*c);
        charged += count->live - before;
        for (const auto& child : o->Children()) open.push_back(child.get());
    }
    return charged;
}

std::size_t TemplateObjectCount(const Json& tree) {
    // The same levels as Instantiate: children below kMaxTemplateDepth are not built.
    std::size_t n = 0;
    std::vector<std::pair<const Json*, int>> open{{&tree, 1}};
    while (!open.empty()) {
        const auto [node, level] = open.back();
        open.pop_back();
        if (!node->is_object()) continue;
        ++n;
        if (auto c = node->find("components"); c != node->end() && c->is_array()) n += c->size();
        // The root is level 1, so a node at kMaxTemplateDepth counts with its components but its
        // children don't.
        if (level >= kMaxTemplateDepth) continue;
        if (auto ch = node->find("children"); ch != node->end() && ch->is_array()) {
            for (const auto& child : *ch) open.push_back({&child, level + 1});
        }
    }
    return n;
}

}  // namespace platform
