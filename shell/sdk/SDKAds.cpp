// Ads mediation (AppLovin MAX): start, showing an ad at a placement, and the debuggers. The preloading
// with its retry back-off and the show results hang on the SDK's events wired at start.
#include "platform/engine/Log.h"
#include "platform/vendor/Vendors.h"
#include "shell/sdk/SDKInstance.h"
#include "shell/sdk/SDKKeyValues.h"

namespace Redizad {

using platform::Log;
using platform::Vendors;

namespace {

// Build configuration: used where the server delivers no (or an empty) setting.
constexpr const char* kDefaultMaxSdkKey =
    "rzDefaultMaxSdkKey-0000000000000000000000000000000000000000000000000000000000000000000";
constexpr const char* kDefaultRewardedUnitId = "0000000000000001";
constexpr const char* kDefaultInterstitialUnitId = "0000000000000002";

static_assert(std::char_traits<char>::length(kDefaultMaxSdkKey) == 86);
static_assert(std::char_traits<char>::length(kDefaultRewardedUnitId) == 16);

std::string SettingOr(const std::optional<std::string>& value, const char* fallback) {
    return value && !value->empty() ? *value : fallback;
}

std::string RewardedUnit() { return SettingOr(SDKKeyValues::maxAdRewardedUnitId(), kDefaultRewardedUnitId); }
std::string InterstitialUnit() {
    return SettingOr(SDKKeyValues::maxAdInterstitialUnitId(), kDefaultInterstitialUnitId);
}

}  // namespace

void SDKInstance::InitMaxSdk() {
    if (!OnAndroid()) return;
    auto& sdk = Vendors::Ads();
    sdk.onSdkInitialized = [] {
        MaxSdkInitCompleted = true;
        auto& ads = Vendors::Ads();
        ads.SetUserId(GetAppsFlyerId());
        Log::Info("MaxSdk.LoadRewardedAd: maxSdkRewardedAdUnitId=" + RewardedUnit());
        ads.LoadRewardedAd(RewardedUnit());
        Log::Info("MaxSdk.LoadInterstitial: maxSdkInterstitialAdUnitId=" + InterstitialUnit());
        ads.LoadInterstitial(InterstitialUnit());
        Log::Info("MaxSdk.OnSdkInitialized");
    };
    sdk.SetSdkKey(SettingOr(SDKKeyValues::maxAdKey(), kDefaultMaxSdkKey));
    sdk.InitializeSdk();
    sdk.SetCreativeDebuggerEnabled(SDKAppSettings::Current().IS_TEST_APP);
}

void SDKInstance::ShowAd(ISADType adType, const std::string& placement) {
    rewardedDisplaySucc = false;
    interstitialDisplaySucc = false;
    if (!OnAndroid()) return;
    auto& sdk = Vendors::Ads();
    if (adType == ISADType::Interstitial) {
        const std::string unit = InterstitialUnit();
        if (!sdk.IsInterstitialReady(unit)) {
            OnAdClose("not_load", "0", "NONE");
            return;
        }
        const std::string name = placement + "_" + interstitialAdNetworkName;
        Log::Info("MaxSdk.ShowInterstitialAd: Placement=" + name);
        sdk.ShowInterstitial(unit, name);
    } else if (adType == ISADType::RewardedVideo) {
        const std::string unit = RewardedUnit();
        if (!sdk.IsRewardedAdReady(unit)) {
            OnAdClose("not_load", "0", "NONE");
            return;
        }
        const std::string name = placement + "_" + rewardedAdNetworkName;
        Log::Info("MaxSdk.ShowRewardedAd: Placement=" + name);
        sdk.ShowRewardedAd(unit, name);
    }
}

void SDKInstance::ShowMaxAdCreativeDebugger() {
    if (SDKAppSettings::Current().IS_TEST_APP && MaxSdkInitCompleted) {
        Vendors::Ads().ShowCreativeDebugger();
        return;
    }
    Log::Warning(Log::Format("{0}.ShowCreativeDebugger: MaxSdkInitCompleted={1}", "MaxSdk", MaxSdkInitCompleted));
}

void SDKInstance::ShowMaxAdMediationDebugger() {
    if (SDKAppSettings::Current().IS_TEST_APP && MaxSdkInitCompleted) {
        Vendors::Ads().ShowMediationDebugger();
        return;
    }
    Log::Warning(Log::Format("{0}.ShowMediationDebugger: MaxSdkInitCompleted={1}", "MaxSdk", MaxSdkInitCompleted));
}

}  // namespace Redizad
