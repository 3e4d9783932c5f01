/*
 * Raises plug-in messages, service callbacks and permission answers and checks what the
 * orchestrator does with them: pass them to the module through HotfixCallQueue, hold them there
 * until the module is ready, or answer the caller directly. A test adds the orchestrator, runs at
 * least one frame so that the component starts, sets the queue to a chosen state, raises the event
 * and compares `delivered`. The queue and the orchestrator's last answers are static state, so the
 * table-driven tests put them back before each case. Messages posted through the bridge need one
 * more frame; direct calls do not.
 */
#include "shell/sdk/android/GooglePlayUtil.h"
#include "tests/sdk/SDKFixture.h"

namespace {

using Redizad::HotfixCallQueue;
using Redizad::SDKInstance;
using S = Redizad::HotfixStatusType;

class SDKRouteTest : public rztest::SDKTest {
protected:
    // A started orchestrator with every service configured, and the billing bridge on its own object.
    void StartEverything() {
        // The settings have to be in place before the component starts, because the start steps
        // read them as they run. The empty OnSDKInited stands in for the selector's callback, as a
        // start without one logs an error.
        ConfigureEverything();
        SDKInstance::OnSDKInited = [](int) {};
        orchestrator = AddOrchestrator();
        engine->CreateObject(Redizad::GooglePlayUtil::kObjectName)->AddComponent<Redizad::GooglePlayUtil>();
        // The component starts in the first frame and the callback fires in the eighth, so nine
        // frames leave nothing of the start running when the test goes on.
        Frames(9);
    }
    // The queue back to a module that is loaded and at `state`, nothing waiting.
    void ModuleAt(S state) {
        // The reset comes first, since it would also undo a state set before it. Clearing
        // `delivered` last leaves just what the test itself raises.
        HotfixCallQueue::ResetForProcessStart();
        AttachModule();
        HotfixCallQueue::OnSetHotfixStatus(state);
        delivered.clear();
    }
    // Borrowed from the scene object; null until StartEverything has run.
    SDKInstance* orchestrator = nullptr;
};

// One row of the routing table: how an event is raised, the state it has to wait for, and the call
// the module should then see.
struct Route {
    const char* name;
    std::function<void(rztest::SDKTest&)> raise;
    S target;
    // In the form the fixture records, "Method(a|b)". A "|" inside an argument looks the same as
    // the separator, so "OnReceiveMessage(KYCResult|ok|x)" is one argument, not three.
    const char* delivery;
};

// Every plug-in message and service callback that goes into "Hotfix.SDKCalls": it waits while the
// module is one state short of its target and arrives, unchanged, once the target is reported.
TEST_F(SDKRouteTest, EveryCallbackReachesTheModuleAtItsReadinessState) {
    // Builds a raise step from three string literals. The inner lambda copies the pointers, which
    // is enough because literals live as long as the process.
    auto post = [](const char* object, const char* method, const char* text) {
        return [=](rztest::SDKTest& t) {
            (void)t;
            platform::JavaBridge::SendMessage(object, method, text);
        };
    };
    auto& push = platform::Vendors::Push();
    const Route routes[] = {
        {"plug-in message", post("MainHostObject", "OnReceiveMessage", "KYCResult|ok|x"), S::GameInited,
         "OnReceiveMessage(KYCResult|ok|x)"},
        {"plug-in notification status", post("MainHostObject", "OnReceiveMessage", "UserNotificationStatus|-1"),
         S::GameInited, "OnReceiveMessage(UserNotificationStatus|-1)"},
        {"pay message", post("GooglePlayUtil", "OnReceivePayMessage", "{\"order\":1}"), S::GameInited,
         "OnPayMsg({\"order\":1})"},
        {"review message", post("GooglePlayUtil", "OnReceiveReviewMessage", "done"), S::GameInited, "OnReview(done)"},
        {"animation state", [](auto&) { SDKInstance::OnStateMachineMessage("OnStateEnter", "Idle"); }, S::UserReady,
         "OnStateMachineMessage(OnStateEnter|Idle)"},
        {"attribution",
         [](auto&) {
             // The handler reads af_status out of the JSON and sends it as the first argument,
             // with the untouched JSON as the second. The same value stays in AFOrganic, which is
             // checked after the loop.
             platform::Vendors::Attribution().onConversionDataSuccess(R"({"af_status":"Non-organic","c":1})");
         },
         S::Logined, R"(OnAFConversionData(Non-organic|{"af_status":"Non-organic","c":1}))"},
        {"ad shown", [](auto&) { SDKInstance::ShowAdSucc("ad-7"); }, S::UserReady, "OnAdShow(ad-7)"},
        {"ad closed", [](auto&) { SDKInstance::OnAdClose("succ", "0.013", "exact"); }, S::UserReady,
         "OnAdClose(succ|0.013|exact)"},
        {"ad not loaded", [](auto&) { SDKInstance::ShowAd(Redizad::ISADType::RewardedVideo, "shop"); }, S::UserReady,
         "OnAdClose(not_load|0|NONE)"},
        {"ad revenue", [](auto&) { SDKInstance::OnAdRevenued("0.5", "estimated"); }, S::UserReady,
         "OnAdRevenued(0.5|estimated)"},
        {"push opened", [&](auto&) { push.onNotificationOpened("{\"o\":1}"); }, S::GameInited,
         "OneSignalEvent(notificationOpened|{\"o\":1})"},
        {"push received with data", [&](auto&) { push.onNotificationWillShow("{\"n\":1}", "{\"k\":\"v\"}"); },
         S::GameInited, "OneSignalEvent(notificationReceived|{\"n\":1}\n{\"k\":\"v\"})"},
        {"push received without data", [&](auto&) { push.onNotificationWillShow("{\"n\":1}", ""); }, S::GameInited,
         "OneSignalEvent(notificationReceived|{\"n\":1}\n)"},
        {"iam will display", [&](auto&) { push.onInAppWillDisplay("m"); }, S::GameInited,
         "OneSignalEvent(iamWillDisplay|m)"},
        {"iam did display", [&](auto&) { push.onInAppDidDisplay("m"); }, S::GameInited, "OneSignalEvent(iamDidDisplay|m)"},
        {"iam will dismiss", [&](auto&) { push.onInAppWillDismiss("m"); }, S::GameInited,
         "OneSignalEvent(iamWillDismiss|m)"},
        {"iam did dismiss", [&](auto&) { push.onInAppDidDismiss("m"); }, S::GameInited, "OneSignalEvent(iamDidDismiss|m)"},
        {"iam action", [&](auto&) { push.onInAppTriggeredAction("a"); }, S::GameInited,
         "OneSignalEvent(triggered action|a)"},
        {"permission changed", [&](auto&) { push.onPermissionChanged("Authorized"); }, S::GameInited,
         "OneSignalEvent(notificationPermissionChanged|Authorized)"},
        {"push state", [&](auto&) { push.onPushStateChanged("p"); }, S::GameInited, "OneSignalEvent(pushStateChanged|p)"},
        {"email state", [&](auto&) { push.onEmailStateChanged("e"); }, S::GameInited,
         "OneSignalEvent(emailStateChanged|e)"},
        {"sms state", [&](auto&) { push.onSmsStateChanged("s"); }, S::GameInited, "OneSignalEvent(smsStateChanged|s)"},
    };
    StartEverything();
    for (const auto& r : routes) {
        SCOPED_TRACE(r.name);
        // The subtraction relies on the states having consecutive values in the order in which the
        // module reaches them.
        ModuleAt(static_cast<S>(static_cast<int>(r.target) - 1));
        r.raise(*this);
        Frames(1);  // plug-in messages arrive on the main thread in the next frame
        EXPECT_TRUE(delivered.empty());
        // An ASSERT, because the next two lines index the first entry and would read past the end
        // of an empty queue.
        ASSERT_EQ(HotfixCallQueue::HotfixMethods.size(), 1u);
        EXPECT_EQ(HotfixCallQueue::HotfixMethods[0]->type, r.target);
        EXPECT_EQ(HotfixCallQueue::HotfixMethods[0]->HotfixClass, "Hotfix.SDKCalls");
        SDKInstance::OnSDKInited = nullptr;
        // The state is reported through the orchestrator instead of the queue, which covers that
        // step too. No frame runs before the check, so the waiting call has to be delivered inside
        // this call.
        orchestrator->SetHotfixStatus(r.target);
        EXPECT_EQ(delivered, (std::vector<std::string>{r.delivery}));
        EXPECT_TRUE(HotfixCallQueue::HotfixMethods.empty());
    }
    EXPECT_EQ(SDKInstance::AFOrganic, "Non-organic");
    EXPECT_TRUE(capture->Contains("OneSignal => Notification was opened with result: {\"o\":1}"));
    EXPECT_TRUE(capture->Contains("OneSignal => Notification Permissions changed to: Authorized"));
    EXPECT_TRUE(capture->Contains("GooglePlayUtil.OnReceivePayMessage=>{\"order\":1}"));
}

TEST_F(SDKRouteTest, TheStartUpNotificationStatusWaitsForGameInited) {
    // Set before the orchestrator is added, because the start asks for the status in its first
    // frame. The answer true becomes the status 1 and the message "UserNotificationStatus|1".
    plugin->SetResult("getUserNotificationStatus", true);
    AddOrchestrator();
    Frames(1);
    EXPECT_EQ(SDKInstance::UserNotificationStatus, 1);
    EXPECT_TRUE(capture->Contains("MainHostObject.OnReceiveMessage:UserNotificationStatus|1"));
    // The module appears only after the message was raised, so the message has to survive in the
    // queue with nobody attached. DllLoaded is still too early for it; GameInited releases it.
    AttachModule();
    HotfixCallQueue::OnSetHotfixStatus(S::DllLoaded);
    EXPECT_TRUE(delivered.empty());
    HotfixCallQueue::OnSetHotfixStatus(S::GameInited);
    EXPECT_EQ(delivered, (std::vector<std::string>{"OnReceiveMessage(UserNotificationStatus|1)"}));
}

TEST_F(SDKRouteTest, NotificationStatusMessagesAreReadStrictly) {
    struct Case {
        const char* message;
        int status;      // UserNotificationStatus afterwards (starts at 7)
        bool forwarded;
    };
    // A status message needs a whole number in its second field: "1x" and "yes" leave the 7 alone
    // and are dropped. Messages with another name, even an empty one, are not interpreted and go
    // on as they are.
    const Case cases[] = {
        {"UserNotificationStatus|1", 1, true},
        {"UserNotificationStatus|-1", -1, true},
        {"UserNotificationStatus|1|more", 1, true},  // the whole message goes on unchanged
        {"UserNotificationStatus", 7, false},
        {"UserNotificationStatus|", 7, false},
        {"UserNotificationStatus|yes", 7, false},
        {"UserNotificationStatus|1x", 7, false},
        {"UserLocationStatus|1", 7, true},
        {"", 7, true},
    };
    auto* sdk = AddOrchestrator();
    Frames(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        ModuleAt(S::GameInited);
        // The status is static, so without this the first case would leave 1 behind and a refused
        // message could not be told from an accepted one.
        SDKInstance::UserNotificationStatus = 7;
        sdk->OnReceiveMessage(c.message);
        EXPECT_EQ(SDKInstance::UserNotificationStatus, c.status);
        EXPECT_EQ(delivered.size(), c.forwarded ? 1u : 0u);
        if (c.forwarded) {
            EXPECT_EQ(delivered[0], std::string("OnReceiveMessage(") + c.message + ")");
        }
    }
}

TEST_F(SDKRouteTest, PermissionResultsGoToTheNewestCallback) {
    auto* sdk = AddOrchestrator();
    Frames(1);
    std::vector<std::string> first, second;
    // Holding the answers keeps both requests open at once; otherwise the first would be answered
    // before the second replaces its callback.
    plugin->HoldPermissionAnswers(true);
    plugin->SetRequestAnswer("p.A", platform::FakeAppPlugin::PermissionAnswer::Denied);
    plugin->SetRequestAnswer("p.B", platform::FakeAppPlugin::PermissionAnswer::DeniedAndDontAskAgain);
    sdk->RequestUserPermission("p.A", [&](const std::string& p, const std::string& s) { first.push_back(p + ":" + s); });
    // There is one stored callback for all requests, and this call replaces it. The answer for p.A
    // therefore goes to `second` as well, although the first request asked for it. p.C has no
    // prepared answer and is granted.
    sdk->RequestUserPermissions({"p.B", "p.C"},
                                [&](const std::string& p, const std::string& s) { second.push_back(p + ":" + s); });
    plugin->ReleasePermissionAnswers();
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(second, (std::vector<std::string>{"p.A:Denied", "p.B:DeniedAndDontAskAgain", "p.C:Granted"}));
    EXPECT_TRUE(capture->Contains("p.A => PermissionCallbacks_Denied"));
    EXPECT_TRUE(capture->Contains("p.B => PermissionCallbacks_DeniedAndDontAskAgain"));
    EXPECT_TRUE(capture->Contains("p.C => PermissionCallbacks_Granted"));
    EXPECT_TRUE(sdk->HasUserAuthorizedPermission("p.C"));
    EXPECT_FALSE(sdk->HasUserAuthorizedPermission("p.A"));
}

TEST_F(SDKRouteTest, ResultsWithoutAStoredCallbackAreOnlyLogged) {
    AddOrchestrator();
    Frames(1);
    auto* sdk = host->GetComponent<SDKInstance>();
    // The answer still arrives with a null callback; it has to be logged without the callback
    // being called.
    sdk->RequestUserPermission("p.Y", nullptr);
    Frames(1);
    EXPECT_TRUE(capture->Contains("p.Y => PermissionCallbacks_Granted"));
}

TEST_F(SDKRouteTest, ReturningFromTheSettingsReportsAfterOneSecond) {
    struct Case {
        const char* kind;
        bool coarse, fine, notifications;
        std::vector<std::string> messages;
    };
    // For "Location" the coarse permission is reported first and the fine one only if coarse is
    // granted: coarse alone gives 1 then -1, neither gives a single -1. An unknown kind such as
    // "Sound" still opens the settings but reports nothing.
    const Case cases[] = {
        {"Location", true, false, false,
         {"OnReceiveMessage(UserLocationStatus|1)", "OnReceiveMessage(UserLocationStatus|-1)"}},
        {"Location", true, true, false,
         {"OnReceiveMessage(UserLocationStatus|1)", "OnReceiveMessage(UserLocationStatus|1)"}},
        {"Location", false, false, false, {"OnReceiveMessage(UserLocationStatus|-1)"}},
        {"Notification", false, false, true, {"OnReceiveMessage(UserNotificationStatus|1)"}},
        {"Notification", false, false, false, {"OnReceiveMessage(UserNotificationStatus|-1)"}},
        {"Sound", true, true, true, {}},
    };
    auto* sdk = AddOrchestrator();
    Frames(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + (c.coarse ? " coarse" : "") + (c.fine ? " fine" : ""));
        ModuleAt(S::GameInited);
        // Forgets the calls of the previous case, so that the count of one below belongs to this
        // case.
        plugin->ClearCalls();
        plugin->SetPermissionGranted(SDKInstance::kCoarseLocation, c.coarse);
        plugin->SetPermissionGranted(SDKInstance::kFineLocation, c.fine);
        plugin->SetResult("getUserNotificationStatus", c.notifications);
        sdk->OpenAppSettings(c.kind);
        ASSERT_EQ(plugin->CountOf("openAppSettings"), 1);
        EXPECT_EQ(std::get<std::string>(plugin->CallsTo("openAppSettings")[0].args.at(1)), c.kind);
        Frames(59);  // 59/60 s: not yet
        EXPECT_TRUE(delivered.empty());
        // Two more frames make 61/60 s, just past the one second delay.
        Frames(2);
        EXPECT_EQ(delivered, c.messages);
    }
}

}  // namespace
