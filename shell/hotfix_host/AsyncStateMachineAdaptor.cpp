/*
 * Copies the host helpers' "Async" value into the module's domain under the same name; a missing
 * helper or a failed assignment is logged and reported as false.
 */
#include "shell/hotfix_host/AsyncStateMachineAdaptor.h"

#include "platform/engine/Log.h"

namespace Redizad {

bool AsyncStateMachineAdaptor::Register(ModuleRuntime& runtime) {
    interp::Value async = runtime.HelperValue("Async");
    if (async.IsNil()) {
        platform::Log::Error("HotfixEnterpoint: no host helpers; module async methods cannot run");
        return false;
    }
    if (auto s = runtime.Domain().SetValue("Async", async); !s) {
        platform::Log::Error("HotfixEnterpoint: Async: " + s.error().message);
        return false;
    }
    return true;
}

}  // namespace Redizad
