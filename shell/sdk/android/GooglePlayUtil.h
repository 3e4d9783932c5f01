#pragma once
// Google Play billing and in-app review for the hot-update module, carried out by the plug-in's billing
// class. Requests are direct Java calls; the plug-in's answers come back later as messages to this
// component ("OnReceivePayMessage", "OnReceiveReviewMessage") and go on into "Hotfix.SDKCalls" from
// GameInited on. The scene places it (kObjectName is the object the plug-in addresses); it survives
// scene changes. Requests raise platform::JavaCallError to their caller.
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Object.h"

namespace Redizad {

class GooglePlayUtil final : public platform::Component {
public:
    static constexpr const char* kTypeName = "Redizad.GooglePlayUtil";
    static constexpr const char* kObjectName = "GooglePlayUtil";
    static constexpr const char* kPluginClass = "com.AppCall.Utils.GooglePlayUtil";
    static constexpr const char* kToastClass = "com.qorv.vali.AppShowToast";

    // The instance of this process, set when it starts.
    static inline platform::Handle<GooglePlayUtil> Inst;

    void OnWake() override;
    void OnStart() override;

    // A new plug-in billing object's "Init"(activity); once, at start.
    void Init();
    void OnTest(const std::string& text);
    void OnShowPay(const std::string& text);
    void OnReceivePayMessage(const std::string& message);
    void OnReceiveReviewMessage(const std::string& message);

    static void GooglePay_SetGameReady(bool ready);
    static std::string GooglePay_QuerySkuDetails();
    static void GooglePay_QueryPurchases();
    static int GooglePay_LaunchBillingFlow(const std::string& productId);
    static void GoogleReview_LaunchReviewFlow();
    static void GoogleReview_PauseGame() {}
    // Starts the review flow as well.
    static void GoogleReview_UnPauseGame();
    static void ShowPay(const std::string& text);
};

}  // namespace Redizad
