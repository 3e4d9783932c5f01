// The desktop services acting by their scenario, behind the orchestrator: the ad start, loads with their
// back-off, shows and their results, push events and the attribution answer, on the frame loop's clock.
#include "platform/vendor/ScenarioServices.h"
#include "tests/sdk/SDKFixture.h"

namespace {

using platform::ServiceScenario;
using Redizad::HotfixStatusType;
using Redizad::ISADType;
using Redizad::SDKInstance;
using Show = ServiceScenario::AdKind::Show;
using Load = ServiceScenario::AdKind::Load;

class SDKScenarioTest : public rztest::SDKTest {
protected:
    void TearDown() override {
        // With `vendors` null, the base TearDown scans only the log and the plug-in for secrets;
        // its ResetProcess then fills the pointer again.
        vendors.reset();  // replaced by the scenario's stand-ins
        SDKTest::TearDown();
    }
    // The orchestrator's start with every service configured, the module present and UserReady.
    void Start(const ServiceScenario& scenario) {
        ConfigureEverything();
        services.emplace(platform::UseScenario(scenario));
        AttachModule();
        sdk = AddOrchestrator();
        // Reported before any frame runs, so the queue does not hold back the callbacks these
        // tests wait for.
        sdk->SetHotfixStatus(HotfixStatusType::UserReady);
        Frames(10);  // the start task's seven steps
        // Drops whatever the start itself delivered, so a test can compare the whole list with its
        // own calls.
        delivered.clear();
    }
    // Steps of 0.1 s; adding 0.5 rounds to the nearest count instead of cutting a product that
    // lands just under a whole number. Seconds(1.7) gives 17.5, cut to 17 frames.
    void Seconds(double s) { Frames(static_cast<int>(s * 10 + 0.5), 0.1f); }
    // Deliveries that start with `method`.
    std::vector<std::string> DeliveredTo(const std::string& method) const {
        std::vector<std::string> out;
        for (const auto& d : delivered) {
            // The "(" belongs to the prefix, so a method whose name merely begins with `method`
            // does not match. A call to a type other than Hotfix.SDKCalls starts with that type's
            // name and is left out as well.
            if (d.rfind(method + "(", 0) == 0) out.push_back(d);
        }
        return out;
    }

    std::optional<platform::ScenarioVendors> services;
    SDKInstance* sdk = nullptr;
};

TEST_F(SDKScenarioTest, TheAdSdkFinishesItsStartLateThenLoadsBothKinds) {
    ServiceScenario s;
    s.ads.initSeconds = 2;
    s.ads.rewarded.loadSeconds = 1;
    Start(s);
    EXPECT_FALSE(SDKInstance::MaxSdkInitCompleted);
    // 1.7 s is still short of the 2 s start and the next 0.5 s passes it. Loading begins only
    // then, so the rewarded ad needs its own 1 s more and is not ready until the third step.
    Seconds(1.7);
    EXPECT_FALSE(SDKInstance::MaxSdkInitCompleted);
    Seconds(0.5);
    EXPECT_TRUE(SDKInstance::MaxSdkInitCompleted);
    EXPECT_FALSE(services->ads.IsRewardedAdReady("rewarded-unit"));
    Seconds(1.1);
    EXPECT_TRUE(services->ads.IsRewardedAdReady("rewarded-unit"));
    EXPECT_TRUE(services->ads.IsInterstitialReady("inter-unit"));
    EXPECT_EQ(SDKInstance::rewardedAdNetworkName, "AppLovin");
}

TEST_F(SDKScenarioTest, FailedLoadsBackOffAsScriptedUntilOneSucceeds) {
    ServiceScenario s;
    s.ads.initSeconds = 0;
    s.ads.rewarded.loadSeconds = 0.5;
    s.ads.rewarded.loads = {Load::Failed, Load::Failed, Load::Failed, Load::Loaded};
    Start(s);
    // Loads at 0; failures at 0.5, 1.5+... : the retries wait 2, 4, then 8 seconds of game time.
    Seconds(0.6);
    // With a 0.5 s load the failures fall at about 0.5, 3.0 and 7.5 s: each is the previous
    // failure plus the wait plus the load, as in 0.5 + 2 + 0.5 = 3.0. The checks at 0.6, 3.2 and
    // 7.8 s come shortly after each one.
    EXPECT_EQ(SDKInstance::rewardedAdRetryAttempt, 1);
    Seconds(2.6);
    EXPECT_EQ(SDKInstance::rewardedAdRetryAttempt, 2);
    Seconds(4.6);
    EXPECT_EQ(SDKInstance::rewardedAdRetryAttempt, 3);
    // The third retry is still waiting here: it is due at about 7.5 + 8 = 15.5 s and answers at
    // 16.0 s, before the last check at 16.4 s. That success sets the attempt counter back to 0.
    EXPECT_EQ(services->ads.CountOf("LoadRewardedAd"), 3);
    Seconds(8.6);
    EXPECT_EQ(services->ads.CountOf("LoadRewardedAd"), 4);
    EXPECT_EQ(SDKInstance::rewardedAdRetryAttempt, 0);
    EXPECT_TRUE(services->ads.IsRewardedAdReady("rewarded-unit"));
}

TEST_F(SDKScenarioTest, EachShowOutcomeReachesTheModuleAsItsClose) {
    struct Case {
        const char* name;
        ISADType kind;
        Show outcome;
        std::vector<std::string> closes;
        // Counted apart from the close result: an ad closed early still reports its revenue once,
        // while its close carries fail, 0 and NONE. A failed display earns nothing.
        int revenues;
    };
    const Case cases[] = {
        {"rewarded watched", ISADType::RewardedVideo, Show::Complete, {"OnAdClose(succ|0.012|exact)"}, 1},
        {"rewarded closed early", ISADType::RewardedVideo, Show::ClosedEarly, {"OnAdClose(fail|0|NONE)"}, 1},
        {"rewarded display failed", ISADType::RewardedVideo, Show::DisplayFailed, {"OnAdClose(not_load|0|NONE)"}, 0},
        {"interstitial shown", ISADType::Interstitial, Show::Complete, {"OnAdClose(succ|0.012|exact)"}, 1},
        {"interstitial display failed", ISADType::Interstitial, Show::DisplayFailed, {"OnAdClose(not_load|0|NONE)"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The orchestrator's state is static, so each case begins from process start. This also
        // clears the settings source and the queue, which Start sets up again.
        ResetProcess();
        delivered.clear();
        ServiceScenario s;
        s.ads.initSeconds = 0;
        // Both kinds get the same outcome, but only the one named by `c.kind` is shown.
        s.ads.rewarded.shows = {c.outcome};
        s.ads.interstitial.shows = {c.outcome};
        Start(s);
        Seconds(1.5);  // both kinds loaded
        SDKInstance::ShowAd(c.kind, "shop");
        Seconds(0.2);
        // A failed display closes at once, whereas an ad on screen must not report its close 0.2 s
        // after the show. The following 3.5 s let it run to its end.
        EXPECT_EQ(DeliveredTo("OnAdClose").size(), c.outcome == Show::DisplayFailed ? 1u : 0u) << "closed too early";
        Seconds(3.5);
        EXPECT_EQ(DeliveredTo("OnAdClose"), c.closes);
        EXPECT_EQ(static_cast<int>(DeliveredTo("OnAdRevenued").size()), c.revenues);
        // The next ad of that kind is loaded after every close.
        Seconds(1.5);
        EXPECT_TRUE(c.kind == ISADType::RewardedVideo ? services->ads.IsRewardedAdReady("rewarded-unit")
                                                      : services->ads.IsInterstitialReady("inter-unit"));
        engine->Destroy(host);  // one orchestrator per process
        Frames(1);
    }
}

TEST_F(SDKScenarioTest, AnAdIsShownOnceAndAShowBeforeAnyLoadIsNotLoad) {
    ServiceScenario s;
    s.ads.initSeconds = 5;
    Start(s);
    SDKInstance::ShowAd(ISADType::RewardedVideo, "early");
    // No frame runs between the show and this check, so the refusal is delivered inside ShowAd
    // itself.
    EXPECT_EQ(delivered, (std::vector<std::string>{"OnAdClose(not_load|0|NONE)"}));
    // Covers the 5 s start and leaves 1.5 s for the load.
    Seconds(6.5);
    SDKInstance::ShowAd(ISADType::RewardedVideo, "shop");
    // Index 0 is the "shop" show, which proves that the early one never reached the ad SDK. The
    // placement passed on is the caller's name joined to the network of the loaded ad.
    EXPECT_EQ(services->ads.CallsTo("ShowRewardedAd").at(0).args[1], "shop_AppLovin");
    // Shown ads are gone until the next load answers.
    EXPECT_FALSE(services->ads.IsRewardedAdReady("rewarded-unit"));
}

TEST_F(SDKScenarioTest, PushEventsArriveAfterTheStartAndWaitForGameInited) {
    ServiceScenario s;
    s.push.events = {
        {.after = 1, .event = "notificationOpened", .text = R"({"notification":{"id":"n1"}})", .additionalData = {}},
        {.after = 2, .event = "notificationWillShow", .text = R"({"id":"n2"})", .additionalData = R"({"k":"v"})"},
        {.after = 3, .event = "permissionChanged", .text = "Denied", .additionalData = {}},
    };
    // Start is not used here because it reports UserReady, and these events must find the module
    // without any reported state.
    ConfigureEverything();
    services.emplace(platform::UseScenario(s));
    AttachModule();
    sdk = AddOrchestrator();
    Frames(10);
    Seconds(3.5);
    EXPECT_EQ(DeliveredTo("OneSignalEvent"), std::vector<std::string>{}) << "before GameInited nothing is delivered";
    // Reporting the state delivers the waiting calls before it returns, in arrival order, so no
    // frame is needed before the check.
    sdk->SetHotfixStatus(HotfixStatusType::GameInited);
    // The module sees other event names than the scenario uses: notificationWillShow arrives as
    // notificationReceived, with the additional data after a line break in the same argument, and
    // permissionChanged as notificationPermissionChanged.
    EXPECT_EQ(DeliveredTo("OneSignalEvent"),
              (std::vector<std::string>{R"(OneSignalEvent(notificationOpened|{"notification":{"id":"n1"}}))",
                                        "OneSignalEvent(notificationReceived|{\"id\":\"n2\"}\n{\"k\":\"v\"})",
                                        "OneSignalEvent(notificationPermissionChanged|Denied)"}));
}

TEST_F(SDKScenarioTest, TheAttributionAnswerArrivesAfterTheStartForLogined) {
    ServiceScenario s;
    s.attribution.after = 2;
    s.attribution.conversionData = R"({"af_status":"Non-organic","media_source":"fb"})";
    ConfigureEverything();
    services.emplace(platform::UseScenario(s));
    AttachModule();
    sdk = AddOrchestrator();
    // Already at Logined when the answer comes, so it is passed on without waiting in the queue.
    sdk->SetHotfixStatus(HotfixStatusType::Logined);
    Frames(10);
    Seconds(1.5);
    // AFOrganic is an optional, so this checks that no answer has come yet at 1.5 s of the 2 s
    // delay. Once set, it holds the af_status text, not a yes or no.
    EXPECT_FALSE(SDKInstance::AFOrganic);
    Seconds(1);
    EXPECT_EQ(SDKInstance::AFOrganic, std::optional<std::string>("Non-organic"));
    EXPECT_EQ(DeliveredTo("OnAFConversionData"),
              (std::vector<std::string>{
                  R"(OnAFConversionData(Non-organic|{"af_status":"Non-organic","media_source":"fb"}))"}));
}

TEST_F(SDKScenarioTest, WithoutTheConversionListenerNoAnswerArrives) {
    ServiceScenario s;
    s.attribution.after = 0.5;
    s.attribution.conversionData = R"({"af_status":"Organic"})";
    Redizad::SDKAppSettings::source = [] {
        Redizad::SDKAppSettings settings;
        settings.AF_DEV_KEY = "af-key";
        // The key is set and the scenario does have an answer, so this switch is what keeps it
        // from arriving.
        settings.AF_CONVERSION_DATA = false;
        return settings;
    };
    services.emplace(platform::UseScenario(s));
    AttachModule();
    sdk = AddOrchestrator();
    // UserReady lies beyond Logined, so an empty list below cannot be explained by a call still
    // held in the queue.
    sdk->SetHotfixStatus(HotfixStatusType::UserReady);
    Frames(10);
    Seconds(2);
    EXPECT_FALSE(SDKInstance::AFOrganic);
    EXPECT_EQ(DeliveredTo("OnAFConversionData"), std::vector<std::string>{});
}

TEST(ServiceScenarioFile, MembersOverrideTheDefaultAndMistakesAreNamed) {
    auto s = ServiceScenario::FromJsonText(R"({
        "ads": {"initSeconds": 0.5, "rewarded": {"loads": ["fail", "loaded"], "shows": ["closed_early"],
                                                  "network": "Mintegral", "revenue": 0.5}},
        "push": {"userId": null, "events": [{"after": 1, "event": "notificationOpened", "data": {"a": 1}},
                                            {"event": "permissionChanged", "data": "Authorized"}]},
        "attribution": {"conversionData": null}
    })");
    ASSERT_TRUE(s) << s.error().message;
    EXPECT_EQ(s->ads.initSeconds, 0.5);
    EXPECT_EQ(s->ads.rewarded.loads, (std::vector<Load>{Load::Failed, Load::Loaded}));
    EXPECT_EQ(s->ads.rewarded.shows, (std::vector<Show>{Show::ClosedEarly}));
    EXPECT_EQ(s->ads.rewarded.network, "Mintegral");
    // Members the text leaves out keep their default, even when a sibling under "ads" is given.
    EXPECT_EQ(s->ads.interstitial.loads, ServiceScenario::Default().ads.interstitial.loads);
    EXPECT_FALSE(s->push.userId);
    ASSERT_EQ(s->push.events.size(), 2u);
    // An object is kept as compact JSON text, so the space after the colon is gone; a plain
    // string, as in the next event, is taken without quotes.
    EXPECT_EQ(s->push.events[0].text, R"({"a":1})");
    EXPECT_EQ(s->push.events[1].text, "Authorized");
    EXPECT_EQ(s->push.events[1].after, 0);
    EXPECT_FALSE(s->attribution.conversionData);
    EXPECT_FALSE(s->attribution.conversionError);

    // Each message begins with the path of the faulty member, or with "scenario" for the top
    // level. List positions count from 0, so `loads[1]` is the second outcome, "maybe".
    const std::pair<const char*, const char*> bad[] = {
        {"[]", "scenario: an object expected"},
        {R"({"adz": {}})", "scenario: unknown member \"adz\""},
        {R"({"ads": {"initSeconds": -1}})", "ads.initSeconds: seconds from 0 to 86400 expected"},
        {R"({"ads": {"initSeconds": 1e9}})", "ads.initSeconds: seconds from 0 to 86400 expected"},
        {R"({"ads": {"rewarded": {"loads": []}}})", "ads.rewarded.loads: a list of 1 to 1000 outcomes expected"},
        {R"({"ads": {"rewarded": {"loads": ["loaded", "maybe"]}}})",
         "ads.rewarded.loads[1]: one of \"loaded\", \"fail\" expected"},
        {R"({"ads": {"interstitial": {"revenue": "much"}}})",
         "ads.interstitial.revenue: a number of at least 0 expected"},
        {R"({"push": {"events": [{"event": "opened", "data": {}}]}})",
         "push.events[0].event: an event name of docs/desktop-services.md expected, got \"opened\""},
        {R"({"push": {"events": [{"event": "notificationOpened"}]}})",
         "push.events[0].data: the event's object (or text) expected"},
        {R"({"push": {"events": [{"event": "notificationOpened", "data": {}, "additionalData": {}}]}})",
         "push.events[0].additionalData: only for notificationWillShow"},
        {R"({"attribution": {"conversionData": {}, "conversionError": "x"}})",
         "attribution: either conversionData or conversionError, not both"},
        {R"({"attribution": {"conversionData": "Organic"}})", "attribution.conversionData: an object or null expected"},
    };
    for (const auto& [text, message] : bad) {
        SCOPED_TRACE(text);
        auto r = ServiceScenario::FromJsonText(text);
        // Stops the test if a bad text is accepted, since error() below is meaningful only for a
        // failed result.
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message, message);
    }
    EXPECT_FALSE(ServiceScenario::FromJsonText("{"));
    // One byte over the size limit.
    EXPECT_FALSE(ServiceScenario::FromJsonText(std::string(platform::kMaxScenarioBytes + 1, ' ')));
}

}  // namespace
