/*
 * Checks the fake Java plug-in that answers JavaBridge calls in place of a real Android runtime.
 * The fixture starts the engine and then creates the plug-in, which makes itself the runtime; a
 * test scripts its answers and calls through JavaBridge as the app would. Results and failures
 * come back from the call itself. Messages, scripted replies and permission answers wait for the
 * engine's next frame, so those tests first check that nothing has arrived, then run Frames(1) and
 * look again.
 */
#include <gtest/gtest.h>

#include "platform/android/FakeAppPlugin.h"
#include "tests/support/EngineFixture.h"

using platform::FakeAppPlugin;
using platform::JavaArgs;
using platform::JavaBridge;
using platform::JavaCallError;
using platform::JavaNull;
using platform::JavaObject;

namespace {

constexpr const char* kApp = FakeAppPlugin::kAppCallJava;

// Receives plug-in messages on a scene object.
class Receiver final : public platform::Component {
public:
    // Messages are addressed by object name and method name, so the handler is registered under
    // the name the tests post to. It stores them as they come, which lets a test check the order
    // as well.
    void OnWake() override {
        RegisterMethod("OnReceiveMessage", [this](const std::string& m) { received.push_back(m); });
    }
    std::vector<std::string> received;
};

// The plug-in lives strictly inside the engine's lifetime: it is created after the base set-up and
// dropped before the base tear-down.
class FakeAppPluginTest : public rztest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        plugin = std::make_unique<FakeAppPlugin>();
    }
    void TearDown() override {
        plugin.reset();
        EngineTest::TearDown();
    }
    JavaObject Activity() { return JavaBridge::CurrentActivity(); }
    std::unique_ptr<FakeAppPlugin> plugin;
};

TEST_F(FakeAppPluginTest, InstallsItselfAsTheRuntimeWhileItLives) {
    EXPECT_TRUE(JavaBridge::Available());
    // Without a runtime a call must throw and not pass as if it had worked. TearDown resets the
    // pointer again, which does nothing on an empty one.
    plugin.reset();
    EXPECT_FALSE(JavaBridge::Available());
    EXPECT_THROW(JavaBridge::CallStatic(kApp, "Test", {JavaNull{}, std::string("x")}), JavaCallError);
}

// Each call names a contract method with arguments or a result type that do not fit its signature.
TEST_F(FakeAppPluginTest, ChecksSignaturesStrictly) {
    // `result` is the return type the caller asks for. It takes part in the match just as the
    // arguments do, so a case can fail on it alone.
    struct Case {
        const char* name;
        const char* method;
        JavaArgs args;
        platform::JavaType result;
        bool ok;
    };
    const JavaObject a = Activity();
    // Near pairs differ in one point: RestartApp takes 1 but not 1LL, and GetGPSInfo takes 1.5 but
    // not 1, because no argument is widened to fit. A null passes as a String.
    const Case cases[] = {
        {"ok: (Activity,String)V", "ShowToast", {a, std::string("hi")}, platform::JavaType::Void, true},
        {"null string is a String", "ShowToast", {a, JavaNull{}}, platform::JavaType::Void, true},
        {"activity missing", "ShowToast", {std::string("hi")}, platform::JavaType::Void, false},
        {"int where String", "ShowToast", {a, 3}, platform::JavaType::Void, false},
        {"wrong result type", "ShowToast", {a, std::string("hi")}, platform::JavaType::String, false},
        {"ok: (Activity,int)V", "RestartApp", {a, 1}, platform::JavaType::Void, true},
        {"long where int", "RestartApp", {a, 1LL}, platform::JavaType::Void, false},
        {"bool where int", "DoVibrate", {a, true}, platform::JavaType::Void, false},
        {"ok: ()Z", "getUserNotificationStatus", {a}, platform::JavaType::Boolean, true},
        {"int result asked of boolean", "getUserNotificationStatus", {a}, platform::JavaType::Int, false},
        {"ok: (Activity,double,double)String", "GetGPSInfo", {a, 1.5, 2.5}, platform::JavaType::String, true},
        {"int where double", "GetGPSInfo", {a, 1, 2.5}, platform::JavaType::String, false},
        {"a stranger object as activity", "OpenAlbum", {JavaObject{"x.Y", 999}}, platform::JavaType::Void, false},
        {"unknown method", "NoSuchThing", {a}, platform::JavaType::Void, false},
        {"InstallApp is static by default", "InstallApp", {a, std::string("/p.apk")}, platform::JavaType::Void, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.ok) {
            EXPECT_NO_THROW(JavaBridge::CallStatic(kApp, c.method, c.args, c.result));
        } else {
            // The catch block is needed to look at javaClass. ADD_FAILURE covers the case where
            // the call returns normally, which would otherwise pass unnoticed.
            try {
                JavaBridge::CallStatic(kApp, c.method, c.args, c.result);
                ADD_FAILURE() << "no call error";
            } catch (const JavaCallError& e) {
                EXPECT_EQ(e.javaClass, "java.lang.NoSuchMethodError");
            }
        }
    }
    // Every call is recorded, also the ones that failed.
    EXPECT_EQ(plugin->Calls().size(), std::size(cases));
}

// InstallApp exists either as a static or as an instance method, never as both at once. The object
// created before the switch also works after it, so the form is looked up at the time of the call.
TEST_F(FakeAppPluginTest, InstallAppAnswersOnlyOneForm) {
    const JavaArgs args{Activity(), std::string("/p.apk")};
    JavaObject instance = JavaBridge::NewObject(kApp);
    EXPECT_THROW(JavaBridge::CallInstance(instance, "InstallApp", args), JavaCallError);
    EXPECT_NO_THROW(JavaBridge::CallStatic(kApp, "InstallApp", args));

    plugin->SetInstallForm(FakeAppPlugin::InstallForm::Instance);
    EXPECT_NO_THROW(JavaBridge::CallInstance(instance, "InstallApp", args));
    EXPECT_THROW(JavaBridge::CallStatic(kApp, "InstallApp", args), JavaCallError);
}

TEST_F(FakeAppPluginTest, AnswersScriptedResultsAndFailures) {
    // A method with no scripted result answers with the empty value of its type, here false.
    EXPECT_FALSE(JavaBridge::CallStatic<bool>(kApp, "IsAppExist", {Activity(), std::string("com.x")}));
    plugin->SetResult("IsAppExist", true);
    EXPECT_TRUE(JavaBridge::CallStatic<bool>(kApp, "IsAppExist", {Activity(), std::string("com.x")}));
    plugin->SetResult("GetForterDeviceUID", std::string("forter-1"));
    EXPECT_EQ(JavaBridge::CallStatic<std::string>(kApp, "GetForterDeviceUID", {Activity()}), "forter-1");
    // A Java null read as a string arrives as an empty string and not as an error.
    plugin->SetResult("GetRiskifiedDeviceID", JavaNull{});
    EXPECT_EQ(JavaBridge::CallStatic<std::string>(kApp, "GetRiskifiedDeviceID", {Activity()}), "");

    plugin->SetFailure("InitForterSdk", "boom");
    try {
        JavaBridge::CallStatic(kApp, "InitForterSdk", {Activity(), std::string("site")});
        ADD_FAILURE() << "no call error";
    } catch (const JavaCallError& e) {
        EXPECT_EQ(e.javaClass, "java.lang.RuntimeException");
    }
    // The call that threw is counted too, so a test can tell a failed call from one never made.
    EXPECT_EQ(plugin->CountOf("InitForterSdk"), 1);
}

// Follows the path an app takes to its own version: activity, package manager, package info, then
// the versionCode field. 321 must come through all of these unchanged.
TEST_F(FakeAppPluginTest, AnswersTheGooglePlayAndPackageQueries) {
    plugin->SetVersionCode(321);
    JavaObject act = Activity();
    JavaObject pm = JavaBridge::CallInstance<JavaObject>(act, "getPackageManager");
    std::string name = JavaBridge::CallInstance<std::string>(act, "getPackageName");
    JavaObject info = JavaBridge::CallInstance<JavaObject>(pm, "getPackageInfo", {name, 0});
    EXPECT_EQ(JavaBridge::GetField<int>(info, "versionCode"), 321);

    plugin->SetAdvertisingId(std::nullopt);
    // With no advertising id set, the call returns a null object, recognised by id 0, and does not
    // throw.
    EXPECT_EQ(JavaBridge::CallStatic<JavaObject>(FakeAppPlugin::kAdvertisingIdClient, "getAdvertisingIdInfo", {act}).id,
              0u);
    plugin->SetPlayServicesStatus(2);
    JavaObject api = JavaBridge::CallStatic<JavaObject>(FakeAppPlugin::kGoogleApiAvailability, "getInstance");
    EXPECT_EQ(JavaBridge::CallInstance<int>(api, "isGooglePlayServicesAvailable", {act}), 2);
}

TEST_F(FakeAppPluginTest, DeliversMessagesOnTheMainThreadInOrder) {
    auto* host = engine->CreateObject("MainHostObject");
    auto* receiver = host->AddComponent<Receiver>();
    std::thread javaThread([&] {
        plugin->PostMessage("MainHostObject", "OnReceiveMessage", "a|1");
        plugin->PostMessage("MainHostObject", "OnReceiveMessage", "b|2");
    });
    // After the join both messages have surely been posted, so the empty list below shows that
    // they wait for the frame and are not merely late. It also keeps the order of all three posts
    // fixed.
    javaThread.join();
    // A message to an object that does not exist is dropped with a log line; it does not hold up
    // the others.
    plugin->PostMessage("Nobody", "OnReceiveMessage", "lost");
    EXPECT_TRUE(receiver->received.empty());
    Frames(1);
    EXPECT_EQ(receiver->received, (std::vector<std::string>{"a|1", "b|2"}));
    EXPECT_TRUE(capture->Contains("SendMessage: object Nobody not found!"));
}

TEST_F(FakeAppPluginTest, ScriptedRepliesArriveAsMessagesOnTheNextFrame) {
    auto* host = engine->CreateObject("MainHostObject");
    auto* receiver = host->AddComponent<Receiver>();
    plugin->ReplyWith("LaunchKYCSdk", "MainHostObject", "OnReceiveMessage", "KYCResult|passed");
    plugin->SetFailure("Test", "broken");
    EXPECT_THROW(JavaBridge::CallStatic(kApp, "Test", {Activity(), std::string("x")}), JavaCallError);
    // The failure set for Test is still in force, so this call throws as well. A reply goes out
    // only for a call that succeeds, which is why "never" is missing from the list at the end.
    plugin->ReplyWith("Test", "MainHostObject", "OnReceiveMessage", "never");
    EXPECT_THROW(JavaBridge::CallStatic(kApp, "Test", {Activity(), std::string("x")}), JavaCallError);
    JavaBridge::CallStatic(kApp, "LaunchKYCSdk", {Activity(), std::string("{}")});
    EXPECT_TRUE(receiver->received.empty());
    Frames(1);
    EXPECT_EQ(receiver->received, (std::vector<std::string>{"KYCResult|passed"}));
}

TEST_F(FakeAppPluginTest, AnswersPermissionRequestsOnALaterFrame) {
    // Held by a shared pointer so that the last part can let go of it while a request is still
    // open.
    auto callbacks = std::make_shared<platform::PermissionCallbacks>();
    std::vector<std::string> events;
    callbacks->onGranted = [&](const std::string& p) { events.push_back("granted " + p); };
    callbacks->onDenied = [&](const std::string& p) { events.push_back("denied " + p); };
    callbacks->onDeniedAndDontAskAgain = [&](const std::string& p) { events.push_back("never " + p); };
    plugin->SetRequestAnswer("b", FakeAppPlugin::PermissionAnswer::Denied);
    plugin->SetRequestAnswer("c", FakeAppPlugin::PermissionAnswer::DeniedAndDontAskAgain);

    // "a" has no scripted answer and is granted by default. The answers come in the order of the
    // request, one callback for each permission.
    JavaBridge::RequestUserPermissions({"a", "b", "c"}, callbacks);
    EXPECT_TRUE(events.empty());
    Frames(1);
    EXPECT_EQ(events, (std::vector<std::string>{"granted a", "denied b", "never c"}));
    EXPECT_TRUE(JavaBridge::HasUserAuthorizedPermission("a"));
    EXPECT_FALSE(JavaBridge::HasUserAuthorizedPermission("b"));

    // A holder that is gone by the time the answer comes loses it quietly.
    events.clear();
    JavaBridge::RequestUserPermission("a", callbacks);
    callbacks.reset();
    Frames(1);
    EXPECT_TRUE(events.empty());
}

}  // namespace
