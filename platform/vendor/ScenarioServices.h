#pragma once
// The desktop's services that act: stand-ins for the ad, push and attribution SDKs that answer the way
// the real ones do, by a scenario (docs/desktop-services.md). The ad SDK finishes its start after a
// delay, loads succeed or fail in the scripted order, a shown ad is displayed, pays its revenue, and
// closes (a rewarded one with its reward); push events arrive after the SDK's start; the attribution
// answer arrives after the SDK's start. Every time is in seconds of the frame loop's unscaled clock,
// counted from the SDK call that starts it, and every event is raised from the frame pump of the
// engine current at that call, on the main thread. Each stand-in records its calls like the recording
// ones.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Result.h"
#include "platform/core/Signal.h"
#include "platform/vendor/Vendors.h"

namespace platform {

struct ServiceScenario {
    // Outcomes of one ad kind's loads and shows, taken in turn; the last one repeats.
    struct AdKind {
        enum class Load { Loaded, Failed };
        enum class Show { Complete, ClosedEarly, DisplayFailed };
        std::vector<Load> loads{Load::Loaded};
        std::vector<Show> shows{Show::Complete};
        double loadSeconds = 1;
        double showSeconds = 3;  // from display to close
        std::string network = "AppLovin";
        double revenue = 0.012;
        std::string precision = "exact";
    };
    struct Ads {
        double initSeconds = 2;
        AdKind rewarded;
        AdKind interstitial;
    };
    struct PushEvent {
        double after = 0;            // seconds after the SDK's start
        std::string event;           // "notificationOpened", "notificationWillShow", ... (docs/desktop-services.md)
        std::string text;            // the event object as JSON text (the permission's name for "permissionChanged")
        std::string additionalData;  // "notificationWillShow" only: compact JSON, or empty
    };
    struct Push {
        std::optional<std::string> userId = std::string("desktop-push-user-0001");
        std::vector<PushEvent> events;
    };
    struct Attribution {
        std::string appsFlyerId = "1700000000000-0000000000000000001";
        // The conversion-data answer, `after` seconds after the SDK's start: the data's JSON text, or an
        // error text; neither: no answer.
        double after = 3;
        std::optional<std::string> conversionData;
        std::optional<std::string> conversionError;
    };

    Ads ads;
    Push push;
    Attribution attribution;

    // What a player sees on the desktop: ads that load and pay, the app opened from a push
    // notification, an organic install.
    static ServiceScenario Default();
    // The scenario file's text; an error names the member that is wrong.
    static Result<ServiceScenario> FromJsonText(std::string_view text);
};

// Limits of a scenario file.
inline constexpr std::size_t kMaxScenarioBytes = 1024 * 1024;
inline constexpr std::size_t kMaxScenarioListEntries = 1000;
inline constexpr double kMaxScenarioSeconds = 24 * 3600;

class Engine;

// Runs events a number of seconds of the frame loop's unscaled clock from now, from the frame pump of
// the engine current when they are handed in (events of an engine that is replaced are dropped). Events
// due in the same frame run in time order, ties in the order they were handed in.
class ScenarioTimer {
public:
    ScenarioTimer() = default;
    ScenarioTimer(const ScenarioTimer&) = delete;
    ScenarioTimer& operator=(const ScenarioTimer&) = delete;
    void After(double seconds, std::function<void()> event);
    int Pending() const { return static_cast<int>(pending.size()); }

private:
    struct Entry {
        double at;
        std::uint64_t order;
        std::function<void()> event;
    };
    void Pump();
    std::vector<Entry> pending;
    std::uint64_t nextOrder = 0;
    Engine* engine = nullptr;
    Subscription pump;
};

class ScenarioAdsSdk final : public AdsSdk, public CallRecorder {
public:
    explicit ScenarioAdsSdk(ServiceScenario::Ads scenario) : scenario(std::move(scenario)) {}
    void SetSdkKey(const std::string& key) override { Record("SetSdkKey", {key}); }
    void InitializeSdk() override;
    void SetCreativeDebuggerEnabled(bool enabled) override {
        Record("SetCreativeDebuggerEnabled", {enabled ? "true" : "false"});
    }
    void SetUserId(const std::string& userId) override { Record("SetUserId", {userId}); }
    void LoadRewardedAd(const std::string& unit) override;
    void LoadInterstitial(const std::string& unit) override;
    bool IsRewardedAdReady(const std::string& unit) override;
    bool IsInterstitialReady(const std::string& unit) override;
    void ShowRewardedAd(const std::string& unit, const std::string& placement) override;
    void ShowInterstitial(const std::string& unit, const std::string& placement) override;
    void ShowCreativeDebugger() override { Record("ShowCreativeDebugger"); }
    void ShowMediationDebugger() override { Record("ShowMediationDebugger"); }

    ScenarioTimer& Timer() { return timer; }

private:
    struct KindState {
        std::size_t loadsDone = 0;
        std::size_t showsDone = 0;
        bool loading = false;
        std::string readyUnit;  // the unit with a loaded ad; empty: none
    };
    void Load(bool rewardedKind, const std::string& unit);
    void Show(bool rewardedKind, const std::string& unit);
    AdInfo Info(const ServiceScenario::AdKind& kind, const std::string& unit) const;

    ServiceScenario::Ads scenario;
    KindState rewardedState;
    KindState interstitialState;
    bool initializing = false;
    ScenarioTimer timer;
};

class ScenarioPushSdk final : public PushSdk, public CallRecorder {
public:
    explicit ScenarioPushSdk(ServiceScenario::Push scenario) : scenario(std::move(scenario)) {}
    void Initialize(const std::string& appId) override;
    void SetLogLevel(int logLevel, int alertLevel) override {
        Record("SetLogLevel", {std::to_string(logLevel), std::to_string(alertLevel)});
    }
    std::optional<std::string> PushUserId() override {
        Record("PushUserId");
        return scenario.userId;
    }
    void SetExternalUserId(const std::string& id, std::function<void(bool)> done) override;
    void SendTags(const std::map<std::string, std::string>& tags) override;
    void PromptForPushNotifications(std::function<void(const std::string&)> done) override;
    void PostNotification(const std::string& notification,
                          std::function<void(std::optional<std::string>)> done) override;
    bool RequiresPrivacyConsent() const override { return privacyConsent; }
    void SetRequiresPrivacyConsent(bool required) override {
        Record("SetRequiresPrivacyConsent", {required ? "true" : "false"});
        privacyConsent = required;
    }

    ScenarioTimer& Timer() { return timer; }

private:
    void Raise(const ServiceScenario::PushEvent& e);

    ServiceScenario::Push scenario;
    bool initialized = false;
    bool privacyConsent = false;
    ScenarioTimer timer;
};

class ScenarioAttributionSdk final : public AttributionSdk, public CallRecorder {
public:
    explicit ScenarioAttributionSdk(ServiceScenario::Attribution scenario) : scenario(std::move(scenario)) {}
    void InitSDK(const std::string& devKey, const std::string& appId, bool conversionListener) override;
    void StartSDK() override;
    std::string GetAppsFlyerId() override {
        Record("GetAppsFlyerId");
        return scenario.appsFlyerId;
    }
    void SetCustomerUserId(const std::string& id) override { Record("SetCustomerUserId", {id}); }
    void SendEvent(const std::string& name, const std::map<std::string, std::string>& values) override;
    void AFLog(const std::string& method, const std::string& text) override { Record("AFLog", {method, text}); }

    ScenarioTimer& Timer() { return timer; }

private:
    ServiceScenario::Attribution scenario;
    bool listening = false;
    bool started = false;
    ScenarioTimer timer;
};

struct ScenarioVendors {
    ScenarioAttributionSdk& attribution;
    ScenarioPushSdk& push;
    ScenarioAdsSdk& ads;
};

// Replaces every slot with a fresh stand-in: the acting ones for ads, push and attribution, the
// recording ones for the rest. References to the old SDKs become invalid.
ScenarioVendors UseScenario(const ServiceScenario& scenario);

}  // namespace platform
