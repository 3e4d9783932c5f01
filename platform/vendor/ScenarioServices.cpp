/*
 * Plays the ads, push and attribution SDKs from a scenario instead of the real services. A
 * scenario is either the built-in default or JSON text laid over that default and checked member
 * by member; UseScenario builds three SDK objects from it and installs them in Vendors. Their
 * calls are recorded, and the answers go through a ScenarioTimer, which runs them from the
 * engine's frame pump once their time has come. Listeners are looked up when an event fires, so
 * they may be attached after the call that scheduled it, but an event with no listener by then is
 * lost.
 */
#include "platform/vendor/ScenarioServices.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Engine.h"
#include "platform/json/Json.h"

namespace platform {

// ---- Timer ----------------------------------------------------------------------------------------

void ScenarioTimer::After(double seconds, std::function<void()> event) {
    // The event is only queued here and runs later from Pump, so a caller gets no callback before
    // its own call has returned, even with a delay of 0.
    Engine* now = Engine::Current();
    // Without an engine the event is dropped, not kept for a later one, so its callback does not
    // run at all.
    if (!now) return;  // no frame loop to run it on
    // Due times are readings of one engine's clock and mean nothing on another's. When the current
    // engine has changed, the old entries are therefore discarded and the pump is subscribed anew.
    // The first call takes this path too, which is how the timer gets its pump.
    if (now != engine) {
        pending.clear();
        pump.Reset();
        engine = now;
        pump = engine->AddFramePump([this] { Pump(); });
    }
    // A negative delay counts as 0. The due time is absolute: at clock 10.0 a delay of 0.5 gives
    // 10.5. The running order number separates entries that share a due time.
    pending.push_back({engine->PreciseUnscaledTime() + std::max(0.0, seconds), nextOrder++, std::move(event)});
}

// Works in two passes: first it moves the due entries out of the queue, then it runs them. An
// event may call After, which grows or clears the queue, so running events while walking the queue
// would invalidate the iterator.
void ScenarioTimer::Pump() {
    // Events handed in while these run wait for a later frame, even when already due.
    const double now = engine->PreciseUnscaledTime();
    // Being local, this list is not touched when an event causes After to clear the queue; the
    // rest of the batch still runs.
    std::vector<Entry> due;
    for (auto it = pending.begin(); it != pending.end();) {
        if (it->at <= now) {
            due.push_back(std::move(*it));
            it = pending.erase(it);
        } else {
            ++it;
        }
    }
    // The queue is in hand-in order, not in time order. If a frame at 12.0 finds A due at 11.5 and
    // B, handed in later, due at 11.0, B must run first. Equal times fall back to the order
    // number.
    std::stable_sort(due.begin(), due.end(),
                     [](const Entry& a, const Entry& b) { return a.at != b.at ? a.at < b.at : a.order < b.order; });
    for (auto& e : due) e.event();
}

// ---- Ads ------------------------------------------------------------------------------------------

namespace {

// Picks the outcome for the given attempt, counted from 0, and repeats the last one when the list
// runs out: with loaded, fail the attempts give loaded, fail, fail and so on. The list must not be
// empty, since size() - 1 would wrap around; Reader::List refuses empty lists for that reason.
template <typename T>
const T& Turn(const std::vector<T>& outcomes, std::size_t index) {
    return outcomes[std::min(index, outcomes.size() - 1)];
}

}  // namespace

void ScenarioAdsSdk::InitializeSdk() {
    Record("InitializeSdk");
    if (initializing) return;  // one start per process, as the real SDK
    initializing = true;
    // The start is reported only after the scenario's delay, so code that waits for the SDK is
    // exercised as well. A repeated call returns above and gets no second report.
    timer.After(scenario.initSeconds, [this] {
        if (onSdkInitialized) onSdkInitialized();
    });
}

// Every callback about an ad takes its details from here, so load, display, revenue and reward
// reports of one kind agree on network and revenue.
AdsSdk::AdInfo ScenarioAdsSdk::Info(const ServiceScenario::AdKind& kind, const std::string& unit) const {
    AdInfo info;
    info.adUnitId = unit;
    info.networkName = kind.network;
    info.revenue = kind.revenue;
    info.revenuePrecision = kind.precision;
    info.description = "{adUnitId=" + unit + ", networkName=" + kind.network + "}";
    return info;
}

// Shared by both ad kinds. State is held per kind, not per unit: one loading flag, one ready unit
// and one attempt counter. Loading a different unit while one is ready is accepted, and success
// then replaces the ready unit.
void ScenarioAdsSdk::Load(bool rewardedKind, const std::string& unit) {
    KindState& state = rewardedKind ? rewardedState : interstitialState;
    const ServiceScenario::AdKind& kind = rewardedKind ? scenario.rewarded : scenario.interstitial;
    // A load while one is under way, or while an ad is ready, is answered by that one.
    if (state.loading || state.readyUnit == unit) return;
    state.loading = true;
    // The outcome is fixed when the load is accepted. Calls that returned above do not advance the
    // counter, so the n-th entry of the list belongs to the n-th load that really started.
    const auto outcome = Turn(kind.loads, state.loadsDone++);
    // Unit and outcome are captured by value because the caller's string may be gone by the time
    // the event runs.
    timer.After(kind.loadSeconds, [this, rewardedKind, unit, outcome] {
        KindState& s = rewardedKind ? rewardedState : interstitialState;
        AdEvents& events = rewardedKind ? rewarded : interstitial;
        // Cleared before any listener is called, so that a listener can start the next load from
        // inside its callback, for example a retry after a failure.
        s.loading = false;
        if (outcome == ServiceScenario::AdKind::Load::Loaded) {
            // Set before onLoaded, so a listener that asks for readiness or shows the ad at once
            // finds it ready.
            s.readyUnit = unit;
            if (events.onLoaded)
                events.onLoaded(unit, Info(rewardedKind ? scenario.rewarded : scenario.interstitial, unit));
        } else if (events.onLoadFailed) {
            events.onLoadFailed(unit, "No Fill (code 204)");
        }
    });
}

void ScenarioAdsSdk::LoadRewardedAd(const std::string& unit) {
    Record("LoadRewardedAd", {unit});
    Load(true, unit);
}

void ScenarioAdsSdk::LoadInterstitial(const std::string& unit) {
    Record("LoadInterstitial", {unit});
    Load(false, unit);
}

bool ScenarioAdsSdk::IsRewardedAdReady(const std::string& unit) {
    Record("IsRewardedAdReady", {unit});
    // An empty readyUnit means that no ad is ready. Without the test for an empty unit, asking
    // about an empty id would then match and report an ad.
    return !unit.empty() && rewardedState.readyUnit == unit;
}

bool ScenarioAdsSdk::IsInterstitialReady(const std::string& unit) {
    Record("IsInterstitialReady", {unit});
    return !unit.empty() && interstitialState.readyUnit == unit;
}

// Plays one showing: either a single display failure, or displayed and revenue followed later by
// reward and hidden. Even a refusal arrives through the timer, so listeners are not called from
// within the show call.
void ScenarioAdsSdk::Show(bool rewardedKind, const std::string& unit) {
    using Show = ServiceScenario::AdKind::Show;
    KindState& state = rewardedKind ? rewardedState : interstitialState;
    const ServiceScenario::AdKind& kind = rewardedKind ? scenario.rewarded : scenario.interstitial;
    AdEvents& events = rewardedKind ? rewarded : interstitial;
    const AdInfo info = Info(kind, unit);
    // A refused show leaves the ready ad in place and uses up no entry of the shows list.
    if (unit.empty() || state.readyUnit != unit) {
        timer.After(0, [&events, unit, info] {
            if (events.onDisplayFailed) events.onDisplayFailed(unit, "the ad is not ready", info);
        });
        return;
    }
    // Cleared before the outcome is known, so a failed display uses up the ad too and a new load
    // is needed. It also lets the next ad of the same unit load while this one is on screen.
    state.readyUnit.clear();  // an ad is shown once
    const Show outcome = Turn(kind.shows, state.showsDone++);
    if (outcome == Show::DisplayFailed) {
        timer.After(0, [&events, unit, info] {
            if (events.onDisplayFailed) events.onDisplayFailed(unit, "Display failed (code -23)", info);
        });
        return;
    }
    // Handed to the timer before the closing event. With a showing time of 0 both can fall into
    // the same frame, and this order keeps displayed ahead of hidden.
    timer.After(0, [&events, unit, info] {
        if (events.onDisplayed) events.onDisplayed(unit, info);
        if (events.onRevenuePaid) events.onRevenuePaid(unit, info);
    });
    // A rewarded ad watched to the end earns its reward just before it closes; closed early, none.
    const bool reward = rewardedKind && outcome == Show::Complete;
    // Closing early happens at half the showing time: with showSeconds 10 the ad hides after 5
    // seconds.
    const double watched = outcome == Show::ClosedEarly ? kind.showSeconds / 2 : kind.showSeconds;
    // Reward and hidden share one event so that no frame can fall between them; a listener that
    // settles the result in onHidden already knows whether the reward came.
    timer.After(watched, [&events, unit, info, reward] {
        if (reward && events.onReceivedReward) events.onReceivedReward(unit, info);
        if (events.onHidden) events.onHidden(unit, info);
    });
}

void ScenarioAdsSdk::ShowRewardedAd(const std::string& unit, const std::string& placement) {
    Record("ShowRewardedAd", {unit, placement});
    Show(true, unit);
}

void ScenarioAdsSdk::ShowInterstitial(const std::string& unit, const std::string& placement) {
    Record("ShowInterstitial", {unit, placement});
    Show(false, unit);
}

// ---- Push -----------------------------------------------------------------------------------------

void ScenarioPushSdk::Initialize(const std::string& appId) {
    Record("Initialize", {appId});
    // A repeated start is still recorded above, but does not schedule the scenario's events a
    // second time.
    if (initialized) return;
    initialized = true;
    // All delays count from this call, not from one event to the next: events with after 5 and 8
    // come 3 seconds apart. Each event is copied into its timer entry.
    for (const auto& e : scenario.events) timer.After(e.after, [this, e] { Raise(e); });
}

// Maps the event's name to its listener. A name without a branch here does nothing, so this chain
// and the list kEvents in Reader::Push must be kept in step: a name added only there would be
// accepted and then silently ignored.
void ScenarioPushSdk::Raise(const ServiceScenario::PushEvent& e) {
    const std::string& n = e.event;
    auto call = [&](const std::function<void(const std::string&)>& handler) {
        if (handler) handler(e.text);
    };
    if (n == "notificationOpened")
        call(onNotificationOpened);
    else if (n == "notificationWillShow") {
        // This listener also receives the additional data and returns the notification to display.
        // The return value is dropped, as nothing is displayed here.
        if (onNotificationWillShow) (void)onNotificationWillShow(e.text, e.additionalData);
    } else if (n == "inAppWillDisplay")
        call(onInAppWillDisplay);
    else if (n == "inAppDidDisplay")
        call(onInAppDidDisplay);
    else if (n == "inAppWillDismiss")
        call(onInAppWillDismiss);
    else if (n == "inAppDidDismiss")
        call(onInAppDidDismiss);
    else if (n == "inAppTriggeredAction")
        call(onInAppTriggeredAction);
    else if (n == "permissionChanged")
        call(onPermissionChanged);
    else if (n == "pushStateChanged")
        call(onPushStateChanged);
    else if (n == "emailStateChanged")
        call(onEmailStateChanged);
    else if (n == "smsStateChanged")
        call(onSmsStateChanged);
}

void ScenarioPushSdk::SetExternalUserId(const std::string& id, std::function<void(bool)> done) {
    Record("SetExternalUserId", {id});
    // Reports success for any id. The scenario has no setting for a failure.
    if (done) timer.After(0, [done] { done(true); });
}

void ScenarioPushSdk::SendTags(const std::map<std::string, std::string>& tags) {
    std::vector<std::string> args;
    // A std::map is walked in key order, so the recorded arguments do not depend on the order in
    // which the caller added the tags: b then a is recorded as a=..., b=....
    for (const auto& [k, v] : tags) args.push_back(k + "=" + v);
    Record("SendTags", std::move(args));
}

void ScenarioPushSdk::PromptForPushNotifications(std::function<void(const std::string&)> done) {
    Record("PromptForPushNotifications");
    if (done) timer.After(0, [done] { done("Authorized"); });
}

void ScenarioPushSdk::PostNotification(const std::string& notification,
                                       std::function<void(std::optional<std::string>)> done) {
    Record("PostNotification", {notification});
    // The answer is the same for every notification and does not depend on its content.
    if (done) timer.After(0, [done] { done(std::string("{\"id\":\"desktop-notification-1\"}")); });
}

// ---- Attribution ----------------------------------------------------------------------------------

void ScenarioAttributionSdk::InitSDK(const std::string& devKey, const std::string& appId, bool conversionListener) {
    Record("InitSDK", {devKey, appId, conversionListener ? "true" : "false"});
    // Decides whether StartSDK will answer at all, so this call has to come first.
    listening = conversionListener;
}

void ScenarioAttributionSdk::StartSDK() {
    Record("StartSDK");
    // A start without a listener does not count as started. After a later InitSDK that asks for
    // the listener, StartSDK can still deliver the answer; once it has been scheduled, further
    // starts only add to the record.
    if (started || !listening) return;
    started = true;
    // At most one answer is given, and data wins over an error. With neither set, the app gets no
    // reply, which plays the case of a service that stays silent.
    if (scenario.conversionData) {
        timer.After(scenario.after, [this] {
            if (onConversionDataSuccess) onConversionDataSuccess(*scenario.conversionData);
        });
    } else if (scenario.conversionError) {
        timer.After(scenario.after, [this] {
            if (onConversionDataFail) onConversionDataFail(*scenario.conversionError);
        });
    }
}

void ScenarioAttributionSdk::SendEvent(const std::string& name, const std::map<std::string, std::string>& values) {
    std::vector<std::string> args{name};
    for (const auto& [k, v] : values) args.push_back(k + "=" + v);
    Record("SendEvent", std::move(args));
}

// ---- Scenario file --------------------------------------------------------------------------------

namespace {

// Checks the scenario's JSON and copies it into the structures. Each check returns false on
// failure, so checks chained with && stop at the first problem. Optional members that are absent
// leave their target untouched, which is how the defaults survive.
struct Reader {
    std::string error;

    // Keeps the first message only, and returns false so that a check can report and leave in one
    // statement. The place is a path such as ads.rewarded.loads[1].
    bool Fail(const std::string& where, const std::string& what) {
        if (error.empty()) error = where + ": " + what;
        return false;
    }
    // Members other than `known` are refused: a misspelt member would otherwise be ignored silently.
    bool Object(const Json& j, const std::string& where, std::initializer_list<const char*> known) {
        if (!j.is_object()) return Fail(where, "an object expected");
        for (const auto& item : j.items()) {
            const std::string& key = item.key();
            if (std::none_of(known.begin(), known.end(), [&](const char* k) { return key == k; })) {
                return Fail(where, "unknown member \"" + key + "\"");
            }
        }
        return true;
    }
    bool Seconds(const Json& j, const char* key, const std::string& where, double& out) {
        if (!j.contains(key)) return true;
        const Json& v = j.at(key);
        // The type test comes first so that the number is read only from a numeric value. Both
        // ends of the range, 0 and the maximum, are allowed.
        if (!v.is_number() || !std::isfinite(v.get<double>()) || v.get<double>() < 0 ||
            v.get<double>() > kMaxScenarioSeconds) {
            return Fail(where + "." + key,
                        "seconds from 0 to " + std::to_string(static_cast<long>(kMaxScenarioSeconds)) + " expected");
        }
        out = v.get<double>();
        return true;
    }
    bool Text(const Json& j, const char* key, const std::string& where, std::string& out) {
        if (!j.contains(key)) return true;
        if (!j.at(key).is_string()) return Fail(where + "." + key, "a text expected");
        out = j.at(key).get<std::string>();
        return true;
    }
    // Reads a list of outcome names and turns each into its enum value through the given table.
    template <typename E>
    bool List(const Json& j, const char* key, const std::string& where,
              std::initializer_list<std::pair<const char*, E>> names, std::vector<E>& out) {
        if (!j.contains(key)) return true;
        const Json& v = j.at(key);
        const std::string here = where + "." + key;
        // An empty list is refused rather than taken as no outcomes, because Turn needs a last
        // entry to repeat.
        if (!v.is_array() || v.empty() || v.size() > kMaxScenarioListEntries) {
            return Fail(here, "a list of 1 to " + std::to_string(kMaxScenarioListEntries) + " outcomes expected");
        }
        // A given list replaces the default outcomes instead of extending them.
        out.clear();
        for (std::size_t i = 0; i < v.size(); ++i) {
            // An entry that is not a text matches no name, so it gets the same message as a
            // misspelt one.
            const auto match = std::find_if(names.begin(), names.end(), [&](const auto& p) {
                return v[i].is_string() && v[i].template get<std::string>() == p.first;
            });
            if (match == names.end()) {
                std::string choices;
                // Builds the choices from the table itself, so the message follows when a name is
                // added. A wrong second load reads: ads.rewarded.loads[1]: one of "loaded", "fail"
                // expected.
                for (const auto& p : names) choices += std::string(choices.empty() ? "" : ", ") + "\"" + p.first + "\"";
                return Fail(here + "[" + std::to_string(i) + "]", "one of " + choices + " expected");
            }
            out.push_back(match->second);
        }
        return true;
    }
    // A JSON value as the text an SDK hands over: a text as it is, anything else as compact JSON.
    static std::string AsText(const Json& v) { return v.is_string() ? v.get<std::string>() : ToJsonText(v); }

    // Writes into the target as it goes, so a failure can leave it half filled. That does no harm
    // because FromJsonText discards the whole scenario on an error.
    bool AdKind(const Json& j, const std::string& where, ServiceScenario::AdKind& k) {
        using A = ServiceScenario::AdKind;
        if (!Object(j, where, {"loads", "shows", "loadSeconds", "showSeconds", "network", "revenue", "precision"})) {
            return false;
        }
        // Checked by hand because Seconds would impose its upper limit, while revenue has none.
        if (j.contains("revenue") && (!j.at("revenue").is_number() || !std::isfinite(j.at("revenue").get<double>()) ||
                                      j.at("revenue").get<double>() < 0)) {
            return Fail(where + ".revenue", "a number of at least 0 expected");
        }
        if (j.contains("revenue")) k.revenue = j.at("revenue").get<double>();
        return List<A::Load>(j, "loads", where, {{"loaded", A::Load::Loaded}, {"fail", A::Load::Failed}}, k.loads) &&
               List<A::Show>(j, "shows", where,
                             {{"complete", A::Show::Complete},
                              {"closed_early", A::Show::ClosedEarly},
                              {"display_failed", A::Show::DisplayFailed}},
                             k.shows) &&
               Seconds(j, "loadSeconds", where, k.loadSeconds) && Seconds(j, "showSeconds", where, k.showSeconds) &&
               Text(j, "network", where, k.network) && Text(j, "precision", where, k.precision);
    }

    bool Ads(const Json& j, ServiceScenario::Ads& a) {
        // The object check stands first: the later lookups rely on the value being an object.
        return Object(j, "ads", {"initSeconds", "rewarded", "interstitial"}) &&
               Seconds(j, "initSeconds", "ads", a.initSeconds) &&
               (!j.contains("rewarded") || AdKind(j.at("rewarded"), "ads.rewarded", a.rewarded)) &&
               (!j.contains("interstitial") || AdKind(j.at("interstitial"), "ads.interstitial", a.interstitial));
    }

    bool Push(const Json& j, ServiceScenario::Push& p) {
        static constexpr const char* kEvents[] = {"notificationOpened",   "notificationWillShow", "inAppWillDisplay",
                                                  "inAppDidDisplay",      "inAppWillDismiss",     "inAppDidDismiss",
                                                  "inAppTriggeredAction", "permissionChanged",    "pushStateChanged",
                                                  "emailStateChanged",    "smsStateChanged"};
        if (!Object(j, "push", {"userId", "events"})) return false;
        // Three cases: absent keeps the default id, null removes it, and a text replaces it.
        if (j.contains("userId")) {
            if (j.at("userId").is_null())
                p.userId.reset();
            else if (j.at("userId").is_string())
                p.userId = j.at("userId").get<std::string>();
            else
                return Fail("push.userId", "a text or null expected");
        }
        if (!j.contains("events")) return true;
        const Json& events = j.at("events");
        // Unlike an outcome list, this one may be empty. As the defaults are cleared below,
        // "events": [] gives a push service that raises nothing.
        if (!events.is_array() || events.size() > kMaxScenarioListEntries) {
            return Fail("push.events",
                        "a list of at most " + std::to_string(kMaxScenarioListEntries) + " events expected");
        }
        p.events.clear();
        for (std::size_t i = 0; i < events.size(); ++i) {
            const std::string where = "push.events[" + std::to_string(i) + "]";
            const Json& e = events[i];
            ServiceScenario::PushEvent out;
            if (!Object(e, where, {"after", "event", "data", "additionalData"}) ||
                !Seconds(e, "after", where, out.after) || !Text(e, "event", where, out.event)) {
                return false;
            }
            // Raise ignores unknown names without a word, so a misspelt event has to be caught
            // here.
            if (std::find_if(std::begin(kEvents), std::end(kEvents), [&](const char* n) { return out.event == n; }) ==
                std::end(kEvents)) {
                return Fail(where + ".event",
                            "an event name of docs/desktop-services.md expected, got \"" + out.event + "\"");
            }
            if (!e.contains("data")) return Fail(where + ".data", "the event's object (or text) expected");
            // An object becomes its JSON text, while a text is passed on without added quotes.
            out.text = AsText(e.at("data"));
            if (e.contains("additionalData")) {
                // Only the will-show listener takes a second argument; for other events the member
                // would have no effect, so it is refused.
                if (out.event != "notificationWillShow")
                    return Fail(where + ".additionalData", "only for notificationWillShow");
                // Always converted to JSON, even when it is a text, in contrast to data above.
                out.additionalData = ToJsonText(e.at("additionalData"));
            }
            p.events.push_back(std::move(out));
        }
        return true;
    }

    bool Attribution(const Json& j, ServiceScenario::Attribution& a) {
        if (!Object(j, "attribution", {"appsFlyerId", "after", "conversionData", "conversionError"}) ||
            !Text(j, "appsFlyerId", "attribution", a.appsFlyerId) || !Seconds(j, "after", "attribution", a.after)) {
            return false;
        }
        // One start yields one answer, so a scenario that names both would be ambiguous.
        if (j.contains("conversionData") && j.contains("conversionError")) {
            return Fail("attribution", "either conversionData or conversionError, not both");
        }
        // Either member replaces the default answer; "conversionData": null means no answer at all.
        if (j.contains("conversionData") || j.contains("conversionError")) {
            a.conversionData.reset();
            a.conversionError.reset();
        }
        if (j.contains("conversionData") && !j.at("conversionData").is_null()) {
            if (!j.at("conversionData").is_object())
                return Fail("attribution.conversionData", "an object or null expected");
            a.conversionData = ToJsonText(j.at("conversionData"));
        }
        // Null is not accepted here, unlike for conversionData; the error must be a text.
        if (j.contains("conversionError")) {
            // Text fills a plain string, whereas the target is optional, hence the detour through
            // a local.
            std::string error;
            if (!Text(j, "conversionError", "attribution", error)) return false;
            a.conversionError = error;
        }
        return true;
    }
};

}  // namespace

// The scenario used where the JSON says nothing: FromJsonText starts from it, so changing a value
// here also changes scenario files that leave that member out.
ServiceScenario ServiceScenario::Default() {
    ServiceScenario s;
    // Raised 5 seconds after Initialize, as if the player had opened a notification.
    s.push.events.push_back({.after = 5,
                             .event = "notificationOpened",
                             .text = R"({"notification":{"notificationId":"desktop-welcome-1","title":"Daily bonus",)"
                                     R"("body":"Your daily gold is waiting!","additionalData":{"bonus":"daily"}},)"
                                     R"("action":{"type":"Opened"}})",
                             .additionalData = {}});
    s.attribution.conversionData = R"({"af_status":"Organic","af_message":"organic install","is_first_launch":true})";
    return s;
}

Result<ServiceScenario> ServiceScenario::FromJsonText(std::string_view text) {
    // Tested before parsing, so an oversized text costs no parsing work and gets a message that
    // names the limit.
    if (text.size() > kMaxScenarioBytes) {
        return Error{"larger than " + std::to_string(kMaxScenarioBytes / 1024) + " KiB"};
    }
    JsonLimits limits;
    limits.maxBytes = kMaxScenarioBytes;
    limits.maxDepth = 16;
    auto parsed = TryParseJson(text, limits);
    if (!parsed) return Error{"not JSON: " + parsed.error().message};
    const Json& j = *parsed;
    Reader r;
    // The text is laid over the defaults, so {} is a valid scenario equal to Default(), and a text
    // with only "ads" keeps the default push and attribution.
    ServiceScenario s = Default();
    const bool ok = r.Object(j, "scenario", {"ads", "push", "attribution"}) &&
                    (!j.contains("ads") || r.Ads(j.at("ads"), s.ads)) &&
                    (!j.contains("push") || r.Push(j.at("push"), s.push)) &&
                    (!j.contains("attribution") || r.Attribution(j.at("attribution"), s.attribution));
    // On failure only the message is returned; the partly overwritten scenario is dropped.
    if (!ok) return Error{r.error};
    return s;
}

// Puts the scenario's SDKs in place and returns access to them, so that the caller can inspect the
// calls they recorded. They are installed after UseRecording so that they are the ones left in
// use.
ScenarioVendors UseScenario(const ServiceScenario& scenario) {
    (void)Vendors::UseRecording();
    auto attribution = std::make_unique<ScenarioAttributionSdk>(scenario.attribution);
    auto push = std::make_unique<ScenarioPushSdk>(scenario.push);
    auto ads = std::make_unique<ScenarioAdsSdk>(scenario.ads);
    // Must be taken before the moves below, which leave the three pointers null. The objects
    // themselves do not move, but they now belong to Vendors, so the result must not be used after
    // they have been replaced there.
    ScenarioVendors out{*attribution, *push, *ads};
    Vendors::Install(std::move(attribution));
    Vendors::Install(std::move(push));
    Vendors::Install(std::move(ads));
    return out;
}

}  // namespace platform
