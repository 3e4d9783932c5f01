#pragma once
// Draws the scene into a frame buffer of the screen's size: first what each scene camera sees (its
// background, then the mesh renderers' faces, flat-shaded and painted far to near), then the canvases: graphics in draw order with
// their meshes (flat or per-vertex colour, or a sprite's texture tinted by the colour), texts, the
// particles of particle systems on drawn objects, canvas-group alpha and clipping. Used for
// screenshots, the desktop window and pictures in tests. Fonts: DejaVu Sans, and WenQuanYi Micro Hei
// for texts with CJK characters. Owned by whoever draws; holds its drawing state privately.
#include <functional>
#include <memory>

#include "platform/engine/Math.h"
#include "platform/render/FrameBuffer.h"

namespace platform {
class Engine;
}

namespace platform::render {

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
