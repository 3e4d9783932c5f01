// Ads mediation (AppLovin MAX): start, showing an ad at a placement, and the debuggers. The preloading
// with its retry back-off and the show results hang on the SDK's events wired at start.
#include <algorithm>
#include <charconv>
#include <cmath>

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
    SubscribeAdEvents();
    auto& sdk = Vendors::Ads();
    sdk.onSdkInitialized = [] {
        MaxSdkInitCompleted = true;
        Vendors::Ads().SetUserId(GetAppsFlyerId());
        LoadRewardedAd();
        LoadInterstitial();
        Log::Info("MaxSdk.OnSdkInitialized");
    };
    sdk.SetSdkKey(SettingOr(SDKKeyValues::maxAdKey(), kDefaultMaxSdkKey));
    sdk.InitializeSdk();
    sdk.SetCreativeDebuggerEnabled(SDKAppSettings::Current().IS_TEST_APP);
}

void SDKInstance::SubscribeAdEvents() {
    using AdInfo = platform::AdsSdk::AdInfo;
    auto& sdk = Vendors::Ads();
    auto& rewarded = sdk.rewarded;
    rewarded.onLoaded = [](const std::string&, const AdInfo& info) {
        rewardedAdRetryAttempt = 0;
        rewardedAdNetworkName = info.networkName;
        Log::Info("MaxSdk.OnRewardedAdLoadedEvent: adInfo=" + info.description);
    };
    rewarded.onLoadFailed = [](const std::string&, const std::string&) {
        ++rewardedAdRetryAttempt;
        ScheduleReload("LoadRewardedAd", static_cast<float>(1 << std::min(6, rewardedAdRetryAttempt)));
        Log::Info(Log::Format("{0}.OnRewardedAdLoadFailedEvent: RetryAttempt={1}", "MaxSdk", rewardedAdRetryAttempt));
    };
    rewarded.onDisplayed = [](const std::string&, const AdInfo&) { Log::Info("MaxSdk.OnRewardedAdDisplayedEvent"); };
    rewarded.onClicked = [](const std::string&, const AdInfo&) { Log::Info("MaxSdk.OnRewardedAdClickedEvent"); };
    rewarded.onRevenuePaid = [](const std::string&, const AdInfo& info) {
        const std::string revenue = RevenueText(info.revenue);
        Log::Info(Log::Format("{0}.OnRewardedAdRevenuePaidEvent: revenue={1}; precision={2}", "MaxSdk", revenue,
                              info.revenuePrecision));
        OnAdRevenued(revenue, info.revenuePrecision);
    };
    rewarded.onHidden = [](const std::string&, const AdInfo& info) {
        LoadRewardedAd();
        if (rewardedDisplaySucc) {
            const std::string revenue = RevenueText(info.revenue);
            Log::Info(Log::Format("{0}.OnRewardedAdReceivedRewardEvent: revenue={1}; precision={2}", "MaxSdk", revenue,
                                  info.revenuePrecision));
            OnAdClose("succ", revenue, info.revenuePrecision);
        } else {
            Log::Info("MaxSdk.OnRewardedAdReceivedRewardEvent: revenue=0; precision=NONE");
            OnAdClose("fail", "0", "NONE");
        }
    };
    rewarded.onDisplayFailed = [](const std::string&, const std::string&, const AdInfo&) {
        LoadRewardedAd();
        OnAdClose("not_load", "0", "NONE");
        Log::Info("MaxSdk.OnRewardedAdFailedToDisplayEvent");
    };
    rewarded.onReceivedReward = [](const std::string&, const AdInfo& info) {
        Log::Info(Log::Format("{0}.OnRewardedAdReceivedRewardEvent: revenue={1}; precision={2}", "MaxSdk",
                              RevenueText(info.revenue), info.revenuePrecision));
        rewardedDisplaySucc = true;
    };

    auto& inter = sdk.interstitial;
    inter.onLoaded = [](const std::string&, const AdInfo& info) {
        interstitialAdRetryAttempt = 0;
        interstitialAdNetworkName = info.networkName;
        Log::Info("MaxSdk.OnInterstitialLoadedEvent: adInfo=" + info.description);
    };
    inter.onLoadFailed = [](const std::string&, const std::string&) {
        ++interstitialAdRetryAttempt;
        ScheduleReload("LoadInterstitial", static_cast<float>(2 * std::min(6, interstitialAdRetryAttempt)));
        Log::Info(Log::Format("{0}.OnInterstitialLoadFailedEvent: RetryAttempt={1}", "MaxSdk",
                              interstitialAdRetryAttempt));
    };
    inter.onDisplayed = [](const std::string&, const AdInfo&) {
        Log::Info("MaxSdk.OnInterstitialDisplayedEvent");
        interstitialDisplaySucc = true;
    };
    inter.onClicked = [](const std::string&, const AdInfo&) { Log::Info("MaxSdk.OnInterstitialClickedEvent"); };
    inter.onHidden = [](const std::string&, const AdInfo& info) {
        LoadInterstitial();
        if (interstitialDisplaySucc) {
            const std::string revenue = RevenueText(info.revenue);
            Log::Info(Log::Format("{0}.OnInterstitialHiddenEvent: revenue={1}; precision={2}", "MaxSdk", revenue,
                                  info.revenuePrecision));
            OnAdClose("succ", revenue, info.revenuePrecision);
        } else {
            Log::Info("MaxSdk.OnInterstitialHiddenEvent: revenue=0; precision=NONE");
            OnAdClose("fail", "0", "NONE");
        }
    };
    inter.onDisplayFailed = [](const std::string&, const std::string&, const AdInfo&) {
        LoadInterstitial();
        OnAdClose("not_load", "0", "NONE");
        Log::Info("MaxSdk.OnInterstitialAdFailedToDisplayEvent");
    };
    inter.onRevenuePaid = [](const std::string&, const AdInfo& info) {
        const std::string revenue = RevenueText(info.revenue);
        Log::Info(Log::Format("{0}.OnInterstitialRevenuePaidEvent: revenue={1}; precision={2}", "MaxSdk", revenue,
                              info.revenuePrecision));
        OnAdRevenued(revenue, info.revenuePrecision);
    };
}

void SDKInstance::LoadRewardedAd() {
    const std::string unit = RewardedUnit();
    Log::Info("MaxSdk.LoadRewardedAd: maxSdkRewardedAdUnitId=" + unit);
    Vendors::Ads().LoadRewardedAd(unit);
}

void SDKInstance::LoadInterstitial() {
    const std::string unit = InterstitialUnit();
    Log::Info("MaxSdk.LoadInterstitial: maxSdkInterstitialAdUnitId=" + unit);
    Vendors::Ads().LoadInterstitial(unit);
}

void SDKInstance::ScheduleReload(const char* method, float delaySeconds) {
    SDKInstance* self = current.Get();
    if (!self || self->IsDestroyed()) {
        Log::Warning(std::string("MaxSdk.") + method + ": no orchestrator to retry on, the retry is dropped");
        return;
    }
    self->Invoke(method, delaySeconds);
}

std::string SDKInstance::RevenueText(double revenue) {
    if (!std::isfinite(revenue)) return revenue != revenue ? "NaN" : (revenue > 0 ? "Infinity" : "-Infinity");
    if (revenue == 0) return "0";
    // Shortest round-trip digits, then the runtime's layout: plain for exponents -4 to 14, else
    // scientific with a signed exponent of at least two digits.
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, revenue, std::chars_format::scientific);
    std::string sci(buffer, end);
    const std::size_t e = sci.find('e');
    std::string mantissa = sci.substr(0, e);
    const int exponent = std::stoi(sci.substr(e + 1));
    const bool negative = mantissa[0] == '-';
    if (negative) mantissa.erase(0, 1);
    std::string digits;
    for (char c : mantissa) {
        if (c != '.') digits += c;
    }
    std::string out;
    if (exponent > -5 && exponent < 15) {
        if (exponent < 0) {
            out = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
        } else if (static_cast<std::size_t>(exponent) + 1 >= digits.size()) {
            out = digits + std::string(static_cast<std::size_t>(exponent) + 1 - digits.size(), '0');
        } else {
            out = digits.substr(0, static_cast<std::size_t>(exponent) + 1) + "." +
                  digits.substr(static_cast<std::size_t>(exponent) + 1);
        }
    } else {
        out = digits.substr(0, 1);
        if (digits.size() > 1) out += "." + digits.substr(1);
        const int magnitude = exponent < 0 ? -exponent : exponent;
        out += std::string("E") + (exponent < 0 ? "-" : "+") + (magnitude < 10 ? "0" : "") + std::to_string(magnitude);
    }
    return negative ? "-" + out : out;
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
