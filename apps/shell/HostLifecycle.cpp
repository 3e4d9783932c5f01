/*
 * Turns window events into the engine's focus, pause and low-memory notices, with repeated focus
 * events dropped and both focus and minimising feeding one pause decision, so that the engine is
 * told only when the combined state flips.
 */
#include "apps/shell/HostLifecycle.h"

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"

namespace Redizad::Host {

using platform::render::WindowEvent;

void HostLifecycle::Apply(WindowEvent e) {
    switch (e) {
        case WindowEvent::FocusLost:
            if (!focused) return;
            focused = false;
            // As on a phone: focus goes first, then the app pauses; on return it resumes, then has focus.
            engine.NotifyFocus(false);
            UpdatePause();
            return;
        case WindowEvent::FocusGained:
            if (focused) return;
            focused = true;
            UpdatePause();
            engine.NotifyFocus(true);
            return;
        case WindowEvent::Minimized:
            minimized = true;
            UpdatePause();
            return;
        case WindowEvent::Restored:
            minimized = false;
            UpdatePause();
            return;
        case WindowEvent::LowMemory:
            platform::Log::Info("Host: the system reports low memory");
            engine.NotifyLowMemory();
            return;
        case WindowEvent::Closed: return;
    }
}

void HostLifecycle::UpdatePause() {
    // Either cause is enough. A window minimised after losing focus is already paused, so nothing
    // is sent; restored without focus, it stays paused until focus returns.
    const bool now = minimized || !focused;
    if (now == paused) return;
    paused = now;
    platform::Log::Info(paused ? "Host: application paused" : "Host: application resumed");
    engine.NotifyPause(paused);
}

}  // namespace Redizad::Host
