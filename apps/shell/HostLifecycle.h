#pragma once
// The app's lifecycle as the desktop host sees it: the window's focus and minimising become the
// engine's focus and pause notices (a paused app is one whose window is minimised or has lost focus; the
// engine hears of each change once), the system's low-memory notice the engine's low-memory one.
// Every component hears them, the SDK orchestrator and the module's components among them. Main thread.
#include "platform/render/Window.h"

namespace platform {
class Engine;
}

namespace Redizad::Host {

class HostLifecycle {
public:
    explicit HostLifecycle(platform::Engine& engine) : engine(engine) {}
    // Closed is the host's to handle (a quit); it changes nothing here.
    void Apply(platform::render::WindowEvent e);
    bool Paused() const { return paused; }

private:
    void UpdatePause();

    platform::Engine& engine;
    bool focused = true;
    bool minimized = false;
    bool paused = false;
};

}  // namespace Redizad::Host
