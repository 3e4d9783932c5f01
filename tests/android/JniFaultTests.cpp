// A plug-in whose methods throw, are missing or have another signature: each call fails with its
// clear error and the start goes on.
#include "shell/sdk/android/AppCallJava.h"
#include "shell/sdk/android/GooglePlayUtil.h"
#include "tests/android/JniFixture.h"

namespace {

using platform::JavaCallError;
using Redizad::AppCallJava;
using Redizad::SDKInstance;

class JniFaultTest : public rztest::JniTest {};

std::string ErrorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const JavaCallError& e) {
        return e.what();
    }
    return "no error";
}

TEST_F(JniFaultTest, EachFaultGivesItsOwnError) {
    EXPECT_EQ(ErrorOf([] { AppCallJava::GetUserNotificationStatus(); }),
              "java.lang.IllegalStateException: notification service down");
    EXPECT_EQ(ErrorOf([] { AppCallJava::GetGPSState(); }),
              "java.lang.NoSuchMethodError: no static method with name='GetGPSState' "
              "signature='(Landroid/app/Activity;)I' in class Lcom/AppCall/Utils/AppCallJava;");
    EXPECT_EQ(ErrorOf([] { AppCallJava::DoVibrate(1); }),
              "java.lang.NoSuchMethodError: no static method with name='DoVibrate' "
              "signature='(Landroid/app/Activity;I)V' in class Lcom/AppCall/Utils/AppCallJava;");
    // The runtime is still usable after each of them.
    EXPECT_NO_THROW(AppCallJava::InitForterSdk("site"));
    EXPECT_EQ(runtime->LiveObjects(), 1u);
}

TEST_F(JniFaultTest, TheStartGoesOnPastAThrowingPlugIn) {
    ConfigureEverything();
    engine->CreateObject(Redizad::GooglePlayUtil::kObjectName)->AddComponent<Redizad::GooglePlayUtil>();
    int inited = -1;
    SDKInstance::OnSDKInited = [&](int state) { inited = state; };
    AddOrchestrator();
    Frames(8);
    EXPECT_EQ(inited, 0);
    EXPECT_TRUE(capture->Contains("SDKInstance.getUserNotificationStatus failed, the start goes on: "
                                  "java.lang.IllegalStateException: notification service down"));
    EXPECT_TRUE(capture->Contains("GooglePlayUtil.Init failed, billing stays off: "
                                  "java.lang.UnsupportedOperationException: billing is not available on this device"));
    EXPECT_EQ(SDKInstance::UserNotificationStatus, 0);
    SDKInstance::OnSDKInited = nullptr;
}

}  // namespace
