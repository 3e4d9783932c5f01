#include "shell/sdk/android/GooglePlayUtil.h"

#include <algorithm>
#include <cctype>

#include "platform/android/JavaBridge.h"
#include "platform/engine/Log.h"
#include "platform/json/Json.h"
#include "platform/engine/SceneObject.h"
#include "shell/hotfix_host/HotfixCallQueue.h"

namespace Redizad {

using platform::JavaBridge;
using platform::Log;

namespace {

constexpr const char* kHotfixClass = "Hotfix.SDKCalls";
// Pay messages are small JSON documents; nesting beyond a few levels is not a purchase.
const platform::JsonLimits kPayMessageLimits{64 * 1024, 8, 1000};

bool IsTokenKey(std::string key) {
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
    return key.find("token") != std::string::npos;
}

// Replaces every text under a key naming a token with "***", also inside texts that are JSON objects
// themselves (a purchase's original JSON carries its token).
void MaskTokens(platform::Json& value, int depth) {
    if (depth > kPayMessageLimits.maxDepth) return;
    if (value.is_array()) {
        for (auto& item : value) MaskTokens(item, depth + 1);
        return;
    }
    if (!value.is_object()) return;
    for (auto& [key, item] : value.items()) {
        if (item.is_string() && IsTokenKey(key)) {
            item = "***";
        } else if (item.is_string() && item.get<std::string>().starts_with("{")) {
            if (auto inner = platform::TryParseJson(item.get<std::string>(), kPayMessageLimits)) {
                MaskTokens(*inner, depth + 1);
                item = platform::ToJsonText(*inner);
            }
        } else {
            MaskTokens(item, depth + 1);
        }
    }
}

// The pay message as it may be logged: purchase tokens masked; a message that is not JSON by its
// length only, since where a token sits in it is not known.
std::string LoggablePayMessage(const std::string& message) {
    auto json = platform::TryParseJson(message, kPayMessageLimits);
    if (!json) return "(" + std::to_string(message.size()) + " bytes, not JSON)";
    MaskTokens(*json, 0);
    return platform::ToJsonText(*json);
}

}  // namespace

void GooglePlayUtil::OnWake() {
    // The queue's log lines show a pay message as this log does.
    HotfixCallQueue::LogMasks["OnPayMsg"] = LoggablePayMessage;
    RegisterMethod("OnReceivePayMessage", [this](const std::string& m) { OnReceivePayMessage(m); });
    RegisterMethod("OnReceiveReviewMessage", [this](const std::string& m) { OnReceiveReviewMessage(m); });
}

void GooglePlayUtil::OnStart() {
    Inst = this;
    Owner().MarkSurviveSceneChange();
    if (!JavaBridge::Available()) return;
    try {
        Init();
    } catch (const platform::JavaCallError& e) {
        Log::Error(std::string("GooglePlayUtil.Init failed, billing stays off: ") + e.what());
    }
}

void GooglePlayUtil::Init() {
    // The plug-in keeps the billing connection itself; the shell needs the object only for this call.
    const platform::HeldJavaObject billing(JavaBridge::NewObject(kPluginClass));
    JavaBridge::CallInstance<void>(billing.Get(), "Init", {JavaBridge::CurrentActivity()});
}

void GooglePlayUtil::OnTest(const std::string& text) { JavaBridge::CallStatic<void>(kPluginClass, "OnTest", {text}); }

void GooglePlayUtil::OnShowPay(const std::string& text) {
    JavaBridge::CallStatic<void>(kPluginClass, "OnShowPay", {text});
}

void GooglePlayUtil::OnReceivePayMessage(const std::string& message) {
    Log::Info("GooglePlayUtil.OnReceivePayMessage=>" + LoggablePayMessage(message));
    HotfixCallQueue::CallModuleMethod_P1(HotfixStatusType::GameInited, kHotfixClass, "OnPayMsg", message);
}

void GooglePlayUtil::OnReceiveReviewMessage(const std::string& message) {
    Log::Info("GooglePlayUtil.OnReceiveReviewMessage");
    HotfixCallQueue::CallModuleMethod_P1(HotfixStatusType::GameInited, kHotfixClass, "OnReview", message);
}

void GooglePlayUtil::GooglePay_SetGameReady(bool ready) {
    JavaBridge::CallStatic<void>(kPluginClass, "appSetGameReady", {ready});
}

std::string GooglePlayUtil::GooglePay_QuerySkuDetails() {
    return JavaBridge::CallStatic<std::string>(kPluginClass, "appQuerySkuDetails");
}

void GooglePlayUtil::GooglePay_QueryPurchases() { JavaBridge::CallStatic<void>(kPluginClass, "appQueryPurchases"); }

int GooglePlayUtil::GooglePay_LaunchBillingFlow(const std::string& productId) {
    return JavaBridge::CallStatic<int>(kPluginClass, "appLaunchBillingFlow", {productId});
}

void GooglePlayUtil::GoogleReview_LaunchReviewFlow() {
    JavaBridge::CallStatic<void>(kPluginClass, "appLaunchReviewFlow");
}

void GooglePlayUtil::GoogleReview_UnPauseGame() { GoogleReview_LaunchReviewFlow(); }

void GooglePlayUtil::ShowPay(const std::string& text) {
    const platform::HeldJavaObject toast(JavaBridge::NewObject(kToastClass));
    JavaBridge::CallInstance<void>(toast.Get(), "ShowToast", {JavaBridge::CurrentActivity(), text});
}

}  // namespace Redizad
