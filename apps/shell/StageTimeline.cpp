#include "apps/shell/StageTimeline.h"

#include <fmt/format.h>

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
    sink = platform::Log::AddSink([this](const platform::LogLine& line) {
        std::lock_guard lock(mutex);
        for (auto& stage : stages) {
            if (!stage.seconds && line.text.find(stage.marker) != std::string::npos) {
                stage.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            }
        }
    });
}

StageTimeline::~StageTimeline() = default;

std::vector<std::string> StageTimeline::Lines() const {
    std::lock_guard lock(mutex);
    std::vector<std::string> out{"stages (seconds from launch; how long each lasted, until the next one):"};
    for (std::size_t i = 0; i < stages.size(); ++i) {
        const Stage& stage = stages[i];
        if (!stage.seconds) {
            out.push_back(fmt::format("  {:<22} {:>8}", stage.name, "-"));
            continue;
        }
        std::optional<double> next;
        for (std::size_t j = i + 1; j < stages.size() && !next; ++j) next = stages[j].seconds;
        out.push_back(next ? fmt::format("  {:<22} at {:7.2f} s   lasted {:6.2f} s", stage.name, *stage.seconds,
                                         *next - *stage.seconds)
                           : fmt::format("  {:<22} at {:7.2f} s", stage.name, *stage.seconds));
    }
    return out;
}

}  // namespace Redizad::Host
