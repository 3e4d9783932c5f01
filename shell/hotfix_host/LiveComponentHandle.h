#pragma once
// The module's handle of a shell component of type T (one with a kTypeName): calls through a handle
// whose component is gone raise an error in the calling module code. WrapComponentType makes
// GetComponent("<kTypeName>") (or the registered name given) hand such components to the module as
// this handle.
#include <stdexcept>
#include <string>

#include "platform/engine/Object.h"
#include "shell/hotfix_host/ModuleRuntime.h"

namespace Redizad {

template <class T>
struct LiveHandle {
    platform::Handle<T> target;
    T& Live() const {
        if (target.IsGone()) throw std::runtime_error(std::string(Name()) + " is destroyed");
        return *target.Get();
    }
    // The type's registered name; types registered under a name they do not carry (the toolkit's
    // own, the press buttons) read "the component".
    static const char* Name() {
        if constexpr (requires { T::kTypeName; }) return T::kTypeName;
        else return "the component";
    }
    friend bool operator==(const LiveHandle& a, const LiveHandle& b) { return a.target == b.target; }
};

template <class T>
void WrapComponentType(ModuleRuntime& runtime, const char* typeName = T::kTypeName) {
    runtime.SetComponentWrapper(typeName, [](platform::Component& c) {
        auto* t = dynamic_cast<T*>(&c);
        return t ? interp::Value::Object(LiveHandle<T>{t}) : interp::Value();
    });
}

}  // namespace Redizad
