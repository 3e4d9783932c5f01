/*
 * Lets a class written in the module's language act as a scene component. AddModuleComponent
 * creates the module object, adds an Adaptor to the scene object and links the two. Engine hooks
 * then arrive at the Adaptor and pass through Forward, which finds the module method once, calls
 * it and counts timeouts; too many in a row switch the component off. GetModuleComponent goes the
 * other way, from a scene object to the module object of a given class.
 */
#include "shell/hotfix_host/ComponentAdapter.h"

#include <iterator>

#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "shell/hotfix_host/ModuleHandles.h"

namespace Redizad {
namespace {

// Indexed by Hook, so the order must follow that enumeration. The assertion below compares only
// the count: two swapped names would still compile and call the wrong method.
constexpr const char* kHookNames[] = {
    "OnWake",           "OnStart",           "OnEnabled",     "OnDisabled",       "OnFrame",
    "OnFixedStep",      "OnDestroyed",       "OnApplicationFocus", "OnApplicationPause", "OnApplicationQuit",
    "DoInvoke",         "OnGui",             "OnTriggerEnter", "OnCollisionEnter", "OnTriggerEnter2D",
    "OnTriggerExit2D",  "OnCollisionEnter2D"};

static_assert(std::size(kHookNames) == ComponentAdapter::Adaptor::kHookCount);

interp::Value ColliderValue(platform::Collider& other) { return interp::Value::Object(ComponentHandle{&other}); }

// The collider may be gone by the time the hook runs; the module then receives nil.
interp::Value CollisionValue(const platform::Collision& collision) {
    platform::Collider* other = collision.collider.Get();
    return other ? ColliderValue(*other) : interp::Value();
}

}  // namespace

ComponentAdapter::Adaptor::Adaptor() {
    // Target of the engine's delayed call by name (Invoke("DoInvoke", ...)).
    RegisterMethod("DoInvoke", [this](const std::string&) { Forward(DoInvoke); });
}

// Calls the module method for `hook`, and does nothing when the component is cut off, its instance
// or runtime is gone, or the class has no such method.
void ComponentAdapter::Adaptor::Forward(Hook hook, std::vector<interp::Value> args) {
    if (cutOff || !instance.IsAlive()) return;
    // Locking the weak pointer keeps the runtime alive until the call has returned.
    std::shared_ptr<ModuleRuntime> rt = appdomain.lock();
    if (!rt || !rt->IsAlive()) return;
    Cached& cached = hooks[hook];
    if (!cached.looked) {
        // Set even when no method is found, so a missing hook costs one lookup and not one per
        // frame. A method added to the class later is not noticed.
        cached.looked = true;
        cached.method = rt->Helper("method", {interp::Value(instance), interp::Value(kHookNames[hook])}).AsRef();
    }
    if (!cached.method) return;
    // The instance goes first, as the method's self argument.
    args.insert(args.begin(), interp::Value(instance));
    auto called = rt->Call(*cached.method, args, moduleTypeName + "." + kHookNames[hook] + " failed");
    // Only timeouts in direct succession count. A call that succeeds or fails for another reason
    // starts the count again, so timeout, error, timeout leaves it at 1.
    if (called || !called.error().timedOut) {
        timeoutsInARow = 0;
        return;
    }
    CountTimeout(hook);
}

void ComponentAdapter::Adaptor::CountTimeout(Hook hook) {
    // Counts first and compares then: with a limit of 3, the first two timeouts return here and
    // the third goes on.
    if (++timeoutsInARow < kMaxTimeoutsInARow) return;
    // Must come before SetEnabled below, so that an OnDisabled it causes is already stopped in
    // Forward.
    cutOff = true;
    const std::string where = HasOwner() ? Owner().Path() : std::string("no scene object");
    platform::Log::Error("ComponentAdapter: module component " + moduleTypeName + " on " + where +
                         " ran past the module's call time limit " + std::to_string(kMaxTimeoutsInARow) +
                         " times in a row (last in " + kHookNames[hook] + "); it is disabled");
    // Nothing of it runs again: the engine's hooks are forwarded to nothing from now on (OnDisabled
    // included), and its delayed calls and coroutines end.
    CancelInvoke();
    StopAllTasks();
    SetEnabled(false);
}

void ComponentAdapter::Adaptor::RunWakeUp() {
    // OnWake and AddModuleComponent both lead here, in either order. The flag is set before
    // forwarding, so a nested call cannot run the hook twice.
    if (wakeForwarded) return;
    wakeForwarded = true;
    Forward(Wake);
}

std::string ComponentAdapter::Adaptor::ToString() {
    std::shared_ptr<ModuleRuntime> rt = appdomain.lock();
    if (!rt || !instance.IsAlive()) return moduleTypeName;
    return rt->Helper("describe", {interp::Value(instance), interp::Value(moduleTypeName)}).AsText().value_or(moduleTypeName);
}

void ComponentAdapter::Adaptor::OnWake() {
    // The engine wakes the wrapper while it is being added, before it has its instance: nothing is
    // forwarded then. An object that was inactive at adding time wakes it later; the hook still runs once.
    if (instance.IsAlive()) RunWakeUp();
}
void ComponentAdapter::Adaptor::OnStart() { Forward(Start); }
void ComponentAdapter::Adaptor::OnEnabled() { Forward(Enabled); }
void ComponentAdapter::Adaptor::OnDisabled() { Forward(Disabled); }
void ComponentAdapter::Adaptor::OnFixedStep() { Forward(FixedStep); }
void ComponentAdapter::Adaptor::OnDestroyed() { Forward(Destroyed); }
void ComponentAdapter::Adaptor::OnApplicationFocus(bool focused) { Forward(Focus, {interp::Value(focused)}); }
void ComponentAdapter::Adaptor::OnApplicationPause(bool paused) { Forward(Pause, {interp::Value(paused)}); }

void ComponentAdapter::Adaptor::OnGui() { Forward(Gui); }
void ComponentAdapter::Adaptor::OnTriggerEnter(platform::Collider& other) { Forward(TriggerEnter, {ColliderValue(other)}); }
void ComponentAdapter::Adaptor::OnCollisionEnter(const platform::Collision& collision) {
    Forward(CollisionEnter, {CollisionValue(collision)});
}
void ComponentAdapter::Adaptor::OnTriggerEnter2D(platform::Collider& other) {
    Forward(TriggerEnter2D, {ColliderValue(other)});
}
void ComponentAdapter::Adaptor::OnTriggerExit2D(platform::Collider& other) { Forward(TriggerExit2D, {ColliderValue(other)}); }
void ComponentAdapter::Adaptor::OnCollisionEnter2D(const platform::Collision& collision) {
    Forward(CollisionEnter2D, {CollisionValue(collision)});
}

void ComponentAdapter::Adaptor::OnFrame() {
    // After the quit notice, frames are only logged; the other hooks are still forwarded.
    if (willApplicationQuit) {
        platform::Log::Info(platform::Log::Format("willApplicationQuit={0}", willApplicationQuit));
        return;
    }
    Forward(Frame);
}

void ComponentAdapter::Adaptor::OnApplicationQuit() {
    willApplicationQuit = true;
    Forward(Quit);
}

// Returns the new module object, or nil when it cannot be created.
interp::Value ComponentAdapter::AddModuleComponent(ModuleRuntime& runtime, platform::SceneObject& object,
                                                   const interp::Ref& type) {
    // Created before the Adaptor, so a failure leaves the scene object unchanged.
    auto instance = runtime.Helper("new", {interp::Value(type)}).AsRef();
    if (!instance) return {};
    auto name = runtime.Helper("nameOf", {interp::Value(type)}).AsText().value_or("module object");
    auto* adaptor = object.AddComponent<Adaptor>();
    runtime.Objects().Charge(*adaptor);
    adaptor->instance = *instance;
    adaptor->moduleType = type;
    adaptor->moduleTypeName = name;
    adaptor->appdomain = runtime.weak_from_this();
    runtime.Helper("attach", {interp::Value(*instance), interp::Value::Object(ComponentHandle{adaptor}),
                              interp::Value::Object(SceneObjectHandle{&object})});
    // Comes last because the module's OnWake may already use its fields and the component and
    // scene object passed to "attach".
    adaptor->RunWakeUp();
    return interp::Value(*instance);
}

ComponentAdapter::Adaptor* ComponentAdapter::FindAdaptor(ModuleRuntime& /*runtime*/, const platform::SceneObject& object,
                                                         const interp::Ref& type) {
    // With several components of the same class, the first in the object's list is returned.
    for (const auto& c : object.Components()) {
        auto* a = dynamic_cast<Adaptor*>(c.get());
        // Destroyed adaptors and those whose module object is gone can still be in the list and
        // are passed over.
        if (!a || a->IsDestroyed() || !a->instance.IsAlive()) continue;
        // Exactly that class: the module object's metatable is its class table (no base-class match).
        auto cls = a->instance.Metatable().AsRef();
        if (cls && cls->SameAs(type)) return a;
    }
    return nullptr;
}

interp::Value ComponentAdapter::GetModuleComponent(ModuleRuntime& runtime, const platform::SceneObject& object,
                                                   const interp::Ref& type) {
    Adaptor* a = FindAdaptor(runtime, object, type);
    return a ? interp::Value(a->instance) : interp::Value();
}

}  // namespace Redizad
