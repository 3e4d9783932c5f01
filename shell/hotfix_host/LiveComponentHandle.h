#pragma once
// What the module holds of a UI component found with GetComponent("<type name>"): a handle that
// raises an error in the calling module code once the component is gone, and the wrapper that makes
// the host hand out such handles for the component's type name.
#include <stdexcept>
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Object.h"
#include "shell/hotfix_host/ModuleRuntime.h"

namespace Redizad {

template <class T>
struct LiveHandle {
    platform::Handle<T> target;
    T& Live() const {
        if (target.IsGone()) throw std::runtime_error(std::string(T::kTypeName) + " is destroyed");
        return *target.Get();
    }
    friend bool operator==(const LiveHandle& a, const LiveHandle& b) { return a.target == b.target; }
};

// Components of type T reach the module as LiveHandle<T>.
template <class T>
void WrapComponentType(ModuleRuntime& runtime) {
    runtime.SetComponentWrapper(T::kTypeName, [](platform::Component& c) {
        auto* t = dynamic_cast<T*>(&c);
        return t ? interp::Value::Object(LiveHandle<T>{t}) : interp::Value();
    });
}

}  // namespace Redizad
