#pragma once
// What a gallery scene builds with: a fresh engine on a small screen with a root canvas, builders for
// rectangles, images, texts and flat-colour pictures, and the mouse and touches of the real pointer
// path. The frame loop runs on a virtual clock (1/60 s a frame).
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/ResourceBundle.h"
#include "platform/render/FrameBuffer.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/UiRect.h"

namespace gallery {

class Stage {
public:
    Stage(const std::filesystem::path& scratch, int width, int height);
    ~Stage();

    platform::Engine& Engine() { return *engine; }
    platform::SceneObject* Root() const { return root; }
    void Frames(int n) { engine->RunFrames(n, 1.0f / 60.0f); }

    // A rectangle under `parent`, its bottom-left corner at (x, y) of the parent's bottom-left.
    platform::SceneObject* Box(const std::string& name, platform::SceneObject* parent, float x, float y, float w, float h);
    // The same with an image of a flat colour (or a sprite).
    platform::ui::Image* Panel(const std::string& name, platform::SceneObject* parent, float x, float y, float w, float h,
                               platform::Color color);
    platform::ui::Text* Label(const std::string& name, platform::SceneObject* parent, float x, float y, float w, float h,
                              const std::string& text, float size, platform::Color color,
                              platform::ui::TextAnchor alignment = platform::ui::TextAnchor::MiddleCenter);
    // A centred rectangle (anchors and pivot in the middle of the parent).
    platform::ui::UiRect* Centred(const std::string& name, platform::SceneObject* parent, float w, float h);

    // Keeps a picture of the stage as it is now: a scene that takes snaps is saved as a strip of
    // them, left to right, instead of one picture of its end state.
    void Snap();
    const std::vector<platform::render::FrameBuffer>& Snaps() const { return snaps; }

    void Press(platform::Vec2 p);
    void MoveTo(platform::Vec2 p);
    void Release(platform::Vec2 p);

private:
    std::unique_ptr<platform::Engine> engine;
    platform::SceneObject* root = nullptr;
    std::vector<platform::render::FrameBuffer> snaps;
};

inline constexpr platform::Color kBackdrop{0.93f, 0.94f, 0.96f, 1};

// The snaps side by side, `gap` pixels of the backdrop between them.
platform::render::FrameBuffer Strip(const std::vector<platform::render::FrameBuffer>& frames, int gap);

// A picture of `w` × `h` pixels blending from `top` to `bottom`, and a smooth-edged disc.
platform::Sprite Gradient(const std::string& name, int w, int h, platform::Color top, platform::Color bottom);
platform::Sprite Disc(const std::string& name, int size, platform::Color color);

// A small painted view with smooth edges: a sky blending from `skyTop` to `skyBottom`, a sun (centre and
// radius as fractions of the height; radius 0: none) and a rolling ground line at `groundLevel` (a
// fraction of the height from the top; `waves` its swell in pixels) in `ground`, brighter at its crest.
struct Scenery {
    platform::Color skyTop, skyBottom, sun, ground;
    float sunX = 0.5f, sunY = 0.45f, sunRadius = 0.2f;
    float groundLevel = 0.68f, waves = 6;
};
platform::Sprite Paint(const std::string& name, int w, int h, const Scenery& scene);

inline platform::Color Rgb(int r, int g, int b, float a = 1) { return {r / 255.0f, g / 255.0f, b / 255.0f, a}; }

// The gallery's palette: text, secondary text, white and the accent of bars and buttons.
inline const platform::Color kInk = Rgb(40, 44, 56);
inline const platform::Color kMuted = Rgb(120, 126, 140);
inline const platform::Color kWhite{1, 1, 1, 1};
inline const platform::Color kAccent = Rgb(64, 120, 230);

}  // namespace gallery
