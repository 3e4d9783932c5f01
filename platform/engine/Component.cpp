/*
 * Implements the component side of enabling, named methods, tasks and delayed calls. Tasks and
 * delayed calls are forwarded to the Engine with the component as their owner, and the destructor
 * withdraws them. Hooks and named methods run through detail::RunHook, whose failures end in
 * ReportHookException.
 */
#include "platform/engine/Component.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"

namespace platform {

Component::~Component() {
    // Uses Current rather than Get because a component may be destroyed when there is no engine.
    if (Engine* engine = Engine::Current()) {
        engine->StopTasksOf(*this);
        engine->CancelInvoke(*this, nullptr);
    }
}

void Component::SetEnabled(bool value) {
    if (enabled == value) return;
    enabled = value;
    // Before waking or under an inactive object only the flag changes; Engine::Instantiate's wake
    // pass, for one, reads it later to decide on OnEnabled.
    if (!owner || !woken || !owner->ActiveInHierarchy()) return;
    if (value && !enableSent) {
        // Set before the hook runs, so a SetEnabled(false) made inside OnEnabled still finds it
        // and sends the matching OnDisabled.
        enableSent = true;
        detail::RunHook(*this, "OnEnabled", [this] { OnEnabled(); });
    } else if (!value && enableSent) {
        enableSent = false;
        detail::RunHook(*this, "OnDisabled", [this] { OnDisabled(); });
    }
}

bool Component::IsActiveAndEnabled() const { return enabled && owner && owner->ActiveInHierarchy(); }

std::uint64_t Component::StartTask(FrameTask task) { return Engine::Get().StartTask(*this, std::move(task)); }

void Component::StopTask(std::uint64_t id) { Engine::Get().StopTask(id); }

void Component::StopAllTasks() { Engine::Get().StopTasksOf(*this); }

void Component::RegisterMethod(const std::string& name, Method method) { methods[name] = std::move(method); }

bool Component::CallMethod(const std::string& name, const std::string& argument) {
    auto it = methods.find(name);
    if (it == methods.end()) return false;
    auto method = it->second;  // the method may replace itself while it runs
    detail::RunHook(*this, name.c_str(), [&] { method(argument); });
    // True means the method was found; it is returned even if the method threw, since RunHook
    // swallows the exception.
    return true;
}

void Component::Invoke(const std::string& name, float delaySeconds, float repeatSeconds) {
    Engine::Get().Invoke(*this, name, delaySeconds, repeatSeconds);
}

void Component::CancelInvoke(const std::string& name) { Engine::Get().CancelInvoke(*this, &name); }

void Component::CancelInvoke() { Engine::Get().CancelInvoke(*this, nullptr); }

bool Component::IsInvoking(const std::string& name) const { return Engine::Get().IsInvoking(*this, name); }

namespace detail {

void ReportHookException(const Component& component, const char* hook, const char* what) {
    std::string type = component.TypeName();
    if (type.empty()) {
        int status = 0;
        // __cxa_demangle returns a malloc'd buffer, hence std::free as the deleter. If demangling
        // fails, the raw type name is logged.
        std::unique_ptr<char, void (*)(void*)> demangled(
            abi::__cxa_demangle(typeid(component).name(), nullptr, nullptr, &status), std::free);
        type = status == 0 && demangled ? demangled.get() : typeid(component).name();
    }
    const std::string object = component.HasOwner() ? component.Owner().Path() : "(no object)";
    Log::Error("Engine: " + type + " on " + object + " raised in " + hook + ": " + what + "; the frame goes on");
}

}  // namespace detail

}  // namespace platform
