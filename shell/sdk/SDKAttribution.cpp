// Attribution (AppsFlyer), analytics (ThinkingData), Facebook and crash reports (Bugly).
#include <cctype>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/vendor/Vendors.h"
#include "shell/sdk/SDKInstance.h"
#include "shell/sdk/SDKKeyValues.h"
#include "shell/sdk/SafeCallback.h"
#include "shell/sdk/iOSPaypalController.h"

namespace Redizad {

using platform::Json;
using platform::Log;
using platform::Vendors;

namespace {

// Without a current engine this is an empty string, so the package_name key is still sent, only
// without a value.
std::string AppIdentifier() {
    platform::Engine* engine = platform::Engine::Current();
    return engine ? engine->App().packageId : "";
}

// Conversion data goes whole into the module: a few kilobytes in practice.
const platform::JsonLimits kConversionDataLimits{256 * 1024, 16, 1000};

// A token is never logged; only whether one is there and its length.
std::string Masked(const std::string& secret) { return secret.empty() ? "" : std::string(secret.size(), '*'); }

// Takes the raw conversion JSON through three stops: the module relay, the stored AFOrganic text
// and the PayPal elements. Text that does not parse within the limits is logged and dropped; a
// value that is no object, or has no af_status, ends here without a message. For
// {"af_status":"Organic"} the module receives "Organic" plus the whole JSON, AFOrganic becomes
// "Organic" and the elements are updated with 1.
void OnConversionData(const std::string& json) {
    Vendors::Attribution().AFLog("didReceiveConversionData", json);
    const platform::Result<Json> data = platform::TryParseJson(json, kConversionDataLimits);
    if (!data) {
        Log::Error("AppsFlyer conversion data is refused: " + data.error().message);
        return;
    }
    if (!data->is_object() || !data->contains("af_status")) return;
    const Json& status = (*data)["af_status"];
    // A status that is not a string is kept as its JSON text, so the number 5 becomes "5" instead
    // of being refused.
    std::string text = status.is_string() ? status.get<std::string>() : platform::ToJsonText(status);
    SDKInstance::OnAFConversionData(text, json);
    SDKInstance::AFOrganic = text;
    std::string lower = text;
    // The cast to unsigned char is needed because std::tolower has undefined behaviour for
    // negative values, which a plain char can hold for non-ASCII bytes.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Only "organic", in whatever letter case, gives 1. Every other status gives 2, "Non-organic"
    // as well as an unexpected text.
    iOSPaypalController::UpdateElements(lower == "organic" ? 1 : 2);
}

}  // namespace

// Without a key the method leaves before AppsFlyerInited is set, and that flag is what
// SetAppsFlyerUserId and SendAFEvent test, so both then do nothing.
void SDKInstance::InitAppsFlyer() {
    const SDKAppSettings settings = SDKAppSettings::Current();
    if (settings.AF_DEV_KEY.empty()) {
        Log::Info("初始化AppsFlyer失败 AppConfig.inst.AF_DEV_KEY = null");
        return;
    }
    AppsFlyerInited = true;
    auto& sdk = Vendors::Attribution();
    // The handlers are attached before InitSDK and StartSDK, so a result that comes early already
    // has its receiver. With conversion data switched off none of them is set here, and the same
    // flag tells the SDK not to ask for the data.
    if (settings.AF_CONVERSION_DATA) {
        sdk.onConversionDataSuccess = SafeCallback("AppsFlyer.didReceiveConversionData", OnConversionData);
        sdk.onConversionDataFail = SafeCallback(
            "AppsFlyer.didReceiveConversionDataWithError",
            [](const std::string& error) { Vendors::Attribution().AFLog("didReceiveConversionDataWithError", error); });
        sdk.onAppOpenAttribution = SafeCallback("AppsFlyer.onAppOpenAttribution", [](const std::string& json) {
            Vendors::Attribution().AFLog("onAppOpenAttribution", json);
        });
        sdk.onAppOpenAttributionFailure = SafeCallback(
            "AppsFlyer.onAppOpenAttributionFailure",
            [](const std::string& error) { Vendors::Attribution().AFLog("onAppOpenAttributionFailure", error); });
    }
    sdk.InitSDK(settings.AF_DEV_KEY, "", settings.AF_CONVERSION_DATA);
    sdk.StartSDK();
}

std::string SDKInstance::GetAppsFlyerId() { return Vendors::Attribution().GetAppsFlyerId(); }

void SDKInstance::SetAppsFlyerUserId(const std::string& userId) {
    if (!AppsFlyerInited || SDKAppSettings::Current().IS_TEST_APP) return;
    Vendors::Attribution().SetCustomerUserId(userId);
}

// The map is taken by value, so adding package_name leaves the caller's map alone. A package_name
// the caller supplied is overwritten.
void SDKInstance::SendAFEvent(const std::string& eventName, std::map<std::string, std::string> values) {
    if (!AppsFlyerInited || SDKAppSettings::Current().IS_TEST_APP) return;
    values["package_name"] = AppIdentifier();
    Vendors::Attribution().SendEvent(eventName, values);
}

void SDKInstance::Send_Purchase_Event(const std::string& currency, const std::string& revenue,
                                      const std::string& quantity) {
    Vendors::Attribution().SendEvent("af_purchase",
                                     {{"af_currency", currency}, {"af_revenue", revenue}, {"af_quantity", quantity}});
}

void SDKInstance::InitFacebookSDK() {
    const SDKAppSettings settings = SDKAppSettings::Current();
    if (settings.FACEBOOK_APP_ID.empty() || settings.FACEBOOK_CLIENT_TOKEN.empty()) {
        Log::Info("初始化Facebook失败 FACEBOOK_APP_ID = " + settings.FACEBOOK_APP_ID +
                  "; FACEBOOK_CLIENT_TOKEN = " + Masked(settings.FACEBOOK_CLIENT_TOKEN));
        return;
    }
    platform::SocialSdk::InitOptions options;
    options.appId = settings.FACEBOOK_APP_ID;
    options.clientToken = settings.FACEBOOK_CLIENT_TOKEN;
    Vendors::Social().Init(options,
                           SafeCallback("Facebook.OnInitComplete",
                                        [] {
                                            auto& social = Vendors::Social();
                                            // Completion does not mean success, so the state is
                                            // asked again before the app is activated. LogFBEvent
                                            // and LogFBPurchaseEvent make the same test, which is
                                            // why events before a successful start are dropped and
                                            // not kept for later.
                                            if (!social.IsInitialized()) {
                                                Log::Info("Facebook: Failed to Initialize the Facebook SDK");
                                                return;
                                            }
                                            social.ActivateApp();
                                            Log::Info("Facebook: succ to Initialize the Facebook SDK");
                                        }),
                           SafeCallback("Facebook.OnHideUnity", [](bool shown) {
                               // Hiding the game sets the time scale to 0, which stops game time,
                               // and showing it sets 1. The engine is looked up at each call
                               // because none may be current when the callback fires.
                               if (platform::Engine* engine = platform::Engine::Current())
                                   engine->SetTimeScale(shown ? 1.0f : 0.0f);
                           }));
}

// Unlike the purchase event below, this one is sent for a test app too. Properties that are
// missing or no JSON object are replaced by an empty object, so the package name can still be
// added.
void SDKInstance::LogFBEvent(const std::string& eventName, std::optional<Json> properties) {
    auto& social = Vendors::Social();
    if (!social.IsInitialized()) return;
    Json params = properties && properties->is_object() ? *properties : Json::object();
    params["package_name"] = AppIdentifier();
    social.LogAppEvent(eventName, std::nullopt, params);
}

void SDKInstance::LogFBPurchaseEvent(double amount, const std::string& currency, std::optional<Json> properties) {
    auto& social = Vendors::Social();
    if (!social.IsInitialized() || SDKAppSettings::Current().IS_TEST_APP) return;
    Json params = properties && properties->is_object() ? *properties : Json::object();
    params["package_name"] = AppIdentifier();
    params["fb_currency"] = currency;
    if (params.contains("purchase_name") && params["purchase_name"].is_string()) {
        std::vector<std::string> pieces;
        std::string piece;
        // The extra "_" closes the last piece, so no flush is needed after the loop. Empty pieces
        // are skipped: "gems_100" and "_gems__100" both give "gems" and "100".
        for (char c : params["purchase_name"].get<std::string>() + "_") {
            if (c != '_') {
                piece += c;
            } else if (!piece.empty()) {
                pieces.push_back(piece);
                piece.clear();
            }
        }
        // Only a name of exactly two pieces is split into type and id: "gems_100" gives type
        // "gems" and id "100". With "gold_pack_100" there are three pieces, neither field is set,
        // and the purchase is still logged.
        if (pieces.size() == 2) {
            params["fb_content_id"] = pieces[1];
            params["fb_content_type"] = pieces[0];
        }
    }
    social.LogPurchase(amount, currency, params);
}

void SDKInstance::InitBugly() {
    const SDKAppSettings settings = SDKAppSettings::Current();
    if (settings.BUGLY_APP_ID.empty()) return;
    Log::Info("=========================初始化BUGLY=========================");
    auto& sdk = Vendors::CrashReports();
    sdk.ConfigDebugMode(settings.BUGLY_DEBUGMODE);
    sdk.InitWithAppId(settings.BUGLY_APP_ID);
    sdk.EnableExceptionHandler();
}

// Tests the setting and not a started flag, so it does not notice whether InitBugly has already
// run.
void SDKInstance::SetBuglyUserId(const std::string& userId) {
    if (SDKAppSettings::Current().BUGLY_APP_ID.empty()) return;
    Vendors::CrashReports().SetUserId(userId);
}

// Runs once per process. The flag is set before the work, so a start that throws halfway is not
// tried again by a later call.
void SDKInstance::InitThinkingAnalytics() {
    if (CallInitThinkingAnalytics) return;
    CallInitThinkingAnalytics = true;
    if (platform::Engine* engine = platform::Engine::Current()) {
        engine->CreateObject("ThinkingAnalyticsAPI")->MarkSurviveSceneChange();
    }
    // The prefix is fixed at this point: a later server switch does not change it, while
    // SendTAEvent reads AppType afresh for each event.
    TA_EVENT_PREFIX = SDKAppSettings::Current().target_TA_EVENT_PREFIX;
    auto& sdk = Vendors::Analytics();
    sdk.StartThinkingAnalytics(SDKKeyValues::thinkDataAppId().value_or(""), SDKKeyValues::thinkDataUrl().value_or(""),
                               platform::AnalyticsSdk::Mode::Normal, platform::AnalyticsSdk::TimeZone::Local);
    sdk.EnableLog(false);
    sdk.EnableAutoTrack(243);
}

// The start happens only on the first call, but the clock is calibrated on every call, so this may
// be used again with a newer server time.
void SDKInstance::InitThinkingAnalytics(long long serverTimeMs) {
    InitThinkingAnalytics();
    SetTACalibrateTime(serverTimeMs);
}

void SDKInstance::SetTAUserId(long long userId) { Vendors::Analytics().Login(std::to_string(userId)); }

void SDKInstance::SetTACalibrateTime(long long serverTimeMs) { Vendors::Analytics().CalibrateTime(serverTimeMs); }

// With the prefix "x_" the event "login" is tracked as "x_login"; before InitThinkingAnalytics has
// run there is no prefix and the bare name is sent. An AppType among the caller's properties is
// overwritten.
void SDKInstance::SendTAEvent(const std::string& eventName, std::optional<Json> properties) {
    Json props = properties && properties->is_object() ? *properties : Json::object();
    props["AppType"] = SDKAppSettings::Current().target_APPTYPE;
    Vendors::Analytics().Track(TA_EVENT_PREFIX.value_or("") + eventName, props);
}

// Adds no AppType, unlike SendTAEvent. Missing or non-object properties are sent as an empty
// object.
void SDKInstance::SendTAUserSet(std::optional<Json> properties) {
    Vendors::Analytics().UserSet(properties && properties->is_object() ? *properties : Json::object());
}

// Sends an overwriting "set" as well: the set-once call of the service is not used.
void SDKInstance::SendTAUserSetOnce(std::optional<Json> properties) { SendTAUserSet(std::move(properties)); }

}  // namespace Redizad
