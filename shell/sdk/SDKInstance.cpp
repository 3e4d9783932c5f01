/*
 * Drives the start of the outside services over successive frames and passes messages, permission
 * answers and device facts between the plug-in side and the module. OnWake makes the component
 * reachable by method name; OnStart wires the permission handlers and launches InitTask, which
 * ends by calling OnSDKInited, so that callback has to be set before the task's last step. Plug-in
 * messages and the status reports made here share one path, OnReceiveMessage, which leads into the
 * module call queue. Most values live in the static State, while the permission callback and the
 * started flag belong to the instance.
 */
#include "shell/sdk/SDKInstance.h"

#include <charconv>

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/vendor/Vendors.h"
#include "shell/hotfix_host/HotfixCallQueue.h"
#include "shell/sdk/AppCalliOS.h"
#include "shell/sdk/SDKKeyValues.h"
#include "shell/sdk/android/AppCallJava.h"
#include "shell/sdk/android/GooglePlayUtil.h"
#include "shell/sdk/iOSPaypalController.h"

namespace Redizad {

using platform::Log;

namespace {

constexpr const char* kUserNotificationStatus = "UserNotificationStatus";

// Runs one step; a failure is logged and the caller goes on with the next step.
template <class Step>
void Guarded(const char* name, Step&& step) {
    // Only exceptions derived from std::exception are held back; anything else thrown by the step
    // still reaches the caller.
    try {
        step();
    } catch (const std::exception& e) {
        Log::Error(std::string("SDKInstance.") + name + " failed, the start goes on: " + e.what());
    }
}

// The whole text as a decimal integer (optional sign); nullopt for anything else.
std::optional<int> ParseInt(std::string_view text) {
    // std::from_chars accepts a leading minus but no plus, so the plus is removed first.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses trailing text such as "1x", and the error code covers values that do
    // not fit an int, such as "99999999999".
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

// Keeps empty fields and returns at least one element: "a||b" gives "a", "" and "b", and an empty
// text gives one empty field. OnReceiveMessage relies on this when it reads the first field
// without a size check.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        std::size_t at = text.find(separator, start);
        out.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + 1;
    }
    return out;
}

}  // namespace

// ---- Lifecycle --------------------------------------------------------------------------------------

void SDKInstance::OnWake() {
    current = this;
    // The strings are the names callers use, so they must stay as they are even if the C++ methods
    // are renamed. The two load entries ignore the message text.
    RegisterMethod("OnReceiveMessage", [this](const std::string& message) { OnReceiveMessage(message); });
    RegisterMethod("LoadRewardedAd", [](const std::string&) { LoadRewardedAd(); });
    RegisterMethod("LoadInterstitial", [](const std::string&) { LoadInterstitial(); });
}

void SDKInstance::OnStart() {
    PassNotificationStatus();
    // The shared handler object is filled once here and reused by each request, so a request made
    // before OnStart would find no handlers in it. The handlers capture this component and turn
    // the three outcomes into the status texts the module receives.
    permissionCallbacks->onGranted = [this](const std::string& p) { OnPermissionResult(p, "Granted"); };
    permissionCallbacks->onDenied = [this](const std::string& p) { OnPermissionResult(p, "Denied"); };
    permissionCallbacks->onDeniedAndDontAskAgain = [this](const std::string& p) {
        OnPermissionResult(p, "DeniedAndDontAskAgain");
    };
    // The flag is set before the task is launched, so a repeated OnStart on this component does
    // not start the services twice.
    if (!initTaskStarted) {
        initTaskStarted = true;
        StartTask(InitTask());
    }
}

// Feeds the status through OnReceiveMessage as if the plug-in had sent it, so it is both stored
// and forwarded: allowed gives "UserNotificationStatus|1". If the Java call fails, the error is
// logged and the stored status stays as it was.
void SDKInstance::PassNotificationStatus() {
    if (!OnAndroid()) return;
    Guarded("getUserNotificationStatus", [this] {
        const bool allowed = AppCallJava::GetUserNotificationStatus();
        OnReceiveMessage(std::string(kUserNotificationStatus) + (allowed ? "|1" : "|-1"));
    });
}

// Each step sits in its own Guarded call and the frame waits stay outside, since co_await cannot
// be used for this coroutine from inside a lambda. A new service needs both its own wait and its
// own guard, placed before the OnSDKInited check.
platform::FrameTask SDKInstance::InitTask() {
    co_await platform::NextFrame();
    Guarded("InitAppsFlyer", [] { InitAppsFlyer(); });
    co_await platform::NextFrame();
    Guarded("InitOneSignal", [] { InitOneSignal(); });
    co_await platform::NextFrame();
    Guarded("InitMaxSdk", [] { InitMaxSdk(); });
    co_await platform::NextFrame();
    Guarded("InitFacebookSDK", [] { InitFacebookSDK(); });
    co_await platform::NextFrame();
    Guarded("InitRiskifiedSdk", [] { InitRiskifiedSdk(SDKKeyValues::riskifiedDomain(), "", false); });
    co_await platform::NextFrame();
    Guarded("InitForterSdk", [] { InitForterSdk(); });
    co_await platform::NextFrame();
    // Calling an empty std::function throws std::bad_function_call, which Guarded would log only
    // in general terms; the check names the missing callback instead.
    if (!OnSDKInited) {
        Log::Error(kOnSDKInitedMissing);
        co_return;
    }
    // The 0 is passed even when some steps failed, so the receiver must not read it as proof that
    // every service is running.
    Guarded("OnSDKInited", [] { OnSDKInited(0); });
}

void SDKInstance::OnApplicationPause(bool paused) {
    // Facebook's resume step, then Forter's pause step, on every change.
    Guarded("FacebookResume", [paused] {
        // Two separate guards are used so that an error in the Facebook step does not keep the
        // Forter step from running.
        if (paused) return;
        auto& social = platform::Vendors::Social();
        if (social.IsInitialized()) {
            social.ActivateApp();
        } else {
            // On a resume before Facebook is initialized, activation has to wait for the callback
            // of the default initialization.
            social.InitDefault([] { platform::Vendors::Social().ActivateApp(); });
        }
    });
    Guarded("ForterPause", [paused] {
        if (paused) ForterTrackAction(14);
    });
}

// ---- Messages and relays ----------------------------------------------------------------------------

void SDKInstance::OnReceiveMessage(const std::string& message) {
    Log::Info(Owner().Name() + ".OnReceiveMessage:" + message);
    const std::vector<std::string> fields = Split(message, '|');
    // Only this key is checked. "UserNotificationStatus|-1" stores -1 and goes on,
    // "UserNotificationStatus|x" is dropped with a warning, and messages with other keys are
    // forwarded without a look at their fields.
    if (fields[0] == kUserNotificationStatus) {
        std::optional<int> status = fields.size() > 1 ? ParseInt(fields[1]) : std::nullopt;
        if (!status) {
            Log::Warning("SDKInstance.OnReceiveMessage: no status in " + message + ", not forwarded");
            return;
        }
        // Stored before forwarding, so module code that runs on the message already sees the new
        // value.
        UserNotificationStatus = *status;
    }
    HotfixCallQueue::CallModuleMethod_P1(HotfixStatusType::GameInited, kHotfixClass, "OnReceiveMessage", message);
}

void SDKInstance::OnStateMachineMessage(const std::string& method, const std::string& target) {
    HotfixCallQueue::CallModuleMethod_P2(HotfixStatusType::UserReady, kHotfixClass, "OnStateMachineMessage", method,
                                         target);
}

void SDKInstance::OnAFConversionData(const std::string& status, const std::string& conversionData) {
    HotfixCallQueue::CallModuleMethod_P2(HotfixStatusType::Logined, kHotfixClass, "OnAFConversionData", status,
                                         conversionData);
}

void SDKInstance::OneSignalEvent(const std::string& eventName, const std::string& text) {
    HotfixCallQueue::CallModuleMethod_P2(HotfixStatusType::GameInited, kHotfixClass, "OneSignalEvent", eventName, text);
}

void SDKInstance::ShowAdSucc(const std::string& adId) {
    HotfixCallQueue::CallModuleMethod_P1(HotfixStatusType::UserReady, kHotfixClass, "OnAdShow", adId);
}

void SDKInstance::OnAdClose(const std::string& status, const std::string& revenue, const std::string& precision) {
    HotfixCallQueue::CallModuleMethod_P3(HotfixStatusType::UserReady, kHotfixClass, "OnAdClose", status, revenue,
                                         precision);
}

void SDKInstance::OnAdRevenued(const std::string& revenue, const std::string& precision) {
    HotfixCallQueue::CallModuleMethod_P2(HotfixStatusType::UserReady, kHotfixClass, "OnAdRevenued", revenue, precision);
}

void SDKInstance::SetHotfixStatus(HotfixStatusType state) { HotfixCallQueue::OnSetHotfixStatus(state); }

// ---- Permissions ------------------------------------------------------------------------------------

void SDKInstance::RequestUserPermission(const std::string& permission, AndroidPermissionCallback callback) {
    // The callback is stored before the request goes out, so even an immediate answer finds it.
    // There is one slot for single and multiple requests: a second request made before the first
    // is answered also receives the first one's answers.
    permissionCallback = std::move(callback);
    platform::JavaBridge::RequestUserPermission(permission, permissionCallbacks);
}

void SDKInstance::RequestUserPermissions(const std::vector<std::string>& permissions,
                                         AndroidPermissionCallback callback) {
    permissionCallback = std::move(callback);
    platform::JavaBridge::RequestUserPermissions(permissions, permissionCallbacks);
}

void SDKInstance::OnPermissionResult(const std::string& permission, const char* status) {
    Log::Info(permission + " => PermissionCallbacks_" + status);
    // An empty callback is allowed; the answer is then only logged.
    if (permissionCallback) permissionCallback(permission, status);
}

bool SDKInstance::HasUserAuthorizedPermission(const std::string& permission) {
    return platform::JavaBridge::HasUserAuthorizedPermission(permission);
}

int SDKInstance::GetAndroidLocationPermissionStatus() {
    if (!OnAndroid()) return AppCalliOS::GetLocationAuthorizationStatus();
    return AppCallJava::GetLocationPermissionStatus();
}

void SDKInstance::OpenAppSettings(const std::string& kind) {
    if (!OnAndroid()) {
        AppCalliOS::OpenAppSettings(kind);
        return;
    }
    AppCallJava::OpenAppSettings(kind);
    StartTask(ReturnFromSettings(kind));
}

// The kind is taken by value because the coroutine outlives the call that started it; a reference
// could dangle after the wait. A kind other than the two below ends without a report.
platform::FrameTask SDKInstance::ReturnFromSettings(std::string kind) {
    co_await platform::WaitSeconds(1.0);
    if (kind == "Location") {
        // Two independent reports: coarse only yields "|1" then "|-1"; both yield "|1" twice.
        if (HasUserAuthorizedPermission(kCoarseLocation)) OnReceiveMessage("UserLocationStatus|1");
        OnReceiveMessage(HasUserAuthorizedPermission(kFineLocation) ? "UserLocationStatus|1" : "UserLocationStatus|-1");
    } else if (kind == "Notification") {
        PassNotificationStatus();
    }
}

// ---- Device facts -----------------------------------------------------------------------------------

int SDKInstance::GetAppBuildCode() {
    // A value below 1 counts as not known yet, so a failed call returns the old value and the next
    // call asks again. Once a code of 1 or more is found it is kept.
    if (AppBuildCode < 1) {
        if (OnAndroid()) {
            try {
                AppBuildCode = AppCallJava::GetAppBuildCode();
            } catch (const platform::JavaCallError& e) {
                Log::Error(std::string("SDKInstance.GetAppBuildCode failed: ") + e.what());
            }
        } else if (platform::Engine* engine = platform::Engine::Current()) {
            // The desktop reports the build code of its app identity.
            AppBuildCode = engine->App().buildCode;
        }
    }
    return AppBuildCode;
}

std::string SDKInstance::GetDeviceADID() { return AppCallJava::GetGAID(); }

int SDKInstance::GetGooglePlayServiceAvailable() {
    if (!OnAndroid()) return 0;
    try {
        return AppCallJava::GetGooglePlayServiceAvailable();
    } catch (const platform::JavaCallError& e) {
        Log::Error(std::string("SDKInstance.GetGooglePlayServiceAvailable failed: ") + e.what());
        // After a failed call the answer is the code held in AppCallJava, so the caller gets a
        // number and no exception.
        return AppCallJava::GooglePlayServiceCode;
    }
}

void SDKInstance::ResetForTests() {
    // The named references in the header are bound to the members of this one object, so it must
    // be assigned in place for them to see the reset. Fields of a living component, such as
    // initTaskStarted, are not touched.
    state = State{};
    AppCallJava::ResetForTests();
}

void RegisterSDKTypes() {
    platform::ComponentRegistry::Register<SDKInstance>(SDKInstance::kTypeName);
    platform::ComponentRegistry::Register<GooglePlayUtil>(GooglePlayUtil::kTypeName);
    platform::ComponentRegistry::Register<iOSPaypalElement>(iOSPaypalElement::kTypeName);
}

}  // namespace Redizad
