// The thin service operations the module and the shell call, over the recording SDK stand-ins.
#include "shell/net/ClientLog.h"
#include "shell/sdk/android/AppCallJava.h"
#include "tests/sdk/SDKFixture.h"

namespace {

using platform::Json;
using Redizad::SDKInstance;

class SDKServicesTest : public rztest::SDKTest {};

TEST_F(SDKServicesTest, AnalyticsStartsOnceAndCarriesTheWatchdogRecords) {
    ConfigureEverything();
    SDKInstance::SendTAEvent("early", std::nullopt);
    SDKInstance::InitThinkingAnalytics(1700000000000LL);
    SDKInstance::InitThinkingAnalytics(1700000001000LL);
    Redizad::NetWork::ClientLog::Send(Json{{"type", "req"}});
    SDKInstance::SendTAEvent("app_start", Json{{"k", 1}});

    EXPECT_EQ(vendors->analytics.CountOf("StartThinkingAnalytics"), 1);
    EXPECT_NE(engine->Find("ThinkingAnalyticsAPI"), nullptr);
    auto calibrations = vendors->analytics.CallsTo("CalibrateTime");
    ASSERT_EQ(calibrations.size(), 2u);
    EXPECT_EQ(calibrations[1].args[0], "1700000001000");
    auto tracks = vendors->analytics.CallsTo("Track");
    ASSERT_EQ(tracks.size(), 3u);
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
    const Case cases[] = {
        {"coins_100", "coins", "100"}, {"__coins__100_", "coins", "100"}, {"a_b_c", nullptr, nullptr},
        {"coins", nullptr, nullptr},   {"_", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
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
            EXPECT_FALSE(params.contains("fb_content_type"));
            EXPECT_FALSE(params.contains("fb_content_id"));
        }
    }
}

TEST_F(SDKServicesTest, FacebookCoveringTheGamePausesIt) {
    ConfigureEverything();
    SDKInstance::InitFacebookSDK();
    vendors->social.RaiseHideGame(false);
    EXPECT_EQ(engine->TimeScale(), 0.0f);
    vendors->social.RaiseHideGame(true);
    EXPECT_EQ(engine->TimeScale(), 1.0f);
}

TEST_F(SDKServicesTest, ServicesThatAreOffStayQuiet) {
    // Nothing configured, nothing started.
    SDKInstance::InitBugly();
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
    EXPECT_EQ(SDKInstance::GetOneSPushUserId(), "NULL_OneS_UserId_" + Redizad::AppCallJava::GetDeviceUID());
    // With the settings there, Bugly starts and takes the user id.
    ConfigureEverything();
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

    vendors->ads.ready = {"inter-unit"};
    SDKInstance::ShowAd(Redizad::ISADType::Interstitial, "daily");
    EXPECT_EQ(vendors->ads.CallsTo("ShowInterstitial").at(0).args,
              (std::vector<std::string>{"inter-unit", "daily_emptynetwork"}));
    SDKInstance::ShowAd(Redizad::ISADType::Null, "daily");
    EXPECT_TRUE(Redizad::HotfixCallQueue::HotfixMethods.empty());

    SDKInstance::ShowMaxAdCreativeDebugger();
    SDKInstance::ShowMaxAdMediationDebugger();
    EXPECT_EQ(vendors->ads.CountOf("ShowCreativeDebugger"), 0);
    EXPECT_TRUE(capture->Contains("MaxSdk.ShowCreativeDebugger: MaxSdkInitCompleted=True"));
    EXPECT_TRUE(capture->Contains("MaxSdk.ShowMediationDebugger: MaxSdkInitCompleted=True"));

    // A desktop build sends no result at all.
    plugin.reset();
    SDKInstance::ShowAd(Redizad::ISADType::RewardedVideo, "daily");
    EXPECT_TRUE(Redizad::HotfixCallQueue::HotfixMethods.empty());
}

}  // namespace
