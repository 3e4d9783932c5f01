#pragma once
// The readiness-gated queue of calls from the shell into the hot-update module, and the readiness state
// itself. Process-wide and main-thread only (no lock). A call whose target state has been reached is
// made at once; any other waits here and is delivered, in the order made, by the release pass that the
// next sufficient state change runs. The module host (HotfixEnterpoint) inherits these statics and
// attaches the module while its interpreter domain exists; without one every call waits.
//
// Re-entrant use while a release pass runs (a delivered module method calling back into the shell):
// - a call that could be made at once joins the running pass at its end instead, so it is still
//   delivered after every older eligible call (no "Push" line: it never waited for a state);
// - a call that must wait is queued as usual;
// - a state change is recorded at once, but its release pass runs after the running one has ended.
// A delivered method that fails is logged (by the module seam) and counts as delivered.
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/hotfix_host/HotfixStatusType.h"

namespace platform {
class SceneObject;
}

namespace Redizad {

// One queued module call: the state it needs, the full module type name, the method name and its
// 1 to 3 text arguments in order.
struct CallHotfixParams {
    explicit CallHotfixParams(HotfixStatusType t) : type(t) {}
    HotfixStatusType type;
    std::string HotfixClass;
    std::string Method;
    std::vector<std::string> Params;
    // Made while a pass was running and could have been made at once: that pass delivers it.
    bool joinsRunningPass = false;
};

// The texts of one module call, in order, valid for the call only. A receiver that keeps them takes
// them as a vector (the one copy is then its own).
class ModuleTexts {
public:
    ModuleTexts(std::span<const std::string_view> texts) : texts(texts) {}
    std::size_t size() const { return texts.size(); }
    std::string_view operator[](std::size_t i) const { return texts[i]; }
    auto begin() const { return texts.begin(); }
    auto end() const { return texts.end(); }
    std::span<const std::string_view> Span() const { return texts; }
    operator std::vector<std::string>() const { return std::vector<std::string>(texts.begin(), texts.end()); }

private:
    std::span<const std::string_view> texts;
};

// How the queue reaches the module. Set while an interpreter domain exists; each function reports
// failures itself (log line with the module's stack trace) and never throws across the seam.
struct ModuleCalls {
    // Calls the static method `method` of module type `typeName` with the texts (valid for the call only).
    std::function<void(const std::string& typeName, const std::string& method, ModuleTexts args)> invokeStatic;
    // Calls "Hotfix.AppEnterPoint" "OnReceiveDispatchEvent" with the event name and the transform.
    std::function<void(const std::string& eventName, platform::SceneObject* transform)> invokeSceneEvent;
};

class HotfixCallQueue {
public:
    // ---- State (main thread only) -----------------------------------------------------------------
    static inline HotfixStatusType HotfixStatus = HotfixStatusType::DllNull;
    // The queue, oldest first, and the scratch list of one release pass (empty between passes).
    static inline std::vector<std::shared_ptr<CallHotfixParams>> HotfixMethods;
    static inline std::vector<std::shared_ptr<CallHotfixParams>> ClearHotfixMethods;
    // How the texts of calls to a module method are written into the queue's log lines, by method name
    // (a text that carries a secret is logged masked; the module still gets it whole).
    static inline std::map<std::string, std::function<std::string(const std::string&)>> LogMasks;

    // ---- Calls into the module ----------------------------------------------------------------------
    static void CallModuleMethod_P1(HotfixStatusType _t, const std::string& c, const std::string& method,
                                    const std::string& p1);
    static void CallModuleMethod_P2(HotfixStatusType _t, const std::string& c, const std::string& method,
                                    const std::string& p1, const std::string& p2);
    static void CallModuleMethod_P3(HotfixStatusType _t, const std::string& c, const std::string& method,
                                    const std::string& p1, const std::string& p2, const std::string& p3);

    // Records the state and runs a release pass for it (also when the state goes down).
    static void OnSetHotfixStatus(HotfixStatusType _t);
    // Told of every state recorded, before its release pass (the module host learns of GameInited).
    static inline std::function<void(HotfixStatusType)> onStatusRecorded;
    // One release pass: delivers, in queue order, every entry whose target is at or below `_t`.
    static void CallHotfixMethods(HotfixStatusType _t);

    // Forwards a scene event at once from GameInited on; drops it (silently) before or without a module.
    static void DispatchEvent(const std::string& e, platform::SceneObject* t);

    // ---- The module seam ---------------------------------------------------------------------------
    static void AttachModule(ModuleCalls calls);
    static void DetachModule();
    static bool HasModule() { return module != nullptr; }

    // Back to the state of process start: DllNull, empty queue, no module (tests; a fresh host).
    static void ResetForProcessStart();

private:
    // A call that can be made at once goes straight through, copying nothing; only one that waits is
    // made into a queue entry.
    static void Call(HotfixStatusType target, const std::string& c, const std::string& method,
                     std::span<const std::string_view> params);
    static void RunPass(HotfixStatusType target);
    // Calls through the seam; a C++ failure of the seam itself is logged like a module error.
    static void Deliver(const std::string& c, const std::string& method, std::span<const std::string_view> params);
    static void SetModule(std::unique_ptr<const ModuleCalls> calls);

    static inline std::unique_ptr<const ModuleCalls> module;
    // Seam calls in progress, and the seams detached meanwhile (a delivered call may detach the module
    // whose function is running): freed when the outermost call has returned.
    static inline int delivering = 0;
    static inline std::vector<std::unique_ptr<const ModuleCalls>> retiredModules;
    struct Delivery {
        Delivery() { ++delivering; }
        ~Delivery() {
            if (--delivering == 0 && !retiredModules.empty()) retiredModules.clear();
        }
        Delivery(const Delivery&) = delete;
        Delivery& operator=(const Delivery&) = delete;
    };
    static inline bool passRunning = false;
    static inline std::vector<HotfixStatusType> deferredPasses;
};

}  // namespace Redizad
