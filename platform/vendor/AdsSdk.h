/*
 * Pairs the abstract interface through which the shell reaches the ads SDK with an implementation
 * that merely records. Requests go down through the virtual methods, which return no result apart
 * from the two readiness questions; outcomes come back through callback fields that the owner of
 * the object assigns. The recording class logs a call with its arguments and raises none of those
 * callbacks itself, so the code driving it must invoke them, directly or through Later().
 */
#pragma once
// Ads mediation (AppLovin MAX): start with the SDK key, one rewarded and one interstitial unit loaded
// and shown by unit id, the debuggers, and the SDK's events on the main thread.
#include <functional>
#include <set>
#include <string>

#include "platform/vendor/CallRecorder.h"

namespace platform {

// Destroyed through base pointers by the slot that owns it, hence the virtual destructor.
class AdsSdk {
public:
    virtual ~AdsSdk() = default;
    // What the SDK tells about one ad.
    struct AdInfo {
        std::string adUnitId;
        std::string networkName;
        double revenue = 0;
        std::string revenuePrecision = "NONE";
        std::string description;  // the SDK's own text form of the ad
    };
    // The handlers start empty, and calling an empty std::function throws std::bad_function_call,
    // so code that raises an event should test the field first. The unit id comes with each event
    // because one set of handlers serves whatever units are loaded.
    struct AdEvents {
        std::function<void(const std::string& unit, const AdInfo&)> onLoaded;
        std::function<void(const std::string& unit, const std::string& error)> onLoadFailed;
        std::function<void(const std::string& unit, const AdInfo&)> onDisplayed;
        std::function<void(const std::string& unit, const AdInfo&)> onClicked;
        std::function<void(const std::string& unit, const AdInfo&)> onRevenuePaid;
        std::function<void(const std::string& unit, const AdInfo&)> onHidden;
        std::function<void(const std::string& unit, const std::string& error, const AdInfo&)> onDisplayFailed;
        std::function<void(const std::string& unit, const AdInfo&)> onReceivedReward;  // rewarded only
    };

    virtual void SetSdkKey(const std::string& key) = 0;
    virtual void InitializeSdk() = 0;
    virtual void SetCreativeDebuggerEnabled(bool enabled) = 0;
    virtual void SetUserId(const std::string& userId) = 0;
    virtual void LoadRewardedAd(const std::string& unit) = 0;
    virtual void LoadInterstitial(const std::string& unit) = 0;
    virtual bool IsRewardedAdReady(const std::string& unit) = 0;
    virtual bool IsInterstitialReady(const std::string& unit) = 0;
    virtual void ShowRewardedAd(const std::string& unit, const std::string& placement) = 0;
    virtual void ShowInterstitial(const std::string& unit, const std::string& placement) = 0;
    virtual void ShowCreativeDebugger() = 0;
    virtual void ShowMediationDebugger() = 0;

    // Not called by the recording class's InitializeSdk(); a test that waits for start-up has to
    // raise it.
    std::function<void()> onSdkInitialized;
    AdEvents rewarded;
    AdEvents interstitial;
};

class RecordingAdsSdk final : public AdsSdk, public CallRecorder {
public:
    void SetSdkKey(const std::string& key) override { Record("SetSdkKey", {key}); }
    void InitializeSdk() override { Record("InitializeSdk"); }
    void SetCreativeDebuggerEnabled(bool enabled) override {
        Record("SetCreativeDebuggerEnabled", {enabled ? "true" : "false"});
    }
    void SetUserId(const std::string& userId) override { Record("SetUserId", {userId}); }
    void LoadRewardedAd(const std::string& unit) override { Record("LoadRewardedAd", {unit}); }
    void LoadInterstitial(const std::string& unit) override { Record("LoadInterstitial", {unit}); }
    bool IsRewardedAdReady(const std::string& unit) override {
        Record("IsRewardedAdReady", {unit});
        // Rewarded and interstitial units share the one set, so an id inserted there counts as
        // ready for both kinds.
        return ready.count(unit) != 0;
    }
    bool IsInterstitialReady(const std::string& unit) override {
        Record("IsInterstitialReady", {unit});
        return ready.count(unit) != 0;
    }
    void ShowRewardedAd(const std::string& unit, const std::string& placement) override {
        Record("ShowRewardedAd", {unit, placement});
    }
    void ShowInterstitial(const std::string& unit, const std::string& placement) override {
        Record("ShowInterstitial", {unit, placement});
    }
    void ShowCreativeDebugger() override { Record("ShowCreativeDebugger"); }
    void ShowMediationDebugger() override { Record("ShowMediationDebugger"); }

    // Filled and emptied by hand: after LoadRewardedAd("u") the readiness answer for "u" is still
    // false until "u" is inserted, and showing the ad does not take it out again.
    std::set<std::string> ready;  // units with a loaded ad
};

}  // namespace platform
