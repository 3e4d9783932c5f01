#pragma once
// When the start-up reached each of its stages, read off the log as it is written: the shell's own
// banner and status lines mark the stages. Each frame's duration, as the host measured it, counts for
// the stage under way when the frame ended. The desktop host prints the timeline when it exits.
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Log.h"

namespace Redizad::Host {

class StageTimeline final {
public:
    StageTimeline();
    ~StageTimeline();
    StageTimeline(const StageTimeline&) = delete;
    StageTimeline& operator=(const StageTimeline&) = delete;

    // A frame ended after `seconds` of work (the host's wait for the next frame not included).
    void FrameEnded(double seconds);
    // The stage `name` is reached now, unless it was reached before: for the steps that log nothing
    // when they have nothing to do (no file to extract, none to download), seen by the host instead.
    void Reach(std::string_view name);
    // The stage reached last ("" before the first).
    std::string Current() const;

    // A heading, then one line per stage: its offset from launch and how long it lasted (until the
    // next stage reached), its longest frame and how many frames took longer than kLongFrameSeconds;
    // "-" for stages this run never reached.
    std::vector<std::string> Lines() const;

    static constexpr double kLongFrameSeconds = 0.0167;  // one frame at 60 frames a second

private:
    struct Stage {
        const char* name;
        const char* marker;  // a log line containing this text marks the stage
        std::optional<double> seconds;
        int frames = 0;
        int longFrames = 0;
        double longestFrameSeconds = 0;
    };
    void ReachLocked(Stage& stage);  // under the lock

    mutable std::mutex mutex;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    std::vector<Stage> stages;
    Stage* current = nullptr;  // the stage reached last
    platform::Subscription sink;
};

}  // namespace Redizad::Host
