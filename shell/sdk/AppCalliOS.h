#pragma once
// The iOS counterpart of AppCallJava. This build carries no iOS plug-in: every operation answers a
// fixed result or does nothing, so callers on other platforms get harmless answers.
#include <string>

namespace Redizad {

enum class ATTrackingAuthorizationStatus { BelowiOS14 = -1, NotDetermined = 0, Restricted = 1, Denied = 2, Authorized = 3 };

class AppCalliOS final {
public:
    static std::string GetIDFA() { return "0"; }
    static int GetAppBuildCode() { return 0; }
    static int GetNetworkReachability() { return 0; }
    static int GetLocationAuthorizationStatus() { return -1; }
    static ATTrackingAuthorizationStatus GetAppTrackingAuthorizationStatus() {
        return ATTrackingAuthorizationStatus::BelowiOS14;
    }
    static bool IsATTrackingAuthorized() { return true; }
    static bool IsAppExist(const std::string& /*scheme*/) { return false; }
    static bool IsAIHelpShowing() { return false; }
    static bool IsSupportPartnerFeature() { return false; }
    static std::string GetTelephonySimOperatorName() { return ""; }
    static std::string GetCurrentLocale() { return ""; }
    static std::string GetForterDeviceUID() { return ""; }
    static std::string GetRiskifiedDeviceID() { return ""; }

    static void GoToCommnet(const std::string& /*appID*/) {}
    static void GetUserNotificationStatus() {}
    static void ShowUserNotificationAlert() {}
    static void OpenAppSettings(const std::string& /*kind*/) {}
    static void DoVibrate(int /*kind*/) {}
    static void OpenAlbum() {}
    static void TestCall(const std::string& /*text*/) {}
    static void InitAIHelp(const std::string& /*appKey*/, const std::string& /*domain*/, const std::string& /*appId*/,
                           const std::string& /*language*/) {}
    static void ShowConversationAIHelp(int /*type*/, const std::string& /*welcome*/) {}
    static void UpdateUserInfoAIHelp(const std::string& /*userId*/, const std::string& /*userName*/,
                                     const std::string& /*tags*/, const std::string& /*cdata_json*/, bool /*syncCrm*/) {}
    static void ResetUserInfoAIHelp() {}
    static void SetStatusBarHidden(bool /*hidden*/) {}
    static void LaunchApplePay(const std::string& /*mid*/, const std::string& /*amount*/, const std::string& /*payname*/) {}
    static void InitForterSdk(const std::string& /*siteId*/) {}
    static void ForterTrackAction(int /*actionCode*/) {}
    static void LaunchKYCSdk(const std::string& /*accessToken*/, const std::string& /*language*/) {}
    static void InitRiskifiedSdk(const std::string& /*shopName*/, const std::string& /*token*/, bool /*debugInfo*/) {}
    static void UpdateRiskifiedSessionToken(const std::string& /*token*/) {}
    static void LogRiskifiedRequest(const std::string& /*tag*/) {}
};

// The desktop counterpart: only the album and file pickers, both inert here.
class AppCalliWindows final {
public:
    static void OpenAlbum() {}
    static std::string OpenFile() { return ""; }
};

}  // namespace Redizad
