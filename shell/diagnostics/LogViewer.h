#pragma once
// The in-game log viewer of test builds: it keeps the recent engine log lines (LogRing) from the moment
// it is added, and while its object is shown it draws, in the immediate-mode GUI pass, a small "Log"
// button in the bottom-left corner; pressed, a panel over the lower part of the screen (above the row
// of corner buttons) lists the lines (newest at the bottom, coloured by level or by their
// "<color=...>" markup) with Up, Down, Clear and Close, and the mouse wheel over the panel scrolls.
// It sits on the object ReporterManager shows and hides. It shows exactly what the engine log was
// given; secrets are masked before they are logged.
#include <cstdint>
#include <string>

#include "platform/core/Signal.h"
#include "platform/engine/Component.h"
#include "platform/engine/Gui.h"
#include "platform/engine/Object.h"
#include "shell/diagnostics/LogRing.h"

namespace Redizad {

class LogViewer final : public platform::Component {
public:
    // Where everything is drawn on a screen of `width` x `height` pixels (top-left origin).
    struct Layout {
        platform::Rect toggle;  // the "Log" button while the panel is closed
        platform::Rect panel;
        platform::Rect up, down, clear, close;
        platform::Rect rows;  // the list; one row every kRowHeight pixels from its top
        int rowCount = 0;
    };
    static Layout LayoutFor(float width, float height);
    static constexpr float kRowHeight = 26;
    static constexpr int kWheelRows = 3;  // rows per wheel notch
    // The canvas order of the open panel's input shield (above every screen of the game).
    static constexpr int kShieldSortingOrder = 40;

    // A row as the viewer shows it: the "<color=...>" and "</color>" tags taken out; the colour of the
    // first tag when it names one the viewer knows, else the level's colour.
    struct Row {
        std::string text;
        platform::Color color;
    };
    static Row RowFor(const platform::LogLine& line);

    const LogRing& Lines() const { return ring; }
    bool IsOpen() const { return open; }
    // Rows hidden below the view (0: the view follows the newest line).
    std::size_t Scroll() const { return scroll; }

    void OnWake() override;
    void OnGui() override;
    void OnDestroyed() override;

private:
    void ScrollBy(long long rows, std::size_t visible);
    // The immediate-mode GUI does not stop the pointer: while the panel is open, a transparent image
    // on its own canvas covers it, so clicks and the wheel on the panel do not also reach the game's UI
    // below. A child of the viewer's object, so it hides with it.
    void CoverPanel(bool shown, const platform::Rect& panel, float screenHeight);

    LogRing ring;
    bool open = false;
    std::size_t scroll = 0;
    std::uint64_t seen = 0;  // ring.Added() at the last pass, to keep a scrolled view on its lines
    platform::Handle<platform::SceneObject> shield;
    // Declared after the ring: the sink goes first when the viewer is destroyed.
    platform::Subscription sink;
};

}  // namespace Redizad
