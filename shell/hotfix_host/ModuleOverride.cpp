#include "shell/hotfix_host/ModuleOverride.h"

namespace Redizad {

void ModuleOverride::Attach(std::weak_ptr<ModuleRuntime> domain, interp::Ref moduleInstance) {
    appdomain = std::move(domain);
    instance = std::move(moduleInstance);
    looked = false;
    method.reset();
}

ModuleOverride::Found ModuleOverride::Find() const {
    std::shared_ptr<ModuleRuntime> rt = appdomain.lock();
    if (!rt || !rt->IsAlive() || !instance.IsAlive()) return {};
    if (!looked) {
        looked = true;
        method = rt->Helper("method", {interp::Value(instance), interp::Value(methodName)}).AsRef();
    }
    if (!method) return {};
    return {std::move(rt), &*method};
}

std::string ModuleOverride::Describe(const char* fallback) const {
    std::shared_ptr<ModuleRuntime> rt = appdomain.lock();
    if (!rt || !instance.IsAlive()) return fallback;
    return rt->Helper("describe", {interp::Value(instance), interp::Value(fallback)}).AsText().value_or(fallback);
}

}  // namespace Redizad
