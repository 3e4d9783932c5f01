#pragma once
// A node of the scene: a name, an active flag, a transform, ordered children and components. The
// scene (Engine) owns root objects, a parent owns its children, an object owns its components.
// Destroy() only marks; the end-of-frame sweep deletes, so iterating the scene never breaks.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace platform {

class SceneObject final : public Object {
public:
    explicit SceneObject(std::string name);
    ~SceneObject() override;

    const std::string& Name() const { return name; }
    void SetName(std::string value) { name = std::move(value); }

    bool ActiveSelf() const { return activeSelf; }
    bool ActiveInHierarchy() const;
    void SetActive(bool value);

    // Transform (local to the parent): scaled first, then turned, then moved.
    Vec3 localPosition;
    Vec3 localScale{1, 1, 1};
    Quat localRotation;
    Vec3 WorldPosition() const;
    Quat WorldRotation() const;
    // Sets the local values that put this object at the given world position or rotation.
    void SetWorldPosition(Vec3 world);
    void SetWorldRotation(Quat world);
    // A point of this object's space in world space, and back. NOTE: the way back divides by the
    // scale; a zero scale component maps that axis to 0.
    Vec3 TransformPoint(Vec3 local) const;
    Vec3 InverseTransformPoint(Vec3 world) const;
    // The object's own axes in world space (unit length).
    Vec3 Forward() const { return WorldRotation() * Vec3::Forward(); }
    Vec3 Right() const { return WorldRotation() * Vec3::Right(); }
    Vec3 Up() const { return WorldRotation() * Vec3::Up(); }
    // Turns the object about the world axis through `point` by `degrees`: position and rotation both.
    void RotateAround(Vec3 point, Vec3 axis, float degrees);

    SceneObject* Parent() const { return parent; }
    // Moves this object under `newParent` (nullptr: a root of the scene), as its last child.
    void SetParent(SceneObject* newParent);
    const std::vector<std::unique_ptr<SceneObject>>& Children() const { return children; }
    int ChildCount() const { return static_cast<int>(children.size()); }
    SceneObject* Child(int index) const;
    int SiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsLastSibling();
    void SetAsFirstSibling();
    // Finds a descendant by a relative path of names ("Pop_Main/_Title_/Text"); inactive ones included.
    SceneObject* FindChild(std::string_view path) const;
    // Full path from the root ("Root/Child/Leaf").
    std::string Path() const;

    // Components.
    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        auto component = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = component.get();
        Attach(std::move(component), "");
        return raw;
    }
    // Adds a component created elsewhere (the type registry, the interpreter); `typeName` is recorded.
    Component* AddComponent(std::unique_ptr<Component> component, const std::string& typeName);
    template <class T>
    T* GetComponent() const {
        for (const auto& c : components) {
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->IsDestroyed()) return t;
        }
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (const auto& c : components) {
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->IsDestroyed()) out.push_back(t);
        }
        return out;
    }
    template <class T>
    T* GetComponentInChildren() const {
        if (auto* t = GetComponent<T>()) return t;
        for (const auto& child : children) {
            if (auto* t = child->GetComponentInChildren<T>()) return t;
        }
        return nullptr;
    }
    template <class T>
    T* GetComponentInParent() const {
        for (const SceneObject* o = this; o; o = o->parent) {
            if (auto* t = o->GetComponent<T>()) return t;
        }
        return nullptr;
    }
    Component* GetComponentByTypeName(std::string_view typeName) const;
    const std::vector<std::unique_ptr<Component>>& Components() const { return components; }
    // Marks a component for removal at the end of the frame.
    void RemoveComponent(Component* component);

    // Calls the method registered under `method` on every enabled component of this object with
    // `argument`; returns how many received it.
    int SendMessage(const std::string& method, const std::string& argument = {});

    // Survives scene changes (only meaningful on root objects).
    void MarkSurviveSceneChange() { survivesSceneChange = true; }
    bool SurvivesSceneChange() const { return survivesSceneChange; }

private:
    friend class Engine;
    friend class Component;
    void Attach(std::unique_ptr<Component> component, const std::string& typeName);
    void PropagateActive(bool wasActive);

    std::string name;
    bool activeSelf = true;
    bool survivesSceneChange = false;
    SceneObject* parent = nullptr;
    std::vector<std::unique_ptr<SceneObject>> children;
    std::vector<std::unique_ptr<Component>> components;
};

}  // namespace platform
