#include "shell/hotfix_host/HotfixCallQueue.h"

#include <algorithm>
#include <exception>

#include "platform/engine/Log.h"

namespace Redizad {
namespace {

using platform::Log;

std::string Joined(const std::vector<std::string>& texts) {
    std::string out;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i) out += ' ';
        out += texts[i];
    }
    return out;
}

std::span<const std::string_view> TextsOf(const CallHotfixParams& entry, std::string_view (&texts)[3]) {
    const std::size_t n = std::min(entry.Params.size(), std::size(texts));
    std::copy_n(entry.Params.begin(), n, texts);
    return std::span<const std::string_view>(texts, n);
}

// The call's texts as its log lines show them.
std::vector<std::string> LoggedParams(const CallHotfixParams& entry) {
    // Masks are found by method name alone, whatever the class, and apply to each text of the
    // call. Without a mask, or with an empty one, the texts are shown as they are.
    auto mask = HotfixCallQueue::LogMasks.find(entry.Method);
    if (mask == HotfixCallQueue::LogMasks.end() || !mask->second) return entry.Params;
    std::vector<std::string> out;
    for (const auto& text : entry.Params) out.push_back(mask->second(text));
    return out;
}

}  // namespace

void HotfixCallQueue::CallModuleMethod_P1(HotfixStatusType _t, const std::string& c, const std::string& method,
                                          const std::string& p1) {
    const std::string_view texts[] = {p1};
    Call(_t, c, method, texts);
}

void HotfixCallQueue::CallModuleMethod_P2(HotfixStatusType _t, const std::string& c, const std::string& method,
                                          const std::string& p1, const std::string& p2) {
    const std::string_view texts[] = {p1, p2};
    Call(_t, c, method, texts);
}

void HotfixCallQueue::CallModuleMethod_P3(HotfixStatusType _t, const std::string& c, const std::string& method,
                                          const std::string& p1, const std::string& p2, const std::string& p3) {
    const std::string_view texts[] = {p1, p2, p3};
    Call(_t, c, method, texts);
}

void HotfixCallQueue::Call(HotfixStatusType target, const std::string& c, const std::string& method,
                           std::span<const std::string_view> params) {
    // A call for UserReady made while the state is GameInited is not ready and has to wait.
    const bool ready = module && HotfixStatus >= target;
    if (ready && !passRunning) {
        Deliver(c, method, params);
        return;
    }
    auto entry = std::make_shared<CallHotfixParams>(target);
    entry->HotfixClass = c;
    entry->Method = method;
    // The views belong to the caller and may end with its call, so a waiting entry needs its own
    // copies of the texts.
    entry->Params.assign(params.begin(), params.end());
    if (ready) {
        // Joins the running pass at its end, so it still comes after every older eligible call.
        entry->joinsRunningPass = true;
    } else {
        static constexpr const char* kPatterns[] = {
            "IL.CallHotfixMethods Push: [HotfixStatusType curr:{0} target:{1}] [{2}] [{3}] [{4}]",
            "IL.CallHotfixMethods Push: [HotfixStatusType curr:{0} target:{1}] [{2}] [{3}] [{4} {5}]",
            "IL.CallHotfixMethods Push: [HotfixStatusType curr:{0} target:{1}] [{2}] [{3}] [{4} {5} {6}]",
        };
        const std::vector<std::string> p = LoggedParams(*entry);
        const std::string curr = HotfixStatusName(HotfixStatus);
        const std::string want = HotfixStatusName(target);
        std::string line;
        if (p.size() == 1) line = Log::Format(kPatterns[0], curr, want, c, method, p[0]);
        if (p.size() == 2) line = Log::Format(kPatterns[1], curr, want, c, method, p[0], p[1]);
        if (p.size() == 3) line = Log::Format(kPatterns[2], curr, want, c, method, p[0], p[1], p[2]);
        Log::Info(line);
    }
    HotfixMethods.push_back(std::move(entry));
}

void HotfixCallQueue::OnSetHotfixStatus(HotfixStatusType _t) {
    HotfixStatus = _t;
    if (onStatusRecorded) onStatusRecorded(_t);
    CallHotfixMethods(_t);
}

void HotfixCallQueue::CallHotfixMethods(HotfixStatusType _t) {
    if (passRunning) {
        // A state change reported from inside a delivered call: its pass follows the running one.
        deferredPasses.push_back(_t);
        return;
    }
    RunPass(_t);
    while (!deferredPasses.empty()) {
        // Taken off the list before it runs, since a pass may report further states and append
        // them here; the loop goes on until none is left.
        const HotfixStatusType next = deferredPasses.front();
        deferredPasses.erase(deferredPasses.begin());
        RunPass(next);
    }
}

void HotfixCallQueue::RunPass(HotfixStatusType target) {
    Log::Info("IL.CallHotfixMethods Start: [" + HotfixStatusName(target) +
              "] ----------------------------------------------------------------------------------------------");
    passRunning = true;
    // Index walk: entries appended by delivered calls extend the walk; nothing is removed until the end.
    // Of those, only the ones that could have been made at once belong to this pass.
    const std::size_t queuedBefore = HotfixMethods.size();
    for (std::size_t i = 0; i < HotfixMethods.size(); ++i) {
        if (!module) break;  // the host went away during the pass: the rest stays queued
        // Copies the pointer, because a delivered call may append to HotfixMethods and so move its
        // elements.
        const std::shared_ptr<CallHotfixParams> entry = HotfixMethods[i];
        if (entry->type > target) continue;
        // With two entries queued before the pass, indexes 0 and 1 need only the state test; from
        // index 2 on, an entry must also have been ready when it was made.
        if (i >= queuedBefore && !entry->joinsRunningPass) continue;
        // Marked before the delivery, so a call that fails is removed as well and not tried again.
        ClearHotfixMethods.push_back(entry);
        Log::Info("IL.CallHotfixMethods Call: [" + HotfixStatusName(entry->type) + "] [" + entry->Method + "] [" +
                  Joined(LoggedParams(*entry)) + "]");
        std::string_view texts[3];
        Deliver(entry->HotfixClass, entry->Method, TextsOf(*entry, texts));
    }
    if (!ClearHotfixMethods.empty()) {
        // Compares pointers, so two queued calls with equal contents remain separate entries.
        std::erase_if(HotfixMethods, [](const std::shared_ptr<CallHotfixParams>& e) {
            return std::find(ClearHotfixMethods.begin(), ClearHotfixMethods.end(), e) != ClearHotfixMethods.end();
        });
        ClearHotfixMethods.clear();
    }
    // Calls that joined this pass were delivered by it; any left (host gone) now wait like others.
    for (auto& e : HotfixMethods) e->joinsRunningPass = false;
    passRunning = false;
}

void HotfixCallQueue::Deliver(const std::string& c, const std::string& method, std::span<const std::string_view> params) {
    const ModuleCalls* calls = module.get();
    if (!calls || !calls->invokeStatic) return;
    const Delivery delivery;
    try {
        calls->invokeStatic(c, method, params);
    } catch (const std::exception& e) {
        // Logging instead of rethrowing lets a pass go on to its next entry and reach its cleanup.
        Log::Error("IL.CallHotfixMethods: [" + c + "] [" + method + "] failed: " + e.what());
    }
}

void HotfixCallQueue::DispatchEvent(const std::string& e, platform::SceneObject* t) {
    const ModuleCalls* calls = module.get();
    // At DllLoaded or below the event is dropped without a log line.
    if (!calls || HotfixStatus <= HotfixStatusType::DllLoaded || !calls->invokeSceneEvent) return;
    const Delivery delivery;
    try {
        calls->invokeSceneEvent(e, t);
    } catch (const std::exception& ex) {
        Log::Error("HotfixEnterpoint.DispatchEvent: [" + e + "] failed: " + ex.what());
    }
}

// Deliver and DispatchEvent work through a raw pointer to the current table, so replacing it from
// inside a delivered call must not free it.
void HotfixCallQueue::SetModule(std::unique_ptr<const ModuleCalls> calls) {
    // The seam of a call in progress stays until that call has returned.
    if (delivering > 0 && module) retiredModules.push_back(std::move(module));
    module = std::move(calls);
}

void HotfixCallQueue::AttachModule(ModuleCalls calls) { SetModule(std::make_unique<const ModuleCalls>(std::move(calls))); }

void HotfixCallQueue::DetachModule() { SetModule(nullptr); }

void HotfixCallQueue::ResetForProcessStart() {
    HotfixStatus = HotfixStatusType::DllNull;
    HotfixMethods.clear();
    ClearHotfixMethods.clear();
    SetModule(nullptr);
    onStatusRecorded = nullptr;
    passRunning = false;
    deferredPasses.clear();
}

}  // namespace Redizad
