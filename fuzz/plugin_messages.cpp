// Messages of the app's Android plug-in, delivered to the scene the way the plug-in's Java side sends
// them (delivered as the frame loop delivers them): to the orchestrator on MainHostObject and to the billing component. The first byte chooses the
// receiver and whether the module is ready for them; the rest is up to eight messages split at NUL.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/android/FakeAppPlugin.h"
#include "platform/android/JavaBridge.h"
#include "platform/engine/Engine.h"
#include "platform/vendor/Vendors.h"
#include "shell/hotfix_host/HotfixCallQueue.h"
#include "shell/sdk/SDKInstance.h"
#include "shell/sdk/android/GooglePlayUtil.h"

namespace {

struct Receiver {
    const char* object;
    const char* method;
};
constexpr Receiver kReceivers[] = {
    {"MainHostObject", "OnReceiveMessage"},
    {Redizad::GooglePlayUtil::kObjectName, "OnReceivePayMessage"},
    {Redizad::GooglePlayUtil::kObjectName, "OnReceiveReviewMessage"},
    {"MainHostObject", "LoadRewardedAd"},
};

// The scene the plug-in addresses, made once: the orchestrator and the billing component, started.
platform::FakeAppPlugin& EnsureScene(platform::Engine& engine) {
    static platform::FakeAppPlugin* plugin = nullptr;
    if (plugin) return *plugin;
    plugin = new platform::FakeAppPlugin();  // lives for the process, like the real plug-in
    rzfuzz::ResetServiceState();
    auto* host = engine.CreateObject("MainHostObject");
    host->MarkSurviveSceneChange();
    host->AddComponent<Redizad::SDKInstance>();
    engine.CreateObject(Redizad::GooglePlayUtil::kObjectName)->AddComponent<Redizad::GooglePlayUtil>();
    engine.RunFrames(20);
    return *plugin;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    auto& engine = rzfuzz::SharedEngine();
    auto& plugin = EnsureScene(engine);
    // Nothing may pile up from one input to the next (the leak check compares allocations per input).
    plugin.ClearCalls();
    platform::Vendors::UseRecording();
    Redizad::HotfixCallQueue::ResetForProcessStart();
    if (data[0] & 0x80) {
        Redizad::ModuleCalls calls;
        calls.invokeStatic = [](const std::string&, const std::string&, const std::vector<std::string>&) {};
        Redizad::HotfixCallQueue::AttachModule(std::move(calls));
        Redizad::HotfixCallQueue::OnSetHotfixStatus(Redizad::HotfixStatusType::UserReady);
    }
    const auto& receiver = kReceivers[(data[0] & 0x7f) % std::size(kReceivers)];
    std::string_view rest = rzfuzz::Text(data + 1, size - 1);
    for (int i = 0; i < 8; ++i) {
        const auto end = rest.find('\0');
        platform::JavaBridge::SendMessage(receiver.object, receiver.method, std::string(rest.substr(0, end)));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    // What the plug-in's frame pump does every frame.
    platform::JavaBridge::DeliverMessages();
    Redizad::HotfixCallQueue::ResetForProcessStart();
    return 0;
}
