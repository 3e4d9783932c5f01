/*
 * Steps the orchestrator's start one frame at a time and checks which service starts in which
 * frame, when OnSDKInited fires, and that a failing step does not hold up the rest. RunStart
 * drives the tests that only need the callback's frame; the ordering test has its own loop because
 * it also collects calls after each frame. Settings, plug-in answers and OnSDKInited are static or
 * shared state and have to be set before the orchestrator's first frame. Tests that start more
 * than once reset that state and destroy the old objects in between.
 */
#include <stdexcept>

#include "platform/engine/ComponentRegistry.h"
#include "tests/sdk/SDKFixture.h"

namespace {

using Redizad::SDKInstance;
using S = Redizad::HotfixStatusType;

class SDKStartTest : public rztest::SDKTest {
protected:
    // Runs the start frame by frame; returns the frame (1 = the frame in which the component starts)
    // at which the selector's callback fired, or 0.
    int RunStart(int frames = 10) {
        int calledAt = 0;
        int frame = 0;
        // The callback captures locals by reference, so it has to be removed again before RunStart
        // returns. It reads `frame` when it fires, which gives the frame being run at that moment.
        SDKInstance::OnSDKInited = [&](int state) {
            EXPECT_EQ(state, 0);
            calledAt = frame;
        };
        AddOrchestrator();
        for (frame = 1; frame <= frames; ++frame) {
            Frames(1);
            if (frame == 1) started = host->GetComponent<SDKInstance>() != nullptr;
        }
        SDKInstance::OnSDKInited = nullptr;
        return calledAt;
    }
    bool started = false;
};

TEST_F(SDKStartTest, WithNothingConfiguredTheCallbackComesOnTheSeventhFrame) {
    for (bool android : {true, false}) {
        SCOPED_TRACE(android ? "android" : "desktop");
        ResetProcess();
        capture->Clear();
        // Without the plug-in the process counts as a desktop build. The callback has to come in
        // the same frame there, although no plug-in call is possible.
        if (!android) plugin.reset();
        else if (!plugin) plugin = std::make_unique<platform::FakeAppPlugin>();
        EXPECT_EQ(RunStart(), 8);  // started in frame 1, seven frames later
        EXPECT_TRUE(capture->Contains("初始化AppsFlyer失败 AppConfig.inst.AF_DEV_KEY = null"));
        EXPECT_TRUE(capture->Contains("初始化Facebook失败 FACEBOOK_APP_ID = ; FACEBOOK_CLIENT_TOKEN = "));
        EXPECT_FALSE(capture->Contains("OnSDKInited == null"));
        EXPECT_EQ(vendors->attribution.Calls().size(), 0u);
        EXPECT_EQ(vendors->push.Calls().size(), 0u);
        EXPECT_EQ(vendors->social.Calls().size(), 0u);
        EXPECT_FALSE(SDKInstance::AppsFlyerInited);
        EXPECT_FALSE(SDKInstance::OneSignalInited);
        if (android) {
            EXPECT_EQ(plugin->CountOf("InitRiskifiedSdk"), 0);
            EXPECT_EQ(plugin->CountOf("InitForterSdk"), 0);
        }
        host = nullptr;
        // Removes the old orchestrator, so that just one component runs the start of the next
        // round.
        for (auto* root : engine->Roots()) engine->Destroy(root);
        Frames(1);
    }
}

// What each frame of the start adds, with every service configured.
TEST_F(SDKStartTest, WithEveryServiceConfiguredStartsOneServicePerFrameInOrder) {
    ConfigureEverything();
    plugin->SetResult("getUserNotificationStatus", true);
    std::vector<std::string> perFrame;
    std::size_t seenAttribution = 0, seenPush = 0, seenAds = 0, seenSocial = 0, seenPlugin = 0;
    // Returns the calls made since the last time, joined by spaces. They are grouped by service in
    // a fixed order, so the text shows the order within one service but not between two services
    // in the same frame.
    auto newCalls = [&] {
        std::string out;
        auto add = [&](const char* who, const std::vector<platform::VendorCall>& calls, std::size_t& seen) {
            for (; seen < calls.size(); ++seen) out += std::string(out.empty() ? "" : " ") + who + calls[seen].method;
        };
        add("af.", vendors->attribution.Calls(), seenAttribution);
        add("os.", vendors->push.Calls(), seenPush);
        add("max.", vendors->ads.Calls(), seenAds);
        add("fb.", vendors->social.Calls(), seenSocial);
        for (; seenPlugin < plugin->Calls().size(); ++seenPlugin) {
            // Plug-in calls on other classes are left out of the text but still counted as seen.
            if (plugin->Calls()[seenPlugin].className == platform::FakeAppPlugin::kAppCallJava) {
                out += std::string(out.empty() ? "" : " ") + "java." + plugin->Calls()[seenPlugin].method;
            }
        }
        return out;
    };
    int calledAt = 0;
    // The entry for a frame is pushed after the frame has run. In the eighth frame the list holds
    // seven entries, so 7 + 1 gives 8.
    SDKInstance::OnSDKInited = [&](int) { calledAt = static_cast<int>(perFrame.size()) + 1; };
    AddOrchestrator();
    for (int frame = 1; frame <= 9; ++frame) {
        Frames(1);
        perFrame.push_back(newCalls());
    }
    // One entry for each frame. The first has only the notification query, the next six start one
    // service each, and the callback's own frame starts nothing.
    const std::vector<std::string> expected = {
        "java.getUserNotificationStatus",
        "af.InitSDK af.StartSDK",
        "os.Initialize os.SetLogLevel",
        "max.SetSdkKey max.InitializeSdk max.SetCreativeDebuggerEnabled",
        "fb.Init fb.ActivateApp",
        "java.InitRiskifiedSdk",
        "java.InitForterSdk",
        "",
        "",
    };
    EXPECT_EQ(perFrame, expected);
    EXPECT_EQ(calledAt, 8);

    EXPECT_EQ(vendors->attribution.Calls()[0].args, (std::vector<std::string>{"af-key", "", "true"}));
    EXPECT_EQ(vendors->push.Calls()[1].args, (std::vector<std::string>{"4", "1"}));
    EXPECT_EQ(vendors->ads.Calls()[0].args[0], "max-key");
    auto riskified = plugin->CallsTo("InitRiskifiedSdk").at(0);
    // The shop name comes from the server setting riskified_domain. The access token is empty at
    // this point; UpdateRiskifiedSessionToken passes one on separately.
    EXPECT_EQ(std::get<std::string>(riskified.args.at(1)),
              R"({"shopName":"shop.example","accessToken":"","debugInfo":false})");
    EXPECT_EQ(std::get<std::string>(plugin->CallsTo("InitForterSdk").at(0).args.at(1)), "forter-site");
    EXPECT_TRUE(capture->Contains("Facebook: succ to Initialize the Facebook SDK"));
    EXPECT_FALSE(capture->Contains(rztest::kFacebookClientToken));
}

// A start step that fails in any way still leads to the module host.
TEST_F(SDKStartTest, AFailingStepStillReachesTheCallback) {
    struct Case {
        const char* name;
        // Runs after ConfigureEverything, so it can replace the settings source as well as plug-in
        // answers.
        std::function<void(rztest::SDKTest&, platform::FakeAppPlugin&)> breakIt;
        const char* errorLine;
    };
    const Case cases[] = {
        {"the plug-in throws in Riskified and Forter",
         [](rztest::SDKTest&, platform::FakeAppPlugin& p) {
             // Both steps fail, but only the later one's line is checked: reaching it shows that
             // the start went on after the first failure.
             p.SetFailure("InitRiskifiedSdk", "riskified down");
             p.SetFailure("InitForterSdk", "forter down");
         },
         "SDKInstance.InitForterSdk failed, the start goes on: java.lang.RuntimeException: forter down"},
        {"the notification query throws",
         [](rztest::SDKTest&, platform::FakeAppPlugin& p) { p.SetFailure("getUserNotificationStatus", "no"); },
         "SDKInstance.getUserNotificationStatus failed"},
        {"the build settings cannot be read",
         [](rztest::SDKTest&, platform::FakeAppPlugin&) {
             // Throws on every read, so each start step that reads the build settings meets the
             // error, not only the AppsFlyer one named in the expected line.
             Redizad::SDKAppSettings::source = []() -> Redizad::SDKAppSettings {
                 throw std::runtime_error("configuration not loaded");
             };
         },
         "SDKInstance.InitAppsFlyer failed, the start goes on: configuration not loaded"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetProcess();
        plugin = std::make_unique<platform::FakeAppPlugin>();
        capture->Clear();
        // Has to follow ResetProcess, which clears the settings source.
        ConfigureEverything();
        c.breakIt(*this, *plugin);
        // A failing step still takes its own frame, so the callback comes neither earlier nor
        // later than in a good start.
        EXPECT_EQ(RunStart(), 8);
        EXPECT_TRUE(capture->Contains(c.errorLine));
        for (auto* root : engine->Roots()) engine->Destroy(root);
        Frames(1);
    }
}

TEST_F(SDKStartTest, WithoutACallbackTheErrorIsLoggedAndNothingElse) {
    AddOrchestrator();
    Frames(10);
    // Ten frames go past the callback's frame, so a count of one also shows that the error is not
    // repeated.
    EXPECT_EQ(capture->Count("OnSDKInited == null !!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!"), 1);
}

TEST_F(SDKStartTest, IsRegisteredByTypeName) {
    // Registration has to come before the lookup. The component is created through its type alone,
    // without a scene object.
    Redizad::RegisterSDKTypes();
    const auto* type = platform::ComponentRegistry::Find("Redizad.SDKInstance");
    ASSERT_NE(type, nullptr);
    auto component = type->Create();
    EXPECT_NE(dynamic_cast<SDKInstance*>(component.get()), nullptr);
}

TEST_F(SDKStartTest, PauseRunsFacebookResumeThenForterPause) {
    AddOrchestrator();
    // A single frame starts the component but does not reach the Facebook step in the fifth, which
    // is why the resume below finds Facebook not started.
    Frames(1);
    plugin->ClearCalls();
    engine->NotifyPause(true);
    EXPECT_EQ(vendors->social.Calls().size(), 0u);
    ASSERT_EQ(plugin->CountOf("ForterTrackAction"), 1);
    EXPECT_EQ(std::get<int>(plugin->CallsTo("ForterTrackAction")[0].args.at(1)), 14);
    engine->NotifyPause(false);
    // Still one: a resume sends no Forter action, just as the pause made no Facebook call.
    EXPECT_EQ(plugin->CountOf("ForterTrackAction"), 1);
    // Not started yet: the resume starts Facebook with its defaults, then reports the activation.
    EXPECT_EQ(vendors->social.Methods(), (std::vector<std::string>{"InitDefault", "ActivateApp"}));
}

}  // namespace
