/*
 * Turns log lines into a timeline of the start-up. The constructor fills the stage table and adds
 * a log sink that looks for each unreached stage's marker in each line; Reach marks a stage by
 * name instead. Both go through ReachLocked, which stamps the time and moves the current stage,
 * the one FrameEnded charges frames to. Lines formats the result. One mutex guards the table and
 * the current stage, as log lines, frames and queries may come from different threads.
 */
#include "apps/shell/StageTimeline.h"

#include <fmt/format.h>

#include <algorithm>

namespace Redizad::Host {

StageTimeline::StageTimeline()
    : stages{
          {"boot", "=========================加载本地配置=========================", {}},
          {"upgrade check", "=========================检查更新=========================", {}},
          {"resource list", "=========================下载热更信息文件=========================", {}},
          {"extraction", "解压 ： ", {}},
          {"downloads", "====> 【开始】下载更新文件", {}},
          {"hand-over, SDK start", "=========================更新完成，初始化SDK=========================", {}},
          {"module load", "=========================SDK初始化完成，进入游戏=========================", {}},
          {"Run", "OnHotFixLoaded Excute EnterpointMethod", {}},
          {"GameInited", "IL.CallHotfixMethods Start: [GameInited]", {}},
          {"Logined", "IL.CallHotfixMethods Start: [Logined]", {}},
          {"UserReady", "IL.CallHotfixMethods Start: [UserReady]", {}},
      } {
    // The search goes on after a match, so one line can reach several stages, the last in table
    // order becoming current. A stage already timed is skipped, so a repeated marker changes
    // nothing.
    sink = platform::Log::AddSink([this](const platform::LogLine& line) {
        std::lock_guard lock(mutex);
        for (auto& stage : stages) {
            if (!stage.seconds && line.text.find(stage.marker) != std::string::npos) ReachLocked(stage);
        }
    });
}

// The caller must hold the mutex, which isn't recursive. The stored pointer stays valid because
// the table never grows after construction.
void StageTimeline::ReachLocked(Stage& stage) {
    stage.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    current = &stage;
}

void StageTimeline::Reach(std::string_view name) {
    std::lock_guard lock(mutex);
    for (auto& stage : stages) {
        if (stage.name == name && !stage.seconds) ReachLocked(stage);
    }
}

std::string StageTimeline::Current() const {
    std::lock_guard lock(mutex);
    return current ? current->name : "";
}

StageTimeline::~StageTimeline() = default;

void StageTimeline::FrameEnded(double seconds) {
    std::lock_guard lock(mutex);
    if (!current) return;  // before the first stage: the host's own set-up
    ++current->frames;
    if (seconds > kLongFrameSeconds) ++current->longFrames;
    current->longestFrameSeconds = std::max(current->longestFrameSeconds, seconds);
}

std::vector<std::string> StageTimeline::Lines() const {
    std::lock_guard lock(mutex);
    std::vector<std::string> out{
        "stages (seconds from launch; how long each lasted, until the next one; its longest frame, frames over 16.7 ms):"};
    for (std::size_t i = 0; i < stages.size(); ++i) {
        const Stage& stage = stages[i];
        if (!stage.seconds) {
            out.push_back(fmt::format("  {:<22} {:>8}", stage.name, "-"));
            continue;
        }
        std::optional<double> next;
        // Stages never reached are skipped: with downloads at 3.0 s, no hand-over and module load
        // at 5.5 s, downloads lasted 2.50 s. The last one reached has no successor and prints no
        // duration.
        for (std::size_t j = i + 1; j < stages.size() && !next; ++j) next = stages[j].seconds;
        std::string line = fmt::format("  {:<22} at {:7.2f} s", stage.name, *stage.seconds);
        if (next) line += fmt::format("   lasted {:6.2f} s", *next - *stage.seconds);
        line += fmt::format("   longest frame {:6.1f} ms, {} of {} frames over 16.7 ms", stage.longestFrameSeconds * 1000.0,
                            stage.longFrames, stage.frames);
        out.push_back(std::move(line));
    }
    return out;
}

}  // namespace Redizad::Host
