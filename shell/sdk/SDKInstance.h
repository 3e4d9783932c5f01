#pragma once
// The SDK orchestrator: the one component through which the shell and the hot-update module reach the
// outside services. Added by the selector to MainHostObject once the update is over; it starts the
// services one per frame, then calls OnSDKInited. It relays runtime-permission results and the
// plug-in's messages, and forwards every service callback into the module type "Hotfix.SDKCalls"
// through the module call queue, each with the readiness state the callback needs.
//
// A start step that fails (a plug-in call error, a missing setting) is logged and the next step runs,
// so a broken service never keeps the module from loading. The module's operations let a plug-in call
// error (platform::JavaCallError) reach their caller; the module binding turns it into a module error.
// Main thread only; the process-wide state below has no lock.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/android/JavaBridge.h"
#include "platform/engine/Component.h"
#include "platform/engine/Object.h"
#include "platform/json/Json.h"
#include "shell/hotfix_host/HotfixStatusType.h"
#include "shell/sdk/SDKAppSettings.h"

namespace Redizad {

// A permission answer for the module: the permission's name and "Granted", "Denied" or
// "DeniedAndDontAskAgain".
using AndroidPermissionCallback = std::function<void(const std::string& permission, const std::string& status)>;
// Called once the services are started (state 0).
using OnSDKInitedCallBack = std::function<void(int state)>;

enum class ISADType { Null = 0, RewardedVideo = 1, Interstitial = 2 };

class SDKInstance final : public platform::Component {
public:
    static constexpr const char* kTypeName = "Redizad.SDKInstance";
    static constexpr const char* kHotfixClass = "Hotfix.SDKCalls";
    static constexpr const char* kCoarseLocation = "android.permission.ACCESS_COARSE_LOCATION";
    static constexpr const char* kFineLocation = "android.permission.ACCESS_FINE_LOCATION";
    static constexpr const char* kOnSDKInitedMissing =
        "OnSDKInited == null !!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!";

    // ---- Process-wide state -------------------------------------------------------------------------
    // Every value with its initial value, named once; tests go back to process start with `state = State{}`.
    struct State {
        // The device region's names, set once by the boot component ("" until then).
        std::string CurrentRegionName;
        std::string CurrentRegionNativeName;
        std::string CurrentRegionDisplayName;
        std::string CurrentRegionEnglishName;
        std::string rewardText = "奖励已发放";
        OnSDKInitedCallBack OnSDKInited;
        int AppBuildCode = 0;
        // Last notification-permission status received: 1 allowed, -1 not, 0 not known yet.
        int UserNotificationStatus = 0;
        std::string SimOperatorName;
        bool AppsFlyerInited = false;
        std::optional<std::string> AFOrganic;
        bool DoInitedAIHelp = false;
        bool MaxSdkInitCompleted = false;
        int rewardedAdRetryAttempt = 0;
        int interstitialAdRetryAttempt = 0;
        std::string rewardedAdNetworkName = "emptynetwork";
        std::string interstitialAdNetworkName = "emptynetwork";
        bool rewardedDisplaySucc = false;
        bool interstitialDisplaySucc = false;
        bool OneSignalInited = false;
        bool CallInitThinkingAnalytics = false;
        std::optional<std::string> TA_EVENT_PREFIX;
    };
    static State state;
    // The state's members by their own names.
    static inline std::string& CurrentRegionName = state.CurrentRegionName;
    static inline std::string& CurrentRegionNativeName = state.CurrentRegionNativeName;
    static inline std::string& CurrentRegionDisplayName = state.CurrentRegionDisplayName;
    static inline std::string& CurrentRegionEnglishName = state.CurrentRegionEnglishName;
    static inline std::string& rewardText = state.rewardText;
    static inline OnSDKInitedCallBack& OnSDKInited = state.OnSDKInited;
    static inline int& AppBuildCode = state.AppBuildCode;
    static inline int& UserNotificationStatus = state.UserNotificationStatus;
    static inline std::string& SimOperatorName = state.SimOperatorName;
    static inline bool& AppsFlyerInited = state.AppsFlyerInited;
    static inline std::optional<std::string>& AFOrganic = state.AFOrganic;
    static inline bool& DoInitedAIHelp = state.DoInitedAIHelp;
    static inline bool& MaxSdkInitCompleted = state.MaxSdkInitCompleted;
    static inline int& rewardedAdRetryAttempt = state.rewardedAdRetryAttempt;
    static inline int& interstitialAdRetryAttempt = state.interstitialAdRetryAttempt;
    static inline std::string& rewardedAdNetworkName = state.rewardedAdNetworkName;
    static inline std::string& interstitialAdNetworkName = state.interstitialAdNetworkName;
    static inline bool& rewardedDisplaySucc = state.rewardedDisplaySucc;
    static inline bool& interstitialDisplaySucc = state.interstitialDisplaySucc;
    static inline bool& OneSignalInited = state.OneSignalInited;
    static inline bool& CallInitThinkingAnalytics = state.CallInitThinkingAnalytics;
    static inline std::optional<std::string>& TA_EVENT_PREFIX = state.TA_EVENT_PREFIX;

    // ---- Lifecycle ----------------------------------------------------------------------------------
    void OnWake() override;
    void OnStart() override;
    void OnApplicationPause(bool paused) override;

    // ---- Core operations ----------------------------------------------------------------------------
    // Message target of the plug-in ("key|value"); forwarded unchanged to the module from GameInited.
    void OnReceiveMessage(const std::string& message);
    static void OnStateMachineMessage(const std::string& method, const std::string& target);
    void SetHotfixStatus(HotfixStatusType state);
    void SetHotfixStatus(int state) { SetHotfixStatus(static_cast<HotfixStatusType>(state)); }
    // Stores the callback (replacing the one before; it is never cleared) and asks for the permission.
    void RequestUserPermission(const std::string& permission, AndroidPermissionCallback callback);
    void RequestUserPermissions(const std::vector<std::string>& permissions, AndroidPermissionCallback callback);
    bool HasUserAuthorizedPermission(const std::string& permission);
    int GetAndroidLocationPermissionStatus();
    // Opens the system settings page ("Location", "Notification", other) and, a second of game time
    // later, reports the permission it concerns back to the module.
    void OpenAppSettings(const std::string& kind);
    static int GetAppBuildCode();
    static std::string GetDeviceADID();
    static int GetGooglePlayServiceAvailable();

    // ---- Relays into the module ---------------------------------------------------------------------
    static void OnAFConversionData(const std::string& status, const std::string& conversionData);
    static void OneSignalEvent(const std::string& eventName, const std::string& text);
    static void ShowAdSucc(const std::string& adId);
    static void OnAdClose(const std::string& status, const std::string& revenue, const std::string& precision);
    static void OnAdRevenued(const std::string& revenue, const std::string& precision);

    // ---- Start steps, in start order ----------------------------------------------------------------
    static void InitAppsFlyer();
    static void InitOneSignal();
    static void InitMaxSdk();
    static void InitFacebookSDK();
    static void InitRiskifiedSdk(const std::optional<std::string>& shopName, const std::string& accessToken,
                                 bool debugInfo);
    static void InitForterSdk();

    // ---- Support, fraud prevention, identity, device ------------------------------------------------
    void DoVibrate(int kind);
    void TestCall(const std::string& text);
    bool IsAppExist(const std::string& packageName);
    static void ShowUserNotificationAlert();
    static void OpenAlbum();
    static void StartGetLastLocation(int mode);
    static std::string AutoGetLastLocation();
    static int GetGPSState();
    static std::string GetGPSInfo(double latitude, double longitude);
    static std::string GetTelephonySimOperatorName();
    static void InitAIHelp(const std::string& appKey, const std::string& domain, const std::string& appId);
    static void ShowConversationAIHelp(int type, const std::string& welcome);
    static void UpdateUserInfoAIHelp(const std::string& userId, const std::string& userName, const std::string& tags,
                                     const std::string& customDataJson, bool syncCrm);
    static void ResetUserInfoAIHelp();
    static void LaunchKYCSdk(const std::string& accessToken);
    static void LaunchPayment(const std::string& merchantId, const std::string& amount);
    static void ForterTrackAction(int actionCode);
    static std::string GetForterDeviceUID();
    static void UpdateRiskifiedSessionToken(const std::string& token);
    static void LogRiskifiedRequest(const std::string& tag);
    static std::string GetRiskifiedDeviceID();
    static void SetStatusBarHidden(bool hidden);

    // ---- Store billing and review -------------------------------------------------------------------
    static void SetGameReadyGooglePay(bool ready);
    static std::string QuerySkuDetailsGooglePay();
    static void QueryPurchasesGooglePay();
    static int LaunchBillingFlowGooglePay(const std::string& productId);
    static void LaunchReviewFlowGooglePay();

    // ---- Ads ------------------------------------------------------------------------------------------
    static void ShowAd(ISADType adType, const std::string& placement);
    static void ShowMaxAdCreativeDebugger();
    static void ShowMaxAdMediationDebugger();
    static void LoadRewardedAd();
    static void LoadInterstitial();
    // The SDK's revenue value as the shortest text that reads back to it, locale-free ("0.013", "1.5e-05").
    static std::string RevenueText(double revenue);

    // ---- Push -----------------------------------------------------------------------------------------
    static void SetOneSExternalUserId(const std::string& externalId);
    static std::string GetOneSPushUserId();
    static void SendOneSPushToSelf();
    static void SendOneSTag(const std::string& key, const std::string& value);
    static void SendOneSTags(const std::map<std::string, std::string>& tags);
    static void OneSignalPromptForPush();
    // Makes the push SDK require privacy consent; it can be switched on, never off.
    static void SetOneSRequiresPrivacyConsent();

    // ---- Attribution, analytics, crash reports ------------------------------------------------------
    static std::string GetAppsFlyerId();
    static void SetAppsFlyerUserId(const std::string& userId);
    static void SendAFEvent(const std::string& eventName, std::map<std::string, std::string> values);
    // "af_purchase" with currency, revenue and quantity; sent whether or not attribution was started.
    void Send_Purchase_Event(const std::string& currency, const std::string& revenue, const std::string& quantity);
    static void LogFBEvent(const std::string& eventName, std::optional<platform::Json> properties);
    static void LogFBPurchaseEvent(double amount, const std::string& currency, std::optional<platform::Json> properties);
    static void InitBugly();
    static void SetBuglyUserId(const std::string& userId);
    static void InitThinkingAnalytics();
    static void InitThinkingAnalytics(long long serverTimeMs);
    static void SetTAUserId(long long userId);
    static void SetTACalibrateTime(long long serverTimeMs);
    static void SendTAEvent(const std::string& eventName, std::optional<platform::Json> properties);
    static void SendTAUserSet(std::optional<platform::Json> properties);
    static void SendTAUserSetOnce(std::optional<platform::Json> properties);

    // True when the process runs as an Android device (a plug-in runtime answers the bridge).
    static bool OnAndroid() { return platform::JavaBridge::Available(); }

    // Back to the state of process start (tests; a process has one orchestrator).
    static void ResetForTests();

private:
    // The orchestrator of this process: the delayed ad reloads run on it.
    static inline platform::Handle<SDKInstance> current;
    static void ScheduleReload(const char* method, float delaySeconds);
    static void SubscribeAdEvents();

    platform::FrameTask InitTask();
    platform::FrameTask ReturnFromSettings(std::string kind);
    void OnPermissionResult(const std::string& permission, const char* status);
    void PassNotificationStatus();

    AndroidPermissionCallback permissionCallback;
    std::shared_ptr<platform::PermissionCallbacks> permissionCallbacks =
        std::make_shared<platform::PermissionCallbacks>();
    bool initTaskStarted = false;
};

inline SDKInstance::State SDKInstance::state;

// Registers the scene-placed types of the SDK layer ("Redizad.SDKInstance", "Redizad.GooglePlayUtil",
// "Redizad.iOSPaypalElement") with the component type registry.
void RegisterSDKTypes();

}  // namespace Redizad
