#pragma once
// One interpreter domain of the hot-update module together with the host's small Lua helpers (object
// creation without constructors, exact type tests, hook lookup, text forms). Owned by the module host
// (HotfixEnterpoint::appdomain); everything else keeps a weak_ptr, so a disposed domain simply makes
// the holders inert. Calls into the module are protected: a failure is logged with the module's stack
// trace and reported as a false/empty result, never thrown.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/ObjectBudget.h"
#include "platform/engine/ResourceBundle.h"
#include "platform/interpreter/Domain.h"

namespace Redizad {

namespace interp = platform::interp;

class ModuleRuntime final : public std::enable_shared_from_this<ModuleRuntime> {
public:
    static std::shared_ptr<ModuleRuntime> Create(interp::DomainOptions options);
    ~ModuleRuntime();

    interp::Domain& Domain() { return *domain; }
    bool IsAlive() const { return domain && domain->IsAlive(); }
    void Dispose();

    // Compiles the helpers inside the domain (through the module's own text loader). False, logged,
    // when that is impossible; the adaptors then stay inert.
    bool InstallHelpers();
    bool HasHelpers() const { return helpers.IsAlive(); }

    // Calls a helper by name; nil when the helpers are missing or the call failed (logged).
    interp::Value Helper(const char* name, const std::vector<interp::Value>& args);
    // A value the helpers offer to the module ("Wait", "Async", "Json"); nil without helpers.
    interp::Value HelperValue(const char* name) const;
    // Lua's text form of a value ("" for nil).
    std::string TextOf(const interp::Value& value);

    // Calls the static method `method` of module type `typeName` that takes args.size() arguments.
    // False (logged) when the type or method is missing or the call failed.
    bool InvokeStatic(const std::string& typeName, const std::string& method, const std::vector<interp::Value>& args);
    // The same with text arguments, for the call queue: allocates nothing per call beyond the texts the
    // interpreter keeps. The runtime may be destroyed during the call (its caller holds no reference).
    bool InvokeStaticTexts(std::string_view typeName, std::string_view method, std::span<const std::string_view> texts);
    // Calls a module function; on failure the error (logged with `what` and the stack trace; its
    // timedOut says whether the call time limit ended it).
    interp::Result<interp::Value> Call(const interp::Ref& function, const std::vector<interp::Value>& args,
                                       const std::string& what);

    // Bytes of a module error's first line shown on the screen (the log keeps the whole message).
    static constexpr std::size_t kScreenErrorBytes = 300;
    // Set by the host in test builds: module errors are also shown on the screen.
    static inline bool errorsOnScreen = false;
    // Logs a failed module call: `what`, the error's message and the stack trace, each cut like a
    // module log line (ModuleLogLine); with errorsOnScreen the message's first line, cut at
    // kScreenErrorBytes, also goes to the fading on-screen log.
    static void LogError(const std::string& what, const interp::Error& error);
    // A log line of the module (Log.Info and its kin): its text, a line feed and the stack trace of the
    // calling module code, each cut at kLoggedTextBytes (16 KiB) on a character boundary with
    // " ... (N bytes in all)", so that one call cannot write megabytes. (The module's print writes its
    // text alone, cut the same way.)
    static std::string ModuleLogLine(std::string_view text, std::string_view trace);

    // How a native component of a registered type name reaches the module when its registration table
    // offers a typed handle (e.g. "Redizad.SDKInstance"); other components arrive as "Component".
    using ComponentWrapper = std::function<interp::Value(platform::Component&)>;
    void SetComponentWrapper(const std::string& typeName, ComponentWrapper wrapper) {
        componentWrappers[typeName] = std::move(wrapper);
    }
    const ComponentWrapper* FindComponentWrapper(const std::string& typeName) const {
        auto it = componentWrappers.find(typeName);
        return it == componentWrappers.end() ? nullptr : &it->second;
    }

    // Scene objects and components the module has made (SceneObject.Create, AddComponent,
    // SceneAssets.Instantiate) and that are not yet deleted: bounded, since the interpreter's memory
    // budget does not see native objects. The creating calls refuse past the limit.
    static constexpr std::size_t kMaxModuleObjects = 20000;
    platform::ObjectBudget& Objects() { return objects; }
    // The text of a refusal by Objects(): names the call and the limit.
    std::string ObjectLimitText(const std::string& call) const;

    // Bundles the module has instantiated templates of, by file, opened once for the runtime's life (the
    // templates' images stay shared instead of being read and decoded again at every call).
    std::map<std::string, std::shared_ptr<platform::ResourceBundle>>& OpenedBundles() { return bundles; }

private:
    ModuleRuntime() = default;
    platform::ObjectBudget objects{kMaxModuleObjects};
    std::map<std::string, std::shared_ptr<platform::ResourceBundle>> bundles;
    std::unique_ptr<interp::Domain> domain;
    interp::Ref helpers;
    std::map<std::string, ComponentWrapper> componentWrappers;
};

}  // namespace Redizad
