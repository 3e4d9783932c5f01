/*
 * Gathers log lines through a sink and folds them into one text line at each frame end. The sink
 * and the frame loop share `pending` and `lines` under one mutex, since log lines can come from
 * worker threads. Once kMaxFrames lines are held, both sides return early, so `pending` stops
 * growing too.
 */
#include "apps/shell/FrameTrace.h"

#include <fmt/format.h>

#include <fstream>

namespace Redizad::Host {

FrameTrace::FrameTrace() {
    sink = platform::Log::AddSink([this](const platform::LogLine& line) {
        std::lock_guard lock(mutex);
        if (lines.size() >= kMaxFrames) return;
        std::string text = line.text.substr(0, line.text.find('\n'));
        if (text.size() > kMaxTextBytes) text = text.substr(0, kMaxTextBytes) + "...";
        pending.push_back(std::move(text));
    });
}

void FrameTrace::FrameEnded(long long frame, double seconds) {
    std::lock_guard lock(mutex);
    if (lines.size() >= kMaxFrames) return;
    const auto now = std::chrono::steady_clock::now();
    // The start is worked back from the end: a frame ending 500 ms after launch with 0.016 s of
    // work started at 484.0.
    const double at = std::chrono::duration<double, std::milli>(now - started).count() - seconds * 1000.0;
    const double gap = std::chrono::duration<double, std::milli>(now - lastEnd).count();
    lastEnd = now;
    std::string line = fmt::format("frame {:5}  at {:9.1f} ms  work {:6.2f} ms  since last {:6.1f} ms", frame, at,
                                   seconds * 1000.0, gap);
    for (const auto& text : pending) line += "  | " + text;
    pending.clear();
    lines.push_back(std::move(line));
}

std::vector<std::string> FrameTrace::Lines() const {
    std::lock_guard lock(mutex);
    return lines;
}

bool FrameTrace::TryWrite(const std::filesystem::path& file) const {
    std::ofstream out(file, std::ios::trunc);
    // Lines() takes the mutex itself; holding it here as well would deadlock.
    for (const auto& line : Lines()) out << line << '\n';
    out.flush();
    return static_cast<bool>(out);
}

}  // namespace Redizad::Host
