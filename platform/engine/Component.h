#pragma once
// Base of every scene component. The scene object owns its components; the engine runs their hooks in
// this order: wake (when added, or when its object first becomes active), enabled, start (before its
// first frame step), then every frame: fixed step(s) each followed by the contact notices of the
// overlap test (Collider.h), frame step, late step, the immediate-mode GUI pass, end of frame; disabled
// and destroyed at the end. Hooks run only while the component is enabled and its object is active in
// the hierarchy (wake and destroyed excepted). An exception escaping a hook is logged with the
// component and the hook, and the frame goes on.
#include <exception>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "platform/engine/FrameTask.h"
#include "platform/engine/Object.h"

namespace platform {

class SceneObject;
class Engine;
class Collider;
struct Collision;

class Component : public Object {
public:
    Component() = default;
    ~Component() override;

    SceneObject& Owner() const { return *owner; }
    bool HasOwner() const { return owner != nullptr; }
    // The name the component type registry knows the type by ("" for types not registered).
    const std::string& TypeName() const { return typeName; }

    bool Enabled() const { return enabled; }
    void SetEnabled(bool value);
    // Enabled and its object active in the hierarchy.
    bool IsActiveAndEnabled() const;

    // Starts a frame-loop task owned by this component; it runs at once up to its first wait.
    // Returns an id for StopTask.
    std::uint64_t StartTask(FrameTask task);
    void StopTask(std::uint64_t id);
    void StopAllTasks();

    // Methods reachable by name: delayed calls (Invoke) and messages (SceneObject::SendMessage).
    using Method = std::function<void(const std::string& argument)>;
    void RegisterMethod(const std::string& name, Method method);
    bool HasMethod(const std::string& name) const { return methods.count(name) != 0; }
    // Calls a registered method by name now; false when there is none.
    bool CallMethod(const std::string& name, const std::string& argument = {});
    // Calls the named method after `delaySeconds` of game time (repeating every `repeatSeconds` > 0).
    void Invoke(const std::string& name, float delaySeconds, float repeatSeconds = 0);
    void CancelInvoke(const std::string& name);
    void CancelInvoke();  // all of this component's delayed calls
    bool IsInvoking(const std::string& name) const;

    // Lifecycle hooks.
    virtual void OnWake() {}
    virtual void OnEnabled() {}
    virtual void OnStart() {}
    virtual void OnFixedStep() {}
    virtual void OnFrame() {}
    virtual void OnLateFrame() {}
    virtual void OnEndOfFrame() {}
    virtual void OnDisabled() {}
    virtual void OnDestroyed() {}
    virtual void OnApplicationFocus(bool /*focused*/) {}
    virtual void OnApplicationPause(bool /*paused*/) {}
    virtual void OnApplicationQuit() {}
    // The immediate-mode GUI pass, after the late step and before the frame is drawn.
    virtual void OnGui() {}
    // A mesh renderer of this object came into the view of a camera, or left the view of every camera
    // (Scene3D.h); told after the late step.
    virtual void OnBecameVisible() {}
    virtual void OnBecameInvisible() {}
    // Contacts of this object's colliders with others (3D and 2D); `other` is the other collider.
    virtual void OnTriggerEnter(Collider& /*other*/) {}
    virtual void OnTriggerStay(Collider& /*other*/) {}
    virtual void OnTriggerExit(Collider& /*other*/) {}
    virtual void OnCollisionEnter(const Collision& /*collision*/) {}
    virtual void OnCollisionStay(const Collision& /*collision*/) {}
    virtual void OnCollisionExit(const Collision& /*collision*/) {}
    virtual void OnTriggerEnter2D(Collider& /*other*/) {}
    virtual void OnTriggerStay2D(Collider& /*other*/) {}
    virtual void OnTriggerExit2D(Collider& /*other*/) {}
    virtual void OnCollisionEnter2D(const Collision& /*collision*/) {}
    virtual void OnCollisionStay2D(const Collision& /*collision*/) {}
    virtual void OnCollisionExit2D(const Collision& /*collision*/) {}

private:
    friend class SceneObject;
    friend class Engine;
    SceneObject* owner = nullptr;
    std::string typeName;
    std::map<std::string, Method> methods;
    bool enabled = true;
    bool woken = false;
    bool started = false;
    bool enableSent = false;  // OnEnabled delivered and not yet matched by OnDisabled
};

namespace detail {
// Logs an exception that escaped `hook` of `component`.
void ReportHookException(const Component& component, const char* hook, const char* what);
// Runs one hook; an exception escaping it is reported and swallowed, so the caller's loop goes on.
template <class Fn>
void RunHook(Component& component, const char* hook, Fn&& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        ReportHookException(component, hook, e.what());
    } catch (...) {
        ReportHookException(component, hook, "an exception of unknown type");
    }
}
}  // namespace detail

}  // namespace platform
