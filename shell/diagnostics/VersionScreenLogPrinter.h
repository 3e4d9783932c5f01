#pragma once
// The fading on-screen log: lines queued from any thread are shown from the next frame on, in yellow,
// and dropped once five seconds of game time have passed (so they stay while the game is paused by a
// time scale of 0). Drawn in the immediate-mode GUI pass. One printer at a time, as ScreenLogPrinter.
#include <mutex>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Gui.h"
#include "platform/engine/Object.h"

namespace DEVPLOPING {

class VersionScreenLogPrinter final : public platform::Component {
public:
    static constexpr float lasttime = 5.0f;
    // Queued lines are bounded; beyond this the oldest queued line is dropped (a worker in a loop must
    // not grow the queue without end while no frame runs).
    static constexpr std::size_t kMaxPendingLines = 1000;

    // Queues a fading line; safe from any thread.
    static void Log(const std::string& text);
    static void ResetForTests();

    static inline platform::Handle<VersionScreenLogPrinter> self;

    struct LogItem {
        std::string txt;
        float endtime = 0;
    };
    std::vector<LogItem> logitems;
    platform::GuiStyle style;

    void OnStart() override;
    void OnFrame() override;
    void OnGui() override;

private:
    static inline std::mutex objectSync;
    static inline std::vector<std::string> logs;  // guarded by objectSync
};

}  // namespace DEVPLOPING
