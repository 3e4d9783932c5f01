/*
 * Implements the object tree: ownership, active state, transforms, lookup and the components' wake
 * and enable hooks. A parent's children list, or the engine's roots, owns each attached object,
 * while the parent pointer only looks upwards; world transforms and the active state are worked
 * out by walking it on each call. SetActive and SetParent compare the effective state before and
 * after, and PropagateActive carries a change down the tree. It shares the woken and enableSent
 * flags with Attach, so that OnWake runs once and OnEnabled and OnDisabled alternate.
 */
#include "platform/engine/SceneObject.h"

#include <algorithm>

#include "platform/engine/Engine.h"

namespace platform {

SceneObject::SceneObject(std::string n) : name(std::move(n)) {}

SceneObject::~SceneObject() {
    // Components before children: a component may still look at its children while it goes.
    components.clear();
    children.clear();
}

bool SceneObject::ActiveInHierarchy() const {
    for (const SceneObject* o = this; o; o = o->parent) {
        if (!o->activeSelf) return false;
    }
    return true;
}

void SceneObject::SetActive(bool value) {
    if (activeSelf == value) return;
    const bool was = ActiveInHierarchy();
    activeSelf = value;
    // Under an inactive parent only the flag changes and no hook runs; the flag takes effect when
    // the parent is switched on.
    if (ActiveInHierarchy() != was) PropagateActive(was);
}

void SceneObject::PropagateActive(bool wasActive) {
    const bool now = !wasActive;
    Engine* engine = Engine::Current();
    // While wakeSuspended is not zero, activation runs no hooks and leaves woken and enableSent as
    // they were. Deactivation is not held back.
    const bool wakeAllowed = engine && engine->wakeSuspended == 0;
    // Indexed, with the size read each time, because a hook may add components and invalidate
    // iterators.
    for (std::size_t i = 0; i < components.size(); ++i) {
        Component& c = *components[i];
        if (c.IsDestroyed()) continue;
        if (now) {
            if (!wakeAllowed) continue;
            if (!c.woken) {
                // Set before the hook, so that switching the object off and on inside OnWake
                // cannot wake the component twice.
                c.woken = true;
                detail::RunHook(c, "OnWake", [&] { c.OnWake(); });
            }
            // Tested again because OnWake may have disabled the component, or switched off the
            // object or a parent.
            if (c.enabled && !c.enableSent && ActiveInHierarchy()) {
                c.enableSent = true;
                detail::RunHook(c, "OnEnabled", [&] { c.OnEnabled(); });
            }
        } else if (c.enableSent) {
            // Only a component that was told OnEnabled is told OnDisabled.
            c.enableSent = false;
            detail::RunHook(c, "OnDisabled", [&] { c.OnDisabled(); });
        }
    }
    for (std::size_t i = 0; i < children.size(); ++i) {
        // A child switched off by itself was inactive before and stays so, and its whole subtree
        // is skipped with it.
        if (children[i]->activeSelf) children[i]->PropagateActive(wasActive);
    }
}

namespace {
Vec3 Scaled(Vec3 v, Vec3 s) { return {v.x * s.x, v.y * s.y, v.z * s.z}; }
// An axis scaled to 0 cannot be undone; it yields 0 instead of an infinity that would spread
// through later transforms.
float Divided(float v, float s) { return s != 0 ? v / s : 0; }
}  // namespace

Vec3 SceneObject::WorldPosition() const { return parent ? parent->TransformPoint(localPosition) : localPosition; }

Quat SceneObject::WorldRotation() const {
    Quat q = localRotation;
    // Each ancestor multiplies from the left, giving root * ... * parent * local. Scale plays no
    // part.
    for (const SceneObject* o = parent; o; o = o->parent) q = o->localRotation * q;
    return q;
}

Vec3 SceneObject::TransformPoint(Vec3 local) const {
    Vec3 p = local;
    // Scale, then rotation, then position, from this object up to the root. Unrotated, with scale
    // 2 and position x = 10, local x = 1 becomes 12.
    for (const SceneObject* o = this; o; o = o->parent) p = o->localRotation * Scaled(p, o->localScale) + o->localPosition;
    return p;
}

Vec3 SceneObject::InverseTransformPoint(Vec3 world) const {
    // Undoes TransformPoint in reverse: the ancestors first through the recursion, then position,
    // rotation and scale. In the same example 12 becomes 2, then 1.
    const Vec3 p = localRotation.Inverse() * ((parent ? parent->InverseTransformPoint(world) : world) - localPosition);
    return {Divided(p.x, localScale.x), Divided(p.y, localScale.y), Divided(p.z, localScale.z)};
}

void SceneObject::SetWorldPosition(Vec3 world) { localPosition = parent ? parent->InverseTransformPoint(world) : world; }

void SceneObject::SetWorldRotation(Quat world) {
    // World rotation is parent * local, so the parent's inverse goes on the left. Normalizing
    // keeps rounding errors from building up over repeated turns.
    localRotation = (parent ? parent->WorldRotation().Inverse() * world : world).Normalized();
}

void SceneObject::RotateAround(Vec3 point, Vec3 axis, float degrees) {
    const Quat turn = Quat::AngleAxis(degrees, axis);
    // Turns the offset from the point, then the object itself by the same amount. Half a turn
    // about y around x = 5 takes an object from x = 7 to x = 3.
    SetWorldPosition(point + turn * (WorldPosition() - point));
    SetWorldRotation(turn * WorldRotation());
}

// Null moves the object to the engine's roots. The local transform is kept, so the world position
// may change, and the object becomes the last sibling.
void SceneObject::SetParent(SceneObject* newParent) {
    if (newParent == parent) return;
    for (const SceneObject* o = newParent; o; o = o->parent) {
        if (o == this) return;  // never under its own descendant
    }
    Engine& engine = Engine::Get();
    const bool was = ActiveInHierarchy();
    auto& from = parent ? parent->children : engine.roots;
    auto it = std::find_if(from.begin(), from.end(), [this](const auto& p) { return p.get() == this; });
    if (it == from.end()) return;
    // Ownership is taken out before the erase; erasing the slot while it still held the object
    // would destroy it in the middle of this call.
    std::unique_ptr<SceneObject> self = std::move(*it);
    from.erase(it);
    parent = newParent;
    auto& to = newParent ? newParent->children : engine.roots;
    to.push_back(std::move(self));
    if (ActiveInHierarchy() != was) PropagateActive(was);
}

SceneObject* SceneObject::Child(int index) const {
    if (index < 0 || index >= static_cast<int>(children.size())) return nullptr;
    return children[index].get();
}

int SceneObject::SiblingIndex() const {
    const auto& list = parent ? parent->children : Engine::Get().roots;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].get() == this) return static_cast<int>(i);
    }
    return -1;
}

void SceneObject::SetSiblingIndex(int index) {
    auto& list = parent ? parent->children : Engine::Get().roots;
    const int current = SiblingIndex();
    if (current < 0) return;
    index = std::clamp(index, 0, static_cast<int>(list.size()) - 1);
    auto self = std::move(list[current]);
    list.erase(list.begin() + current);
    // The index counts positions after the removal, so it is the final place: moving A to 2 in A,
    // B, C leaves B, C, then gives B, C, A.
    list.insert(list.begin() + index, std::move(self));
}

// Relies on the clamp in SetSiblingIndex to bring the large index down to the last place.
void SceneObject::SetAsLastSibling() { SetSiblingIndex(1 << 30); }

void SceneObject::SetAsFirstSibling() { SetSiblingIndex(0); }

// Follows names separated by '/' downwards from this object; an empty path returns the object
// itself. Each step takes the first live child of that name and never goes back to try a second
// one with the same name.
SceneObject* SceneObject::FindChild(std::string_view path) const {
    const SceneObject* node = this;
    while (!path.empty()) {
        const auto slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        const SceneObject* next = nullptr;
        for (const auto& c : node->children) {
            if (c->Name() == part && !c->IsDestroyed()) {
                next = c.get();
                break;
            }
        }
        if (!next) return nullptr;
        node = next;
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return const_cast<SceneObject*>(node);
}

// Starts with the root's own name, whereas FindChild expects names from below the object it is
// called on.
std::string SceneObject::Path() const {
    std::string out = name;
    for (const SceneObject* o = parent; o; o = o->parent) out = o->name + "/" + out;
    return out;
}

Component* SceneObject::AddComponent(std::unique_ptr<Component> component, const std::string& typeName) {
    Component* raw = component.get();
    Attach(std::move(component), typeName);
    return raw;
}

void SceneObject::Attach(std::unique_ptr<Component> component, const std::string& typeName) {
    Engine& engine = Engine::Get();
    Component* c = component.get();
    // The owner is set and the component stored and registered before any hook, so OnWake can
    // already use its object and siblings.
    c->owner = this;
    if (!typeName.empty()) c->typeName = typeName;
    components.push_back(std::move(component));
    engine.RegisterComponent(c);
    // Otherwise the component stays unwoken, and a later PropagateActive can wake it.
    if (engine.wakeSuspended == 0 && ActiveInHierarchy()) {
        c->woken = true;
        detail::RunHook(*c, "OnWake", [c] { c->OnWake(); });
        if (c->enabled && !c->enableSent && !c->IsDestroyed()) {
            c->enableSent = true;
            detail::RunHook(*c, "OnEnabled", [c] { c->OnEnabled(); });
        }
    }
}

Component* SceneObject::GetComponentByTypeName(std::string_view typeName) const {
    for (const auto& c : components) {
        if (c->TypeName() == typeName && !c->IsDestroyed()) return c.get();
    }
    return nullptr;
}

void SceneObject::RemoveComponent(Component* component) { Engine::Get().Destroy(component); }

// Calls every live component that has the method, in the order they were added, and returns how
// many did; 0 means nobody took the message.
int SceneObject::SendMessage(const std::string& method, const std::string& argument) {
    int received = 0;
    for (std::size_t i = 0; i < components.size(); ++i) {
        Component& c = *components[i];
        if (c.IsDestroyed() || !c.HasMethod(method)) continue;
        c.CallMethod(method, argument);
        ++received;
    }
    return received;
}

}  // namespace platform
