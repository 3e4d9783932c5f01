// The orchestrator's registration table, "Redizad.SDKInstance": its instance operations on the
// component handle the module gets from MainHostObject (host:GetComponent("Redizad.SDKInstance")), its
// static operations on the table, and the fields CurrentRegionName and UserNotificationStatus.
// Structured arguments (event values, properties, tag sets) are passed as JSON texts.
#include <stdexcept>

#include "platform/engine/Object.h"
#include "shell/hotfix_host/GeneratedBindings.h"
#include "shell/hotfix_host/LiveComponentHandle.h"
#include "shell/sdk/FestivalComponents.h"
#include "shell/sdk/SDKInstance.h"

namespace Redizad {
namespace {

using interp::Value;

// What the module holds for an SDKInstance component. It refers to the component without keeping
// it alive, so a script may still have it after the component is destroyed; for that reason the
// instance operations reach the component through Live() on each call and do not store the
// reference.
struct SDKInstanceHandle {
    platform::Handle<SDKInstance> target;
    SDKInstance& Live() const {
        // This has to come before the dereference, because a returned reference has no way to say
        // that the component is gone. The exception stops the operation before anything is called
        // on it.
        if (target.IsGone()) throw std::runtime_error("SDKInstance is destroyed");
        return *target.Get();
    }
};

// Turns an optional text argument into JSON. An absent text and an empty one both mean "no value",
// while "{}" is a value that happens to be empty. The kind is not checked here: an array or a bare
// number passes, and callers that need an object, such as TextMap, test for it themselves.
std::optional<platform::Json> JsonArg(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    auto json = platform::TryParseJson(*text);
    // Malformed text is an error and not "no value", so a typing mistake in the module does not
    // turn into an event sent without its properties.
    if (!json) throw std::runtime_error("not a JSON text: " + *text);
    return std::move(json).value();
}

// Flattens a JSON object into text pairs for the operations that accept only texts (SendOneSTags,
// SendAFEvent). No argument gives an empty map, so the operation is still called; any JSON other
// than an object throws.
std::map<std::string, std::string> TextMap(const std::optional<std::string>& text) {
    std::map<std::string, std::string> out;
    auto json = JsonArg(text);
    if (!json) return out;
    if (!json->is_object()) throw std::runtime_error("a JSON object expected");
    for (auto it = json->begin(); it != json->end(); ++it) {
        // Strings are taken bare because dump() would keep their quotes and escapes. For example
        // {"name":"a","level":5,"vip":true,"ids":[1,2]} gives name=a, level=5, vip=true and
        // ids=[1,2]; nested values stay JSON text.
        out[it.key()] = it->is_string() ? it->get<std::string>() : it->dump();
    }
    return out;
}

constexpr const char* kFestivalTypeName = "FestivalElementController";

}  // namespace

bool BindSDKInstance(ModuleRuntime& runtime) {
    std::weak_ptr<ModuleRuntime> weak = runtime.weak_from_this();
    runtime.SetComponentWrapper(SDKInstance::kTypeName, [](platform::Component& c) {
        auto* sdk = dynamic_cast<SDKInstance*>(&c);
        return sdk ? Value::Object(SDKInstanceHandle{sdk}) : Value();
    });
    using H = SDKInstanceHandle;
    using S = SDKInstance;
    auto b =
        runtime.Domain()
            .BindType<H>(S::kTypeName)
            // Instance operations.
            .Method("SetHotfixStatus", [](H& h, int state) { h.Live().SetHotfixStatus(state); })
            .Method("RequestUserPermission",
                    [](H& h, std::string permission, AndroidPermissionCallback callback) {
                        h.Live().RequestUserPermission(permission, std::move(callback));
                    })
            .Method("RequestUserPermissions",
                    [](H& h, std::vector<std::string> permissions, AndroidPermissionCallback callback) {
                        h.Live().RequestUserPermissions(permissions, std::move(callback));
                    })
            .Method("HasUserAuthorizedPermission", [](H& h, std::string p) { return h.Live().HasUserAuthorizedPermission(p); })
            .Method("GetAndroidLocationPermissionStatus", [](H& h) { return h.Live().GetAndroidLocationPermissionStatus(); })
            .Method("OpenAppSettings", [](H& h, std::string kind) { h.Live().OpenAppSettings(kind); })
            .Method("DoVibrate", [](H& h, int kind) { h.Live().DoVibrate(kind); })
            .Method("TestCall", [](H& h, std::string text) { h.Live().TestCall(text); })
            .Method("IsAppExist", [](H& h, std::string package) { return h.Live().IsAppExist(package); })
            // Static fields the module reads and writes.
            .StaticProperty("CurrentRegionName", [] { return S::CurrentRegionName; },
                            [](std::string v) { S::CurrentRegionName = std::move(v); })
            .StaticProperty("UserNotificationStatus", [] { return S::UserNotificationStatus; },
                            [](int v) { S::UserNotificationStatus = v; })
            // Static operations.
            .Function("GetAppBuildCode", [] { return S::GetAppBuildCode(); })
            .Function("GetDeviceADID", [] { return S::GetDeviceADID(); })
            .Function("GetGooglePlayServiceAvailable", [] { return S::GetGooglePlayServiceAvailable(); })
            .Function("ShowUserNotificationAlert", [] { S::ShowUserNotificationAlert(); })
            .Function("OpenAlbum", [] { S::OpenAlbum(); })
            .Function("StartGetLastLocation", [](int mode) { S::StartGetLastLocation(mode); })
            .Function("AutoGetLastLocation", [] { return S::AutoGetLastLocation(); })
            .Function("GetGPSState", [] { return S::GetGPSState(); })
            .Function("GetGPSInfo", [](double lat, double lon) { return S::GetGPSInfo(lat, lon); })
            .Function("GetTelephonySimOperatorName", [] { return S::GetTelephonySimOperatorName(); })
            .Function("InitAIHelp", [](std::string k, std::string d, std::string a) { S::InitAIHelp(k, d, a); })
            .Function("ShowConversationAIHelp", [](int type, std::string welcome) { S::ShowConversationAIHelp(type, welcome); })
            .Function("UpdateUserInfoAIHelp",
                      [](std::string id, std::string name, std::string tags, std::string data, bool crm) {
                          S::UpdateUserInfoAIHelp(id, name, tags, data, crm);
                      })
            .Function("ResetUserInfoAIHelp", [] { S::ResetUserInfoAIHelp(); })
            .Function("LaunchKYCSdk", [](std::string token) { S::LaunchKYCSdk(token); })
            .Function("LaunchPayment", [](std::string merchant, std::string amount) { S::LaunchPayment(merchant, amount); })
            .Function("InitForterSdk", [] { S::InitForterSdk(); })
            .Function("ForterTrackAction", [](int code) { S::ForterTrackAction(code); })
            .Function("GetForterDeviceUID", [] { return S::GetForterDeviceUID(); })
            .Function("UpdateRiskifiedSessionToken", [](std::string token) { S::UpdateRiskifiedSessionToken(token); })
            .Function("LogRiskifiedRequest", [](std::string tag) { S::LogRiskifiedRequest(tag); })
            .Function("GetRiskifiedDeviceID", [] { return S::GetRiskifiedDeviceID(); })
            .Function("SetGameReadyGooglePay", [](bool ready) { S::SetGameReadyGooglePay(ready); })
            .Function("QuerySkuDetailsGooglePay", [] { return S::QuerySkuDetailsGooglePay(); })
            .Function("QueryPurchasesGooglePay", [] { S::QueryPurchasesGooglePay(); })
            .Function("LaunchBillingFlowGooglePay", [](std::string product) { return S::LaunchBillingFlowGooglePay(product); })
            .Function("LaunchReviewFlowGooglePay", [] { S::LaunchReviewFlowGooglePay(); })
            .Function("ShowAd", [](int type, std::string placement) { S::ShowAd(static_cast<ISADType>(type), placement); })
            .Function("ShowMaxAdCreativeDebugger", [] { S::ShowMaxAdCreativeDebugger(); })
            .Function("ShowMaxAdMediationDebugger", [] { S::ShowMaxAdMediationDebugger(); })
            .Function("SetOneSExternalUserId", [](std::string id) { S::SetOneSExternalUserId(id); })
            .Function("GetOneSPushUserId", [] { return S::GetOneSPushUserId(); })
            .Function("SendOneSPushToSelf", [] { S::SendOneSPushToSelf(); })
            .Function("SendOneSTag", [](std::string k, std::string v) { S::SendOneSTag(k, v); })
            .Function("SendOneSTags", [](std::optional<std::string> tags) { S::SendOneSTags(TextMap(tags)); })
            .Function("OneSignalPromptForPush", [] { S::OneSignalPromptForPush(); })
            .Function("GetAppsFlyerId", [] { return S::GetAppsFlyerId(); })
            .Function("SetAppsFlyerUserId", [](std::string id) { S::SetAppsFlyerUserId(id); })
            .Function("SendAFEvent", [](std::string name, std::optional<std::string> values) { S::SendAFEvent(name, TextMap(values)); })
            .Function("LogFBEvent", [](std::string name, std::optional<std::string> p) { S::LogFBEvent(name, JsonArg(p)); })
            .Function("LogFBPurchaseEvent",
                      [](double amount, std::string currency, std::optional<std::string> p) {
                          S::LogFBPurchaseEvent(amount, currency, JsonArg(p));
                      })
            .Function("SetBuglyUserId", [](std::string id) { S::SetBuglyUserId(id); })
            .Function("SetTAUserId", [](std::int64_t id) { S::SetTAUserId(id); })
            .Function("SetTACalibrateTime", [](std::int64_t ms) { S::SetTACalibrateTime(ms); })
            .Function("SendTAEvent", [](std::string name, std::optional<std::string> p) { S::SendTAEvent(name, JsonArg(p)); })
            .Function("SendTAUserSet", [](std::optional<std::string> p) { S::SendTAUserSet(JsonArg(p)); })
            .Function("SendTAUserSetOnce", [](std::optional<std::string> p) { S::SendTAUserSetOnce(JsonArg(p)); })
            .Function("ShowAdSucc", [](std::string adId) { S::ShowAdSucc(adId); })
            .Function("SetStatusBarHidden", [](bool hidden) { S::SetStatusBarHidden(hidden); });
    (void)weak;
    // The festival theme's element switcher, found with GetComponent("FestivalElementController").
    using FestivalHandle = LiveHandle<FestivalElementController>;
    WrapComponentType<FestivalElementController>(runtime, kFestivalTypeName);
    auto festival = runtime.Domain().BindType<FestivalHandle>(kFestivalTypeName).Method("SetFestival", [](FestivalHandle& h, int id) {
        h.Live().SetFestival(id);
    });
    return b.status().has_value() && CheckBinding(festival, kFestivalTypeName);
}

}  // namespace Redizad
