#pragma once
// Draws the scene into a frame buffer of the screen's size: first what each scene camera sees (its
// background, then the mesh renderers' faces, flat-shaded and painted far to near), then the canvases: graphics in draw order with
// their meshes (flat or per-vertex colour, or a sprite's texture tinted by the colour), texts, the
// particles of particle systems on drawn objects, canvas-group alpha and clipping. Used for
// screenshots, the desktop window and pictures in tests. Fonts: DejaVu Sans, and WenQuanYi Micro Hei
// for texts with CJK characters. Above the scene it draws the immediate-mode GUI commands of the last
// GUI pass (engine/Gui.h). Owned by whoever draws; holds its drawing state privately.
//
// Graphics quality (engine/GraphicsQuality.h), read every frame: anti-aliasing 0 draws without
// anti-aliasing, 2 with cairo's default, 4 good, 8 best; the texture limit downscales every texture by
// two per step before it is drawn; quality levels below "Medium" sample sprites with the fast filter.
// There are no lights, so the per-pixel light count has no effect. A change is logged once, with what
// is honoured (DescribeQuality).
#include <functional>
#include <memory>
#include <string>

#include "platform/engine/Math.h"
#include "platform/render/FrameBuffer.h"

namespace platform {
class Engine;
struct GraphicsQuality;
}

namespace platform::render {

// What the renderer does with `quality`, in one line.
std::string DescribeQuality(const GraphicsQuality& quality);

class Renderer final {
public:
    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    Color clearColor{0, 0, 0, 1};

    // Draws the current scene of the current engine; the result stays in Frame().
    const FrameBuffer& Render();
    const FrameBuffer& Frame() const;
    // Draws after every frame's late step (for the window and screenshots); Detach stops it.
    void AttachToFrameLoop(Engine& engine, std::function<void(const FrameBuffer&)> onFrame = {});
    void Detach();

private:
    struct State;
    std::unique_ptr<State> state;
};

}  // namespace platform::render
