#include "shell/sdk/android/GooglePlayUtil.h"

#include "platform/android/JavaBridge.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "shell/hotfix_host/HotfixCallQueue.h"

namespace Redizad {

using platform::JavaBridge;
using platform::Log;

namespace {
constexpr const char* kHotfixClass = "Hotfix.SDKCalls";
}

void GooglePlayUtil::OnWake() {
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
    platform::JavaObject billing = JavaBridge::NewObject(kPluginClass);
    JavaBridge::CallInstance<void>(billing, "Init", {JavaBridge::CurrentActivity()});
}

void GooglePlayUtil::OnTest(const std::string& text) { JavaBridge::CallStatic<void>(kPluginClass, "OnTest", {text}); }

void GooglePlayUtil::OnShowPay(const std::string& text) {
    JavaBridge::CallStatic<void>(kPluginClass, "OnShowPay", {text});
}

void GooglePlayUtil::OnReceivePayMessage(const std::string& message) {
    Log::Info("GooglePlayUtil.OnReceivePayMessage=>" + message);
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
    platform::JavaObject toast = JavaBridge::NewObject(kToastClass);
    JavaBridge::CallInstance<void>(toast, "ShowToast", {JavaBridge::CurrentActivity(), text});
}

}  // namespace Redizad
