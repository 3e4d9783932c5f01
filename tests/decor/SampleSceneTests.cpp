// The sample release's lobby and map templates, built the way the module builds them, played with the
// mouse: every component type and field is known, the card scratches, PLAY clicks, the camera sees the
// car and the markers leave.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include "platform/engine/Scene3D.h"
#include "platform/media/Animator.h"
#include "platform/media/MediaTypes.h"
#include "platform/ui/Controls.h"
#include "platform/ui/PointerEvents.h"
#include "platform/ui/UiRect.h"
#include "platform/ui/UiTypes.h"
#include "shell/decor/CarAnimation.h"
#include "shell/decor/DecorTypes.h"
#include "shell/ui/skeletal/SkeletalControllers.h"
#include "shell/ui/registry/UiComponentTypes.h"
#include "shell/ui/scratchcard/ScratchCardController.h"
#include "tests/support/EngineFixture.h"

using namespace platform;

namespace {

Json SampleTemplate(const std::string& bundle) {
    std::ifstream in(std::string(RZ_SOURCE_DIR) + "/samples/release/bundles/" + bundle + "/" + bundle + ".template.json");
    std::stringstream text;
    text << in.rdbuf();
    return Json::parse(text.str());
}

class SampleScenes : public rztest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ui::RegisterUiTypes();
        media::RegisterMediaTypes();
        Redizad::RegisterUiComponentTypes();
        Redizad::RegisterDecorTypes();
        ui::PointerEvents::Ensure();
    }
    void ExpectNoTemplateWarnings() {
        for (const auto& line : capture->Texts()) {
            if (line.find("Template:") != std::string::npos) ADD_FAILURE() << line;
        }
    }
    // The centre of an element on the screen.
    static Vec2 Centre(const SceneObject& o) {
        const auto c = ui::RectOf(o)->WorldCorners();
        return {(c[0].x + c[2].x) / 2, (c[0].y + c[2].y) / 2};
    }
    void Drag(Vec2 from, Vec2 to, int steps) {
        Input& input = engine->GetInput();
        input.InjectMouseMove(from);
        input.InjectMouseButton(0, true);
        Frames(1);
        for (int i = 1; i <= steps; ++i) {
            input.InjectMouseMove(from + (to - from) * (static_cast<float>(i) / static_cast<float>(steps)));
            Frames(1);
        }
        input.InjectMouseButton(0, false);
        Frames(1);
    }
};

// Every drawing of the lobby is shown at the size it is drawn (canvas units equal pixels on a screen of
// the canvas's reference size): no stretched or squashed picture, the sprite clip's frames included.
TEST_F(SampleScenes, TheLobbysDrawingsAreShownAtTheSizeTheyAreDrawn) {
    engine->Screen().width = 720;
    engine->Screen().height = 1280;
    const Json tree = SampleTemplate("GameLobby");
    SceneObject* lobby = engine->Instantiate(tree);
    ASSERT_NE(lobby, nullptr);
    Frames(1);
    const std::string folder = std::string(RZ_SOURCE_DIR) + "/samples/release/bundles/GameLobby/";
    int checked = 0;
    const auto expectDrawnSize = [&](const SceneObject& o, const std::string& image, const std::string& path) {
        std::ifstream in(folder + image + ".draw.json");
        if (!in) return;  // not one of the lobby's drawings
        std::stringstream text;
        text << in.rdbuf();
        const Json drawing = Json::parse(text.str());
        const Vec2 shown = ui::RectOf(o)->Size();
        EXPECT_NEAR(shown.x, drawing["width"].get<float>(), 0.5f) << path << " shows " << image;
        EXPECT_NEAR(shown.y, drawing["height"].get<float>(), 0.5f) << path << " shows " << image;
        ++checked;
    };
    std::function<void(const Json&, const SceneObject&, const std::string&)> walk = [&](const Json& node, const SceneObject& o,
                                                                                   const std::string& path) {
        for (const Json& c : node.value("components", Json::array())) {
            const Json fields = c.value("fields", Json::object());
            if (c["type"] == "UI.Image" && fields.contains("image")) expectDrawnSize(o, fields["image"], path);
            if (c["type"] == "Media.Animator") {
                for (const Json& state : fields.value("states", Json::array())) {
                    for (const Json& frame : state.value("frames", Json::array())) expectDrawnSize(o, frame["image"], path);
                }
            }
        }
        for (const Json& child : node.value("children", Json::array())) {
            const std::string name = child["name"];
            // The wheels' cell templates are copied and renamed at start; they hold no drawing.
            if (const SceneObject* c = o.FindChild(name)) walk(child, *c, path + "/" + name);
        }
    };
    walk(tree, *lobby, "GameLobby");
    EXPECT_GE(checked, 12);
}

TEST_F(SampleScenes, TheLobbyScratchesAndClicksUnderTheMouse) {
    SceneObject* lobby = engine->Instantiate(SampleTemplate("GameLobby"));
    ASSERT_NE(lobby, nullptr);
    Frames(2);
    ExpectNoTemplateWarnings();
    for (const char* path : {"TopBar/Title", "TopBar/GoldText", "TopBar/FpsSlot", "Sky/StarTemp", "BottomPanel/ScratchCard/Layer",
                             "BottomPanel/DatePicker/Year", "BottomPanel/PlayButton", "BottomPanel/SpriteAnimationSlot"}) {
        EXPECT_NE(lobby->FindChild(path), nullptr) << path;
    }
    // The coin beside PLAY runs its sprite-sheet clip at 6 frames a second.
    auto* coin = lobby->FindChild("BottomPanel/SpriteAnimationSlot")->GetComponent<media::Animator>();
    ASSERT_NE(coin, nullptr);
    const int shown = coin->CurrentFrame();
    Frames(12);
    EXPECT_EQ(coin->CurrentFrame(), (shown + 1) % 4);

    auto* card = lobby->FindChild("BottomPanel/ScratchCard")->GetComponent<Redizad::ScratchCardController>();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->ScratchCardProgress(), 0);
    const SceneObject& layer = *lobby->FindChild("BottomPanel/ScratchCard/Layer");
    const auto c = ui::RectOf(layer)->WorldCorners();
    Drag({c[0].x + 20, (c[0].y + c[2].y) / 2}, {c[2].x - 20, (c[0].y + c[2].y) / 2}, 12);
    EXPECT_GT(card->ScratchCardProgress(), 0.05f);

    auto* play = lobby->FindChild("BottomPanel/PlayButton")->GetComponent<ui::Button>();
    int clicks = 0;
    const Subscription s = play->onClick.AddListener([&] { ++clicks; });
    const Vec2 at = Centre(play->Owner());
    engine->GetInput().InjectMouseMove(at);
    engine->GetInput().InjectMouseButton(0, true);
    Frames(1);
    engine->GetInput().InjectMouseButton(0, false);
    Frames(1);
    EXPECT_EQ(clicks, 1);
}

// The screens the lobby opens: every component type and field is known, and the elements the module
// and the demo's walk press are there.
TEST_F(SampleScenes, TheShopAndTheGiftBuildWithTheirButtons) {
    const struct {
        const char* bundle;
        std::vector<const char*> paths;
    } screens[] = {
        {"Shop", {"Header/BackButton", "Header/GoldText", "Card/PlusButton", "Card/MinusButton", "Card/CountText",
                  "Card/PriceText", "Card/GemsText", "BuyButton", "StatusText"}},
        {"Reward", {"Header/BackButton", "Counter/Amount", "Counter/Slot", "Burst", "ClaimButton", "StatusText"}},
    };
    for (const auto& screen : screens) {
        SCOPED_TRACE(screen.bundle);
        SceneObject* root = engine->Instantiate(SampleTemplate(screen.bundle));
        ASSERT_NE(root, nullptr);
        Frames(1);
        for (const char* path : screen.paths) EXPECT_NE(root->FindChild(path), nullptr) << path;
    }
    ExpectNoTemplateWarnings();
}

TEST_F(SampleScenes, TheMapRunsItsCarInViewAndDropsItsMarkers) {
    SceneObject* map = engine->Instantiate(SampleTemplate("MapScene"));
    ASSERT_NE(map, nullptr);
    Frames(1);
    ExpectNoTemplateWarnings();
    EXPECT_EQ(map->FindChild("NavBlock"), nullptr);
    EXPECT_EQ(map->FindChild("BuffRange"), nullptr);
    auto* car = map->FindChild("Car");
    ASSERT_NE(car, nullptr);
    const auto& path = car->GetComponent<Redizad::CarAnimation>()->Path();
    ASSERT_EQ(path.size(), 4u);
    // All round the loop the car stays in the camera's view.
    for (int i = 0; i < 60 * 16; ++i) {
        Frames(1);
        if (i % 30 == 0) {
            SCOPED_TRACE(engine->Time());
            EXPECT_TRUE(car->GetComponent<MeshRenderer>()->IsVisible());
            const auto p = SceneCamera::Main()->WorldToScreen(car->WorldPosition());
            EXPECT_TRUE(p.screen.x > 0 && p.screen.x < engine->Screen().width);
        }
    }
    EXPECT_TRUE(map->FindChild("Car/Model")->GetComponent<SkinnedMeshRenderer>()->Enabled());
}

// The car's model is a skinned mesh sequenced by its animation controller: nothing plays at start, and
// the car shown again restarts "drive" and fades its shared material in over 0.3 s of real time, also
// with the game paused.
TEST_F(SampleScenes, TheCarModelRestartsItsDriveAndFadesInWhenShownAgain) {
    SceneObject* map = engine->Instantiate(SampleTemplate("MapScene"));
    ASSERT_NE(map, nullptr);
    Frames(1);
    ExpectNoTemplateWarnings();
    SceneObject* model = map->FindChild("Car/Model");
    ASSERT_NE(model, nullptr);
    auto* controller = model->GetComponent<Redizad::SkeletonAnimatorController>();
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(controller->inited);
    const auto material = model->GetComponent<SkinnedMeshRenderer>()->sharedMaterial;
    EXPECT_EQ(material, Material::Shared("car_body"));
    EXPECT_FLOAT_EQ(material->color.a, 1);

    Frames(30);
    engine->SetTimeScale(0);
    map->FindChild("Car")->SetActive(false);
    map->FindChild("Car")->SetActive(true);
    EXPECT_FLOAT_EQ(material->color.a, 0);
    Frames(2);
    auto* animator = model->GetComponent<media::Animator>();
    EXPECT_EQ(animator->GetCurrentAnimatorStateInfo().name, "drive");
    EXPECT_GT(material->color.a, 0);
    EXPECT_LT(material->color.a, 1);
    Frames(18);  // 0.3 s of real time at 60 frames a second
    EXPECT_FLOAT_EQ(material->color.a, 1);
    // The fade works on the tint: the car is drawn in its own paint, not whitened.
    const platform::Color paint = material->TintedColor();
    EXPECT_EQ(paint, material->baseColor);
    EXPECT_FALSE(paint == (platform::Color{1, 1, 1, 1}));
}

}  // namespace
