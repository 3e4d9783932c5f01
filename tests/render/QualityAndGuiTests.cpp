/*
 * Renders small scenes in software and reads single pixels back to check that quality settings and
 * GUI commands have their effect. The fixture builds a canvas root for UI objects and a probe
 * component whose OnGui runs whatever the test assigned. A test sets up its objects, steps one
 * frame so that layout and the GUI pass take place, and then renders.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/engine/GraphicsQuality.h"
#include "platform/engine/Gui.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "tests/support/EngineFixture.h"

using namespace platform;
using platform::render::Rgba;

namespace {

// Draws what the test puts in `draw` in its GUI pass.
class GuiProbe final : public Component {
public:
    std::function<void()> draw;
    void OnGui() override {
        if (draw) draw();
    }
};

class QualityAndGui : public rztest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // A fixed, small screen, as the tests below use absolute pixel positions.
        engine->Screen().width = 120;
        engine->Screen().height = 80;
        root = engine->CreateObject("Canvas");
        root->AddComponent<ui::UiRect>();
        root->AddComponent<ui::Canvas>();
        probe = engine->CreateObject("Probe")->AddComponent<GuiProbe>();
    }
    SceneObject* root = nullptr;
    GuiProbe* probe = nullptr;
};

// A rotated square's edge pixels: with anti-aliasing there are shades between the two colours.
int EdgeShades(const render::FrameBuffer& f) {
    // Looking at red alone is enough: the square is pure red on black, so blended edge pixels
    // differ in that channel.
    std::set<int> shades;
    for (int y = 0; y < f.height; ++y) {
        for (int x = 0; x < f.width; ++x) shades.insert(f.At(x, y).r);
    }
    return static_cast<int>(shades.size());
}

TEST_F(QualityAndGui, AntiAliasingOffDrawsHardEdges) {
    auto* o = engine->CreateObject("Square", root);
    auto* r = o->AddComponent<ui::UiRect>();
    r->anchorMin = r->anchorMax = r->pivot = {0.5f, 0.5f};
    r->sizeDelta = {40, 40};
    // The rotation makes the edges cut through pixels. Unrotated, the 40 by 40 square centred on
    // 120 by 80 would end exactly on pixel borders and show two shades even with anti-aliasing.
    o->localRotation = Quat::AroundZ(30);
    o->AddComponent<ui::Image>()->color = {1, 0, 0, 1};
    render::Renderer renderer;
    Frames(1);
    EXPECT_GT(EdgeShades(renderer.Render()), 2) << "the default quality anti-aliases";
    // No frame is stepped between the renders, so Render has to pick up the changed setting by
    // itself.
    engine->Quality().antiAliasing = 0;
    EXPECT_EQ(EdgeShades(renderer.Render()), 2) << "only black and red";
    engine->Quality().antiAliasing = 8;
    EXPECT_GT(EdgeShades(renderer.Render()), 2);
}

TEST_F(QualityAndGui, TextureLimitDownscalesTextures) {
    // A one-pixel checker: at half resolution its pixels merge into one grey.
    auto texture = std::make_shared<Texture>();
    texture->name = "checker";
    texture->width = texture->height = 16;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            // Neighbouring pixels alternate between 0 and 255, so a 2 by 2 block averages about
            // 127, inside the range of 80 to 175 expected at half resolution.
            const std::uint8_t v = (x + y) % 2 ? 255 : 0;
            texture->rgba.insert(texture->rgba.end(), {v, v, v, 255});
        }
    }
    auto* o = engine->CreateObject("Checker", root);
    auto* r = o->AddComponent<ui::UiRect>();
    r->anchorMin = r->anchorMax = r->pivot = {0, 0};
    // The rectangle is as large as the texture, so at full resolution one texture pixel covers one
    // screen pixel and stays near black or white.
    r->sizeDelta = {16, 16};
    o->AddComponent<ui::Image>()->SetSprite(Sprite{"checker", texture, {0, 0, 16, 16}});
    render::Renderer renderer;
    Frames(1);
    const Rgba full = renderer.Render().AtScreen(4, 4);
    EXPECT_TRUE(full.r < 40 || full.r > 215) << int(full.r);
    engine->Quality().textureLimit = 1;
    const Rgba half = renderer.Render().AtScreen(4, 4);
    EXPECT_GT(half.r, 80);
    EXPECT_LT(half.r, 175);
    EXPECT_TRUE(capture->Contains("Renderer: quality level High")) << "the change is reported";
    EXPECT_TRUE(capture->Contains("texture limit 1 (textures at 1/2)"));
    EXPECT_NE(render::DescribeQuality(engine->Quality()).find("per-pixel lights 2 (no lights: no effect)"), std::string::npos);
}

TEST_F(QualityAndGui, GuiCommandsAreDrawnAboveTheSceneFromTheTopLeft) {
    auto* o = engine->CreateObject("Backdrop", root);
    auto* r = o->AddComponent<ui::UiRect>();
    r->anchorMin = {0, 0};
    r->anchorMax = {1, 1};
    o->AddComponent<ui::Image>()->color = {0, 0, 1, 1};
    probe->draw = [] {
        GuiStyle box;
        box.background = {1, 0, 0, 1};
        gui::Box({0, 0, 30, 20}, "", box);  // the top-left corner
        GuiStyle label;
        label.textColor = {1, 1, 0, 1};
        label.fontSize = 30;
        gui::Label({60, 40, 60, 40}, "W", label);
    };
    render::Renderer renderer;
    Frames(1);
    const auto& f = renderer.Render();
    EXPECT_EQ(f.At(5, 5), (Rgba{255, 0, 0, 255}));
    // Row 70 lies below the box, which ends at row 20, so the blue backdrop must show.
    EXPECT_EQ(f.At(5, 70), (Rgba{0, 0, 255, 255})) << "the scene below";
    int yellow = 0;
    for (int y = 40; y < 80; ++y) {
        // Adds 1 for each clearly yellow pixel in the label's rectangle. Counting them avoids
        // depending on the exact shape of the glyph.
        for (int x = 60; x < 120; ++x) yellow += f.At(x, y).r > 200 && f.At(x, y).g > 200 && f.At(x, y).b < 60;
    }
    EXPECT_GT(yellow, 20) << "the label's glyph in its area";
    // The commands last until the next GUI pass.
    probe->draw = nullptr;
    // This frame's GUI pass draws nothing, so the red box must be gone and the backdrop visible in
    // its place.
    Frames(1);
    EXPECT_EQ(renderer.Render().At(5, 5), (Rgba{0, 0, 255, 255}));
}

}  // namespace
