#pragma once
// The desktop window: shows frame buffers and feeds the mouse, the wheel, keys (Escape is the back key)
// and typed text into the engine's input. Optional at run time: TryOpen fails when there is no display
// (headless runs), and the host carries on without it.
#include <memory>
#include <string>

#include "platform/core/Result.h"
#include "platform/render/FrameBuffer.h"

namespace platform {
class Input;
}

namespace platform::render {

class Window final {
public:
    // `scale` shrinks (or grows) the window against the frame buffer; input is mapped back.
    static Result<std::unique_ptr<Window>> TryOpen(const std::string& title, int width, int height,
                                                   float scale = 1);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    void Present(const FrameBuffer& frame);
    // Moves pending window events into `input`; false once the window was closed.
    bool PumpEvents(Input& input);

private:
    Window() = default;
    struct Impl;
    std::unique_ptr<Impl> impl;
};

}  // namespace platform::render
