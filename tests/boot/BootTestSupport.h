/*
 * Gives a test the conditions of a freshly started process. BootTest clears the boot statics
 * before the base fixture comes up and again after it has gone down, so what one test sets does
 * not reach the next. SetUp writes app.json and starts the engine; a test then places cfg.json and
 * config.txt with the write helpers and runs the Init that reads them. Inputs have to be written
 * before that Init.
 */
#pragma once
// Shared pieces of the boot tests: a fixture that resets the process-wide statics around each test,
// and writers for the package's records and texts.
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/SceneObject.h"
#include "platform/json/Json.h"
#include "shell/boot/AppConfig.h"
#include "shell/boot/BuildSettings.h"
#include "shell/boot/LocalAppConfig.h"
#include "shell/boot/LocalConfig.h"
#include "shell/boot/Starter.h"
#include "shell/boot/Utils.h"
#include "shell/diagnostics/ScreenLogPrinter.h"
#include "shell/diagnostics/VersionScreenLogPrinter.h"
#include "shell/sdk/SDKInstance.h"
#include "shell/sdk/SDKKeyValues.h"
#include "shell/update/VersionUpdater.h"
#include "tests/support/EngineFixture.h"

namespace boottest {

// These statics outlive an engine, so a test that plays a second process calls this as well as
// StartEngine.
inline void ResetBootStatics() {
    AppConfig::ResetForTests();
    Redizad::LocalAppConfig::ResetForTests();
    Redizad::Utils::ResetForTests();
    Redizad::BuildSettings::ResetForTests();
    Redizad::SDKInstance::ResetForTests();
    Redizad::SDKKeyValues::ResetForTests();
    Redizad::ScreenLogPrinter::ResetForTests();
    DEVPLOPING::VersionScreenLogPrinter::ResetForTests();
    Redizad::Starter::ResetForTests();
    Redizad::VersionUpdater::ResetForTests();
    LocalConfig::ResetForTests();
}

// Runs frame-loop tasks for a test.
class TaskRunner : public platform::Component {};

// The key also yields the signing name: key "k" gives signIdentifier "k.sign". The ip is repeated
// in the name, which makes entries easy to tell apart in logged text.
inline platform::Json Entry(const std::string& key, bool enabled, const std::string& ip, int appName = 0) {
    return {{"name", "entry " + ip}, {"appType", "GP"},        {"appName", appName},
            {"enabled", enabled},    {"identifierKey", key},   {"buildCode", 100},
            {"version", "1.0.0"},    {"ip", ip},               {"AUTHKEY", "test-key"},
            {"signIdentifier", key + ".sign"}, {"BUGLY_APP_ID", "bugly-test"}, {"IS_TEST_APP", false}, {"ExtractFileVersion", 1}};
}

class BootTest : public rztest::EngineTest {
protected:
    void SetUp() override {
        ResetBootStatics();
        rztest::EngineTest::SetUp();
        WriteAppJson("com.redizad.brivo", 100);
    }
    void TearDown() override {
        // The statics go last, once the base fixture has finished its own teardown.
        rztest::EngineTest::TearDown();
        ResetBootStatics();
    }
    void WriteAppJson(const std::string& packageId, int buildCode) {
        rztest::WriteFile(Package() / "app.json",
                          platform::Json{{"packageId", packageId}, {"versionName", "1.0.0"}, {"buildCode", buildCode},
                                         {"productName", "Brivo"}}
                              .dump());
        // Started after the write, so the new engine comes up with the new app.json in place.
        StartEngine(device);
    }
    void WriteCfg(const platform::Json& record) { rztest::WriteFile(Package() / "records" / "cfg.json", record.dump()); }
    void WriteConfigTxt(const std::string& text) { rztest::WriteFile(Package() / "StreamingAssets" / "config.txt", text); }
    // Runs LocalAppConfig::Init to its end.
    void RunLocalAppConfigInit() {
        auto* runner = engine->CreateObject("Runner")->AddComponent<TaskRunner>();
        bool finished = false;
        runner->StartTask(InitAndFlag(&finished));
        // Init is a coroutine spread over frames, so the engine is stepped until the flag is set.
        // A failed ASSERT leaves only this helper, not the calling test.
        ASSERT_TRUE(StepUntil([&] { return finished; }));
    }
    // Static, with a pointer parameter: the coroutine frame keeps its own copy of the pointer and
    // needs no fixture object.
    static platform::FrameTask InitAndFlag(bool* finished) {
        co_await Redizad::LocalAppConfig::Init();
        *finished = true;
    }

    // A changed profile takes effect only after another StartEngine(device).
    platform::DeviceProfile device;
};

}  // namespace boottest
