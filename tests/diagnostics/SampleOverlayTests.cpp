// The testers' aids as the sample start-up places them: the sample release packed as a test build
// (and once as a release build), the product's first scene, boot up to the update screen (the game
// server refuses: nothing beyond the update screen's start is needed), the overlay and the log viewer
// opened with the pointer.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <utility>
#include <vector>

#include "Release.h"
#include "platform/media/MediaTypes.h"
#include "platform/ui/Controls.h"
#include "platform/ui/UiTypes.h"
#include "shell/boot/AppConfig.h"
#include "shell/boot/BootTypes.h"
#include "shell/boot/FirstScene.h"
#include "shell/diagnostics/DebugOverlay.h"
#include "shell/diagnostics/DebugTool.h"
#include "shell/diagnostics/FPSTool.h"
#include "shell/diagnostics/LogViewer.h"
#include "shell/diagnostics/ScreenCapturer.h"
#include "shell/diagnostics/ScreenLogPrinter.h"
#include "shell/net/NetTypes.h"
#include "shell/sdk/SDKInstance.h"
#include "shell/update/RegisterUpdateTypes.h"
#include "shell/update/VersionUpdater.h"
#include "tests/support/EngineFixture.h"

namespace {

namespace fs = std::filesystem;
using Redizad::DebugTool;

class SampleOverlay : public rztest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Packed straight into the fixture's folder: OUT/package is the engine's package folder.
        Redizad::Pack::ReleaseOptions options{fs::path(RZ_SOURCE_DIR) / "samples" / "release", dir.Path(),
                                              "http://127.0.0.1:1"};
        options.testBuild = testBuild;
        Redizad::Pack::PackRelease(options);
        StartEngine();
        platform::ui::RegisterUiTypes();
        platform::media::RegisterMediaTypes();
        Redizad::RegisterBootTypes();
        Redizad::RegisterUpdateTypes();
        Redizad::RegisterSDKTypes();
        Redizad::RegisterNetTypes();
        platform::ui::PointerEvents::Ensure();
        ASSERT_TRUE(Redizad::BuildFirstScene(*engine));
    }
    // Presses and releases the pointer at the middle of a GUI area (top-left origin), a frame each.
    void ClickGui(const platform::Rect& r) {
        const platform::Vec2 at{r.x + r.width / 2, static_cast<float>(engine->Screen().height) - (r.y + r.height / 2)};
        engine->GetInput().InjectMouseMove(at);
        engine->GetInput().InjectMouseButton(0, true);
        Frames(1);
        engine->GetInput().InjectMouseButton(0, false);
        Frames(1);
    }
    float W() const { return static_cast<float>(engine->Screen().width); }
    float H() const { return static_cast<float>(engine->Screen().height); }

    bool testBuild = true;
};

class SampleOverlayRelease : public SampleOverlay {
protected:
    SampleOverlayRelease() { testBuild = false; }
};

TEST_F(SampleOverlay, TheUpdateScreenFillsThePlacedOverlayAndTheSwitchShowsTheRate) {
    Frames(1);
    DebugTool* tool = DebugTool::inst.Get();
    ASSERT_NE(tool, nullptr) << "placed by the first scene and started";
    ASSERT_NE(tool->main.Get(), nullptr);
    EXPECT_FALSE(tool->main->ActiveSelf());
    ASSERT_NE(tool->text.Get(), nullptr);
    EXPECT_EQ(tool->text->Owner().Name(), "Label");
    // The configuration is loaded a few frames into boot; the overlay's own start came before it.
    ASSERT_TRUE(StepUntil([] { return Redizad::VersionUpdater::Inst != nullptr; }));
    ASSERT_NE(AppConfig::inst, nullptr);
    EXPECT_EQ(tool->qualitySetting, "");
    ASSERT_TRUE(StepUntil([&] { return !tool->qualitySetting.empty(); }, 5));
    EXPECT_TRUE(tool->qualitySetting.starts_with("IdentifierKey:com.redizad.brivo\nDeviceUID:")) << tool->qualitySetting;

    // The four quality buttons are bound through the scene's paths.
    ASSERT_NE(tool->Owner().FindChild("FPS/Buttons/AntiAliasing"), nullptr);
    tool->main->SetActive(true);
    const int aa = engine->Quality().antiAliasing;
    tool->Owner().FindChild("FPS/Buttons/AntiAliasing")->GetComponent<platform::ui::Button>()->onClick.Invoke();
    EXPECT_NE(engine->Quality().antiAliasing, aa);
    tool->main->SetActive(false);

    // The tester's switch, pressed with the pointer, and one second of 1/64 s frames.
    ClickGui(Redizad::DebugToolSwitch::Area(W(), H()));
    ASSERT_TRUE(tool->main->ActiveSelf());
    Frames(64, 1.0f / 64.0f);
    EXPECT_TRUE(tool->text->text.starts_with("FPS：64.0\nIdentifierKey:com.redizad.brivo\n")) << tool->text->text;
    ClickGui(Redizad::DebugToolSwitch::Area(W(), H()));
    EXPECT_FALSE(tool->main->ActiveSelf());
}

// On phone screens the testers' buttons stay legible: seen at 432 x 768, every label's font is at least
// 15 px (capital letters about 11 px tall), its text fits its button, and the buttons stay on the screen
// without covering one another. The screenshot tool is added as the desktop host adds it.
TEST_F(SampleOverlay, TheTestersButtonsAreLegibleOnPhoneScreens) {
    ASSERT_TRUE(StepUntil([] { return Redizad::VersionUpdater::Inst != nullptr; }));
    engine->CreateObject("ScreenCapturer")->AddComponent<Redizad::ScreenCapturer>();
    for (const auto& [width, height] : {std::pair{432, 768}, std::pair{720, 1280}, std::pair{1080, 1920}}) {
        SCOPED_TRACE(testing::Message() << width << " x " << height);
        engine->Screen().width = width;
        engine->Screen().height = height;
        Frames(2);
        const float view = 432.0f / static_cast<float>(width);
        std::vector<platform::GuiCommand> buttons;
        for (const auto& c : engine->Gui().Commands()) {
            if (c.kind == platform::GuiCommandKind::Button) buttons.push_back(c);
        }
        std::set<std::string> labels;
        for (const auto& b : buttons) {
            SCOPED_TRACE(b.text);
            labels.insert(b.text);
            EXPECT_GE(b.style.fontSize * view, 15);
            // DejaVu Sans averages under 0.65 em a letter.
            EXPECT_LE(0.65f * b.style.fontSize * static_cast<float>(b.text.size()), b.area.width);
            EXPECT_LE(b.style.fontSize, b.area.height);
            EXPECT_GE(b.area.x, 0);
            EXPECT_GE(b.area.y, 0);
            EXPECT_LE(b.area.x + b.area.width, static_cast<float>(width));
            EXPECT_LE(b.area.y + b.area.height, static_cast<float>(height));
            for (const auto& other : buttons) {
                if (&other == &b) continue;
                const bool apart = b.area.x + b.area.width <= other.area.x || other.area.x + other.area.width <= b.area.x ||
                                   b.area.y + b.area.height <= other.area.y || other.area.y + other.area.height <= b.area.y;
                EXPECT_TRUE(apart) << "covers " << other.text;
            }
        }
        for (const char* expected : {"Log", "Debug", "Pause", "Capture"}) EXPECT_EQ(labels.count(expected), 1u) << expected;
        // The overlay's panel, once shown, starts below the screenshot tool's controls.
        DebugTool* tool = DebugTool::inst.Get();
        ASSERT_TRUE(tool && tool->main.Get());
        tool->main->SetActive(true);
        Frames(1);
        const auto corners = platform::ui::RectOf(*tool->main.Get())->WorldCorners();
        const float panelTop = static_cast<float>(height) - corners[1].y;  // top-left origin
        for (const auto& b : buttons) {
            if (b.text == "Capture") {
                EXPECT_GE(panelTop, b.area.y + b.area.height);
            }
        }
        tool->main->SetActive(false);
    }
}

TEST_F(SampleOverlay, TheLogViewerOfATestBuildOpensAndShowsNoSecret) {
    ASSERT_TRUE(StepUntil([] { return Redizad::VersionUpdater::Inst != nullptr; }));
    platform::SceneObject* switchObject = engine->FindIncludingInactive("ReporterManager");
    ASSERT_NE(switchObject, nullptr);
    auto* viewer = switchObject->GetComponent<Redizad::LogViewer>();
    ASSERT_NE(viewer, nullptr);
    ASSERT_TRUE(viewer->Owner().ActiveSelf()) << "shown by boot in a test build";
    const auto layout = Redizad::LogViewer::LayoutFor(W(), H());
    ClickGui(layout.toggle);
    ASSERT_TRUE(viewer->IsOpen());
    Frames(1);
    bool shown = false;
    for (const auto& c : engine->Gui().Commands()) shown = shown || c.text == "SetReporterShow True";
    EXPECT_TRUE(shown) << "boot's line is in the list";

    // Whatever reached the log, no credential of the record did.
    std::ifstream in(dir.Path() / "package" / "records" / "cfg.json");
    const auto cfg = platform::Json::parse(in);
    std::vector<std::string> secrets;
    for (const auto& entry : cfg.at("gameSrevers")) {
        for (const char* key : {"AUTHKEY", "FACEBOOK_CLIENT_TOKEN", "AF_DEV_KEY"}) {
            if (!entry.value(key, std::string()).empty()) secrets.push_back(entry.value(key, std::string()));
        }
    }
    ASSERT_FALSE(secrets.empty());
    for (const auto& line : viewer->Lines().Tail(0, viewer->Lines().Size())) {
        for (const auto& secret : secrets) EXPECT_EQ(line.text.find(secret), std::string::npos) << line.text;
    }
}

// The first scene's on-screen log: kept across scene changes, its label shows every line so far.
TEST_F(SampleOverlay, TheFirstScenesOnScreenLogShowsEveryLineSoFar) {
    using Redizad::ScreenLogPrinter;
    ScreenLogPrinter::Log("before the printer started");
    Frames(1);
    ASSERT_NE(ScreenLogPrinter::self.Get(), nullptr) << "placed by the first scene and started";
    platform::SceneObject* object = engine->Find("ScreenLogPrinter");
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(object->SurvivesSceneChange());
    auto* label = ScreenLogPrinter::self->textLog.Get(*object);
    ASSERT_NE(label, nullptr);
    ScreenLogPrinter::Log("a module load error");
    EXPECT_NE(label->text.find("before the printer started\na module load error\n"), std::string::npos) << label->text;

    ScreenLogPrinter::ResetForTests();
}

TEST_F(SampleOverlayRelease, AReleaseBuildShowsNoAidAndCannotOpenTheOverlay) {
    ASSERT_TRUE(StepUntil([] { return DebugTool::inst && !DebugTool::inst->qualitySetting.empty(); }));
    Frames(2);
    ASSERT_NE(engine->FindIncludingInactive("ReporterManager"), nullptr);
    EXPECT_FALSE(engine->FindIncludingInactive("ReporterManager")->ActiveSelf());
    ASSERT_NE(engine->Find("FPSTool"), nullptr);
    EXPECT_EQ(engine->Find("FPSTool")->GetComponent<Redizad::FPSTool>(), nullptr) << "removed itself";
    EXPECT_TRUE(engine->Gui().Commands().empty());
    ClickGui(Redizad::DebugToolSwitch::Area(W(), H()));
    EXPECT_FALSE(DebugTool::inst->main->ActiveSelf());
}

}  // namespace
