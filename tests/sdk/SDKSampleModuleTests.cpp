// Every service callback through its real route (the fake plug-in's messages, the SDK stand-ins'
// late events, the orchestrator, the call queue) into the sample module of module/, which reports its
// readiness states over a few seconds: each callback arrives once the module has reached its state,
// the ones of one state in arrival order.
#include "shell/sdk/android/GooglePlayUtil.h"
#include "tests/hotfix_host/HostFixture.h"
#include "tests/sdk/SDKFixture.h"

namespace {

using Redizad::SDKInstance;
using S = Redizad::HotfixStatusType;
using rztest::SampleModule;

class SDKSampleModuleTest : public rztest::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        SDKInstance::ResetForTests();
        Redizad::SDKKeyValues::ResetForTests();
        vendors = std::make_unique<platform::RecordingVendors>(platform::Vendors::UseRecording());
        plugin = std::make_unique<platform::FakeAppPlugin>();
        rztest::ConfigureEveryService();
    }
    void TearDown() override {
        EXPECT_EQ(rztest::SecretSightings(*capture, vendors.get(), plugin.get()), std::vector<std::string>{});
        plugin.reset();
        vendors = std::make_unique<platform::RecordingVendors>(platform::Vendors::UseRecording());
        SDKInstance::ResetForTests();
        Redizad::SDKKeyValues::ResetForTests();
        Redizad::SDKAppSettings::source = nullptr;
        HostTest::TearDown();
    }
    std::unique_ptr<platform::RecordingVendors> vendors;
    std::unique_ptr<platform::FakeAppPlugin> plugin;
};

TEST_F(SDKSampleModuleTest, EveryCallbackReachesTheModuleAtItsStateInArrivalOrder) {
    Install(SampleModule());
    host = engine->CreateObject("MainHostObject");
    SDKInstance::OnSDKInited = [](int) {};
    host->AddComponent<SDKInstance>();
    engine->CreateObject(Redizad::GooglePlayUtil::kObjectName)->AddComponent<Redizad::GooglePlayUtil>();
    Frames(9);  // the services are started

    const std::string token = rztest::kPurchaseToken;
    const std::string firstPay = R"({"sku":"gold","purchaseToken":")" + token + R"("})";
    const std::string secondPay = R"({"sku":"gems","purchaseToken":")" + token + R"("})";
    auto& ads = vendors->ads;
    auto& push = vendors->push;
    auto& attribution = vendors->attribution;
    const platform::AdsSdk::AdInfo paid{"rewarded-unit", "AppLovin", 0.25, "exact", "ad"};

    // Before the module is there: plug-in messages, and the SDKs' events a few frames late.
    plugin->PostMessage("MainHostObject", "OnReceiveMessage", "KYCResult|ok");
    plugin->PostMessage(Redizad::GooglePlayUtil::kObjectName, "OnReceivePayMessage", firstPay);
    plugin->PostMessage(Redizad::GooglePlayUtil::kObjectName, "OnReceiveReviewMessage", "reviewed");
    push.Later(2, [&push] { push.onNotificationOpened(R"({"o":1})"); });
    push.Later(2, [&push] { push.onNotificationWillShow(R"({"n":1})", ""); });
    push.Later(3, [&push] { push.onPermissionChanged("Authorized"); });
    attribution.Later(4, [&attribution] { attribution.onConversionDataSuccess(R"({"af_status":"Organic"})"); });
    ads.Later(2, [&ads] { ads.onSdkInitialized(); });
    ads.Later(3, [&ads, paid] {
        ads.rewarded.onLoaded("rewarded-unit", paid);
        ads.ready = {"rewarded-unit"};
        SDKInstance::ShowAd(Redizad::ISADType::RewardedVideo, "shop");
    });
    ads.Later(5, [&ads, paid] { ads.rewarded.onRevenuePaid("rewarded-unit", paid); });
    ads.Later(6, [&ads, paid] { ads.rewarded.onReceivedReward("rewarded-unit", paid); });
    ads.Later(7, [&ads, paid] { ads.rewarded.onHidden("rewarded-unit", paid); });
    SDKInstance::OnStateMachineMessage("OnStateEnter", "Door");
    SDKInstance::ShowAdSucc("ad-1");
    Frames(8);

    // The module loads; a second pay message comes while it is not GameInited yet.
    host->AddComponent<Redizad::HotfixEnterpoint>();
    ASSERT_TRUE(StepUntil([this] { return capture->Contains("OnHotFixLoaded ElapsedMilliseconds = "); }));
    ASSERT_LT(Redizad::HotfixCallQueue::HotfixStatus, S::GameInited);
    plugin->PostMessage(Redizad::GooglePlayUtil::kObjectName, "OnReceivePayMessage", secondPay);
    Frames(4 * 60);
    ASSERT_EQ(Redizad::HotfixCallQueue::HotfixStatus, S::UserReady);

    const std::string masked = R"("purchaseToken":"***"})";
    struct Arrival {
        S state;
        std::string line;
    };
    const Arrival arrivals[] = {
        {S::GameInited, "SDKCalls.OnReceiveMessage UserNotificationStatus|-1"},
        {S::GameInited, "SDKCalls.OnReceiveMessage KYCResult|ok"},
        {S::GameInited, R"(SDKCalls.OnPayMsg {"sku":"gold",)" + masked},
        {S::GameInited, "SDKCalls.OnReview reviewed"},
        {S::GameInited, R"(SDKCalls.OneSignalEvent notificationOpened {"o":1})"},
        {S::GameInited, "SDKCalls.OneSignalEvent notificationReceived {\"n\":1}\n"},
        {S::GameInited, "SDKCalls.OneSignalEvent notificationPermissionChanged Authorized"},
        {S::GameInited, R"(SDKCalls.OnPayMsg {"sku":"gems",)" + masked},
        {S::Logined, R"(SDKCalls.OnAFConversionData Organic {"af_status":"Organic"})"},
        {S::UserReady, "SDKCalls.OnStateMachineMessage OnStateEnter Door"},
        {S::UserReady, "SDKCalls.OnAdShow ad-1"},
        {S::UserReady, "SDKCalls.OnAdRevenued 0.25 exact"},
        {S::UserReady, "SDKCalls.OnAdClose succ 0.25 exact"},
    };
    // A call is delivered inside the module's report of its state (logged once the report returns),
    // after the report of the state before.
    auto reported = [this](int state) { return Find("SetHotfixStatus " + std::to_string(state)); };
    int previous = -1;
    S previousState = S::GameInited;
    for (const auto& a : arrivals) {
        SCOPED_TRACE(a.line);
        const int at = Find(a.line);
        ASSERT_GE(at, 0);
        EXPECT_EQ(capture->Count(a.line), 1);
        const int state = static_cast<int>(a.state);
        EXPECT_GT(at, a.state == S::GameInited ? Find("OnHotFixLoaded ElapsedMilliseconds = ") : reported(state - 1));
        EXPECT_LT(at, reported(state));
        if (a.state == previousState) {
            EXPECT_GT(at, previous);
        }
        previous = at;
        previousState = a.state;
    }
    EXPECT_TRUE(Redizad::HotfixCallQueue::HotfixMethods.empty());
}

}  // namespace
