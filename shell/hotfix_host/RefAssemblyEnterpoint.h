#pragma once
// The reflection entry: an alternative to HotfixEnterpoint that a scene can carry instead. At its start
// it reads "hotfix.dll" from the persistent data folder, loads it with the platform's native
// code-module loader (only when its bytes are exactly what the update pipeline installed: the digest
// traces to the signed resource list), creates "Hotfix.AppEnterPoint" and calls its "Run" with the
// component's own scene object, and nothing else (no start-up JSON, no readiness state, no queue).
// A file that cannot be read, is not as installed or does not load is reported as "DLL 出错:" + reason +
// " URL=" + address, in the engine log (as an error) and the on-screen log, and nothing is called.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/core/Result.h"
#include "platform/engine/Component.h"
#include "platform/engine/FrameTask.h"

namespace platform {
class NativeModule;
}

namespace Redizad {

class RefAssemblyEnterpoint final : public platform::Component {
public:
    // The natively loaded module, or none; kept for the process once loaded.
    static inline std::shared_ptr<platform::NativeModule> assembly;
    // True once the module's "Run" has been called in this process (the desktop host waits on it).
    static inline bool entryCalled = false;
    // Where the reports also go on screen; unset: the engine log only.
    static inline std::function<void(const std::string&)> screenLog;

    void OnStart() override;
    platform::FrameTask LoadHotFixAssembly();

    // Call `method` of a fresh instance of the module type `c` with one, two or three texts. Before the
    // module is loaded a call is lost (success, nothing happens). An unknown type or method, a method
    // with another number of parameters, or a failing call is an error for the caller.
    [[nodiscard]] static platform::Status<> CallRefMethod_P1(const std::string& c, const std::string& method,
                                                             const std::string& p1);
    [[nodiscard]] static platform::Status<> CallRefMethod_P2(const std::string& c, const std::string& method,
                                                             const std::string& p1, const std::string& p2);
    [[nodiscard]] static platform::Status<> CallRefMethod_P3(const std::string& c, const std::string& method,
                                                             const std::string& p1, const std::string& p2,
                                                             const std::string& p3);

    // Forgets the loaded module (tests: a new process).
    static void ResetForTests();

private:
    void Report(const std::string& reason, const std::string& url);
};

}  // namespace Redizad
