#pragma once
// An engine with the fake app plug-in (the process runs as an Android device), fresh recording SDK
// stand-ins, a stand-in module behind the call queue, and the orchestrator's statics at process start.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/android/FakeAppPlugin.h"
#include "platform/vendor/Vendors.h"
#include "shell/hotfix_host/HotfixCallQueue.h"
#include "shell/sdk/SDKInstance.h"
#include "shell/sdk/SDKKeyValues.h"
#include "tests/support/EngineFixture.h"

namespace rztest {

// Secret values the tests hand to the services. No log line and no trace of an SDK stand-in may show
// one; the plug-in sees a token only in the one call that must carry it.
inline constexpr const char* kFacebookClientToken = "fbct-5e1f0c2a9d";
inline constexpr const char* kKycAccessToken = "kyc-at-71b3e44f";
inline constexpr const char* kRiskifiedSessionToken = "rsk-st-0a9c55de";
inline constexpr const char* kPurchaseToken = "gp-pt-c8e2107b";

// Where a secret shows up: "log: <line>", "<stand-in>: <call>" or "plug-in: <call>".
inline std::vector<std::string> SecretSightings(const platform::LogCapture& log,
                                                const platform::RecordingVendors* vendors,
                                                const platform::FakeAppPlugin* plugin) {
    const std::string secrets[] = {kFacebookClientToken, kKycAccessToken, kRiskifiedSessionToken, kPurchaseToken};
    std::vector<std::string> found;
    auto scan = [&](const std::string& where, const std::string& text) {
        for (const auto& secret : secrets) {
            if (text.find(secret) != std::string::npos) found.push_back(where + ": " + text);
        }
    };
    for (const auto& line : log.Lines()) scan("log", line.text);
    if (vendors) {
        const std::pair<const char*, const platform::CallRecorder*> standIns[] = {
            {"attribution", &vendors->attribution}, {"push", &vendors->push},
            {"ads", &vendors->ads},                 {"social", &vendors->social},
            {"analytics", &vendors->analytics},     {"crash reports", &vendors->crashReports},
        };
        for (const auto& [name, recorder] : standIns) scan(name, recorder->Trace());
    }
    if (plugin) {
        for (const auto& call : plugin->Calls()) {
            // The identity flow and the fraud client need their token.
            if (call.method == "LaunchKYCSdk" || call.method == "UpdateRiskifiedSessionToken") continue;
            std::string text = call.method;
            for (const auto& arg : call.args) text += " " + platform::JavaValueText(arg);
            scan("plug-in", text);
        }
    }
    return found;
}

// Every service configured, in the build settings and the server-delivered ones.
inline void ConfigureEveryService() {
    Redizad::SDKAppSettings::source = [] {
        Redizad::SDKAppSettings s;
        s.AF_DEV_KEY = "af-key";
        s.AF_CONVERSION_DATA = true;
        s.ONESIGNAL_APP_ID = "os-app";
        s.ONESIGNAL_LOG_LEVEL = 4;
        s.ONESIGNAL_ALERT_LEVEL = 1;
        s.FACEBOOK_APP_ID = "fb-app";
        s.FACEBOOK_CLIENT_TOKEN = kFacebookClientToken;
        s.BUGLY_APP_ID = "bugly";
        s.target_TA_EVENT_PREFIX = "rz_";
        s.target_APPTYPE = "GP";
        return s;
    };
    Redizad::SDKKeyValues::Init(platform::Json{{"max_ad_key", "max-key"},
                                               {"max_ad_rewarded_unit_id", "rewarded-unit"},
                                               {"max_ad_interstitial_unit_id", "inter-unit"},
                                               {"forter_site_id", "forter-site"},
                                               {"riskified_domain", "shop.example"}});
}

class SDKTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ResetProcess();
        plugin = std::make_unique<platform::FakeAppPlugin>();
    }
    void TearDown() override {
        EXPECT_EQ(SecretSightings(*capture, vendors.get(), plugin.get()), std::vector<std::string>{});
        plugin.reset();
        ResetProcess();
        EngineTest::TearDown();
    }
    void ResetProcess() {
        Redizad::SDKInstance::ResetForTests();
        Redizad::HotfixCallQueue::ResetForProcessStart();
        Redizad::SDKKeyValues::ResetForTests();
        Redizad::SDKAppSettings::source = nullptr;
        vendors = std::make_unique<platform::RecordingVendors>(platform::Vendors::UseRecording());
    }
    // The module, present from now on; every delivery is recorded as "Method(a|b|c)".
    void AttachModule() {
        Redizad::ModuleCalls calls;
        calls.invokeStatic = [this](const std::string& type, const std::string& method,
                                    const std::vector<std::string>& args) {
            std::string joined;
            for (const auto& a : args) joined += (joined.empty() ? "" : "|") + a;
            delivered.push_back((type == "Hotfix.SDKCalls" ? "" : type + ".") + method + "(" + joined + ")");
        };
        Redizad::HotfixCallQueue::AttachModule(std::move(calls));
    }
    void ConfigureEverything() { ConfigureEveryService(); }
    // MainHostObject with the orchestrator, as the selector adds it.
    Redizad::SDKInstance* AddOrchestrator() {
        host = engine->CreateObject("MainHostObject");
        return host->AddComponent<Redizad::SDKInstance>();
    }

    std::unique_ptr<platform::FakeAppPlugin> plugin;
    std::unique_ptr<platform::RecordingVendors> vendors;
    std::vector<std::string> delivered;
    platform::SceneObject* host = nullptr;
};

}  // namespace rztest
