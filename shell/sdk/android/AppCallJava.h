#pragma once
// The one road from the shell to the app's Android plug-in and to Google Play services. Every call
// passes the current activity as its first Java argument. Only GetGAID catches failures; every other
// operation raises platform::JavaCallError to its caller, and all of them assume an Android device
// (callers check JavaBridge::Available() where other platforms can occur). Main thread only.
#include <string>

#include "platform/android/JavaBridge.h"

namespace Redizad {

class AppCallJava final {
public:
    static constexpr const char* kPluginClass = "com.AppCall.Utils.AppCallJava";
    static constexpr const char* kGAIDKey = "_GAID_KEY_";

    // The advertising identifier once known; the Google Play services status (negative: not asked yet);
    // the application version code (0: not asked yet).
    // Process-wide values with their initial values, named once; tests reset them with `state = State{}`.
    struct State {
        std::string UserGAID;
        int GooglePlayServiceCode = -1;
        int BuildCode = 0;
    };
    static State state;
    static inline std::string& UserGAID = state.UserGAID;
    static inline int& GooglePlayServiceCode = state.GooglePlayServiceCode;
    static inline int& BuildCode = state.BuildCode;

    // ---- Call helpers ---------------------------------------------------------------------------------
    static platform::JavaObject GetCurrentActivity() { return platform::JavaBridge::CurrentActivity(); }
    // The plug-in class's static method with (activity, args...); R is void, bool, int or std::string.
    template <class R = void, class... A>
    static R CallStatic(const std::string& methodName, const A&... args) {
        return platform::JavaBridge::CallStatic<R>(kPluginClass, methodName, Args(args...));
    }
    // The same as an instance method of a new plug-in object (no-argument constructor).
    template <class R = void, class... A>
    static R CallMember(const std::string& methodName, const A&... args) {
        const platform::HeldJavaObject object(platform::JavaBridge::NewObject(kPluginClass));
        return platform::JavaBridge::CallInstance<R>(object.Get(), methodName, Args(args...));
    }

    // ---- Operations -----------------------------------------------------------------------------------
    static void ShowToast(const std::string& text) { CallStatic("ShowToast", text); }
    // Installs the downloaded package: the instance form first, the static form when the plug-in class
    // does not answer that one. False (one error logged) when neither form answers.
    static bool DoInstallApp(const std::string& path);
    static void DoRestartApp() { CallStatic("RestartApp", 1); }
    static void DoVibrate(int kind) { CallStatic("DoVibrate", kind); }
    static bool GetUserNotificationStatus() { return CallStatic<bool>("getUserNotificationStatus"); }
    static void ShowUserNotificationAlert() {}
    static void OpenAppSettings(const std::string& kind) { CallStatic("openAppSettings", kind); }
    static void OpenAlbum() { CallStatic("OpenAlbum"); }
    static std::string GetGPSInfo(double latitude, double longitude) {
        return CallStatic<std::string>("GetGPSInfo", latitude, longitude);
    }
    static int GetGPSState() { return CallStatic<int>("GetGPSState"); }
    static void StartGetLastLocation(int mode) { CallStatic("StartGetLastLocation", mode); }
    static std::string AutoGetLastLocation() { return CallStatic<std::string>("AutoGetLastLocation"); }
    static std::string GetTelephonySimOperatorName() { return CallStatic<std::string>("GetTelephonySimOperatorName"); }
    static int GetLocationPermissionStatus() { return CallStatic<int>("GetLocationPermissionStatus"); }
    static void TestCall(const std::string& text) { CallStatic("Test", text); }
    static bool IsAppExist(const std::string& packageName) { return CallStatic<bool>("IsAppExist", packageName); }
    static void InitAIHelp(const std::string& json) { CallStatic("InitAIHelp", json); }
    static void ShowConversationAIHelp(const std::string& json) { CallStatic("ShowConversationAIHelp", json); }
    static void LaunchKYCSdk(const std::string& json) { CallStatic("LaunchKYCSdk", json); }
    static void InitRiskifiedSdk(const std::string& json) { CallStatic("InitRiskifiedSdk", json); }
    static void UpdateUserInfoAIHelp(const std::string& json, const std::string& customDataJson) {
        CallStatic("UpdateUserInfoAIHelp", json, customDataJson);
    }
    static void ResetUserInfoAIHelp() { CallStatic("ResetUserInfoAIHelp"); }
    static void InitForterSdk(const std::string& siteId) { CallStatic("InitForterSdk", siteId); }
    static void ForterTrackAction(int actionCode) { CallStatic("ForterTrackAction", actionCode); }
    static std::string GetForterDeviceUID() { return CallStatic<std::string>("GetForterDeviceUID"); }
    static std::string GetRiskifiedDeviceID() { return CallStatic<std::string>("GetRiskifiedDeviceID"); }
    static void UpdateRiskifiedSessionToken(const std::string& token) { CallStatic("UpdateRiskifiedSessionToken", token); }
    static void LogRiskifiedRequest(const std::string& tag) { CallStatic("LogRiskifiedRequest", tag); }

    // The advertising identifier: the one kept from before, else Google Play's, else a local one
    // ("Local-" and 32 random characters) when Google Play's is empty or contains "0000" anywhere. Kept in the
    // preference store, so a device keeps its first identifier. "" when not on Android.
    static std::string GetGAID();
    static std::string GetDeviceUID() { return GetGAID(); }
    // Google Play services status, asked once (0: available; other values are the service's codes).
    static int GetGooglePlayServiceAvailable();
    // The package's version code, asked while the cache is 0.
    static int GetAppBuildCode();

    // True for an advertising identifier that is replaced by a local one: empty, or containing "0000".
    static bool IsBlankAdvertisingId(const std::string& id);

    // Back to the state of process start (tests).
    static void ResetForTests();

private:
    static platform::JavaValue Box(const std::string& v) { return v; }
    static platform::JavaValue Box(const char* v) { return std::string(v); }
    static platform::JavaValue Box(int v) { return v; }
    static platform::JavaValue Box(double v) { return v; }
    static platform::JavaValue Box(bool v) { return v; }
    template <class... A>
    static platform::JavaArgs Args(const A&... args) {
        return platform::JavaArgs{GetCurrentActivity(), Box(args)...};
    }
};

inline AppCallJava::State AppCallJava::state;

}  // namespace Redizad
