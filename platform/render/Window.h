#pragma once
// The desktop window: shows frame buffers and feeds the mouse, the wheel, keys (Escape is the back key)
// and typed text into the engine's input. Optional at run time: TryOpen fails when there is no display
// (headless runs), and the host carries on without it. The window's own events (focus, minimising,
// the system's low-memory notice, closing) are handed to the host as WindowEvents.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Result.h"
#include "platform/render/FrameBuffer.h"

namespace platform {
class Input;
}

namespace platform::render {

// What happens to the app's window, as the host's lifecycle sees it.
enum class WindowEvent { FocusLost, FocusGained, Minimized, Restored, LowMemory, Closed };

// "focus-lost", "focus-gained", "minimized", "restored", "low-memory", "closed".
const char* WindowEventName(WindowEvent e);
std::optional<WindowEvent> WindowEventFromName(std::string_view name);

class Window final {
public:
    // `scale` shrinks (or grows) the window against the frame buffer; input is mapped back.
    static Result<std::unique_ptr<Window>> TryOpen(const std::string& title, int width, int height,
                                                   float scale = 1);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    void Present(const FrameBuffer& frame);
    // Moves pending input events into `input` and appends the window's own events to `events`; false
    // once the window was closed (Closed is then among the events).
    bool PumpEvents(Input& input, std::vector<WindowEvent>& events);
    bool PumpEvents(Input& input) {
        std::vector<WindowEvent> ignored;
        return PumpEvents(input, ignored);
    }
    // Queues `e` as the windowing system's own event, picked up by the next PumpEvents (tests and the
    // host's --window-event hook).
    void Inject(WindowEvent e);

private:
    Window() = default;
    struct Impl;
    std::unique_ptr<Impl> impl;
};

}  // namespace platform::render
