// The desktop services' scenario file (redizad-shell --services): `ServiceScenario::FromJsonText`, then
// every accepted scenario played on the shared engine: the ad start, loads and shows of both kinds, the
// push events and the attribution answer, over frames long enough for the longest time it may hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "platform/engine/Engine.h"
#include "platform/vendor/ScenarioServices.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using platform::ServiceScenario;
    rzfuzz::QuietLog();
    const auto scenario = ServiceScenario::FromJsonText(std::string(rzfuzz::Text(data, size)));
    if (!scenario) {
        Check(!scenario.error().message.empty());
        return 0;
    }
    const ServiceScenario& s = *scenario;
    for (const auto* kind : {&s.ads.rewarded, &s.ads.interstitial}) {
        Check(!kind->loads.empty() && kind->loads.size() <= platform::kMaxScenarioListEntries);
        Check(!kind->shows.empty() && kind->shows.size() <= platform::kMaxScenarioListEntries);
    }
    Check(s.push.events.size() <= platform::kMaxScenarioListEntries);

    platform::Engine& engine = rzfuzz::SharedEngine();
    {
        auto vendors = platform::UseScenario(s);
        int closes = 0;
        auto& ads = vendors.ads;
        ads.onSdkInitialized = [&ads] {
            ads.LoadRewardedAd("r");
            ads.LoadInterstitial("i");
        };
        for (auto* events : {&ads.rewarded, &ads.interstitial}) {
            const bool rewarded = events == &ads.rewarded;
            events->onLoaded = [&ads, rewarded](const std::string& unit, const platform::AdsSdk::AdInfo&) {
                if (rewarded)
                    ads.ShowRewardedAd(unit, "p");
                else
                    ads.ShowInterstitial(unit, "p");
            };
            events->onLoadFailed = [&ads, rewarded](const std::string& unit, const std::string&) {
                if (rewarded)
                    ads.LoadRewardedAd(unit);
                else
                    ads.LoadInterstitial(unit);
            };
            events->onHidden = [&closes](const std::string&, const platform::AdsSdk::AdInfo&) { ++closes; };
        }
        ads.InitializeSdk();
        vendors.push.onNotificationWillShow = [](const std::string& n, const std::string&) { return n; };
        vendors.push.Initialize("app");
        vendors.attribution.InitSDK("key", "", true);
        vendors.attribution.StartSDK();
        // Every time is at most a day: a few frames of hours cover each step of the story.
        for (int i = 0; i < 40; ++i) engine.Step(4 * 3600.0f);
        Check(closes >= 0);
    }
    rzfuzz::ResetServiceState();
    return 0;
}
