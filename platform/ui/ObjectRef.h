#pragma once
// A reference from one component to another object, set in code or by a template as a path relative
// to the referring component's object ("Viewport/Content"; "" is the object itself). The path is
// resolved on first use and again whenever the target is gone.
#include <string>

#include "platform/engine/Object.h"
#include "platform/engine/SceneObject.h"

namespace platform::ui {

template <class T>
class ObjectRef {
public:
    ObjectRef() = default;
    void Set(T* target) {
        handle = target;
        path.clear();
        hasPath = false;
    }
    void SetPath(std::string value) {
        path = std::move(value);
        hasPath = true;
        handle = Handle<T>();
    }
    T* Get(const SceneObject& from) const {
        if (T* t = handle.Get(); t && !handle.IsGone()) return t;
        if (!hasPath) return nullptr;
        SceneObject* o = path.empty() ? const_cast<SceneObject*>(&from) : from.FindChild(path);
        T* found = o ? o->GetComponent<T>() : nullptr;
        handle = found;
        return found;
    }

private:
    mutable Handle<T> handle;
    std::string path;
    bool hasPath = false;
};

// The same for a plain scene object.
class SceneObjectRef {
public:
    void Set(SceneObject* target) {
        handle = target;
        hasPath = false;
    }
    void SetPath(std::string value) {
        path = std::move(value);
        hasPath = true;
        handle = Handle<SceneObject>();
    }
    SceneObject* Get(const SceneObject& from) const {
        if (SceneObject* o = handle.Get(); o && !handle.IsGone()) return o;
        if (!hasPath) return nullptr;
        SceneObject* o = path.empty() ? const_cast<SceneObject*>(&from) : from.FindChild(path);
        handle = o;
        return o;
    }

private:
    mutable Handle<SceneObject> handle;
    std::string path;
    bool hasPath = false;
};

}  // namespace platform::ui
