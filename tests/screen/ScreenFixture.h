#pragma once
// The update screen as the boot sequence builds it: the sample release packed into the test's
// package, its configuration record loaded, the atlas and screen bundles registered, the
// "VersionUpdater" template instantiated. The pipeline is held at its first step (the early upgrade
// answer is "in flight"), so the screen stays as the test puts it.
#include <gtest/gtest.h>

#include <functional>

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/PreferenceStore.h"
#include "platform/engine/ResourceBundle.h"
#include "platform/media/MediaTypes.h"
#include "platform/media/Tween.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/UiRect.h"
#include "platform/ui/UiTypes.h"
#include "shell/boot/AppConfig.h"
#include "shell/boot/BuildSettings.h"
#include "shell/boot/BundleOffset.h"
#include "shell/boot/LocalAppConfig.h"
#include "shell/boot/Starter.h"
#include "shell/sdk/SDKInstance.h"
#include "shell/update/QuitBoxUI.h"
#include "shell/update/RegisterUpdateTypes.h"
#include "shell/update/VersionUpdater.h"
#include "tests/support/EngineFixture.h"
#include "tools/pack/Release.h"

namespace screentest {

namespace fs = std::filesystem;
namespace ui = platform::ui;

// Stands in for the selector the hand-over adds.
class SelectorProbe : public platform::Component {
public:
    void OnWake() override { ++added; }
    static inline int added = 0;
};

inline void ResetStatics() {
    AppConfig::ResetForTests();
    Redizad::LocalAppConfig::ResetForTests();
    Redizad::BuildSettings::ResetForTests();
    Redizad::SDKInstance::ResetForTests();
    Redizad::VersionUpdater::ResetForTests();
    Redizad::Starter::deviceUID = "device-7";
    Redizad::Starter::IsPreGetUpgrade = false;
    Redizad::Starter::PreGetUpgradeText.clear();
    ui::SpriteLibrary::Clear();
    SelectorProbe::added = 0;
}

class ScreenTest : public rztest::EngineTest {
protected:
    static constexpr int kWidth = 540;
    static constexpr int kHeight = 960;
    // The screen the layout is done for; a fixture may set another size before SetUp.
    int screenWidth = kWidth;
    int screenHeight = kHeight;

    void SetUp() override {
        rztest::EngineTest::SetUp();
        ResetStatics();
        engine.reset();
        Redizad::Pack::PackRelease({fs::path(RZ_SOURCE_DIR) / "samples" / "release", dir.Path(), std::nullopt});
        platform::DeviceProfile device;
        device.screenWidth = screenWidth;
        device.screenHeight = screenHeight;
        device.safeArea = {0, 0, static_cast<float>(screenWidth), static_cast<float>(screenHeight)};
        StartEngine(device);
        engine->Screen().width = screenWidth;
        engine->Screen().height = screenHeight;
        ui::RegisterUiTypes();
        platform::media::RegisterMediaTypes();
        Redizad::RegisterUpdateTypes();
        platform::ComponentRegistry::Register<SelectorProbe>("EnterpointSelecter");
    }
    void TearDown() override {
        screen = nullptr;
        updater = nullptr;
        rztest::EngineTest::TearDown();
        ResetStatics();
    }

    std::shared_ptr<platform::ResourceBundle> OpenBundle(const std::string& name) {
        auto bundle = platform::ResourceBundle::LoadFromFile(dir.Path() / "hotupdate" / "1" / (name + ".ab"),
                                                             Redizad::BundleContentOffset(name));
        EXPECT_TRUE(bundle) << name << ": " << bundle.error().message;
        return bundle.value_or(nullptr);
    }
    // Selects the game-server entry `identifierKey` and builds the screen; the first frames run.
    // `edit` may change the stored tree first.
    void BuildScreen(const std::string& identifierKey = "com.redizad.brivo",
                     const std::function<void(platform::Json&)>& edit = {}) {
        engine->Preferences().SetString("_CSIdentifierKey_", identifierKey);
        ASSERT_TRUE(AppConfig::Init()) << AppConfig::LoadError();
        auto atlas = OpenBundle("vu_spriteatlasversionupdater");
        auto bundle = OpenBundle("versionupdater");
        ASSERT_TRUE(atlas && bundle);
        ui::SpriteLibrary::AddBundle(atlas);
        ui::SpriteLibrary::AddBundle(bundle);
        auto tree = bundle->LoadAsset("VersionUpdater").value_or(nullptr);
        ASSERT_TRUE(tree);
        engine->CreateObject("MainHostObject");
        Redizad::Starter::IsPreGetUpgrade = true;  // holds the pipeline at its first step
        platform::Json stored = tree->tree;
        if (edit) edit(stored);
        screen = engine->Instantiate(stored);
        ASSERT_NE(screen, nullptr);
        updater = screen->GetComponent<Redizad::VersionUpdater>();
        ASSERT_NE(updater, nullptr);
        Frames(2);
    }

    platform::SceneObject* Find(const std::string& path) const { return screen->FindChild(path); }
    bool Active(const std::string& path) const {
        auto* o = Find(path);
        return o && o->ActiveInHierarchy();
    }
    // The screen point at the centre of an element.
    static platform::Vec2 CentreOf(const platform::SceneObject* o) {
        const auto corners = ui::RectOf(*o)->WorldCorners();
        return {(corners[0].x + corners[2].x) / 2, (corners[0].y + corners[2].y) / 2};
    }
    // A left click through the input: press in one frame, release in the next.
    void ClickAt(platform::Vec2 at) {
        auto& input = engine->GetInput();
        input.InjectMouseMove(at);
        input.InjectMouseButton(0, true);
        Frames(1);
        input.InjectMouseButton(0, false);
        Frames(1);
    }
    void Click(const std::string& path) { ClickAt(CentreOf(Find(path))); }
    void PressBack() {
        engine->GetInput().InjectKeyDown(platform::Key::Back);
        Frames(1);
    }
    // Lets a pop or close run out (0.3 s of real time, and a little more).
    void SettlePop() { Frames(24); }

    platform::SceneObject* screen = nullptr;
    Redizad::VersionUpdater* updater = nullptr;
};

}  // namespace screentest
