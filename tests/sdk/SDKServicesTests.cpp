// The thin service operations the module and the shell call, over the recording SDK stand-ins.
#include <charconv>
#include <locale>
#include <stdexcept>

#include "shell/net/ClientLog.h"
#include "shell/sdk/android/GooglePlayUtil.h"
#include "shell/sdk/iOSPaypalController.h"
#include "shell/sdk/android/AppCallJava.h"
#include "tests/sdk/SDKFixture.h"

namespace {

using platform::Json;
using Redizad::SDKInstance;

// Adds nothing to SDKTest. TEST_F takes the suite name from a fixture class, so this one gives the
// tests below a suite of their own.
class SDKServicesTest : public rztest::SDKTest {};

// Expects three tracked events in the order they were sent. The one sent before
// InitThinkingAnalytics is not lost and keeps its bare name, while the two sent after it carry the
// "rz_" prefix.
TEST_F(SDKServicesTest, AnalyticsStartsOnceAndCarriesTheWatchdogRecords) {
    ConfigureEverything();
    SDKInstance::SendTAEvent("early", std::nullopt);
    SDKInstance::InitThinkingAnalytics(1700000000000LL);
    SDKInstance::InitThinkingAnalytics(1700000001000LL);
    Redizad::NetWork::ClientLog::Send(Json{{"type", "req"}});
    SDKInstance::SendTAEvent("app_start", Json{{"k", 1}});

    // The second InitThinkingAnalytics must not start the service again, yet it still calibrates
    // the clock with its own time. That makes one start and two calibrations, the later one 1000
    // higher than the first.
    EXPECT_EQ(vendors->analytics.CountOf("StartThinkingAnalytics"), 1);
    EXPECT_NE(engine->Find("ThinkingAnalyticsAPI"), nullptr);
    auto calibrations = vendors->analytics.CallsTo("CalibrateTime");
    ASSERT_EQ(calibrations.size(), 2u);
    EXPECT_EQ(calibrations[1].args[0], "1700000001000");
    auto tracks = vendors->analytics.CallsTo("Track");
    ASSERT_EQ(tracks.size(), 3u);
    // An event sent without properties still goes out with AppType. The payloads are compared as
    // text, so key order matters: AppType must follow the event's own fields, as in
    // {"k":1,"AppType":"GP"}.
    EXPECT_EQ(tracks[0].args, (std::vector<std::string>{"early", R"({"AppType":"GP"})"}));
    EXPECT_EQ(tracks[1].args, (std::vector<std::string>{"rz_client_log", R"({"type":"req","AppType":"GP"})"}));
    EXPECT_EQ(tracks[2].args, (std::vector<std::string>{"rz_app_start", R"({"k":1,"AppType":"GP"})"}));
}

TEST_F(SDKServicesTest, FacebookPurchaseNamesSplitIntoTypeAndId) {
    ConfigureEverything();
    SDKInstance::InitFacebookSDK();
    struct Case {
        const char* name;
        const char* type;  // nullptr: neither content field is set
        const char* id;
    };
    // Splitting at "_" drops empty pieces, and the two content fields are set when exactly two
    // pieces remain. "__coins__100_" leaves "coins" and "100"; "a_b_c" leaves three, "coins" one
    // and "_" none, so those three names set neither field.
    const Case cases[] = {
        {"coins_100", "coins", "100"}, {"__coins__100_", "coins", "100"}, {"a_b_c", nullptr, nullptr},
        {"coins", nullptr, nullptr},   {"_", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, at(0) below would keep returning the purchase of the first case.
        vendors->social.ClearCalls();
        SDKInstance::LogFBPurchaseEvent(1.99, "USD", Json{{"purchase_name", c.name}});
        auto purchase = vendors->social.CallsTo("LogPurchase").at(0);
        Json params = Json::parse(purchase.args[2]);
        EXPECT_EQ(params["fb_currency"], "USD");
        EXPECT_EQ(params["package_name"], engine->App().packageId);
        if (c.type) {
            EXPECT_EQ(params["fb_content_type"], c.type);
            EXPECT_EQ(params["fb_content_id"], c.id);
        } else {
            // Both keys have to be absent, so an empty or null value would fail here too.
            EXPECT_FALSE(params.contains("fb_content_type"));
            EXPECT_FALSE(params.contains("fb_content_id"));
        }
    }
}

TEST_F(SDKServicesTest, FacebookCoveringTheGamePausesIt) {
    ConfigureEverything();
    SDKInstance::InitFacebookSDK();
    // The flag tells whether the game is visible, despite the method's name: false means Facebook
    // covers it and the time scale drops to 0, true brings it back to 1.
    vendors->social.RaiseHideGame(false);
    EXPECT_EQ(engine->TimeScale(), 0.0f);
    vendors->social.RaiseHideGame(true);
    EXPECT_EQ(engine->TimeScale(), 1.0f);
}

TEST_F(SDKServicesTest, ServicesThatAreOffStayQuiet) {
    // Nothing configured, nothing started.
    SDKInstance::InitBugly();
    // This user id is given while Bugly is off. The method list checked at the end holds a single
    // SetUserId, so the early id is neither passed on now nor replayed once Bugly starts.
    SDKInstance::SetBuglyUserId("u");
    SDKInstance::SetAppsFlyerUserId("u");
    SDKInstance::SendAFEvent("e", {});
    SDKInstance::SendOneSTag("k", "v");
    SDKInstance::SetOneSExternalUserId("x");
    SDKInstance::SendOneSPushToSelf();
    SDKInstance::LogFBEvent("e", std::nullopt);
    EXPECT_TRUE(vendors->crashReports.Calls().empty());
    EXPECT_TRUE(vendors->attribution.Calls().empty());
    EXPECT_TRUE(vendors->push.Calls().empty());
    EXPECT_TRUE(vendors->social.Calls().empty());
    // With no push service to ask, the getter returns a placeholder built from the device id
    // instead of an empty string.
    EXPECT_EQ(SDKInstance::GetOneSPushUserId(), "NULL_OneS_UserId_" + Redizad::AppCallJava::GetDeviceUID());
    // With the settings there, Bugly starts and takes the user id.
    ConfigureEverything();
    // InitBugly already ran once without settings. That attempt must not count as a start, or this
    // call would do nothing and the four methods below would be missing.
    SDKInstance::InitBugly();
    SDKInstance::SetBuglyUserId("u");
    EXPECT_EQ(vendors->crashReports.Methods(),
              (std::vector<std::string>{"ConfigDebugMode", "InitWithAppId", "EnableExceptionHandler", "SetUserId"}));
    EXPECT_TRUE(capture->Contains("=========================初始化BUGLY========================="));
}

TEST_F(SDKServicesTest, AdsShowOnlyWhatIsThereAndDebuggersNeedATestBuild) {
    ConfigureEverything();
    SDKInstance::InitMaxSdk();
    vendors->ads.onSdkInitialized();
    EXPECT_TRUE(SDKInstance::MaxSdkInitCompleted);
    EXPECT_EQ(vendors->ads.CallsTo("SetUserId").at(0).args[0], vendors->attribution.appsFlyerId);

    // No onLoaded event has named an ad network for this unit, so the placement becomes
    // "daily_emptynetwork". After a load from AdMob the second part would be the network's name,
    // as in "shop_AdMob" further down.
    vendors->ads.ready = {"inter-unit"};
    SDKInstance::ShowAd(Redizad::ISADType::Interstitial, "daily");
    EXPECT_EQ(vendors->ads.CallsTo("ShowInterstitial").at(0).args,
              (std::vector<std::string>{"inter-unit", "daily_emptynetwork"}));
    // A result with no module ready for it would wait in HotfixMethods, so an empty queue shows
    // that the Null type produced none.
    SDKInstance::ShowAd(Redizad::ISADType::Null, "daily");
    EXPECT_TRUE(Redizad::HotfixCallQueue::HotfixMethods.empty());

    SDKInstance::ShowMaxAdCreativeDebugger();
    SDKInstance::ShowMaxAdMediationDebugger();
    // The log lines below report MaxSdkInitCompleted=True, so it is not a missing start that holds
    // the debugger back.
    EXPECT_EQ(vendors->ads.CountOf("ShowCreativeDebugger"), 0);
    EXPECT_TRUE(capture->Contains("MaxSdk.ShowCreativeDebugger: MaxSdkInitCompleted=True"));
    EXPECT_TRUE(capture->Contains("MaxSdk.ShowMediationDebugger: MaxSdkInitCompleted=True"));

    // A desktop build sends no result at all.
    plugin.reset();
    // The ready list holds just "inter-unit", so this rewarded request has nothing to show, and
    // even that outcome must not be queued.
    SDKInstance::ShowAd(Redizad::ISADType::RewardedVideo, "daily");
    EXPECT_TRUE(Redizad::HotfixCallQueue::HotfixMethods.empty());
}

}  // namespace

namespace {

class SDKAdsTest : public rztest::SDKTest {
protected:
    void SetUp() override {
        SDKTest::SetUp();
        ConfigureEverything();
        sdk = AddOrchestrator();
        SDKInstance::OnSDKInited = [](int) {};
        Frames(9);
        vendors->ads.onSdkInitialized();
        // Drops the calls recorded during the start, so the load and show counts in the tests
        // begin at zero.
        vendors->ads.ClearCalls();
        AttachModule();
        // Ad results are held back until the module reports UserReady. Reporting it here lets them
        // through at once; the clear that follows removes what the report itself released.
        Redizad::HotfixCallQueue::OnSetHotfixStatus(Redizad::HotfixStatusType::UserReady);
        delivered.clear();
    }
    int Loads(const char* method) { return vendors->ads.CountOf(method); }
    SDKInstance* sdk = nullptr;
};

// The n-th consecutive failure waits 2^min(6,n) s (rewarded) or 2*min(6,n) s (interstitial).
TEST_F(SDKAdsTest, LoadFailuresRetryWithCappedDelays) {
    struct Kind {
        const char* name;
        platform::AdsSdk::AdEvents& events;
        const char* loadMethod;
        std::vector<int> delays;
    };
    // The lists run past the cap on purpose: failures 7 and 8 of the rewarded ad still wait 64 s,
    // and failure 7 of the interstitial still waits 12 s.
    Kind kinds[] = {
        {"rewarded", vendors->ads.rewarded, "LoadRewardedAd", {2, 4, 8, 16, 32, 64, 64, 64}},
        {"interstitial", vendors->ads.interstitial, "LoadInterstitial", {2, 4, 6, 8, 10, 12, 12}},
    };
    for (auto& k : kinds) {
        SCOPED_TRACE(k.name);
        for (std::size_t n = 0; n < k.delays.size(); ++n) {
            SCOPED_TRACE(n + 1);
            const int before = Loads(k.loadMethod);
            k.events.onLoadFailed("unit", "no fill");
            // Stops one frame short of the delay: for 2 s that is 19 frames of 0.1 s, or 1.9 s,
            // with no new load yet. The two frames after it reach 2.1 s, which leaves room for
            // rounding in the summed frame times.
            Frames(k.delays[n] * 10 - 1, 0.1f);
            EXPECT_EQ(Loads(k.loadMethod), before);
            Frames(2, 0.1f);
            EXPECT_EQ(Loads(k.loadMethod), before + 1);
        }
        // A success resets the count: the next failure waits the first delay again.
        k.events.onLoaded("unit", {"unit", "net", 0, "NONE", "ad"});
        const int before = Loads(k.loadMethod);
        k.events.onLoadFailed("unit", "no fill");
        // 21 frames make 2.1 s, enough for the first delay of 2 s but far too short for the capped
        // 64 s or 12 s, so a load here proves that the count was reset.
        Frames(21, 0.1f);
        EXPECT_EQ(Loads(k.loadMethod), before + 1);
    }
    // The cap limits the delay and not the counter, which is why the log reaches 8 and 7.
    EXPECT_TRUE(capture->Contains("MaxSdk.OnRewardedAdLoadFailedEvent: RetryAttempt=8"));
    EXPECT_TRUE(capture->Contains("MaxSdk.OnInterstitialLoadFailedEvent: RetryAttempt=7"));
}

TEST_F(SDKAdsTest, ShowResultsReachTheModule) {
    using Info = platform::AdsSdk::AdInfo;
    auto& rewarded = vendors->ads.rewarded;
    auto& inter = vendors->ads.interstitial;
    vendors->ads.ready = {"rewarded-unit", "inter-unit"};
    rewarded.onLoaded("rewarded-unit", Info{"rewarded-unit", "AdMob", 0, "NONE", "ad"});

    // Rewarded, watched to the reward.
    SDKInstance::ShowAd(Redizad::ISADType::RewardedVideo, "shop");
    EXPECT_EQ(vendors->ads.CallsTo("ShowRewardedAd").at(0).args[1], "shop_AdMob");
    const Info paid{"rewarded-unit", "AdMob", 0.013, "exact", "ad"};
    // Revenue is reported to the module by itself, and the amount is repeated in the close result.
    // The reward has to arrive before onHidden for that close to count as "succ".
    rewarded.onRevenuePaid("rewarded-unit", paid);
    rewarded.onReceivedReward("rewarded-unit", paid);
    rewarded.onHidden("rewarded-unit", paid);
    // Rewarded, closed before the reward.
    SDKInstance::ShowAd(Redizad::ISADType::RewardedVideo, "shop");
    // The event still carries the paid info, but this showing had no revenue or reward event. The
    // result must be fail, 0 and NONE, with nothing left over from the 0.013 of the showing
    // before.
    rewarded.onHidden("rewarded-unit", paid);
    // Interstitial displayed, then closed; one failing to display.
    SDKInstance::ShowAd(Redizad::ISADType::Interstitial, "level");
    inter.onDisplayed("inter-unit", paid);
    // An interstitial takes its revenue from the info given at closing: onDisplayed said 0.013,
    // and the module gets 1.5e-05.
    inter.onHidden("inter-unit", Info{"inter-unit", "Unity", 1.5e-05, "estimated", "ad"});
    inter.onDisplayFailed("inter-unit", "broken", paid);

    EXPECT_EQ(delivered, (std::vector<std::string>{
                             "OnAdRevenued(0.013|exact)",
                             "OnAdClose(succ|0.013|exact)",
                             "OnAdClose(fail|0|NONE)",
                             "OnAdClose(succ|1.5e-05|estimated)",
                             "OnAdClose(not_load|0|NONE)",
                         }));
    // Every close and display failure loads the next ad of its kind.
    EXPECT_EQ(Loads("LoadRewardedAd"), 2);
    EXPECT_EQ(Loads("LoadInterstitial"), 2);
    EXPECT_EQ(vendors->ads.CallsTo("ShowInterstitial").at(0).args[1], "level_emptynetwork");
}

TEST(SDKRevenueText, IsTheShortestTextThatReadsBackTheSameWhateverTheLocale) {
    struct Case {
        double value;
        const char* text;
    };
    // The shorter of plain and exponent notation wins: 0.0001 takes six characters and "1e-04"
    // five, while 0.013 is shorter as it stands. 0.1 + 0.2 needs all 17 digits to read back as the
    // same double.
    const Case cases[] = {
        {0, "0"},           {2, "2"},           {0.013, "0.013"},  {0.0001, "1e-04"},
        {1.5e-05, "1.5e-05"}, {1234.5, "1234.5"}, {123456789012345.0, "123456789012345"},
        {1e15, "1e+15"},    {-0.5, "-0.5"},     {1e-100, "1e-100"}, {0.1 + 0.2, "0.30000000000000004"},
    };
    // A decimal comma in the process locale changes nothing.
    const std::locale before = std::locale::global(std::locale::classic());
    try {
        // If the locale is missing, its constructor throws before the global locale is touched, so
        // the classic one set above stays in force.
        std::locale::global(std::locale("de_DE.UTF-8"));
    } catch (const std::runtime_error&) {
        // The locale is not installed here; the classic one is checked.
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string text = SDKInstance::RevenueText(c.value);
        EXPECT_EQ(text, c.text);
        // from_chars leaves its target alone when parsing fails. Starting from 1, which is not
        // among the values, makes a failed parse visible even for the case 0.
        double back = 1;
        std::from_chars(text.data(), text.data() + text.size(), back);
        EXPECT_EQ(back, c.value);
    }
    // The locale is process-wide and would leak into later tests. The loop uses EXPECT and not
    // ASSERT, so a failed case still gets here.
    std::locale::global(before);
}

}  // namespace

namespace {

TEST_F(SDKServicesTest, PaypalElementsStayAsTheyAreWhateverTheAttribution) {
    auto* object = engine->CreateObject("PayPalButton");
    object->AddComponent<Redizad::iOSPaypalElement>();
    Frames(2);
    // The component removes itself within two frames, while its object stays active.
    EXPECT_EQ(object->GetComponent<Redizad::iOSPaypalElement>(), nullptr);
    EXPECT_TRUE(object->ActiveSelf());
    ConfigureEverything();
    SDKInstance::InitAppsFlyer();
    platform::Vendors::Attribution().onConversionDataSuccess(R"({"af_status":"Non-organic"})");
    EXPECT_FALSE(Redizad::iOSPaypalController::IsNonOrganic());
    EXPECT_TRUE(object->ActiveSelf());
}

}  // namespace

namespace {

TEST_F(SDKServicesTest, PushOperationsLogTheirAnswers) {
    ConfigureEverything();
    SDKInstance::InitOneSignal();
    vendors->push.externalIdSucceeds = false;
    SDKInstance::SetOneSExternalUserId("user-9");
    EXPECT_TRUE(capture->Contains("OneSignal => Calling SetExternalUserId(<b>user-9</b>) and awaiting result..."));
    // The index is negative when the line is missing, so the ASSERT has to come before it is used
    // to look up the level.
    const int failed = capture->IndexOf("OneSignal => SetExternalUserId failed");
    ASSERT_GE(failed, 0);
    EXPECT_EQ(capture->Lines()[failed].level, platform::LogLevel::Error);

    SDKInstance::OneSignalPromptForPush();
    EXPECT_TRUE(capture->Contains("Prompt completed with Authorized"));

    SDKInstance::SendOneSPushToSelf();
    Json posted = Json::parse(vendors->push.CallsTo("PostNotification").at(0).args[0]);
    EXPECT_EQ(posted["include_player_ids"], Json::array({"push-user-0001"}));
    // rfind with position 0 matches at the start only, so this is a prefix test. The six
    // characters after the prefix are checked by their number alone.
    EXPECT_EQ(posted["contents"]["en"].get<std::string>().rfind("Test Message: ", 0), 0u);
    EXPECT_EQ(posted["contents"]["en"].get<std::string>().size(), std::string("Test Message: ").size() + 6);
    EXPECT_TRUE(capture->Contains(R"(OneSignal => Notification sent with result <b>{"id":"n-1"}</b>)"));
    EXPECT_EQ(SDKInstance::GetOneSPushUserId(), "push-user-0001");

    SDKInstance::SetOneSRequiresPrivacyConsent();
    // The second call is refused with a log line and does not reach the SDK, so the requirement
    // cannot be switched off again this way.
    SDKInstance::SetOneSRequiresPrivacyConsent();
    EXPECT_TRUE(vendors->push.RequiresPrivacyConsent());
    EXPECT_EQ(vendors->push.CountOf("SetRequiresPrivacyConsent"), 1);
    EXPECT_TRUE(capture->Contains("Toggling RequiresPrivacyConsent to <b>True</b>"));
    EXPECT_EQ(capture->Count("Cannot toggle RequiresPrivacyConsent from TRUE to FALSE"), 1);
}

TEST_F(SDKServicesTest, AttributionWithoutConversionDataNeverReachesTheModule) {
    // Sets the key alone and leaves the other settings at their defaults; conversion data is then
    // off, and no handler is registered that could fill AFOrganic.
    Redizad::SDKAppSettings::source = [] {
        Redizad::SDKAppSettings s;
        s.AF_DEV_KEY = "af-key";
        return s;
    };
    SDKInstance::InitAppsFlyer();
    EXPECT_EQ(vendors->attribution.CallsTo("InitSDK").at(0).args[2], "false");
    EXPECT_FALSE(static_cast<bool>(vendors->attribution.onConversionDataSuccess));
    EXPECT_FALSE(SDKInstance::AFOrganic.has_value());

    // Values are recorded as key=value, with package_name added after the caller's own.
    SDKInstance::SendAFEvent("level_up", {{"level", "3"}});
    EXPECT_EQ(vendors->attribution.CallsTo("SendEvent").at(0).args,
              (std::vector<std::string>{"level_up", "level=3", "package_name=" + engine->App().packageId}));
}

TEST_F(SDKServicesTest, FacebookThatFailsToStartSaysSo) {
    ConfigureEverything();
    vendors->social.initSucceeds = false;
    SDKInstance::InitFacebookSDK();
    EXPECT_TRUE(capture->Contains("Facebook: Failed to Initialize the Facebook SDK"));
    // A failed start must leave the service off: the app is not activated, and the event logged
    // afterwards is dropped.
    EXPECT_EQ(vendors->social.CountOf("ActivateApp"), 0);
    SDKInstance::LogFBEvent("e", std::nullopt);
    EXPECT_EQ(vendors->social.CountOf("LogAppEvent"), 0);
}

TEST_F(SDKServicesTest, BillingRequestsAndAnswersPassUnchanged) {
    auto* billing =
        engine->CreateObject(Redizad::GooglePlayUtil::kObjectName)->AddComponent<Redizad::GooglePlayUtil>();
    // The component needs a frame to start before Inst is set and the plug-in has received its
    // Init.
    Frames(1);
    EXPECT_EQ(Redizad::GooglePlayUtil::Inst.Get(), billing);
    ASSERT_EQ(plugin->CountOf("Init"), 1);
    EXPECT_TRUE(plugin->CallsTo("Init")[0].instance);

    plugin->SetResult("appQuerySkuDetails", std::string(R"([{"sku":"gold"}])"));
    plugin->SetResult("appLaunchBillingFlow", -3);
    EXPECT_EQ(SDKInstance::QuerySkuDetailsGooglePay(), R"([{"sku":"gold"}])");
    EXPECT_EQ(SDKInstance::LaunchBillingFlowGooglePay("gold"), -3);
    SDKInstance::SetGameReadyGooglePay(true);
    EXPECT_EQ(plugin->CallsTo("appSetGameReady").at(0).args, (platform::JavaArgs{true}));
    // Pausing must not ask for a review. Unpausing and the direct launch then bring the count to
    // two.
    Redizad::GooglePlayUtil::GoogleReview_PauseGame();
    EXPECT_EQ(plugin->CountOf("appLaunchReviewFlow"), 0);
    Redizad::GooglePlayUtil::GoogleReview_UnPauseGame();
    SDKInstance::LaunchReviewFlowGooglePay();
    EXPECT_EQ(plugin->CountOf("appLaunchReviewFlow"), 2);

    // A pay message made while the module loads waits, in order with the other queued calls.
    AttachModule();
    // DllLoaded comes before GameInited, so both calls below are queued. The frame after
    // PostMessage hands the pay message over while that state still holds; reporting GameInited
    // then releases the two in the order they were made.
    Redizad::HotfixCallQueue::OnSetHotfixStatus(Redizad::HotfixStatusType::DllLoaded);
    SDKInstance::OneSignalEvent("notificationOpened", "{}");
    plugin->PostMessage(Redizad::GooglePlayUtil::kObjectName, "OnReceivePayMessage", "paid:gold");
    Frames(1);
    Redizad::HotfixCallQueue::OnSetHotfixStatus(Redizad::HotfixStatusType::GameInited);
    EXPECT_EQ(delivered, (std::vector<std::string>{"OneSignalEvent(notificationOpened|{})", "OnPayMsg(paid:gold)"}));
}

}  // namespace
