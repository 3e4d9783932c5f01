#pragma once
// The module host: turns the downloaded hot-update module into running game code. Added once to
// MainHostObject; at its start it reads "hotfix.dll" (and, in test builds, "hotfix.pdb") from the
// persistent data folder, refuses files the update pipeline did not install as they are, loads the
// module into a new interpreter domain, registers the bridges over eight frame ends, sets DllLoaded and
// calls "Hotfix.AppEnterPoint.Run"(MainHostObject, start-up JSON). The readiness state and the call
// queue (HotfixCallQueue, inherited) outlive it. Destroying it disposes the domain; later module calls
// wait in the queue. Nothing here throws: failures are logged and start-up goes on.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/FrameTask.h"
#include "shell/hotfix_host/ComponentAdapter.h"
#include "shell/hotfix_host/HotfixCallQueue.h"
#include "shell/hotfix_host/ModuleRuntime.h"

namespace Redizad {

class HotfixEnterpoint final : public platform::Component, public HotfixCallQueue {
public:
    // The one module domain; none before loading and after destruction.
    static inline std::shared_ptr<ModuleRuntime> appdomain;

    // The bytes as read.
    std::string msHotfixDll;
    std::optional<std::string> msHotfixPdb;  // test builds only

    // Whether this is a test build (reads the symbol file); unset: the configuration's IS_TEST_APP.
    static inline std::function<bool()> isTestBuild;
    // Called at the start of the registration task (step 0) and after each of its seven steps, with
    // the step number; for diagnostics and tests. Unset: skipped.
    static inline std::function<void(int step)> onRegistrationStep;

    void OnStart() override;
    void OnDestroyed() override;
    // The app quits cleanly before the module reported GameInited (the player closed it, the host's
    // --exit-on): when the entry returned without an error, the start is not a failed one and its
    // marker is cleared. An entry that raised or ran past its deadline keeps it.
    void OnApplicationQuit() override;

    platform::FrameTask LoadHotFixAssembly();
    platform::FrameTask InitializeModuleRuntime();
    void OnHotFixLoaded();

    // The start-up JSON: {"uuid", "fixedurl", "game01", "game02"}, compact, keys in that order.
    static std::string StartupJson();

    // Invokes "Hotfix.Main" "SetLocalizationLanguage"(object, id) at once, whatever the state; dropped
    // when no domain exists.
    static void SetLocalizationLanguage(platform::SceneObject& target, int id);
    // Requests made through SetLocalizationLanguage, delivered or not (diagnostics, tests).
    // Process-wide values with their initial values, named once; tests reset them with `state = State{}`.
    struct State {
        int localizationRequests = 0;
        bool entryCalled = false;
        // The persistent data folder of a start marker written and not yet cleared, and whether the
        // module's entry returned without an error (it did not raise or run past its deadline).
        std::optional<std::filesystem::path> launchMarker;
        bool entryReturned = false;
    };
    static State state;
    static inline int& localizationRequests = state.localizationRequests;
    // True once the module's entry "Run" has been called in this process (the desktop host waits on it).
    static inline bool& entryCalled = state.entryCalled;
    static void ResetForTests() { state = State{}; }
    // The first module component on MainHostObject whose module class is exactly `type`, or nullptr.
    ComponentAdapter::Adaptor* FindModuleComponent(const interp::Ref& type);

    // Connects the call queue to a module runtime (held weakly: the queue goes inert with it).
    static void AttachQueue(const std::shared_ptr<ModuleRuntime>& runtime);

    // The "type" of the "client_log" record that names a set-aside release.
    static constexpr const char* kSetAsideRecordType = "release_set_aside";

private:
    static bool TestBuild();
    static void ReportLoadError(const std::string& text);
    // Reads one file of the persistent data folder through a local web request.
    platform::FrameTask ReadModuleFile(std::string fileName, std::string logPrefix, std::string* out);
};

inline HotfixEnterpoint::State HotfixEnterpoint::state;

// Registers the module host's scene-authored component types (with those of the queue library) and the
// two alternative entries, "Redizad.RefAssemblyEnterpoint" and "Redizad.DevelopEnterpoint".
void RegisterHotfixHostTypes();

}  // namespace Redizad
