// Ads mediation (AppLovin MAX): start, showing an ad at a placement, and the debuggers. The preloading
// with its retry back-off and the show results hang on the SDK's events wired at start.
#include <algorithm>
#include <charconv>

#include "platform/engine/Log.h"
#include "platform/vendor/Vendors.h"
#include "shell/sdk/SDKInstance.h"
#include "shell/sdk/SDKKeyValues.h"
#include "shell/sdk/SafeCallback.h"

namespace Redizad {

using platform::Log;
using platform::Vendors;

namespace {

// The server's setting, or the build's default where it delivers none (or an empty one).
std::string SettingOr(const std::optional<std::string>& value, const std::string& buildDefault) {
    return value && !value->empty() ? *value : buildDefault;
}

// Worked out at each call rather than kept. Loading, the ready check and showing each ask again,
// so they refer to the same unit only while the setting stays unchanged between them.
std::string RewardedUnit() {
    return SettingOr(SDKKeyValues::maxAdRewardedUnitId(), SDKAppSettings::Current().maxAdDefaultRewardedUnitId);
}
std::string InterstitialUnit() {
    return SettingOr(SDKKeyValues::maxAdInterstitialUnitId(), SDKAppSettings::Current().maxAdDefaultInterstitialUnitId);
}

}  // namespace

// Every handler is in place before InitializeSdk runs, so an event raised during the start already
// finds its receiver. The first loads wait for onSdkInitialized, because the SDK takes load
// requests only once it has started.
void SDKInstance::InitMaxSdk() {
    if (!OnAndroid()) return;
    SubscribeAdEvents();
    auto& sdk = Vendors::Ads();
    sdk.onSdkInitialized = SafeCallback("MaxSdk.OnSdkInitialized", [] {
        // Both debugger calls below are refused until this is set.
        MaxSdkInitCompleted = true;
        Vendors::Ads().SetUserId(GetAppsFlyerId());
        LoadRewardedAd();
        LoadInterstitial();
        Log::Info("MaxSdk.OnSdkInitialized");
    });
    sdk.SetSdkKey(SettingOr(SDKKeyValues::maxAdKey(), SDKAppSettings::Current().maxAdDefaultSdkKey));
    sdk.InitializeSdk();
    sdk.SetCreativeDebuggerEnabled(SDKAppSettings::Current().IS_TEST_APP);
}

// Wires the cycle that keeps one ad of each kind in stock: a load that fails schedules another
// try, and an ad that was closed or could not be displayed is followed at once by a new load. The
// handlers capture nothing and work on static state, so they need no particular SDKInstance; only
// the delayed retry looks for a live one.
void SDKInstance::SubscribeAdEvents() {
    using AdInfo = platform::AdsSdk::AdInfo;
    auto& sdk = Vendors::Ads();
    auto& rewarded = sdk.rewarded;
    rewarded.onLoaded = SafeCallback("MaxSdk.Rewarded.onLoaded", [](const std::string&, const AdInfo& info) {
        // A success restarts the back-off, so the next failure waits 2 seconds again.
        rewardedAdRetryAttempt = 0;
        // ShowAd appends this name to the placement, so it has to follow the ad loaded last.
        rewardedAdNetworkName = info.networkName;
        Log::Info("MaxSdk.OnRewardedAdLoadedEvent: adInfo=" + info.description);
    });
    rewarded.onLoadFailed = SafeCallback("MaxSdk.Rewarded.onLoadFailed", [](const std::string&, const std::string&) {
        ++rewardedAdRetryAttempt;
        // The wait doubles with each failure in a row: 2, 4, 8, 16, 32 and then 64 seconds. The
        // cap of 6 on the exponent holds it at 64 and keeps the shift within range however long
        // the failures go on.
        ScheduleReload("LoadRewardedAd", static_cast<float>(1 << std::min(6, rewardedAdRetryAttempt)));
        Log::Info(Log::Format("{0}.OnRewardedAdLoadFailedEvent: RetryAttempt={1}", "MaxSdk", rewardedAdRetryAttempt));
    });
    rewarded.onDisplayed = SafeCallback("MaxSdk.Rewarded.onDisplayed", [](const std::string&, const AdInfo&) {
        Log::Info("MaxSdk.OnRewardedAdDisplayedEvent");
    });
    rewarded.onClicked = SafeCallback("MaxSdk.Rewarded.onClicked", [](const std::string&, const AdInfo&) {
        Log::Info("MaxSdk.OnRewardedAdClickedEvent");
    });
    rewarded.onRevenuePaid = SafeCallback("MaxSdk.Rewarded.onRevenuePaid", [](const std::string&, const AdInfo& info) {
        const std::string revenue = RevenueText(info.revenue);
        Log::Info(Log::Format("{0}.OnRewardedAdRevenuePaidEvent: revenue={1}; precision={2}", "MaxSdk", revenue,
                              info.revenuePrecision));
        // Revenue is passed on here as well as with the close, so a rewarded ad that succeeds
        // hands its amount to two different receivers.
        OnAdRevenued(revenue, info.revenuePrecision);
    });
    rewarded.onHidden = SafeCallback("MaxSdk.Rewarded.onHidden", [](const std::string&, const AdInfo& info) {
        LoadRewardedAd();
        // Set by onReceivedReward, which therefore has to arrive before this event. An ad closed
        // without a reward is reported as "fail" with revenue "0", whatever amount the event
        // carries.
        if (rewardedDisplaySucc) {
            const std::string revenue = RevenueText(info.revenue);
            Log::Info(Log::Format("{0}.OnRewardedAdReceivedRewardEvent: revenue={1}; precision={2}", "MaxSdk", revenue,
                                  info.revenuePrecision));
            OnAdClose("succ", revenue, info.revenuePrecision);
        } else {
            Log::Info("MaxSdk.OnRewardedAdReceivedRewardEvent: revenue=0; precision=NONE");
            OnAdClose("fail", "0", "NONE");
        }
    });
    rewarded.onDisplayFailed =
        SafeCallback("MaxSdk.Rewarded.onDisplayFailed", [](const std::string&, const std::string&, const AdInfo&) {
            LoadRewardedAd();
            // The same result that ShowAd gives for an ad that is not ready, so the receiver
            // treats both alike.
            OnAdClose("not_load", "0", "NONE");
            Log::Info("MaxSdk.OnRewardedAdFailedToDisplayEvent");
        });
    rewarded.onReceivedReward =
        SafeCallback("MaxSdk.Rewarded.onReceivedReward", [](const std::string&, const AdInfo& info) {
            Log::Info(Log::Format("{0}.OnRewardedAdReceivedRewardEvent: revenue={1}; precision={2}", "MaxSdk",
                                  RevenueText(info.revenue), info.revenuePrecision));
            // Only notes the reward; the result itself goes out from onHidden, once the ad has
            // left the screen.
            rewardedDisplaySucc = true;
        });

    auto& inter = sdk.interstitial;
    inter.onLoaded = SafeCallback("MaxSdk.Interstitial.onLoaded", [](const std::string&, const AdInfo& info) {
        interstitialAdRetryAttempt = 0;
        interstitialAdNetworkName = info.networkName;
        Log::Info("MaxSdk.OnInterstitialLoadedEvent: adInfo=" + info.description);
    });
    inter.onLoadFailed = SafeCallback("MaxSdk.Interstitial.onLoadFailed", [](const std::string&, const std::string&) {
        ++interstitialAdRetryAttempt;
        // Grows by steps here instead of doubling: 2, 4, 6, 8, 10 and then 12 seconds from the
        // sixth failure on.
        ScheduleReload("LoadInterstitial", static_cast<float>(2 * std::min(6, interstitialAdRetryAttempt)));
        Log::Info(
            Log::Format("{0}.OnInterstitialLoadFailedEvent: RetryAttempt={1}", "MaxSdk", interstitialAdRetryAttempt));
    });
    inter.onDisplayed = SafeCallback("MaxSdk.Interstitial.onDisplayed", [](const std::string&, const AdInfo&) {
        Log::Info("MaxSdk.OnInterstitialDisplayedEvent");
        // An interstitial has no reward, so being displayed is what counts as success when it is
        // hidden.
        interstitialDisplaySucc = true;
    });
    inter.onClicked = SafeCallback("MaxSdk.Interstitial.onClicked", [](const std::string&, const AdInfo&) {
        Log::Info("MaxSdk.OnInterstitialClickedEvent");
    });
    inter.onHidden = SafeCallback("MaxSdk.Interstitial.onHidden", [](const std::string&, const AdInfo& info) {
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
    });
    inter.onDisplayFailed =
        SafeCallback("MaxSdk.Interstitial.onDisplayFailed", [](const std::string&, const std::string&, const AdInfo&) {
            LoadInterstitial();
            OnAdClose("not_load", "0", "NONE");
            Log::Info("MaxSdk.OnInterstitialAdFailedToDisplayEvent");
        });
    inter.onRevenuePaid = SafeCallback("MaxSdk.Interstitial.onRevenuePaid", [](const std::string&, const AdInfo& info) {
        const std::string revenue = RevenueText(info.revenue);
        Log::Info(Log::Format("{0}.OnInterstitialRevenuePaidEvent: revenue={1}; precision={2}", "MaxSdk", revenue,
                              info.revenuePrecision));
        OnAdRevenued(revenue, info.revenuePrecision);
    });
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

// The retry runs as a delayed call on the current SDKInstance, found by method name. The names
// given by the load-failed handlers must therefore stay in step with what Invoke can resolve.
void SDKInstance::ScheduleReload(const char* method, float delaySeconds) {
    SDKInstance* self = current.Get();
    // Load events can arrive when no component is set or when it has already been destroyed, and a
    // timer needs a live one to run on.
    if (!self || self->IsDestroyed()) {
        Log::Warning(std::string("MaxSdk.") + method + ": no orchestrator to retry on, the retry is dropped");
        return;
    }
    self->Invoke(method, delaySeconds);
}

std::string SDKInstance::RevenueText(double revenue) {
    // The shortest text that reads back to the same double, whatever the process locale.
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, revenue);
    // to_chars writes no terminating zero, so the text is cut at the end it returns: 0.0125
    // becomes "0.0125". If the conversion fails, the amount is given as "0".
    return ec == std::errc() ? std::string(buffer, end) : "0";
}

void SDKInstance::ShowAd(ISADType adType, const std::string& placement) {
    // Both flags are cleared before anything else, so a success left from the previous ad cannot
    // turn this one's close into "succ".
    rewardedDisplaySucc = false;
    interstitialDisplaySucc = false;
    if (!OnAndroid()) return;
    auto& sdk = Vendors::Ads();
    if (adType == ISADType::Interstitial) {
        const std::string unit = InterstitialUnit();
        // An ad that is not ready is answered at once through OnAdClose, and no load is started
        // here; loading belongs to the SDK event handlers and their retries.
        if (!sdk.IsInterstitialReady(unit)) {
            OnAdClose("not_load", "0", "NONE");
            return;
        }
        // Joined only after the ready check, when a load has set the network name: placement
        // "shop" with network "netA" is shown as "shop_netA".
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
    // Needs both a test build and a finished start. The warning below prints only the start flag,
    // so if that reads as true, the refusal came from the build setting.
    if (SDKAppSettings::Current().IS_TEST_APP && MaxSdkInitCompleted) {
        Vendors::Ads().ShowCreativeDebugger();
        return;
    }
    Log::Warning(Log::Format("{0}.ShowCreativeDebugger: MaxSdkInitCompleted={1}", "MaxSdk", MaxSdkInitCompleted));
}

void SDKInstance::ShowMaxAdMediationDebugger() {
    // Follows the same rule as the creative debugger, so a change to one condition belongs in
    // both.
    if (SDKAppSettings::Current().IS_TEST_APP && MaxSdkInitCompleted) {
        Vendors::Ads().ShowMediationDebugger();
        return;
    }
    Log::Warning(Log::Format("{0}.ShowMediationDebugger: MaxSdkInitCompleted={1}", "MaxSdk", MaxSdkInitCompleted));
}

}  // namespace Redizad
