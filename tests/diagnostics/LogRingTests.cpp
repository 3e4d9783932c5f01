// The log viewer's ring: its bound, its cut of long lines, and lines from several threads at once
// (also built under ThreadSanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/Log.h"
#include "shell/diagnostics/LogRing.h"

namespace {

using platform::LogLevel;
using Redizad::LogRing;

TEST(LogRing, KeepsTheNewestLinesEachCutAtACharacterBoundary) {
    LogRing ring(5);
    for (int i = 0; i < 8; ++i) ring.Add(LogLevel::Info, "line " + std::to_string(i));
    EXPECT_EQ(ring.Size(), 5u);
    EXPECT_EQ(ring.Added(), 8u);
    // Asking for more lines than exist returns what there is, oldest first.
    auto tail = ring.Tail(0, 10);
    ASSERT_EQ(tail.size(), 5u);
    EXPECT_EQ(tail.front().text, "line 3");
    EXPECT_EQ(tail.back().text, "line 7");
    tail = ring.Tail(1, 2);  // two lines ending one before the newest
    ASSERT_EQ(tail.size(), 2u);
    EXPECT_EQ(tail[0].text, "line 5");
    EXPECT_EQ(tail[1].text, "line 6");
    // Skipping nine of five lines leaves nothing, and that must give an empty list.
    EXPECT_TRUE(ring.Tail(9, 3).empty());

    // Line breaks split a text into lines of its level; empty pieces are dropped.
    ring.Add(LogLevel::Warning, "a\r\nb\n\nc");
    // "\r\n" counts as one break and the blank line vanishes, so three lines arrive, each with the
    // warning level.
    tail = ring.Tail(0, 3);
    ASSERT_EQ(tail.size(), 3u);
    EXPECT_EQ(tail[0].text + tail[1].text + tail[2].text, "abc");
    EXPECT_EQ(tail[2].level, LogLevel::Warning);

    struct Long {
        const char* what;
        std::string text;
    };
    // The texts are 2000, 1200 and 1200 bytes long, all over the limit. The wider characters make
    // a cut at a fixed byte likely to fall inside one.
    const Long kLong[] = {{"ascii", std::string(2000, 'x')},
                          {"two-byte characters", [] { std::string s; for (int i = 0; i < 600; ++i) s += "é"; return s; }()},
                          {"three-byte characters", [] { std::string s; for (int i = 0; i < 400; ++i) s += "检"; return s; }()}};
    for (const auto& c : kLong) {
        SCOPED_TRACE(c.what);
        ring.Add(LogLevel::Error, c.text);
        const std::string kept = ring.Tail(0, 1).front().text;
        // The added ellipsis takes three bytes of its own and must fit within the limit as well.
        EXPECT_LE(kept.size(), LogRing::kMaxLineBytes);
        ASSERT_TRUE(kept.ends_with("…"));
        const std::string body = kept.substr(0, kept.size() - std::string("…").size());
        EXPECT_EQ(c.text.compare(0, body.size(), body), 0) << "a prefix of whole characters";
        // The byte after the cut starts a character (it is no continuation byte).
        EXPECT_NE(static_cast<unsigned char>(c.text[body.size()]) & 0xC0, 0x80);
    }
}

TEST(LogRing, TakesTheLogOfSeveralThreadsWhileTheMainThreadReads) {
    platform::Log::SetConsole(false);
    LogRing ring(100);
    // The sink holds a reference to the ring, so the subscription must end before the ring does.
    platform::Subscription sink =
        platform::Log::AddSink([&ring](const platform::LogLine& line) { ring.Add(line.level, line.text); });
    std::atomic<bool> done{false};
    std::vector<std::thread> writers;
    for (int t = 0; t < 3; ++t) {
        writers.emplace_back([t] {
            for (int i = 0; i < 300; ++i) platform::Log::Warning("w" + std::to_string(t) + " " + std::to_string(i));
        });
    }
    // Clearing without pause while others add and read provokes overlaps between all the
    // operations. It runs until done is set.
    std::thread clearer([&] {
        while (!done) ring.Clear();
    });
    for (int i = 0; i < 200; ++i) {
        // How many lines come back is left to chance, but each must be whole; its first letter is
        // the same for every writer.
        for (const auto& line : ring.Tail(0, 10)) EXPECT_EQ(line.text[0], 'w');
    }
    for (auto& w : writers) w.join();
    // Set only after the writers have finished, so clearing goes on for as long as lines arrive.
    done = true;
    clearer.join();
    sink.Reset();
    platform::Log::Info("after the sink went");
    // 3 x 300 lines were added. Clear does not reset this count, and the line logged after the
    // sink was released is not in it.
    EXPECT_EQ(ring.Added(), 900u);
    EXPECT_LE(ring.Size(), 100u);
    platform::Log::SetConsole(true);
}

}  // namespace
