#pragma once
// The module method a cross-binding adaptor forwards one native member to: looked up once through the
// module object's class (a class without it is remembered too), called only while the domain and the
// object live. Owned by the adaptor.
#include <memory>
#include <optional>
#include <string>

#include "shell/hotfix_host/ModuleRuntime.h"

namespace Redizad {

class ModuleOverride final {
public:
    explicit ModuleOverride(const char* methodName) : methodName(methodName) {}

    void Attach(std::weak_ptr<ModuleRuntime> domain, interp::Ref moduleInstance);

    struct Found {
        std::shared_ptr<ModuleRuntime> runtime;  // held for the call
        const interp::Ref* method = nullptr;
        explicit operator bool() const { return method != nullptr; }
    };
    // The live runtime and the module's method; empty when the class has none or either is gone.
    Found Find() const;
    const interp::Ref& Instance() const { return instance; }
    // The module object's own text form when its class defines one, else `fallback`.
    std::string Describe(const char* fallback) const;

private:
    const char* methodName;
    std::weak_ptr<ModuleRuntime> appdomain;
    interp::Ref instance;
    mutable bool looked = false;
    mutable std::optional<interp::Ref> method;
};

}  // namespace Redizad
