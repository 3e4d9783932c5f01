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
    std::vector<std::string> out;
    for (const auto& stage : stages) {
        out.push_back(stage.seconds ? fmt::format("stage {:<22} {:8.3f} s", stage.name, *stage.seconds)
                                    : fmt::format("stage {:<22} {:>8}", stage.name, "-"));
    }
    return out;
}

}  // namespace Redizad::Host
