// The shell's plug-in calls and the plug-in's messages through real JNI, against the Java side of
// android/ in a JVM of this process.
#include <functional>
#include <thread>

#include "platform/android/PluginContract.h"
#include "platform/engine/PreferenceStore.h"
#include "shell/sdk/android/AppCallJava.h"
#include "shell/sdk/android/GooglePlayUtil.h"
#include "tests/android/JniFixture.h"

namespace {

using platform::JavaBridge;
using platform::JavaCallError;
using Redizad::AppCallJava;
using Redizad::GooglePlayUtil;
using Redizad::SDKInstance;
using S = Redizad::HotfixStatusType;

// Checks both directions between the shell and Java. Outgoing calls are compared with the lines
// the Java side logs, which JavaLines() picks out of the capture. Messages coming back wait in a
// queue until a frame runs on the main thread, then in the hotfix queue until the status is
// GameInited, and end up in `delivered`, which a test fills by calling AttachModule first. The
// activity counts as one live Java object, so LiveObjects() is back at 1 when a test has let go of
// what it made.
class JniRuntimeTest : public rztest::JniTest {
protected:
    // The billing component on its scene object, started (its Init goes to Java).
    void AddBilling() {
        // A message from Java names the scene object it is for, so the component has to sit on an
        // object with exactly this name.
        engine->CreateObject(GooglePlayUtil::kObjectName)->AddComponent<GooglePlayUtil>();
        Frames(1);
    }
    // The message `call` makes Java send, as the module receives it once GameInited.
    std::vector<std::string> DeliveredAfter(const std::function<void()>& call) {
        // Drops what earlier calls delivered, so the result holds nothing but the messages of this
        // call.
        delivered.clear();
        call();
        // The frame takes the message out of the bridge's queue; before it, nothing has reached
        // the hotfix queue and the status change below would have nothing to pass on.
        Frames(1);
        // Setting the status hands over the waiting messages before it returns, so `delivered` can
        // be read at once.
        Redizad::HotfixCallQueue::OnSetHotfixStatus(S::GameInited);
        return delivered;
    }
};

// Each row pairs a call with the exact line Java must log for it, without the "[Java] " mark.
// Where the line ends in "-> value", the call's own expectation checks that the same value came
// back through JNI as the C++ type.
TEST_F(JniRuntimeTest, EveryPlugInCallOfTheContractReachesItsJavaMethod) {
    AddBilling();
    capture->Clear();
    struct Case {
        const char* javaLine;
        std::function<void()> call;
    };
    // Calls that carry JSON or a token expect the bare method name, so an argument that leaked
    // into the log would fail its row. In the row with broken bytes the literal is split before
    // "b" because a hex escape takes in all hex digits that follow: "\xc3b" would be read as one
    // escape. The two bad bytes, ff and c3, give two U+FFFD.
    const Case cases[] = {
        {"AppCallJava.ShowToast 奖励已发放 🎁", [] { AppCallJava::ShowToast("奖励已发放 🎁"); }},
        // Bytes that are not UTF-8 reach Java as U+FFFD each.
        {"AppCallJava.ShowToast a\uFFFD\uFFFDb", [] { AppCallJava::ShowToast("a\xff\xc3" "b"); }},
        {"AppCallJava.ShowToast ", [] { AppCallJava::ShowToast(""); }},
        {"AppCallJava.InstallApp /data/new.apk", [] { EXPECT_TRUE(AppCallJava::DoInstallApp("/data/new.apk")); }},
        {"AppCallJava.RestartApp 1", [] { AppCallJava::DoRestartApp(); }},
        {"AppCallJava.DoVibrate 2", [] { AppCallJava::DoVibrate(2); }},
        {"AppCallJava.getUserNotificationStatus -> false", [] { EXPECT_FALSE(AppCallJava::GetUserNotificationStatus()); }},
        {"AppCallJava.openAppSettings Location", [] { AppCallJava::OpenAppSettings("Location"); }},
        {"AppCallJava.OpenAlbum", [] { AppCallJava::OpenAlbum(); }},
        {"AppCallJava.GetGPSInfo", [] { EXPECT_EQ(AppCallJava::GetGPSInfo(48.85, 2.35), ""); }},
        {"AppCallJava.GetGPSState -> 0", [] { EXPECT_EQ(AppCallJava::GetGPSState(), 0); }},
        {"AppCallJava.StartGetLastLocation 1", [] { AppCallJava::StartGetLastLocation(1); }},
        {"AppCallJava.AutoGetLastLocation", [] { EXPECT_EQ(AppCallJava::AutoGetLastLocation(), ""); }},
        {"AppCallJava.GetTelephonySimOperatorName", [] { EXPECT_EQ(AppCallJava::GetTelephonySimOperatorName(), ""); }},
        {"AppCallJava.GetLocationPermissionStatus -> 0", [] { EXPECT_EQ(AppCallJava::GetLocationPermissionStatus(), 0); }},
        {"AppCallJava.Test ping", [] { AppCallJava::TestCall("ping"); }},
        {"AppCallJava.IsAppExist com.other.app -> false", [] { EXPECT_FALSE(AppCallJava::IsAppExist("com.other.app")); }},
        {"AppCallJava.InitAIHelp", [] { AppCallJava::InitAIHelp(R"({"appKey":"k"})"); }},
        {"AppCallJava.ShowConversationAIHelp", [] { AppCallJava::ShowConversationAIHelp("{}"); }},
        {"AppCallJava.UpdateUserInfoAIHelp", [] { AppCallJava::UpdateUserInfoAIHelp("{}", "{}"); }},
        {"AppCallJava.ResetUserInfoAIHelp", [] { AppCallJava::ResetUserInfoAIHelp(); }},
        {"AppCallJava.LaunchKYCSdk", [] { AppCallJava::LaunchKYCSdk(std::string("{\"token\":\"") + rztest::kKycAccessToken + "\"}"); }},
        {"AppCallJava.InitRiskifiedSdk", [] { AppCallJava::InitRiskifiedSdk("{}"); }},
        {"AppCallJava.UpdateRiskifiedSessionToken", [] { AppCallJava::UpdateRiskifiedSessionToken(rztest::kRiskifiedSessionToken); }},
        {"AppCallJava.LogRiskifiedRequest", [] { AppCallJava::LogRiskifiedRequest("checkout"); }},
        {"AppCallJava.GetRiskifiedDeviceID", [] { EXPECT_EQ(AppCallJava::GetRiskifiedDeviceID(), ""); }},
        {"AppCallJava.InitForterSdk", [] { AppCallJava::InitForterSdk("site"); }},
        {"AppCallJava.ForterTrackAction 3", [] { AppCallJava::ForterTrackAction(3); }},
        {"AppCallJava.GetForterDeviceUID", [] { EXPECT_EQ(AppCallJava::GetForterDeviceUID(), ""); }},
        {"GooglePlayUtil.OnTest t", [] { GooglePlayUtil::Inst->OnTest("t"); }},
        {"GooglePlayUtil.OnShowPay p", [] { GooglePlayUtil::Inst->OnShowPay("p"); }},
        {"GooglePlayUtil.appSetGameReady true", [] { GooglePlayUtil::GooglePay_SetGameReady(true); }},
        {"GooglePlayUtil.appQuerySkuDetails", [] { EXPECT_EQ(GooglePlayUtil::GooglePay_QuerySkuDetails(), ""); }},
        {"GooglePlayUtil.appQueryPurchases", [] { GooglePlayUtil::GooglePay_QueryPurchases(); }},
        {"GooglePlayUtil.appLaunchBillingFlow gold_100 -> 0", [] { EXPECT_EQ(GooglePlayUtil::GooglePay_LaunchBillingFlow("gold_100"), 0); }},
        {"GooglePlayUtil.appLaunchReviewFlow", [] { GooglePlayUtil::GoogleReview_LaunchReviewFlow(); }},
        {"AppShowToast.ShowToast paid", [] { GooglePlayUtil::ShowPay("paid"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.javaLine);
        // With the capture emptied per row, comparing the whole vector below catches a missing
        // line as well as a second one.
        capture->Clear();
        // A failed JNI call surfaces as an exception; caught here, it fails its own row and the
        // remaining rows still run.
        EXPECT_NO_THROW(c.call());
        EXPECT_EQ(JavaLines(), std::vector<std::string>{c.javaLine});
    }
    // Every object made for a call was let go again; the activity stays.
    EXPECT_EQ(runtime->LiveObjects(), 1u);
}

// JniTest::SetUp has already started a runtime without an identifier, so a test that needs one
// replaces that runtime. The VM itself lives on and is joined again, which is why the identifier
// has to be set anew at each start.
class JniDeviceTest : public JniRuntimeTest {
protected:
    // A runtime that joins the VM and sets the desktop's advertising identifier there.
    void RestartWithAdvertisingId(const std::string& id) {
        // The old runtime goes first: assigning over it further down would leave both alive while
        // the new one starts.
        runtime.reset();
        // The call's statics and the stored preferences are both emptied, so that nothing kept
        // from an earlier identifier can answer for the new one.
        AppCallJava::ResetForTests();
        engine->Preferences().DeleteAll();
        auto options = platform::DesktopJvmOptions({REDIZAD_JNI_CLASS_PATH}, engine->App());
        options.properties["redizad.advertisingId"] = id;
        auto started = platform::JniRuntime::Start(options);
        // ASSERT_TRUE leaves this helper and not the test that called it, and it needs the helper
        // to return void.
        ASSERT_TRUE(started) << started.error().message;
        runtime = std::move(started).value();
    }
};

TEST_F(JniDeviceTest, DeviceFactsComeFromTheAndroidAndGooglePlayClasses) {
    RestartWithAdvertisingId("00000000-0000-0000-0000-000000000000");
    const std::string local = AppCallJava::GetGAID();
    EXPECT_TRUE(local.starts_with("Local-")) << local;
    // The prefix "Local-" has 6 characters and 32 follow it: 6 + 32 = 38.
    EXPECT_EQ(local.size(), 38u);
    RestartWithAdvertisingId("5a1b2c3d-9e8f-4a7b-8c6d-5e4f3a2b1c0d");
    // A usable identifier comes back unchanged. It also shows that the "Local-" value made in the
    // first half was not kept across the restart.
    EXPECT_EQ(AppCallJava::GetGAID(), "5a1b2c3d-9e8f-4a7b-8c6d-5e4f3a2b1c0d");
    EXPECT_EQ(AppCallJava::GetGooglePlayServiceAvailable(), 0);
    EXPECT_EQ(AppCallJava::GetAppBuildCode(), engine->App().buildCode);
    EXPECT_TRUE(capture->Contains(" ANDROID BuildCode=" + std::to_string(engine->App().buildCode)));
    EXPECT_EQ(runtime->LiveObjects(), 1u);
}

TEST_F(JniRuntimeTest, TheSdkStartReadsTheNotificationStatusFromJavaAndCompletes) {
    AttachModule();
    // Starts at a value other than the expected 0, so a callback that never ran cannot pass for
    // success.
    int inited = -1;
    // Set before the orchestrator exists, since the start runs during the frames below and may
    // report at any of them.
    SDKInstance::OnSDKInited = [&](int state) { inited = state; };
    AddOrchestrator();
    Frames(8);
    EXPECT_EQ(inited, 0);
    // Java answered false, which the SDK layer keeps as -1; the same number appears in the message
    // to the module below.
    EXPECT_EQ(SDKInstance::UserNotificationStatus, -1);
    // The start has finished, yet the message is held back until the module reports GameInited.
    EXPECT_TRUE(delivered.empty());
    Redizad::HotfixCallQueue::OnSetHotfixStatus(S::GameInited);
    EXPECT_EQ(delivered, std::vector<std::string>{"OnReceiveMessage(UserNotificationStatus|-1)"});
    EXPECT_EQ(JavaLines().front(), "AppCallJava.getUserNotificationStatus -> false");
    // The callback is static and refers to the local `inited`, so left in place it would outlive
    // this test and write to a dead variable.
    SDKInstance::OnSDKInited = nullptr;
}

TEST_F(JniRuntimeTest, BillingAndReviewMessagesFromJavaReachTheModule) {
    AttachModule();
    AddOrchestrator();
    AddBilling();
    Frames(8);
    struct Case {
        const char* name;
        std::function<void()> call;
        std::string expected;
    };
    // `expected` is compared as a prefix, because the order id goes on after "DESKTOP." with text
    // the test does not fix. The other rows give the whole message.
    const Case cases[] = {
        {"purchase", [] { GooglePlayUtil::GooglePay_LaunchBillingFlow("gold_100"); },
         R"(OnPayMsg({"code":0,"productId":"gold_100","orderId":"DESKTOP.)"},
        {"purchases", [] { GooglePlayUtil::GooglePay_QueryPurchases(); }, R"(OnPayMsg({"code":0,"purchases":[]}))"},
        {"review", [] { GooglePlayUtil::GoogleReview_LaunchReviewFlow(); }, R"(OnReview({"code":0}))"},
        {"review after the pause", [] { GooglePlayUtil::GoogleReview_UnPauseGame(); }, R"(OnReview({"code":0}))"},
    };
    // Releases what the SDK start left waiting, such as the notification status. Otherwise the
    // first row would receive that message along with its own and count two instead of one.
    Redizad::HotfixCallQueue::OnSetHotfixStatus(S::GameInited);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = DeliveredAfter(c.call);
        // An assertion, because got[0] is read next and would be out of bounds on an empty result.
        ASSERT_EQ(got.size(), 1u);
        EXPECT_TRUE(got[0].starts_with(c.expected)) << got[0];
    }
    // The purchase token the Java side sent is in no log line (the fixture checks the known secrets).
    EXPECT_FALSE(capture->Contains("desktop-purchase-"));
}

TEST_F(JniRuntimeTest, AMessageFromAJavaThreadIsDeliveredOnTheMainThreadInTheNextFrame) {
    AttachModule();
    AddOrchestrator();
    Frames(8);
    // The start's own message is let through here and then cleared, so that what arrives later can
    // only be the posted one.
    Redizad::HotfixCallQueue::OnSetHotfixStatus(S::GameInited);
    delivered.clear();
    // The text holds a second bar and characters outside ASCII, and has to arrive whole and
    // unsplit.
    runtime->PostFromJava("MainHostObject", "OnReceiveMessage", "KYCResult|ok|中文 ✓");
    EXPECT_TRUE(delivered.empty());
    // The pending count tells a message that is waiting from one that was lost; an empty
    // `delivered` alone would fit both.
    EXPECT_EQ(JavaBridge::PendingMessages(), 1u);
    Frames(1);
    EXPECT_EQ(delivered, std::vector<std::string>{"OnReceiveMessage(KYCResult|ok|中文 ✓)"});
}

TEST_F(JniRuntimeTest, PermissionAnswersComeBackOnTheMainThread) {
    const std::string fine = "android.permission.ACCESS_FINE_LOCATION";
    EXPECT_FALSE(JavaBridge::HasUserAuthorizedPermission(fine));
    // Shared, because the answer comes after RequestUserPermission has returned. The lambda refers
    // to the local `granted`, which is still alive in the frame that brings the answer.
    auto callbacks = std::make_shared<platform::PermissionCallbacks>();
    std::vector<std::string> granted;
    callbacks->onGranted = [&](const std::string& p) { granted.push_back(p); };
    JavaBridge::RequestUserPermission(fine, callbacks);
    // The answer must not arrive inside the request itself, even when it could be given at once.
    EXPECT_TRUE(granted.empty());
    Frames(1);
    EXPECT_EQ(granted, std::vector<std::string>{fine});
    EXPECT_TRUE(JavaBridge::HasUserAuthorizedPermission(fine));
}

// The JNI signature is built from the C++ types of the arguments and the result, and Java looks
// methods up by exact signature. An int gives I, a std::string gives Ljava/lang/String; and a void
// result gives V. So CallStatic<int> on a method that returns a boolean asks for
// "(Landroid/app/Activity;)I" and finds nothing, although name and arguments fit.
TEST_F(JniRuntimeTest, CallsOutsideTheContractOrWithOtherTypesFailClearly) {
    struct Case {
        const char* name;
        std::function<void()> call;
        std::string error;
    };
    const auto activity = JavaBridge::CurrentActivity();
    const Case cases[] = {
        {"undeclared method", [&] { JavaBridge::CallStatic<void>(platform::kAppCallJavaClass, "Format", {activity}); },
         "java.lang.NoSuchMethodError: no static method with name='Format' signature='(Landroid/app/Activity;)V' in "
         "class Lcom/AppCall/Utils/AppCallJava;"},
        {"int for a string", [&] { JavaBridge::CallStatic<void>(platform::kAppCallJavaClass, "ShowToast", {activity, 5}); },
         "java.lang.NoSuchMethodError: no static method with name='ShowToast' signature='(Landroid/app/Activity;I)V' in "
         "class Lcom/AppCall/Utils/AppCallJava;"},
        {"other result", [&] { JavaBridge::CallStatic<int>(platform::kAppCallJavaClass, "getUserNotificationStatus", {activity}); },
         "java.lang.NoSuchMethodError: no static method with name='getUserNotificationStatus' "
         "signature='(Landroid/app/Activity;)I' in class Lcom/AppCall/Utils/AppCallJava;"},
        {"not constructible", [] { JavaBridge::NewObject("java.lang.Runtime"); },
         "java.lang.NoSuchMethodError: no constructor with signature='()V' in class Ljava/lang/Runtime;"},
        // The class offers "InstallApp" as a static method only.
        {"the other install form",
         [&] {
             // The holder releases the object when the exception leaves this scope, which keeps
             // the live count checked at the end at 1.
             const platform::HeldJavaObject app(JavaBridge::NewObject(platform::kAppCallJavaClass));
             JavaBridge::CallInstance<void>(app.Get(), "InstallApp", {activity, std::string("/x.apk")});
         },
         "java.lang.NoSuchMethodError: no method with name='InstallApp' signature='(Landroid/app/Activity;"
         "Ljava/lang/String;)V' in class Lcom/AppCall/Utils/AppCallJava;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.call();
            // Reached when the call returned normally, which is the failure here.
            ADD_FAILURE() << "no error";
        } catch (const JavaCallError& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
    }
    EXPECT_EQ(runtime->LiveObjects(), 1u);
}

// A released handle is refused with an error and its place is free again; at the limit a new
// object is refused and the held ones stay.
TEST_F(JniRuntimeTest, AReleasedObjectCannotBeCalledAndTheHoldIsBounded) {
    const auto made = JavaBridge::NewObject(platform::kAppCallJavaClass);
    JavaBridge::Release(made);
    EXPECT_THROW(JavaBridge::CallInstance<void>(made, "InstallApp", {JavaBridge::CurrentActivity(), std::string("/x")}),
                 JavaCallError);
    std::vector<platform::JavaObject> held;
    // Counts from 1 because the activity already takes one place. With a limit of 4 the loop would
    // make three objects, and the activity would be the fourth.
    for (std::size_t i = 1; i < platform::JniRuntime::kMaxLiveObjects; ++i) {
        held.push_back(JavaBridge::NewObject(platform::kAppShowToastClass));
    }
    EXPECT_EQ(runtime->LiveObjects(), platform::JniRuntime::kMaxLiveObjects);
    EXPECT_THROW(JavaBridge::NewObject(platform::kAppShowToastClass), JavaCallError);
    for (const auto& o : held) JavaBridge::Release(o);
    EXPECT_EQ(runtime->LiveObjects(), 1u);
}

// JNI can be used only from a thread attached to the VM. The worker does nothing about that
// itself, so the runtime has to attach it during the call.
TEST_F(JniRuntimeTest, AThreadOfItsOwnIsAttachedForItsCalls) {
    // Starts as true, so that a call that gave no answer differs from the expected false.
    bool answer = true;
    std::string error;
    std::thread worker([&] {
        // An exception that leaves a thread's function ends the whole process, so its text is
        // carried out and checked after the join.
        try {
            answer = AppCallJava::GetUserNotificationStatus();
        } catch (const std::exception& e) {
            error = e.what();
        }
    });
    worker.join();
    EXPECT_EQ(error, "");
    EXPECT_FALSE(answer);
}

}  // namespace
