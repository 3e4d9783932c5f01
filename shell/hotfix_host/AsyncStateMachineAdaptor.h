#pragma once
// Lets module asynchronous methods run: a module async method is a coroutine of the module's own
// language, advanced by the frame loop (Async.Start on a component) and suspended at each awaited wait
// (Async.Await(Wait.Seconds(1)), ...). Registered once per domain, after the component adaptor.
#include "shell/hotfix_host/ModuleRuntime.h"

namespace Redizad {

class AsyncStateMachineAdaptor final {
public:
    // Offers "Async" to the module; false (logged) when the host helpers are missing.
    static bool Register(ModuleRuntime& runtime);
};

}  // namespace Redizad
