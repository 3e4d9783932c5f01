// The sample game module of module/, compiled the way the release tool compiles it, run by the host.
#include "shell/sdk/SDKInstance.h"
#include "shell/update/QuitBoxUI.h"
#include "shell/update/VersionUpdater.h"
#include "tests/hotfix_host/HostFixture.h"

namespace {

using Redizad::HotfixCallQueue;
using Redizad::HotfixStatusType;
using S = HotfixStatusType;
using rztest::SampleModule;

class SampleModuleTest : public rztest::HostTest {};

// Calls are queued first, then the module is loaded and the frames are stepped, so one run covers
// the queue, the status sequence and the direct calls into the module. The order matters: queuing
// after the load would no longer test the waiting.
TEST_F(SampleModuleTest, ReportsItsStatesOverAFewSecondsAndAnswersEveryServiceCall) {
    // The service callbacks of the contract, made before the module is there, with their targets.
    struct Call {
        // Differs between entries so that the queue has to hold calls for three separate statuses,
        // not just for the load.
        S target;
        const char* method;
        std::vector<std::string> args;
        const char* logged;
    };
    const Call calls[] = {
        {S::GameInited, "OnReceiveMessage", {"UserNotificationStatus|1"}, "SDKCalls.OnReceiveMessage UserNotificationStatus|1"},
        {S::GameInited, "OnPayMsg", {"{\"sku\":\"gold\"}"}, "SDKCalls.OnPayMsg {\"sku\":\"gold\"}"},
        {S::GameInited, "OnReview", {"ok"}, "SDKCalls.OnReview ok"},
        {S::GameInited, "OneSignalEvent", {"notificationOpened", "{}"}, "SDKCalls.OneSignalEvent notificationOpened {}"},
        {S::Logined, "OnAFConversionData", {"success", "{\"af\":1}"}, "SDKCalls.OnAFConversionData success {\"af\":1}"},
        {S::UserReady, "OnStateMachineMessage", {"OnStateEnter", "Door"}, "SDKCalls.OnStateMachineMessage OnStateEnter Door"},
        {S::UserReady, "OnAdShow", {"ad-1"}, "SDKCalls.OnAdShow ad-1"},
        {S::UserReady, "OnAdClose", {"succ", "0.02", "exact"}, "SDKCalls.OnAdClose succ 0.02 exact"},
        {S::UserReady, "OnAdRevenued", {"0.02", "exact"}, "SDKCalls.OnAdRevenued 0.02 exact"},
    };
    // Each entry has one, two or three arguments, so exactly one of the three branches queues it.
    // An entry with another count would queue nothing and fail the count check further down.
    for (const auto& c : calls) {
        const std::string t = "Hotfix.SDKCalls";
        if (c.args.size() == 1) HotfixCallQueue::CallModuleMethod_P1(c.target, t, c.method, c.args[0]);
        if (c.args.size() == 2) HotfixCallQueue::CallModuleMethod_P2(c.target, t, c.method, c.args[0], c.args[1]);
        if (c.args.size() == 3) HotfixCallQueue::CallModuleMethod_P3(c.target, t, c.method, c.args[0], c.args[1], c.args[2]);
    }
    Install(SampleModule());
    host = engine->CreateObject("MainHostObject");
    host->AddComponent<Redizad::SDKInstance>();  // without its registered name, as code adds it
    host->AddComponent<Redizad::HotfixEnterpoint>();
    // Fatal on failure, because the checks below need a loaded module.
    ASSERT_TRUE(StepUntil([this] { return capture->Contains("OnHotFixLoaded ElapsedMilliseconds = "); }));
    EXPECT_TRUE(capture->Contains("AppEnterPoint.Run version=1.0.0 host=MainHostObject"));
    EXPECT_TRUE(capture->Contains("game01=0 game02=0"));
    EXPECT_EQ(HotfixCallQueue::HotfixStatus, S::DllLoaded);

    // 240 frames have to carry the status from DllLoaded to UserReady.
    Frames(4 * 60);  // a few seconds of game time
    EXPECT_EQ(HotfixCallQueue::HotfixStatus, S::UserReady);
    const int inited = Find("SetHotfixStatus 3");
    const int logined = Find("SetHotfixStatus 4");
    const int ready = Find("SetHotfixStatus 5");
    // Find gives a negative index for a line that was not logged. This must hold before timed is
    // indexed below.
    ASSERT_TRUE(inited >= 0 && logined > inited && ready > logined);
    // The small tolerance absorbs rounding in the summed frame times.
    EXPECT_GE(timed[ready].time - timed[inited].time, 2.0 - 1e-6);
    for (const auto& c : calls) {
        SCOPED_TRACE(c.method);
        // Exactly one: zero would mean a lost call, two a call delivered again at a later status.
        EXPECT_EQ(capture->Count(c.logged), 1);
    }
    EXPECT_TRUE(HotfixCallQueue::HotfixMethods.empty());
    EXPECT_TRUE(capture->Contains("[Hotfix] GameEvent lobby"));

    HotfixCallQueue::DispatchEvent("StampActive", engine->CreateObject("Stamp"));
    EXPECT_TRUE(capture->Contains("AppEnterPoint.OnReceiveDispatchEvent StampActive Stamp"));
    Redizad::HotfixEnterpoint::SetLocalizationLanguage(*host, 20015);
    EXPECT_TRUE(capture->Contains("Main.SetLocalizationLanguage MainHostObject 20015"));
    EXPECT_TRUE(capture->Contains("[Hotfix] signed lobby request signature="));
    // The lobby's quit button opens the shell's quit box.
    Redizad::VersionUpdater::quitMsgBox = engine->CreateObject("QuitBoxUI")->AddComponent<Redizad::QuitBoxUI>();
    ASSERT_TRUE(Redizad::HotfixEnterpoint::appdomain->InvokeStatic("Hotfix.Main", "AskToQuit", {}));
    EXPECT_TRUE(Redizad::VersionUpdater::quitMsgBox->IsShown());
    // The pointer is static and refers to a component of this test's engine, so it is cleared
    // before that engine goes away.
    Redizad::VersionUpdater::quitMsgBox = nullptr;
    engine->NotifyQuit();
    EXPECT_TRUE(capture->Contains("GameDirector.OnApplicationQuit at stage ready"));
    // SDKInstance keeps state beyond one object, which would otherwise reach the next test.
    Redizad::SDKInstance::ResetForTests();
}

}  // namespace
