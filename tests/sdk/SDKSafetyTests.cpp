// The services under hostile or late SDK answers, test builds, and the secrets they must keep out of
// the log. Every test of the fixture also scans the log and the stand-ins' traces for the secrets.
#include <stdexcept>

#include "shell/sdk/SafeCallback.h"
#include "shell/sdk/android/GooglePlayUtil.h"
#include "tests/sdk/SDKFixture.h"

namespace {

using platform::Json;
using Redizad::SDKInstance;
using S = Redizad::HotfixStatusType;

// Starts the orchestrator with full settings when a test asks for it, and otherwise leaves the
// test to set the settings and call the static methods itself.
class SDKSafetyTest : public rztest::SDKTest {
protected:
    // A started orchestrator with every service configured; the module is at UserReady.
    void Start(bool testBuild = false) {
        ConfigureEverything();
        if (testBuild) {
            // Copied first and captured by value, because the next line replaces the source. A
            // lambda that called the static source instead would call itself without end.
            auto base = Redizad::SDKAppSettings::source;
            Redizad::SDKAppSettings::source = [base] {
                Redizad::SDKAppSettings s = base();
                s.IS_TEST_APP = true;
                return s;
            };
        }
        SDKInstance::OnSDKInited = [](int) {};
        AddOrchestrator();
        Frames(9);
        AttachModule();
        Redizad::HotfixCallQueue::OnSetHotfixStatus(S::UserReady);
        // Drops what the start itself had queued and the new state has just released, so that
        // tests see only their own calls.
        delivered.clear();
    }
    // The text argument of the first call to `method`. It sits at index 1; with no such call, or
    // an argument of another type, this throws and the test fails.
    std::string PluginText(const char* method) {
        return std::get<std::string>(plugin->CallsTo(method).at(0).args.at(1));
    }
};

// Needs no engine, so it runs outside the fixture with its own log capture.
TEST(SDKSafeCallback, AnErrorInsideAHandlerIsLoggedAndEndsOnlyThatHandler) {
    platform::LogCapture capture;
    // The wrapper keeps the handler's return type. With 0 the handler returns its 7; with 1 it
    // throws, and the caller gets the type's zero value instead of the exception.
    auto failing = Redizad::SafeCallback("Test.Handler", [](int n) -> int {
        if (n > 0) throw std::runtime_error("broken answer");
        return 7;
    });
    EXPECT_EQ(failing(0), 7);
    EXPECT_EQ(failing(1), 0);
    EXPECT_TRUE(capture.Contains("Test.Handler failed: broken answer"));
    // A thrown int carries no message, so the log line names only the handler.
    auto throwsAnything = Redizad::SafeCallback("Test.Other", [] { throw 3; });
    throwsAnything();
    EXPECT_TRUE(capture.Contains("Test.Other failed"));
}

// Each way an ad can end, raised late by the SDK as it would be, with what the module receives.
TEST_F(SDKSafetyTest, EveryWayAnAdEndsHasItsCloseResult) {
    using Info = platform::AdsSdk::AdInfo;
    struct Case {
        const char* name;
        Redizad::ISADType kind;
        bool ready;
        std::vector<const char*> events;  // in the order the SDK raises them after the show
        const char* delivered;            // the module's last call
    };
    // For a rewarded ad the reward decides between succ and fail; for an interstitial it is having
    // been displayed. A failed display counts as not_load, the same as an ad that was never ready.
    // Revenue and precision go out only with succ, otherwise as 0 and NONE.
    const Case cases[] = {
        {"rewarded watched",
         Redizad::ISADType::RewardedVideo,
         true,
         {"displayed", "reward", "hidden"},
         "OnAdClose(succ|0.013|exact)"},
        {"rewarded closed before its reward",
         Redizad::ISADType::RewardedVideo,
         true,
         {"displayed", "hidden"},
         "OnAdClose(fail|0|NONE)"},
        {"rewarded failing to display",
         Redizad::ISADType::RewardedVideo,
         true,
         {"displayFailed"},
         "OnAdClose(not_load|0|NONE)"},
        {"rewarded not loaded", Redizad::ISADType::RewardedVideo, false, {}, "OnAdClose(not_load|0|NONE)"},
        {"interstitial displayed",
         Redizad::ISADType::Interstitial,
         true,
         {"displayed", "hidden"},
         "OnAdClose(succ|0.013|exact)"},
        {"interstitial hidden undisplayed",
         Redizad::ISADType::Interstitial,
         true,
         {"hidden"},
         "OnAdClose(fail|0|NONE)"},
        {"interstitial failing to display",
         Redizad::ISADType::Interstitial,
         true,
         {"displayFailed"},
         "OnAdClose(not_load|0|NONE)"},
        {"interstitial not loaded", Redizad::ISADType::Interstitial, false, {}, "OnAdClose(not_load|0|NONE)"},
    };
    Start();
    auto& ads = vendors->ads;
    // Raised by hand, because loading ads waits for this event.
    vendors->ads.onSdkInitialized();
    // 0.013 and "exact" come back in the close results of the successful cases.
    const Info paid{"", "AppLovin", 0.013, "exact", "ad"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool rewarded = c.kind == Redizad::ISADType::RewardedVideo;
        const std::string unit = rewarded ? "rewarded-unit" : "inter-unit";
        auto& events = rewarded ? ads.rewarded : ads.interstitial;
        ads.ready.clear();
        if (c.ready) ads.ready.insert(unit);
        delivered.clear();
        SDKInstance::ShowAd(c.kind, "shop");
        int frame = 0;
        // Converted to std::string so that the comparisons below compare text and not pointers.
        for (const std::string event : c.events) {
            ads.Later(++frame * 2, [&events, event, unit, paid] {
                if (event == "displayed") events.onDisplayed(unit, paid);
                if (event == "reward") events.onReceivedReward(unit, paid);
                if (event == "hidden") events.onHidden(unit, paid);
                if (event == "displayFailed") events.onDisplayFailed(unit, "broken", paid);
            });
        }
        // Runs exactly to the last event. For the not loaded cases this is zero frames, so their
        // answer has to come from inside ShowAd.
        Frames(frame * 2);
        EXPECT_EQ(ads.PendingEvents(), 0);
        ASSERT_FALSE(delivered.empty());
        EXPECT_EQ(delivered.back(), c.delivered);
        // One answer for each show: "hidden" after "displayed" must not close the ad a second
        // time.
        EXPECT_EQ(delivered.size(), 1u);
    }
}

TEST_F(SDKSafetyTest, PlacementsNameTheLastLoadedNetworkAndOnlyDevicesShowAnything) {
    Start();
    auto& ads = vendors->ads;
    ads.onSdkInitialized();
    ads.ready = {"rewarded-unit", "inter-unit"};
    // No load has been reported yet, so the placement gets "emptynetwork" in place of a network
    // name.
    SDKInstance::ShowAd(Redizad::ISADType::RewardedVideo, "daily");
    // Reports a load for the rewarded unit only. The second rewarded show then carries that
    // network, while the interstitial still has none: the last network is kept for each kind
    // separately.
    ads.Later(3, [&ads] { ads.rewarded.onLoaded("rewarded-unit", {"rewarded-unit", "Mintegral", 0, "NONE", "ad"}); });
    Frames(3);
    SDKInstance::ShowAd(Redizad::ISADType::RewardedVideo, "daily");
    SDKInstance::ShowAd(Redizad::ISADType::Interstitial, "daily");
    const auto shown = ads.CallsTo("ShowRewardedAd");
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].args[1], "daily_emptynetwork");
    EXPECT_EQ(shown[1].args[1], "daily_Mintegral");
    EXPECT_EQ(ads.CallsTo("ShowInterstitial").at(0).args[1], "daily_emptynetwork");
    EXPECT_TRUE(capture->Contains("MaxSdk.ShowRewardedAd: Placement=daily_Mintegral"));

    // Kind Null, and any kind on a desktop build, neither shows nor answers.
    ads.ClearCalls();
    SDKInstance::ShowAd(Redizad::ISADType::Null, "daily");
    // Without the plug-in the process counts as a desktop build, although the ad units are still
    // marked ready.
    plugin.reset();
    SDKInstance::ShowAd(Redizad::ISADType::RewardedVideo, "daily");
    SDKInstance::ShowAd(Redizad::ISADType::Interstitial, "daily");
    EXPECT_TRUE(ads.Calls().empty());
    // The module is at UserReady, so an answer would show up here at once; the check on the queue
    // below rules out one that is still waiting.
    EXPECT_TRUE(delivered.empty());
    EXPECT_TRUE(Redizad::HotfixCallQueue::HotfixMethods.empty());
}

TEST_F(SDKSafetyTest, WithoutServerSettingsTheBuildsAdDefaultsAreUsed) {
    Redizad::SDKAppSettings::source = [] {
        Redizad::SDKAppSettings s;
        s.maxAdDefaultSdkKey = "build-key";
        s.maxAdDefaultRewardedUnitId = "00000000000000a1";
        s.maxAdDefaultInterstitialUnitId = "00000000000000b2";
        return s;
    };
    // The key is delivered but empty and the two unit ids are absent. Both count as not
    // configured, so all three values come from the build settings.
    Redizad::SDKKeyValues::Init(Json{{"max_ad_key", ""}});
    SDKInstance::InitMaxSdk();
    // The initialisation only sets the key and starts the SDK; the first loads follow this event.
    vendors->ads.onSdkInitialized();
    EXPECT_EQ(vendors->ads.CallsTo("SetSdkKey").at(0).args[0], "build-key");
    EXPECT_EQ(vendors->ads.CallsTo("LoadRewardedAd").at(0).args[0], "00000000000000a1");
    EXPECT_EQ(vendors->ads.CallsTo("LoadInterstitial").at(0).args[0], "00000000000000b2");
}

TEST_F(SDKSafetyTest, DebuggersOpenOnlyForAStartedTestBuild) {
    struct Case {
        bool testBuild;
        bool started;
        bool opens;
        const char* flag;
    };
    // Opening needs both a test build and a finished initialisation. The warning prints only the
    // second, so a started release build is refused with "True" in its log line.
    const Case cases[] = {
        {true, true, true, "True"},
        {true, false, false, "False"},
        {false, true, false, "True"},
        {false, false, false, "False"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.testBuild ? "test build, " : "release build, ") + c.flag);
        Redizad::SDKAppSettings::source = [test = c.testBuild] {
            Redizad::SDKAppSettings s;
            s.IS_TEST_APP = test;
            return s;
        };
        // Set directly, which tries each combination without running a start.
        SDKInstance::MaxSdkInitCompleted = c.started;
        vendors->ads.ClearCalls();
        capture->Clear();
        SDKInstance::ShowMaxAdCreativeDebugger();
        SDKInstance::ShowMaxAdMediationDebugger();
        EXPECT_EQ(vendors->ads.CountOf("ShowCreativeDebugger"), c.opens ? 1 : 0);
        EXPECT_EQ(vendors->ads.CountOf("ShowMediationDebugger"), c.opens ? 1 : 0);
        for (const char* which : {"ShowCreativeDebugger", "ShowMediationDebugger"}) {
            const std::string warning = std::string("MaxSdk.") + which + ": MaxSdkInitCompleted=" + c.flag;
            // The warning appears exactly when nothing opens, once for each debugger.
            EXPECT_EQ(capture->Count(warning), c.opens ? 0 : 1) << warning;
        }
    }
}

TEST_F(SDKSafetyTest, TestBuildsSendNoAttributionAndNoFacebookPurchase) {
    Start(/*testBuild=*/true);
    SDKInstance::SendAFEvent("level_up", {{"level", "3"}});
    SDKInstance::SetAppsFlyerUserId("u-1");
    SDKInstance::LogFBPurchaseEvent(4.99, "USD", Json{{"purchase_name", "gems_500"}});
    EXPECT_EQ(vendors->attribution.CountOf("SendEvent"), 0);
    EXPECT_EQ(vendors->attribution.CountOf("SetCustomerUserId"), 0);
    EXPECT_EQ(vendors->social.CountOf("LogPurchase"), 0);
    // Plain app events and the purchase event of the attribution component still go out.
    SDKInstance::LogFBEvent("tutorial_done", std::nullopt);
    host->GetComponent<SDKInstance>()->Send_Purchase_Event("USD", "4.99", "1");
    EXPECT_EQ(vendors->social.CountOf("LogAppEvent"), 1);
    // The values are listed by key in alphabetical order, not in the order of the arguments: the
    // quantity comes before the revenue although it is passed last.
    EXPECT_EQ(vendors->attribution.CallsTo("SendEvent").at(0).args,
              (std::vector<std::string>{"af_purchase", "af_currency=USD", "af_quantity=1", "af_revenue=4.99"}));
}

TEST_F(SDKSafetyTest, SecretsReachOnlyTheCallsThatNeedThem) {
    Start();
    SDKInstance::LaunchKYCSdk(rztest::kKycAccessToken);
    SDKInstance::UpdateRiskifiedSessionToken(rztest::kRiskifiedSessionToken);
    EXPECT_EQ(PluginText("LaunchKYCSdk"),
              std::string(R"({"accessToken":")") + rztest::kKycAccessToken + R"(","language":"en"})");
    EXPECT_EQ(PluginText("UpdateRiskifiedSessionToken"), rztest::kRiskifiedSessionToken);
    // The Facebook SDK got its client token; its trace and the log show only its length.
    EXPECT_EQ(vendors->social.CallsTo("Init").at(0).args[1],
              std::string(std::char_traits<char>::length(rztest::kFacebookClientToken), '*'));

    // A Facebook start without an app id names the token masked.
    SDKInstance::InitFacebookSDK();
    // Has the client token but no app id, so the Facebook start is refused and its error line
    // names both settings.
    Redizad::SDKAppSettings::source = [] {
        Redizad::SDKAppSettings s;
        s.FACEBOOK_CLIENT_TOKEN = rztest::kFacebookClientToken;
        return s;
    };
    SDKInstance::InitFacebookSDK();
    EXPECT_TRUE(capture->Contains("初始化Facebook失败 FACEBOOK_APP_ID = ; FACEBOOK_CLIENT_TOKEN = ***************"));
}

TEST_F(SDKSafetyTest, PayMessagesReachTheModuleWholeAndTheLogWithoutTheirTokens) {
    Start();
    // The plug-in addresses its messages by object name, so the bridge has to sit on an object
    // with exactly this name. The frame after it lets the component start.
    engine->CreateObject(Redizad::GooglePlayUtil::kObjectName)->AddComponent<Redizad::GooglePlayUtil>();
    Frames(1);
    const std::string token = rztest::kPurchaseToken;
    // A purchase as JSON text that is itself stored as a string inside other JSON, so its token is
    // one level deeper than a plain search of fields would reach.
    const std::string inner = R"({"orderId":"GPA.1","purchaseToken":")" + token + R"("})";
    struct Case {
        std::string message;
        std::string logged;
    };
    // The token is masked as a plain field and also inside JSON held in a string. Text that cannot
    // be parsed is logged only by its size: "paid|" is 5 bytes and the token 14, so the line says
    // 19 bytes.
    const Case cases[] = {
        {R"({"code":0,"sku":"gold","purchaseToken":")" + token + R"("})",
         R"({"code":0,"sku":"gold","purchaseToken":"***"})"},
        {Json{{"purchases", Json::array({Json{{"originalJson", inner}, {"signature", "sig"}}})}}.dump(),
         R"({"purchases":[{"originalJson":"{\"orderId\":\"GPA.1\",\"purchaseToken\":\"***\"}","signature":"sig"}]})"},
        {"paid|" + token, "(" + std::to_string(5 + token.size()) + " bytes, not JSON)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logged);
        delivered.clear();
        plugin->PostMessage(Redizad::GooglePlayUtil::kObjectName, "OnReceivePayMessage", c.message);
        Frames(1);
        // The masking applies to the log alone; the module needs the real token and gets the
        // message unchanged.
        EXPECT_EQ(delivered, (std::vector<std::string>{"OnPayMsg(" + c.message + ")"}));
        EXPECT_TRUE(capture->Contains("GooglePlayUtil.OnReceivePayMessage=>" + c.logged));
    }
}

TEST_F(SDKSafetyTest, HostileAnswersAreRefusedOrWrittenSafely) {
    Start();
    // Conversion data nested past any real answer is refused and never reaches the module.
    std::string deep = R"({"af_status":"Organic","x":)" + std::string(40, '[') + std::string(40, ']') + "}";
    // The text is captured by value because the handler runs two frames later. Both answers are
    // due in the same frame, so the refusal of the first must not stop the second from being
    // handled.
    vendors->attribution.Later(2, [this, deep] { vendors->attribution.onConversionDataSuccess(deep); });
    vendors->attribution.Later(2, [this] { vendors->attribution.onConversionDataSuccess("not json"); });
    Frames(2);
    EXPECT_EQ(capture->Count("AppsFlyer conversion data is refused: "), 2);
    // The nested answer had a readable af_status, so an unset value shows that it was refused
    // before any field was used.
    EXPECT_FALSE(SDKInstance::AFOrganic.has_value());
    EXPECT_TRUE(Redizad::HotfixCallQueue::HotfixMethods.empty());

    // Texts for the plug-in go through the JSON writer: quotes and line breaks escaped, broken UTF-8
    // replaced, never a thrown error or a changed object.
    SDKInstance::ShowConversationAIHelp(1, "say \"hi\"\n\\ \xff");
    const auto sent = platform::TryParseJson(PluginText("ShowConversationAIHelp"));
    ASSERT_TRUE(sent.has_value());
    // Exactly two fields: the quotes in the text did not end the string early and add another one.
    EXPECT_EQ(sent->size(), 2u);
    // The lone byte FF is not valid UTF-8 and comes back as the replacement character U+FFFD,
    // which is EF BF BD in UTF-8. The rest of the text survives unchanged.
    EXPECT_EQ((*sent)["welcome"], "say \"hi\"\n\\ \xEF\xBF\xBD");

    // Late push answers arrive on a later frame; an answer that is not JSON cannot be written.
    vendors->push.answerAfterFrames = 3;
    vendors->push.postAnswer = std::string("{broken");
    SDKInstance::SendOneSPushToSelf();
    // The answer is due after three frames. Finding no line after two shows that it comes from
    // handling the answer and not from sending the request.
    Frames(2);
    EXPECT_FALSE(capture->Contains("OneSignal => Could not serialize result of PostNotification"));
    Frames(1);
    EXPECT_TRUE(capture->Contains("OneSignal => Could not serialize result of PostNotification"));
}

}  // namespace
