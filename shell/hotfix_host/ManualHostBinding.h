#pragma once
// The hand-written bridges of the module host, installed first into a new domain:
// - the host helpers (ModuleRuntime::InstallHelpers);
// - the log calls `Log.Info(obj)`, `Log.Warning(obj)`, `Log.Error(obj)`: the object's text (empty for
//   nil), a line feed and the stack trace of the calling module code;
// - the engine's scene objects ("SceneObject") and components ("Component") as handles, with
//   add-component and get-component for native types (by registered type name) and module classes
//   (a class table, or its dotted name), and coroutine tasks (`component:StartCoroutine(f)`).
// Add/get component on a missing or destroyed scene object raise a null-reference error in the module.
#include "shell/hotfix_host/ModuleRuntime.h"

namespace Redizad {

class ManualHostBinding final {
public:
    static bool Register(ModuleRuntime& runtime);
};

// Delegate conversions: a module function passed where a native callback is expected becomes that
// callback (the binding layer converts to each std::function parameter type and pins the function
// until the callback is dropped), so no per-type registration is needed; this step checks the domain.
class ManualDelegateRegister final {
public:
    static bool Register(ModuleRuntime& runtime);
};

}  // namespace Redizad
