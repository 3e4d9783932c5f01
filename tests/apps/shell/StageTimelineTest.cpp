#include "apps/shell/StageTimeline.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/engine/Log.h"

namespace {

using Redizad::Host::StageTimeline;
using platform::Log;

// The line of one stage in the summary.
std::string LineOf(const StageTimeline& timeline, const std::string& stage) {
    for (const auto& line : timeline.Lines())
        if (line.rfind("  " + stage + " ", 0) == 0) return line;
    return {};
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Frame durations are inputs here: what is checked is which stage each frame counts for.
TEST(StageTimeline, EachFrameCountsForTheStageUnderWayWhenItEnded) {
    StageTimeline timeline;
    timeline.FrameEnded(0.5);  // before the first stage: the host's own set-up, counted nowhere
    Log::Info("=========================加载本地配置=========================");
    for (double seconds : {0.010, 0.0167, 0.016}) timeline.FrameEnded(seconds);  // none over 16.7 ms
    Log::Info("[解压 ： a.ab]");
    for (double seconds : {0.004, 0.0168, 0.120, 0.002}) timeline.FrameEnded(seconds);
    Log::Info("[解压 ： b.ab]");  // a stage is marked once: still the extraction
    timeline.FrameEnded(0.030);
    Log::Info("====> 【开始】下载更新文件:http://127.0.0.1/x.ab");
    timeline.FrameEnded(0.001);

    struct Expected {
        const char* stage;
        const char* longest;
        const char* counts;
    };
    const Expected cases[] = {
        {"boot", "longest frame   16.7 ms", "0 of 3 frames over 16.7 ms"},
        {"extraction", "longest frame  120.0 ms", "3 of 5 frames over 16.7 ms"},
        {"downloads", "longest frame    1.0 ms", "0 of 1 frames over 16.7 ms"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stage);
        const std::string line = LineOf(timeline, c.stage);
        EXPECT_TRUE(Contains(line, c.longest)) << line;
        EXPECT_TRUE(Contains(line, c.counts)) << line;
    }
    // A stage never reached has no frames and no figures.
    const std::string unreached = LineOf(timeline, "upgrade check");
    EXPECT_TRUE(Contains(unreached, "-")) << unreached;
    EXPECT_FALSE(Contains(unreached, "frames")) << unreached;
}

// The steps that log nothing when they have nothing to do are reached by the host's word; a stage
// reached once, by a line or by that word, keeps its first time and stays the one counted.
TEST(StageTimeline, AStageReachedWithoutALineCountsItsFramesAndIsTheCurrentOne) {
    StageTimeline timeline;
    EXPECT_EQ(timeline.Current(), "");
    Log::Info("=========================下载热更信息文件=========================");
    EXPECT_EQ(timeline.Current(), "resource list");
    timeline.Reach("extraction");
    timeline.FrameEnded(0.020);
    timeline.Reach("downloads");
    for (double seconds : {0.001, 0.002}) timeline.FrameEnded(seconds);
    Log::Info("====> 【开始】下载更新文件:http://127.0.0.1/x.ab");  // already reached: no new start
    timeline.Reach("extraction");
    timeline.FrameEnded(0.003);
    EXPECT_EQ(timeline.Current(), "downloads");
    EXPECT_TRUE(Contains(LineOf(timeline, "extraction"), "1 of 1 frames over 16.7 ms")) << LineOf(timeline, "extraction");
    EXPECT_TRUE(Contains(LineOf(timeline, "downloads"), "0 of 3 frames over 16.7 ms")) << LineOf(timeline, "downloads");
    timeline.Reach("no such stage");
    EXPECT_EQ(timeline.Current(), "downloads");
}

}  // namespace
