#pragma once
// A frame-by-frame record of a run, for finding where the start-up spends whole frames: one line per
// frame with its number, its start from launch, its work and the log lines written since the frame
// before ended (a worker's lines land in the frame that follows them). Written by the desktop host's
// --trace-frames when it exits.
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/engine/Log.h"

namespace Redizad::Host {

class FrameTrace final {
public:
    FrameTrace();
    FrameTrace(const FrameTrace&) = delete;
    FrameTrace& operator=(const FrameTrace&) = delete;

    // Frame `frame` ended after `seconds` of work.
    void FrameEnded(long long frame, double seconds);
    std::vector<std::string> Lines() const;
    [[nodiscard]] bool TryWrite(const std::filesystem::path& file) const;

private:
    static constexpr std::size_t kMaxFrames = 100000;  // a long run keeps its first frames only
    static constexpr std::size_t kMaxTextBytes = 160;  // per log line

    mutable std::mutex mutex;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point lastEnd = started;
    std::vector<std::string> pending;  // log lines since the last frame end
    std::vector<std::string> lines;
    platform::Subscription sink;
};

}  // namespace Redizad::Host
