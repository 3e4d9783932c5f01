#include "platform/engine/Component.h"

#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"

namespace platform {

Component::~Component() {
    if (Engine* engine = Engine::Current()) {
        engine->StopTasksOf(*this);
        engine->CancelInvoke(*this, nullptr);
    }
}

void Component::SetEnabled(bool value) {
    if (enabled == value) return;
    enabled = value;
    if (!owner || !woken || !owner->ActiveInHierarchy()) return;
    if (value && !enableSent) {
        enableSent = true;
        OnEnabled();
    } else if (!value && enableSent) {
        enableSent = false;
        OnDisabled();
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
    method(argument);
    return true;
}

void Component::Invoke(const std::string& name, float delaySeconds, float repeatSeconds) {
    Engine::Get().Invoke(*this, name, delaySeconds, repeatSeconds);
}

void Component::CancelInvoke(const std::string& name) { Engine::Get().CancelInvoke(*this, &name); }

void Component::CancelInvoke() { Engine::Get().CancelInvoke(*this, nullptr); }

bool Component::IsInvoking(const std::string& name) const { return Engine::Get().IsInvoking(*this, name); }

}  // namespace platform
