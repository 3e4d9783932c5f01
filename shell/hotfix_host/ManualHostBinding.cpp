#include "shell/hotfix_host/ManualHostBinding.h"

#include <stdexcept>

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "shell/hotfix_host/ComponentAdapter.h"
#include "shell/hotfix_host/IteratorAdapter.h"
#include "shell/hotfix_host/ModuleHandles.h"

namespace Redizad {
namespace {

using interp::Value;
using platform::Log;
using platform::LogLevel;

// Being [[noreturn]], it lets callers dereference the object straight after their null test.
// `what` names the operation, so "GetComponent" gives "NullReferenceException: GetComponent on a
// missing or destroyed scene object".
[[noreturn]] void NullReference(const char* what) {
    throw std::runtime_error(std::string("NullReferenceException: ") + what + " on a missing or destroyed scene object");
}

// Both tests are needed: the runtime object can outlive its domain, because Dispose may run while
// others still hold a reference. The returned strong pointer keeps the runtime object for the
// length of the call, but does not stop its domain from being disposed meanwhile.
std::shared_ptr<ModuleRuntime> Lock(const std::weak_ptr<ModuleRuntime>& weak) {
    auto rt = weak.lock();
    if (!rt || !rt->IsAlive()) throw std::runtime_error("the module host is gone");
    return rt;
}

// A module class given as its table or by dotted name; nullopt for a native type name.
std::optional<interp::Ref> ModuleClass(ModuleRuntime& rt, const Value& type) {
    // A Ref can also be a function or another kind of value, so only tables are taken as classes
    // here.
    if (auto table = type.AsRef(); table && table->TypeName() == "table") return table;
    if (auto name = type.AsText()) {
        // Native component types win: registered ones, and those whose registration table is bound.
        if (platform::ComponentRegistry::Find(*name) || rt.FindComponentWrapper(*name)) return std::nullopt;
        if (auto found = rt.Domain().FindType(*name)) return found;
    }
    // An empty result covers native names, unknown names and values that are neither table nor
    // text. The callers tell these apart: AddComponent raises an error for a name the registry
    // lacks, GetComponent returns nil.
    return std::nullopt;
}

// Native objects the module makes count against its object budget: past it the call raises.
void CheckRoom(ModuleRuntime& rt, const char* call) {
    if (!rt.Objects().HasRoom()) throw std::runtime_error(rt.ObjectLimitText(call));
}

SceneObjectHandle CreateObject(const std::weak_ptr<ModuleRuntime>& weak, const std::string& name) {
    auto rt = Lock(weak);
    CheckRoom(*rt, "SceneObject.Create");
    platform::SceneObject* made = platform::Engine::Get().CreateObject(name);
    rt->Objects().Charge(*made);
    return SceneObjectHandle{made};
}

Value AddComponent(const std::weak_ptr<ModuleRuntime>& weak, const SceneObjectHandle& self, const Value& type) {
    platform::SceneObject* object = self.Live();
    if (!object) NullReference("AddComponent");
    auto rt = Lock(weak);
    CheckRoom(*rt, "AddComponent");
    if (auto cls = ModuleClass(*rt, type)) return ComponentAdapter::AddModuleComponent(*rt, *object, *cls);
    auto name = type.AsText();
    const platform::ComponentType* native = name ? platform::ComponentRegistry::Find(*name) : nullptr;
    if (!native) throw std::runtime_error("AddComponent: unknown component type " + rt->TextOf(type));
    platform::Component* added = object->AddComponent(native->Create(), *name);
    rt->Objects().Charge(*added);
    if (const auto* wrap = rt->FindComponentWrapper(*name)) return (*wrap)(*added);
    return Value::Object(ComponentHandle{added});
}

// Searches in stages: by registered name, then with the name's wrapper over all components, then
// as a module class. A class table has no type name to look up, so it goes straight to the last
// stage.
Value GetComponent(const std::weak_ptr<ModuleRuntime>& weak, const SceneObjectHandle& self, const Value& type) {
    platform::SceneObject* object = self.Live();
    if (!object) NullReference("GetComponent");
    auto rt = Lock(weak);
    auto name = type.AsText();
    platform::Component* found = name ? object->GetComponentByTypeName(*name) : nullptr;
    if (!found && name) {
        // A component added without its registered name is still found by its registration table.
        if (const auto* wrap = rt->FindComponentWrapper(*name)) {
            // The wrapper doubles as the type test. Those made by WrapComponentType return nil
            // when the dynamic_cast fails, so the first component that fits wins.
            for (const auto& c : object->Components()) {
                if (c->IsDestroyed()) continue;
                if (Value v = (*wrap)(*c); !v.IsNil()) return v;
            }
            return {};
        }
    }
    if (!found) {
        if (auto cls = ModuleClass(*rt, type)) return ComponentAdapter::GetModuleComponent(*rt, *object, *cls);
        return {};
    }
    // `found` is set only when `name` holds text, so `*name` has a value here.
    if (const auto* wrap = rt->FindComponentWrapper(*name)) return (*wrap)(*found);
    return Value::Object(ComponentHandle{found});
}

void RegisterLog(ModuleRuntime& runtime, const char* name, LogLevel level) {
    std::weak_ptr<ModuleRuntime> weak = runtime.weak_from_this();
    auto status = runtime.Domain().RegisterFunction(name, [weak, level](Value obj) {
        auto rt = weak.lock();
        if (!rt) return;
        const std::string trace = rt->Domain().StackTrace();
        Log::Write(level, ModuleRuntime::ModuleLogLine(rt->TextOf(obj), trace));
    });
    if (!status) Log::Error(std::string("ManualHostBinding: ") + name + ": " + status.error().message);
}

}  // namespace

bool ManualHostBinding::Register(ModuleRuntime& runtime) {
    if (!runtime.IsAlive()) return false;
    const bool helpers = runtime.InstallHelpers();
    RegisterLog(runtime, "Log.Info", LogLevel::Info);
    RegisterLog(runtime, "Log.Warning", LogLevel::Warning);
    RegisterLog(runtime, "Log.Error", LogLevel::Error);

    std::weak_ptr<ModuleRuntime> weak = runtime.weak_from_this();
    auto& d = runtime.Domain();
    auto objects =
        d.BindType<SceneObjectHandle>("SceneObject")
            .Function("Find",
                      [](std::string nameOrPath) -> std::optional<SceneObjectHandle> {
                          auto* found = platform::Engine::Get().Find(nameOrPath);
                          if (!found) return std::nullopt;
                          return SceneObjectHandle{found};
                      })
            .Function("Create", [weak](std::string name) { return CreateObject(weak, name); })
            .Property("isAlive", [](const SceneObjectHandle& h) { return h.Live() != nullptr; })
            .Property(
                "name", [](const SceneObjectHandle& h) { return h.Live() ? h.Live()->Name() : std::string(); },
                [](SceneObjectHandle& h, std::string v) {
                    if (auto* o = h.Live()) o->SetName(v);
                })
            .Property("activeSelf", [](const SceneObjectHandle& h) { return h.Live() && h.Live()->ActiveSelf(); })
            .Method("SetActive",
                    [](SceneObjectHandle& h, bool v) {
                        if (auto* o = h.Live()) o->SetActive(v);
                    })
            .Method("FindChild",
                    [](SceneObjectHandle& h, std::string path) -> std::optional<SceneObjectHandle> {
                        auto* o = h.Live();
                        auto* child = o ? o->FindChild(path) : nullptr;
                        if (!child) return std::nullopt;
                        return SceneObjectHandle{child};
                    })
            .Method("Destroy",
                    [](SceneObjectHandle& h) {
                        if (auto* o = h.Live()) platform::Engine::Get().Destroy(o);
                    })
            .Method("AddComponent", [weak](SceneObjectHandle& h, Value type) { return AddComponent(weak, h, type); })
            .Method("GetComponent", [weak](SceneObjectHandle& h, Value type) { return GetComponent(weak, h, type); });
    auto components =
        d.BindType<ComponentHandle>("Component")
            .Property("isAlive", [](const ComponentHandle& h) { return h.Live() != nullptr; })
            .Property("typeName", [](const ComponentHandle& h) { return h.Live() ? h.Live()->TypeName() : std::string(); })
            .Property("sceneObject",
                      [](const ComponentHandle& h) -> std::optional<SceneObjectHandle> {
                          if (!h.Live()) return std::nullopt;
                          return SceneObjectHandle{&h.Live()->Owner()};
                      })
            .Property(
                "enabled", [](const ComponentHandle& h) { return h.Live() && h.Live()->Enabled(); },
                [](ComponentHandle& h, bool v) {
                    if (auto* c = h.Live()) c->SetEnabled(v);
                })
            .Method("StartCoroutine",
                    [weak](ComponentHandle& h, interp::Ref function) -> std::int64_t {
                        auto* c = h.Live();
                        if (!c) throw std::runtime_error("StartCoroutine: the component is destroyed");
                        if (auto* a = dynamic_cast<ComponentAdapter::Adaptor*>(c); a && a->IsCutOff()) {
                            throw std::runtime_error("StartCoroutine: " + a->moduleTypeName +
                                                     " is disabled for running past the call time limit");
                        }
                        auto rt = Lock(weak);
                        return static_cast<std::int64_t>(IteratorAdapter::Start(*rt, *c, function));
                    })
            .Method("StopCoroutine",
                    [](ComponentHandle& h, std::int64_t id) {
                        if (auto* c = h.Live()) c->StopTask(static_cast<std::uint64_t>(id));
                    })
            .Method("Invoke",
                    [](ComponentHandle& h, std::string method, float delay, Value repeat) {
                        if (auto* c = h.Live()) c->Invoke(method, delay, static_cast<float>(repeat.AsNumber().value_or(0)));
                    })
            .Method("ToString", [](ComponentHandle& h) -> std::string {
                auto* c = h.Live();
                if (auto* a = dynamic_cast<ComponentAdapter::Adaptor*>(c)) return a->ToString();
                return c ? c->TypeName() : std::string();
            });
    if (!objects.status() || !components.status()) {
        Log::Error("ManualHostBinding: " + (!objects.status() ? objects.status().error().message
                                                               : components.status().error().message));
        return false;
    }
    return helpers;
}

// Registers nothing: it only reports whether the domain can still be used.
bool ManualDelegateRegister::Register(ModuleRuntime& runtime) { return runtime.IsAlive(); }

}  // namespace Redizad
