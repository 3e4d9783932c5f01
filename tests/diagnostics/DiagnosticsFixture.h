#pragma once
// A small UI scene on a 400x300 screen with the configuration record loaded: one game-server entry
// whose test-app flag the test chooses.
#include <string>
#include <vector>

#include "platform/engine/Gui.h"
#include "shell/boot/AppConfig.h"
#include "tests/boot/BootTestSupport.h"
#include "tests/ui/UiTestScene.h"

namespace diagtest {

class DiagnosticsTest : public rztest::UiTest {
protected:
    void SetUp() override {
        boottest::ResetBootStatics();
        rztest::WriteFile(Package() / "app.json",
                          platform::Json{{"packageId", "com.redizad.brivo"}, {"versionName", "1.0.0"}, {"buildCode", 100},
                                         {"productName", "Brivo"}}
                              .dump());
        rztest::UiTest::SetUp();
    }
    void TearDown() override {
        rztest::UiTest::TearDown();
        boottest::ResetBootStatics();
    }
    // Loads a "cfg" record with one enabled entry.
    void LoadConfig(bool testApp) {
        platform::Json entry = boottest::Entry("com.redizad.brivo", true, "http://127.0.0.1:1");
        entry["IS_TEST_APP"] = testApp;
        entry["version"] = "2.3.4";
        rztest::WriteFile(Package() / "records" / "cfg.json", platform::Json{{"gameSrevers", platform::Json::array({entry})}}.dump());
        ASSERT_TRUE(AppConfig::Init());
    }
    // The labels of the last GUI pass, in drawing order.
    std::vector<platform::GuiCommand> GuiCommands(platform::GuiCommandKind kind) const {
        std::vector<platform::GuiCommand> out;
        for (const auto& c : engine->Gui().Commands()) {
            if (c.kind == kind) out.push_back(c);
        }
        return out;
    }
    // Presses and releases the pointer at a GUI point (top-left origin), one frame each.
    void GuiClick(float x, float y) { Click({x, static_cast<float>(engine->Screen().height) - y}); }
};

}  // namespace diagtest
