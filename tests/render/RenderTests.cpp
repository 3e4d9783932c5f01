#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/engine/Scene3D.h"
#include "platform/render/Renderer.h"
#include "platform/render/Window.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "tests/support/EngineFixture.h"

using namespace platform;
using namespace platform::ui;
using platform::render::Rgba;

namespace {

// A triangle with one colour per corner, filling its own mesh.
class CornerTriangle final : public Graphic {
public:
    // Puts red on the lower-left corner, green on the lower right and blue on the upper left. In
    // the 100 x 50 rectangle used below, the slanted edge runs from (100, 0) to (0, 50), so the
    // upper-right half stays empty.
    void PopulateMesh(UiMesh& mesh) const override {
        // Starting from an empty mesh means that filling the same mesh twice still yields one
        // triangle.
        mesh.Clear();
        const Rect r = GetUiRect()->GetRect();
        const int a = mesh.AddVertex({{r.x, r.y}, {1, 0, 0, 1}, {0, 0}});
        const int b = mesh.AddVertex({{r.x + r.width, r.y}, {0, 1, 0, 1}, {0, 0}});
        const int c = mesh.AddVertex({{r.x, r.y + r.height}, {0, 0, 1, 1}, {0, 0}});
        mesh.AddTriangle(a, b, c);
    }
};

class Render : public rztest::EngineTest {
protected:
    // The base set-up runs first because the lines after it use `engine`. The two sides differ, so
    // a swapped width and height would fail the size checks.
    void SetUp() override {
        EngineTest::SetUp();
        engine->Screen().width = 200;
        engine->Screen().height = 100;
        root = engine->CreateObject("Canvas");
        root->AddComponent<UiRect>();
        root->AddComponent<Canvas>();
    }
    // With both anchors and the pivot at (0, 0), x and y are the distance from the parent's
    // lower-left corner to the element's, and sizeDelta is simply its size. Arguments 100, 50,
    // 100, 50 thus cover x 100 to 200 and y 50 to 100.
    template <class G = Image>
    G* Place(const std::string& name, SceneObject* parent, float x, float y, float w, float h) {
        auto* o = engine->CreateObject(name, parent);
        auto* r = o->AddComponent<UiRect>();
        r->anchorMin = r->anchorMax = r->pivot = {0, 0};
        r->sizeDelta = {w, h};
        r->SetAnchoredPosition({x, y});
        return o->AddComponent<G>();
    }
    // Pixels of a screen row (bottom-left origin) whose red channel exceeds half.
    static int RedRun(const render::FrameBuffer& f, int screenY) {
        // Counts over the whole row, so red pixels need not be adjacent. Green and blue are not
        // looked at, which means that white counts too.
        int n = 0;
        for (int x = 0; x < f.width; ++x) n += f.AtScreen(static_cast<float>(x), static_cast<float>(screenY)).r > 127;
        return n;
    }
    SceneObject* root = nullptr;
};

// A 64 x 8 texture: left half blue, right half green.
std::shared_ptr<Texture> TwoTone() {
    auto t = std::make_shared<Texture>();
    t->name = "two_tone";
    t->width = 64;
    t->height = 8;
    // Appends four bytes per texel, row by row, which makes 64 * 8 * 4 = 2048 bytes. The rows are
    // alike, so the vertical order of the texture has no influence on the samples.
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 64; ++x) {
            const bool left = x < 32;
            t->rgba.insert(t->rgba.end(), {0, static_cast<std::uint8_t>(left ? 0 : 255), static_cast<std::uint8_t>(left ? 255 : 0), 255});
        }
    }
    return t;
}

TEST_F(Render, FilledImageCoversItsFillAmount) {
    render::Renderer renderer;
    auto* bar = Place("Bar", root, 0, 0, 200, 40);
    bar->color = {1, 0, 0, 1};
    bar->type = ImageType::Filled;
    // Origin 0 fills from the left and 1 from the right: a fill of 0.3 on the 200-pixel bar gives
    // 60 red pixels starting at 200 - 60 = 140. A firstRedX of -1 marks the empty bar, which has
    // no red pixel to sample.
    struct Case { float fill; int origin; int expectedRed; int firstRedX; };
    const Case cases[] = {{0.25f, 0, 50, 0}, {0.6f, 0, 120, 0}, {0.3f, 1, 60, 140}, {0.0f, 0, 0, -1}, {1.0f, 0, 200, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.fill) + " from " + std::to_string(c.origin));
        bar->fillAmount = c.fill;
        bar->fillOrigin = c.origin;
        // The same renderer draws all the cases, so leftovers of an earlier picture would show:
        // the empty bar comes right after one with 60 red pixels.
        const auto& f = renderer.Render();
        ASSERT_EQ(f.width, 200);
        ASSERT_EQ(f.height, 100);
        // Row 20 crosses the middle of the 40-pixel-high bar. One pixel of slack allows for
        // rounding at the fill's edge.
        EXPECT_NEAR(RedRun(f, 20), c.expectedRed, 1);
        EXPECT_EQ(RedRun(f, 60), 0);  // above the bar
        if (c.firstRedX >= 0) {
            EXPECT_GT(f.AtScreen(static_cast<float>(c.firstRedX) + 1, 20).r, 200);
        }
        EXPECT_EQ(f.AtScreen(199, 99), (Rgba{0, 0, 0, 255}));
    }
}

// Four images share one picture, a 100 x 50 quarter each: plain at the top left, half filled at
// the top right, tinted at the bottom left and faded at the bottom right.
TEST_F(Render, SpritesMapTheirTextureTintAndFade) {
    render::Renderer renderer;
    Sprite sprite{"two_tone", TwoTone(), {0, 0, 64, 8}};
    auto* plain = Place("Plain", root, 0, 50, 100, 50);
    plain->SetSprite(sprite);
    auto* half = Place("Half", root, 100, 50, 100, 50);
    half->SetSprite(sprite);
    half->type = ImageType::Filled;
    half->fillAmount = 0.5f;
    // A sub-rectangle of the texture (its green right half), tinted red-ish and faded by a group.
    auto* tinted = Place("Tinted", root, 0, 0, 100, 50);
    tinted->SetSprite(Sprite{"green", sprite.texture, {32, 0, 32, 8}});
    tinted->color = {1, 0.5f, 1, 1};
    auto* faded = Place("Faded", root, 100, 0, 100, 50);
    faded->color = {1, 1, 1, 1};
    faded->Owner().AddComponent<CanvasGroup>()->alpha = 0.5f;

    const auto& f = renderer.Render();
    // Allows three steps per channel for rounding. Alpha is not compared.
    auto near = [](Rgba p, Rgba q) { return std::abs(p.r - q.r) <= 3 && std::abs(p.g - q.g) <= 3 && std::abs(p.b - q.b) <= 3; };
    EXPECT_TRUE(near(f.AtScreen(20, 75), {0, 0, 255, 255}));
    EXPECT_TRUE(near(f.AtScreen(80, 75), {0, 255, 0, 255}));
    // Half filled: only the texture's left (blue) half shows, on the left half of the image.
    EXPECT_TRUE(near(f.AtScreen(120, 75), {0, 0, 255, 255}));
    // This sample tells cutting from squeezing: the whole texture squeezed into the 50 visible
    // pixels would already be green from x 125 on.
    EXPECT_TRUE(near(f.AtScreen(140, 75), {0, 0, 255, 255}));
    EXPECT_TRUE(near(f.AtScreen(170, 75), {0, 0, 0, 255}));
    // Green 255 times the tint's 0.5 gives about 128, while red and blue have nothing to scale.
    // Sampling both ends would also reveal blue leaking in from the texture's left half.
    EXPECT_TRUE(near(f.AtScreen(10, 25), {0, 128, 0, 255}));
    EXPECT_TRUE(near(f.AtScreen(90, 25), {0, 128, 0, 255}));
    // This image has no sprite and is drawn as a plain white block. At group alpha 0.5 over black,
    // each channel comes to about 255 * 0.5 = 128.
    EXPECT_TRUE(near(f.AtScreen(150, 25), {128, 128, 128, 255}));
}

TEST_F(Render, TextDrawsGlyphsInsideItsRectangle) {
    render::Renderer renderer;
    auto* text = Place<Text>("Label", root, 20, 20, 160, 60);
    text->text = "Hello";
    text->fontSize = 30;
    text->color = {1, 1, 1, 1};
    text->alignment = TextAnchor::MiddleCenter;
    // The upper bounds are exclusive, so neighbouring boxes such as 20 to 100 and 100 to 180 share
    // no column. Red alone is enough to find ink because the text is white.
    auto lit = [](const render::FrameBuffer& f, int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) n += f.AtScreen(static_cast<float>(x), static_cast<float>(y)).r > 128;
        }
        return n;
    };
    const auto& f = renderer.Render();
    const int inside = lit(f, 20, 20, 180, 80);
    EXPECT_GT(inside, 150);
    EXPECT_EQ(lit(f, 0, 0, 200, 100), inside);  // nothing outside the rectangle
    // Centred: the ink is balanced around the middle column and row.
    EXPECT_NEAR(lit(f, 20, 20, 100, 80), lit(f, 100, 20, 180, 80), inside * 0.25);
    EXPECT_GT(lit(f, 20, 45, 180, 55), 0);
    EXPECT_EQ(lit(f, 20, 20, 180, 30), 0);  // a 30-pixel line leaves the upper and lower bands empty
    // Chinese text uses the CJK font and draws too.
    text->text = "检查更新";
    // The new text needs no engine frame in between: the next Render already draws it.
    EXPECT_GT(lit(renderer.Render(), 20, 20, 180, 80), 150);
    // Invisible with alpha 0.
    text->color.a = 0;
    EXPECT_EQ(lit(renderer.Render(), 0, 0, 200, 100), 0);
}

TEST_F(Render, ClippingAndCustomMeshes) {
    render::Renderer renderer;
    auto* clipObject = engine->CreateObject("Clip", root);
    auto* clipRect = clipObject->AddComponent<UiRect>();
    // The same lower-left layout as in Place, done by hand because this object gets a RectClip and
    // no graphic.
    clipRect->anchorMin = clipRect->anchorMax = clipRect->pivot = {0, 0};
    clipRect->sizeDelta = {100, 100};
    clipObject->AddComponent<RectClip>();
    auto* wide = Place("Wide", clipObject, 0, 0, 200, 50);
    wide->color = {1, 0, 0, 1};
    auto* tri = Place<CornerTriangle>("Triangle", root, 100, 50, 100, 50);
    (void)tri;
    const auto& f = renderer.Render();
    // Row 25 lies below the triangle, whose red corner would otherwise add to the count.
    // Unclipped, the bar would give 200.
    EXPECT_NEAR(RedRun(f, 25), 100, 1);  // clipped at x = 100
    // The triangle covers its lower-left half only, shaded between its corner colours.
    const Rgba nearA = f.AtScreen(103, 53);
    EXPECT_GT(nearA.r, 200);
    const Rgba nearB = f.AtScreen(190, 52);
    EXPECT_GT(nearB.g, 150);
    // At offset (90, 45) the shares 0.9 and 0.9 add up to more than 1, so the point lies beyond
    // the slanted edge and keeps the background.
    EXPECT_EQ(f.AtScreen(190, 95), (Rgba{0, 0, 0, 255}));
}

TEST_F(Render, SavesAPngThatReadsBack) {
    render::Renderer renderer;
    Place("Box", root, 50, 25, 100, 50)->color = {0, 1, 0, 1};
    const auto& f = renderer.Render();
    const auto file = dir.Path() / "shot.png";
    const auto saved = f.SavePng(file);
    ASSERT_TRUE(saved) << saved.error().message;
    std::ifstream in(file, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A failed decode becomes a null pointer, which the assert below stops before it is
    // dereferenced.
    auto texture = DecodePng(bytes).value_or(nullptr);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->width, 200);
    EXPECT_EQ(texture->height, 100);
    // Row 50, column 100, four bytes per pixel: the offset is 40400. The box spans rows 25 to 75,
    // so the middle row hits it whichever end the rows are stored from.
    const std::uint8_t* centre = &texture->rgba[(50 * 200 + 100) * 4];
    EXPECT_EQ(centre[1], 255);
    EXPECT_EQ(centre[0], 0);
    // The folder does not exist; SavePng does not create it and reports the failure through its
    // result.
    EXPECT_FALSE(f.SavePng(dir.Path() / "missing" / "shot.png"));
}

TEST_F(Render, FrameLoopHookAndHeadlessWindow) {
    render::Renderer renderer;
    int frames = 0;
    // The callback runs once per engine frame and captures `frames` by reference, so it must not
    // be called after this test has ended.
    renderer.AttachToFrameLoop(*engine, [&](const render::FrameBuffer& f) {
        ++frames;
        EXPECT_EQ(f.width, 200);
    });
    Frames(3);
    EXPECT_EQ(frames, 3);
    renderer.Detach();
    Frames(1);
    EXPECT_EQ(frames, 3);
    // Without a display the window is simply not there.
    const char* display = std::getenv("DISPLAY");
    // The value is copied because the pointer from getenv may no longer be valid once the
    // environment changes.
    const std::string saved = display ? display : "";
    unsetenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const std::string savedWayland = wayland ? wayland : "";
    unsetenv("WAYLAND_DISPLAY");
    const auto window = render::Window::TryOpen("test", 200, 100, 1);
    ASSERT_FALSE(window);
    EXPECT_EQ(window.error().message, "no display");
    // The environment belongs to the whole process; without this, tests that run later would find
    // no display.
    if (!saved.empty()) setenv("DISPLAY", saved.c_str(), 1);
    if (!savedWayland.empty()) setenv("WAYLAND_DISPLAY", savedWayland.c_str(), 1);
}

// Opens a real window when there is a display (run under xvfb-run to smoke-test); skipped headless.
TEST_F(Render, WindowShowsFramesWhenADisplayExists) {
    auto opened = render::Window::TryOpen("render test", 200, 100, 1);
    if (!opened) GTEST_SKIP() << "no window: " << opened.error().message;
    auto window = std::move(opened).value();
    render::Renderer renderer;
    Place("Box", root, 50, 25, 100, 50)->color = {0, 1, 0, 1};
    window->Present(renderer.Render());
    EXPECT_TRUE(window->PumpEvents(engine->GetInput()));
}

// The window's own events, pushed as SDL's and read back through the window's translation. Needs no
// display: SDL's dummy video driver opens the window.
TEST_F(Render, WindowEventsComeBackAsTheHostsLifecycleEvents) {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    const std::string savedDriver = driver ? driver : "";
    const char* display = std::getenv("DISPLAY");
    if ((!display || !*display) && savedDriver.empty()) setenv("SDL_VIDEODRIVER", "dummy", 1);
    auto opened = render::Window::TryOpen("lifecycle test", 64, 32, 1);
    if (savedDriver.empty())
        unsetenv("SDL_VIDEODRIVER");
    else
        setenv("SDL_VIDEODRIVER", savedDriver.c_str(), 1);
    if (!opened) GTEST_SKIP() << "no window: " << opened.error().message;
    auto window = std::move(opened).value();
    std::vector<render::WindowEvent> seen;
    window->PumpEvents(engine->GetInput(), seen);  // whatever the system sent on opening
    using E = render::WindowEvent;
    const std::vector<E> sent = {E::FocusLost, E::Minimized, E::LowMemory, E::Restored, E::FocusGained};
    for (const E e : sent) window->Inject(e);
    seen.clear();
    EXPECT_TRUE(window->PumpEvents(engine->GetInput(), seen));
    EXPECT_EQ(seen, sent);
    seen.clear();
    window->Inject(E::Closed);
    EXPECT_FALSE(window->PumpEvents(engine->GetInput(), seen));
    EXPECT_EQ(seen, std::vector<E>{E::Closed});
}

TEST(WindowEvents, NamesReadBack) {
    using E = render::WindowEvent;
    for (const E e : {E::FocusLost, E::FocusGained, E::Minimized, E::Restored, E::LowMemory, E::Closed}) {
        SCOPED_TRACE(render::WindowEventName(e));
        EXPECT_EQ(render::WindowEventFromName(render::WindowEventName(e)), e);
    }
    EXPECT_EQ(render::WindowEventFromName("focus"), std::nullopt);
}

}  // namespace

namespace {

class Render3D : public Render {
protected:
    void SetUp() override {
        Render::SetUp();
        eye = engine->CreateObject("Camera");
        camera = eye->AddComponent<SceneCamera>();
        camera->background = {0, 0, 1, 1};
    }
    MeshRenderer* Mesh(const std::string& name, Vec3 at, Color color, MeshRenderer::Shape shape = MeshRenderer::Shape::Box) {
        auto* o = engine->CreateObject(name);
        o->localPosition = at;
        auto* m = o->AddComponent<MeshRenderer>();
        m->shape = shape;
        m->sharedMaterial->baseColor = color;
        return m;
    }
    static bool Reddish(Rgba p) { return p.r > 120 && p.g < 40 && p.b < 40; }
    static bool Greenish(Rgba p) { return p.g > 120 && p.r < 40 && p.b < 40; }
    SceneObject* eye = nullptr;
    SceneCamera* camera = nullptr;
};

TEST_F(Render3D, CamerasDrawTheirBackgroundThenTheNearestFacesOverTheFarOnesThenTheUi) {
    // Far is four times as distant as Near, so even at 6 x 6 it shows just as a rim around it. The
    // sample 12 rows above the centre falls in that rim.
    Mesh("Far", {0, 0, 20}, {0, 1, 0, 1})->size = {6, 6, 1};
    Mesh("Near", {0, 0, 5}, {1, 0, 0, 1});
    Mesh("Behind", {0, 0, -5}, {1, 1, 1, 1});
    render::Renderer renderer;
    engine->RunFrames(1);
    const auto& f = renderer.Render();
    EXPECT_TRUE(Reddish(f.AtScreen(100, 50)));      // the near box over the far one
    EXPECT_TRUE(Greenish(f.AtScreen(100, 50 + 12)));  // the far box around it
    EXPECT_EQ(f.AtScreen(2, 2), (Rgba{0, 0, 255, 255}));  // the camera's background; nothing from behind
    // The box turned: still red where it stands, never the white box behind the camera.
    engine->Find("Near")->localRotation = Quat::Euler(30, 45, 0);
    const auto& turned = renderer.Render();
    EXPECT_TRUE(Reddish(turned.AtScreen(100, 50)));
    // Dividing by a negative depth would mirror the box behind the camera into view, and pure
    // white along this row would give that away.
    for (int x = 0; x < turned.width; x += 5) EXPECT_FALSE(turned.AtScreen(static_cast<float>(x), 80) == (Rgba{255, 255, 255, 255}));
    // The UI draws over the scene.
    Place("Panel", root, 90, 40, 20, 20)->color = {1, 1, 0, 1};
    const auto& withUi = renderer.Render();
    // The same pixel was red in both earlier pictures, so yellow here means that the panel covers
    // the box.
    EXPECT_EQ(withUi.AtScreen(100, 50), (Rgba{255, 255, 0, 255}));
}

TEST_F(Render3D, GroundQuadsLieUnderWhatStandsOnThemAndStripesMoveWithTheScroll) {
    // From ten up and ten back, a 45 degree downward tilt aims at the world origin. The road
    // therefore runs through the picture's middle column, where the stripes are looked for.
    eye->localPosition = {0, 10, -10};
    eye->localRotation = Quat::Euler(45, 0, 0);
    auto* ground = Mesh("Ground", {0, 0, 0}, {0, 1, 0, 1}, MeshRenderer::Shape::Quad);
    ground->size = {40, 0, 40};
    // Lifted by 0.01 because two quads in the same plane would have equal depth, leaving nothing
    // to put the road in front.
    auto* road = Mesh("Road", {0, 0.01f, 0}, {0.2f, 0.2f, 0.2f, 1}, MeshRenderer::Shape::Quad);
    road->size = {2, 0, 10};
    road->sharedMaterial->stripes = 4;
    road->sharedMaterial->stripeColor = {1, 1, 1, 1};
    render::Renderer renderer;
    engine->RunFrames(1);
    // Red and blue both above 200 rules out the green ground, the dark grey road and the blue
    // background. The list of rows gives the stripes' position, so two different lists mean that
    // they moved.
    auto whiteRows = [&](const render::FrameBuffer& f) {
        std::vector<int> rows;
        for (int y = 0; y < f.height; ++y) {
            if (f.AtScreen(100, static_cast<float>(y)).r > 200 && f.AtScreen(100, static_cast<float>(y)).b > 200) rows.push_back(y);
        }
        return rows;
    };
    const auto before = whiteRows(renderer.Render());
    ASSERT_FALSE(before.empty()) << "the road's stripes show on top of the larger ground quad";
    // The ground reaches behind the camera: it is cut at the near plane, not left out.
    EXPECT_TRUE(Greenish(renderer.Frame().AtScreen(20, 5)));
    // Frame returns the picture of the last Render without drawing again, so this still looks at
    // the unscrolled road.
    EXPECT_TRUE(Greenish(renderer.Frame().AtScreen(20, 50)));
    road->sharedMaterial->textureOffset.y = 0.25f;  // half a band along the road
    EXPECT_NE(whiteRows(renderer.Render()), before);
}

// The material's alpha fades what is drawn: a half-transparent box lets the background through, one at
// The faces are drawn in their own colour times the tint: a white tint (the end of a fade) keeps the
// faces' colour, the tint's alpha fades them (0 is not drawn at all), and every renderer sharing the
// material takes the tint.
TEST_F(Render3D, TheMaterialsTintFadesEveryRendererThatSharesItInItsOwnColour) {
    auto* left = Mesh("Left", {-1.5f, 0, 8}, {1, 0, 0, 1});
    auto* right = Mesh("Right", {1.5f, 0, 8}, {1, 0, 0, 1});
    left->sharedMaterial = right->sharedMaterial = Material::Shared("skin");
    left->sharedMaterial->baseColor = {1, 0, 0, 1};
    render::Renderer renderer;
    engine->RunFrames(1);
    const float leftX = camera->WorldToScreen(left->Owner().WorldPosition()).screen.x;
    const float rightX = camera->WorldToScreen(right->Owner().WorldPosition()).screen.x;
    const struct {
        Color tint;
        bool red, blue;
    } cases[] = {{{1, 1, 1, 1}, true, false}, {{1, 1, 1, 0.5f}, true, true}, {{1, 1, 1, 0}, false, true}, {{0, 0, 0, 1}, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tint.r << " " << c.tint.a);
        left->sharedMaterial->color = c.tint;
        const auto& f = renderer.Render();
        for (float x : {leftX, rightX}) {
            const Rgba p = f.AtScreen(x, 50);
            EXPECT_EQ(p.r > 60, c.red) << x;
            EXPECT_EQ(p.b > 60, c.blue) << x;
            EXPECT_LT(p.g, 60) << x << ": never whitened";
        }
    }
}

}  // namespace
