#pragma once
// When the start-up reached each of its stages, read off the log as it is written: the shell's own
// banner and status lines mark the stages. The desktop host prints the timeline when it exits.
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/Log.h"

namespace Redizad::Host {

class StageTimeline final {
public:
    StageTimeline();
    ~StageTimeline();
    StageTimeline(const StageTimeline&) = delete;
    StageTimeline& operator=(const StageTimeline&) = delete;

    // A heading, then one line per stage: its offset from launch and how long it lasted (until the
    // next stage reached); "-" for stages this run never reached.
    std::vector<std::string> Lines() const;

private:
    struct Stage {
        const char* name;
        const char* marker;  // a log line containing this text marks the stage
        std::optional<double> seconds;
    };
    mutable std::mutex mutex;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    std::vector<Stage> stages;
    platform::Subscription sink;
};

}  // namespace Redizad::Host
