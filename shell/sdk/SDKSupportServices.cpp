// Support (AIHelp), fraud prevention (Forter, Riskified), identity verification (KYC) and device
// features: thin synchronous calls into the app's Android plug-in; iOS and desktop get the stubs.
#include "platform/engine/Log.h"
#include "shell/sdk/AppCalliOS.h"
#include "shell/sdk/SDKInstance.h"
#include "shell/sdk/SDKKeyValues.h"
#include "shell/sdk/android/AppCallJava.h"

namespace Redizad {

using platform::Json;
using platform::Log;

namespace {
// Shared by AIHelp and identity verification on both the Android and the other branch, so changing
// it changes the language passed to both services.
constexpr const char* kLanguage = "en";
}

void SDKInstance::InitRiskifiedSdk(const std::optional<std::string>& shopName, const std::string& accessToken,
                                   bool debugInfo) {
    // Unset and empty are treated alike, and the test comes before the platform split because both
    // branches dereference shopName.
    if (!shopName || shopName->empty()) {
        Log::Warning("SDKInstance.InitRiskifiedSdk: riskifiedDomain is not set, Riskified stays off");
        return;
    }
    if (!OnAndroid()) {
        AppCalliOS::InitRiskifiedSdk(*shopName, accessToken, debugInfo);
        return;
    }
    // The Android plug-in takes one JSON text where AppCalliOS takes separate arguments. The key
    // names are part of the contract with the Java side, so renaming one here needs the same
    // change there.
    Json json = Json::object();
    json["shopName"] = *shopName;
    json["accessToken"] = accessToken;
    json["debugInfo"] = debugInfo;
    AppCallJava::InitRiskifiedSdk(platform::ToJsonText(json));
}

void SDKInstance::InitForterSdk() {
    // The site id comes from SDKKeyValues, so SDKKeyValues::Init must have taken a delivery first.
    // Called too early, this logs the warning and returns; nothing here tries again once the
    // settings arrive, so the caller has to.
    const auto& siteId = SDKKeyValues::forterSiteId();
    if (!siteId || siteId->empty()) {
        Log::Warning("SDKInstance.InitForterSdk: forterSiteId is not set, Forter stays off");
        return;
    }
    if (!OnAndroid()) {
        AppCalliOS::InitForterSdk(*siteId);
        return;
    }
    AppCallJava::InitForterSdk(*siteId);
}

void SDKInstance::DoVibrate(int kind) {
    if (OnAndroid()) AppCallJava::DoVibrate(kind);
    else AppCalliOS::DoVibrate(kind);
}

void SDKInstance::TestCall(const std::string& text) {
    if (OnAndroid()) AppCallJava::TestCall(text);
    else AppCalliOS::TestCall(text);
}

// On Android a failed Java call is not turned into false: platform::JavaCallError passes through
// to the caller, as in the other methods here that call AppCallJava without a catch.
bool SDKInstance::IsAppExist(const std::string& packageName) {
    return OnAndroid() ? AppCallJava::IsAppExist(packageName) : AppCalliOS::IsAppExist(packageName);
}

// Has no effect on Android, where AppCallJava::ShowUserNotificationAlert has an empty body.
void SDKInstance::ShowUserNotificationAlert() {
    if (OnAndroid()) AppCallJava::ShowUserNotificationAlert();
    else AppCalliOS::ShowUserNotificationAlert();
}

void SDKInstance::OpenAlbum() {
    if (OnAndroid()) AppCallJava::OpenAlbum();
    else AppCalliWindows::OpenAlbum();
}

// The location methods reach only the Android plug-in. Elsewhere this one does nothing and the
// readers below answer "" or 0, so a caller there sees an empty result and no error.
void SDKInstance::StartGetLastLocation(int mode) {
    if (OnAndroid()) AppCallJava::StartGetLastLocation(mode);
}

std::string SDKInstance::AutoGetLastLocation() { return OnAndroid() ? AppCallJava::AutoGetLastLocation() : ""; }

int SDKInstance::GetGPSState() { return OnAndroid() ? AppCallJava::GetGPSState() : 0; }

std::string SDKInstance::GetGPSInfo(double latitude, double longitude) {
    return OnAndroid() ? AppCallJava::GetGPSInfo(latitude, longitude) : "";
}

std::string SDKInstance::GetTelephonySimOperatorName() {
    // Emptiness doubles as "not asked yet": a non-empty name is kept and returned from then on,
    // while an empty answer is not remembered and the platform is asked again on the next call.
    if (SimOperatorName.empty()) {
        SimOperatorName =
            OnAndroid() ? AppCallJava::GetTelephonySimOperatorName() : AppCalliOS::GetTelephonySimOperatorName();
    }
    return SimOperatorName;
}

void SDKInstance::InitAIHelp(const std::string& appKey, const std::string& domain, const std::string& appId) {
    // A second call is ignored even with a different key, domain or app id; the values of the
    // first call stay in force.
    if (DoInitedAIHelp) return;
    // Marked first: a failed first call is not repeated.
    DoInitedAIHelp = true;
    if (!OnAndroid()) {
        AppCalliOS::InitAIHelp(appKey, domain, appId, kLanguage);
        return;
    }
    Json json = Json::object();
    json["appKey"] = appKey;
    json["domain"] = domain;
    json["appId"] = appId;
    json["language"] = kLanguage;
    AppCallJava::InitAIHelp(platform::ToJsonText(json));
}

// Does not check DoInitedAIHelp or start the service itself, so calling InitAIHelp first is left
// to the caller.
void SDKInstance::ShowConversationAIHelp(int type, const std::string& welcome) {
    if (!OnAndroid()) {
        AppCalliOS::ShowConversationAIHelp(type, welcome);
        return;
    }
    Json json = Json::object();
    json["type"] = type;
    json["welcome"] = welcome;
    AppCallJava::ShowConversationAIHelp(platform::ToJsonText(json));
}

void SDKInstance::UpdateUserInfoAIHelp(const std::string& userId, const std::string& userName, const std::string& tags,
                                       const std::string& customDataJson, bool syncCrm) {
    if (!OnAndroid()) {
        AppCalliOS::UpdateUserInfoAIHelp(userId, userName, tags, customDataJson, syncCrm);
        return;
    }
    Json json = Json::object();
    json["userId"] = userId;
    json["userName"] = userName;
    json["tags"] = tags;
    json["syncCrm"] = syncCrm;
    // The custom data is already JSON text, so it travels as a second argument. Put into the
    // object above as a string, it would be escaped and need a second parse on the Java side.
    AppCallJava::UpdateUserInfoAIHelp(platform::ToJsonText(json), customDataJson);
}

void SDKInstance::ResetUserInfoAIHelp() {
    if (OnAndroid()) AppCallJava::ResetUserInfoAIHelp();
    else AppCalliOS::ResetUserInfoAIHelp();
}

// Keeps no state and has no once-only guard, unlike InitAIHelp: each call passes its own access
// token and launches again.
void SDKInstance::LaunchKYCSdk(const std::string& accessToken) {
    if (!OnAndroid()) {
        AppCalliOS::LaunchKYCSdk(accessToken, kLanguage);
        return;
    }
    Json json = Json::object();
    json["accessToken"] = accessToken;
    json["language"] = kLanguage;
    AppCallJava::LaunchKYCSdk(platform::ToJsonText(json));
}

void SDKInstance::LaunchPayment(const std::string& /*merchantId*/, const std::string& /*amount*/) {}

// The code is handed on unchanged, so one number must mean the same action on both platforms.
void SDKInstance::ForterTrackAction(int actionCode) {
    if (OnAndroid()) AppCallJava::ForterTrackAction(actionCode);
    else AppCalliOS::ForterTrackAction(actionCode);
}

// Not cached here, unlike the SIM operator name: each call asks the platform again.
// GetRiskifiedDeviceID works the same way.
std::string SDKInstance::GetForterDeviceUID() {
    return OnAndroid() ? AppCallJava::GetForterDeviceUID() : AppCalliOS::GetForterDeviceUID();
}

// The token goes over as plain text, not wrapped in JSON as at InitRiskifiedSdk, and replaces no
// value kept on this side.
void SDKInstance::UpdateRiskifiedSessionToken(const std::string& token) {
    if (OnAndroid()) AppCallJava::UpdateRiskifiedSessionToken(token);
    else AppCalliOS::UpdateRiskifiedSessionToken(token);
}

void SDKInstance::LogRiskifiedRequest(const std::string& tag) {
    if (OnAndroid()) AppCallJava::LogRiskifiedRequest(tag);
    else AppCalliOS::LogRiskifiedRequest(tag);
}

std::string SDKInstance::GetRiskifiedDeviceID() {
    return OnAndroid() ? AppCallJava::GetRiskifiedDeviceID() : AppCalliOS::GetRiskifiedDeviceID();
}

void SDKInstance::SetStatusBarHidden(bool /*hidden*/) {}

}  // namespace Redizad
