/*
 * Sets up an engine with one canvas as the stage for gallery scenes, and supplies what the scenes
 * are made of. Box underlies Panel and Label, which add an image or a text to it. Press, MoveTo
 * and Release put pointer input into the engine and run one frame so that it takes effect. Snap
 * stores a rendered picture in snaps, and Strip joins several pictures side by side. Paint,
 * Gradient and Disc compute their textures pixel by pixel, so these sprites need no image files.
 */
#include "tools/gallery/GalleryStage.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/engine/Log.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/PointerEvents.h"

namespace gallery {

using namespace platform;
using namespace platform::ui;

// Both folders exist before the engine is told of them; create_directories accepts existing ones
// and throws on failure. The screen size and safe area are set before the canvas is created.
Stage::Stage(const std::filesystem::path& scratch, int width, int height) {
    std::filesystem::create_directories(scratch / "package");
    std::filesystem::create_directories(scratch / "home");
    EngineOptions options;
    options.packageDir = scratch / "package";
    options.homeDir = scratch / "home";
    options.workerThreads = 1;
    engine = std::make_unique<platform::Engine>(options);
    engine->Screen().width = width;
    engine->Screen().height = height;
    engine->Screen().safeArea = {0, 0, static_cast<float>(width), static_cast<float>(height)};
    PointerEvents::Ensure();
    root = engine->CreateObject("Canvas");
    root->AddComponent<UiRect>();
    root->AddComponent<Canvas>();
}

Stage::~Stage() = default;

// Runs no frame of its own: the picture shows the state the last frame left, so changes need a
// Frames call first.
void Stage::Snap() {
    platform::render::Renderer renderer;
    renderer.clearColor = kBackdrop;
    snaps.push_back(renderer.Render());
}

// The gap goes between pictures, not around them: three of width 420 with a gap of 10 give 1280.
// The tallest sets the height; shorter ones start at row 0 and have backdrop in the rows after
// their last. An empty list gives an empty picture.
platform::render::FrameBuffer Strip(const std::vector<platform::render::FrameBuffer>& frames, int gap) {
    platform::render::FrameBuffer out;
    for (const auto& f : frames) {
        out.width += f.width + (out.width > 0 ? gap : 0);
        out.height = std::max(out.height, f.height);
    }
    out.rgba.resize(static_cast<std::size_t>(out.width) * out.height * 4);
    const std::uint8_t backdrop[4] = {static_cast<std::uint8_t>(kBackdrop.r * 255), static_cast<std::uint8_t>(kBackdrop.g * 255),
                                      static_cast<std::uint8_t>(kBackdrop.b * 255), 255};
    for (std::size_t i = 0; i < out.rgba.size(); i += 4) std::copy(backdrop, backdrop + 4, out.rgba.begin() + i);
    int left = 0;
    for (const auto& f : frames) {
        for (int y = 0; y < f.height; ++y) {
            const auto* from = f.rgba.data() + static_cast<std::size_t>(y) * f.width * 4;
            std::copy(from, from + f.width * 4, out.rgba.begin() + (static_cast<std::size_t>(y) * out.width + left) * 4);
        }
        left += f.width + gap;
    }
    return out;
}

SceneObject* Stage::Box(const std::string& name, SceneObject* parent, float x, float y, float w, float h) {
    auto* o = engine->CreateObject(name, parent);
    auto* r = o->AddComponent<UiRect>();
    // With anchors and pivot in the lower left corner, the position is simply the distance between
    // the parent's corner and the box's.
    r->anchorMin = r->anchorMax = {0, 0};
    r->pivot = {0, 0};
    r->sizeDelta = {w, h};
    r->SetAnchoredPosition({x, y});
    return o;
}

Image* Stage::Panel(const std::string& name, SceneObject* parent, float x, float y, float w, float h, Color color) {
    auto* image = Box(name, parent, x, y, w, h)->AddComponent<Image>();
    image->color = color;
    return image;
}

Text* Stage::Label(const std::string& name, SceneObject* parent, float x, float y, float w, float h, const std::string& text,
                   float size, Color color, TextAnchor alignment) {
    auto* t = Box(name, parent, x, y, w, h)->AddComponent<Text>();
    t->text = text;
    t->fontSize = size;
    t->color = color;
    t->alignment = alignment;
    // Text lets the pointer through, so a label on a cell or button does not take the press meant
    // for it.
    t->raycastTarget = false;
    return t;
}

// Sets only the size; the position comes from UiRect's default anchors and pivot.
UiRect* Stage::Centred(const std::string& name, SceneObject* parent, float w, float h) {
    auto* r = engine->CreateObject(name, parent)->AddComponent<UiRect>();
    r->sizeDelta = {w, h};
    return r;
}

void Stage::Press(Vec2 p) {
    // The move goes in before the button and within the same frame, so the press lands at p and
    // not at the previous position. Release keeps the same order.
    engine->GetInput().InjectMouseMove(p);
    engine->GetInput().InjectMouseButton(0, true);
    Frames(1);
}

void Stage::MoveTo(Vec2 p) {
    engine->GetInput().InjectMouseMove(p);
    Frames(1);
}

void Stage::Release(Vec2 p) {
    engine->GetInput().InjectMouseMove(p);
    engine->GetInput().InjectMouseButton(0, false);
    Frames(1);
}

namespace {

// Clamps first, so the cast cannot overflow, and adds 0.5 to round: 0.5 becomes 128, and 1 becomes
// 255.
std::uint8_t Byte(float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

}  // namespace

Sprite Paint(const std::string& name, int w, int h, const Scenery& scene) {
    auto t = std::make_shared<Texture>();
    t->name = name;
    t->width = w;
    t->height = h;
    t->rgba.resize(static_cast<std::size_t>(w) * h * 4);
    const auto mix = [](Color a, Color b, float k) {
        return Color{a.r + (b.r - a.r) * k, a.g + (b.g - a.g) * k, a.b + (b.b - a.b) * k, 1};
    };
    const float fh = static_cast<float>(h);
    for (int y = 0; y < h; ++y) {
        // Runs from 0 in the first row to 1 in the last; a single row takes 0, which avoids a
        // division by zero.
        const float v = h > 1 ? static_cast<float>(y) / (fh - 1) : 0;
        for (int x = 0; x < w; ++x) {
            const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
            Color c = mix(scene.skyTop, scene.skyBottom, v);
            if (scene.sunRadius > 0) {
                const float d = std::hypot(px - scene.sunX * static_cast<float>(w), py - scene.sunY * fh);
                // sunX is a fraction of the width, sunY and sunRadius are fractions of the height.
                // The rim is one pixel soft: a pixel centre exactly on the radius gets half the
                // sun's colour.
                c = mix(c, scene.sun, std::clamp(scene.sunRadius * fh - d + 0.5f, 0.0f, 1.0f));
            }
            // Pixels per unit of the painting's height keep the swell's shape whatever the size.
            const float line = scene.groundLevel * fh + scene.waves * std::sin(px * 8.0f / fh);
            const float under = std::clamp(py - line + 0.5f, 0.0f, 1.0f);
            // The ground is lightened with white, by 18% at its upper line and falling to nothing
            // 0.18 / 0.6 = 0.3 of the height below it, which is 30 pixels in a painting 100 high.
            const Color ground = mix(scene.ground, {1, 1, 1, 1}, std::clamp(0.18f - (py - line) * 0.6f / fh, 0.0f, 0.18f));
            c = mix(c, ground, under);
            std::uint8_t* p = &t->rgba[(static_cast<std::size_t>(y) * w + x) * 4];
            p[0] = Byte(c.r);
            p[1] = Byte(c.g);
            p[2] = Byte(c.b);
            p[3] = 255;
        }
    }
    return Sprite{name, t, {0, 0, static_cast<float>(w), static_cast<float>(h)}};
}

Sprite Gradient(const std::string& name, int w, int h, Color top, Color bottom) {
    auto t = std::make_shared<Texture>();
    t->name = name;
    t->width = w;
    t->height = h;
    t->rgba.resize(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        // The first row is exactly top and the last exactly bottom. Unlike in Paint, alpha is
        // interpolated as well.
        const float k = h > 1 ? static_cast<float>(y) / (h - 1) : 0;
        const Color c{top.r + (bottom.r - top.r) * k, top.g + (bottom.g - top.g) * k, top.b + (bottom.b - top.b) * k,
                      top.a + (bottom.a - top.a) * k};
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &t->rgba[(static_cast<std::size_t>(y) * w + x) * 4];
            p[0] = Byte(c.r);
            p[1] = Byte(c.g);
            p[2] = Byte(c.b);
            p[3] = Byte(c.a);
        }
    }
    return Sprite{name, t, {0, 0, static_cast<float>(w), static_cast<float>(h)}};
}

Sprite Disc(const std::string& name, int size, Color color) {
    auto t = std::make_shared<Texture>();
    t->name = name;
    t->width = t->height = size;
    t->rgba.assign(static_cast<std::size_t>(size) * size * 4, 0);
    const float r = size * 0.5f;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const float d = std::hypot(x + 0.5f - r, y + 0.5f - r);
            // Coverage falls from 1 to 0 over the last pixel inside the radius: at size 14 the
            // radius is 7, and a pixel centre 6.6 from the middle gets 0.4. Only alpha is scaled
            // by it, so the transparent corners still hold the disc's colour.
            const float a = std::clamp(r - d, 0.0f, 1.0f);
            std::uint8_t* p = &t->rgba[(static_cast<std::size_t>(y) * size + x) * 4];
            p[0] = Byte(color.r);
            p[1] = Byte(color.g);
            p[2] = Byte(color.b);
            p[3] = Byte(color.a * a);
        }
    }
    return Sprite{name, t, {0, 0, static_cast<float>(size), static_cast<float>(size)}};
}

}  // namespace gallery
