/*
 * Checks the waits between retries and the folding of repeated lines, without sleeping or a clock.
 * NextDelaySeconds returns a wait and moves on a step, so the number of calls stands for the
 * number of failures until Reset starts over. RepeatedLines also carries state from call to call:
 * a different line or Flush ends the run and gives its summary.
 */
#include "platform/core/RetrySpacing.h"
#include "platform/core/RepeatedLines.h"

#include <gtest/gtest.h>

using platform::RepeatedLines;
using platform::RetrySpacing;

TEST(RetrySpacing, FirstRetryAtOnceThenDoublingWithJitterUpToTheCap) {
    RetrySpacing spacing({}, 7);
    EXPECT_EQ(spacing.NextDelaySeconds(), 0.0);
    const double ceilings[] = {0.5, 1, 2, 4, 8, 16, 30, 30, 30};
    for (const double ceiling : ceilings) {
        SCOPED_TRACE(ceiling);
        // Read before NextDelaySeconds, which moves the ceiling on. Jitter only shortens the wait,
        // by at most a quarter: under a ceiling of 8 it lies between 6 and 8.
        EXPECT_DOUBLE_EQ(spacing.CeilingSeconds(), ceiling);
        const double wait = spacing.NextDelaySeconds();
        EXPECT_LE(wait, ceiling);
        EXPECT_GE(wait, ceiling * 0.75);
    }
    // Hundreds of failures later the wait is still bounded (no overflow of the doubling).
    for (int i = 0; i < 1000; ++i) EXPECT_LE(spacing.NextDelaySeconds(), 30.0);
    spacing.Reset();
    EXPECT_EQ(spacing.NextDelaySeconds(), 0.0);
    EXPECT_GT(spacing.NextDelaySeconds(), 0.0);
}

TEST(RetrySpacing, JitterSpreadsClientsThatFailedTogether) {
    RetrySpacing a({}, 1), b({}, 2);
    for (int i = 0; i < 3; ++i) {
        a.NextDelaySeconds();
        b.NextDelaySeconds();
    }
    // The first wait is 0 whatever the seed, so only the later ones can differ.
    EXPECT_NE(a.NextDelaySeconds(), b.NextDelaySeconds());
    RetrySpacing exact({.immediateRetries = 0, .firstSeconds = 1, .maxSeconds = 4, .jitter = 0}, 3);
    EXPECT_EQ(exact.NextDelaySeconds(), 1.0);
    EXPECT_EQ(exact.NextDelaySeconds(), 2.0);
    EXPECT_EQ(exact.NextDelaySeconds(), 4.0);
    EXPECT_EQ(exact.NextDelaySeconds(), 4.0);
}

TEST(RepeatedLines, ARunOfIdenticalLinesIsOneLineAndOneSummary) {
    RepeatedLines lines;
    auto out = lines.Add("refused");
    EXPECT_FALSE(out.summary);
    EXPECT_EQ(out.line, "refused");
    for (int i = 0; i < 37; ++i) {
        out = lines.Add("refused");
        EXPECT_FALSE(out.line);
        EXPECT_FALSE(out.summary);
    }
    out = lines.Add("404");
    EXPECT_EQ(out.summary, "refused … 37 more times");
    EXPECT_EQ(out.line, "404");
    EXPECT_FALSE(lines.Flush());  // "404" came once: nothing to sum up
    lines.Add("x");
    lines.Add("x");
    EXPECT_EQ(lines.Flush(), "x … 1 more time");
}

TEST(RepeatedLines, TheSummaryCutsALongLineOnACharacterBoundary) {
    // 199 bytes and two three-byte characters make 205. A cut at 200 would keep one byte of the
    // first character, so the head ends at 199.
    std::string line(199, 'a');
    line += "错误";  // a three-byte character across the 200-byte head
    const auto summary = RepeatedLines::Summary(line, 2);
    EXPECT_EQ(summary, std::string(199, 'a') + "… … 2 more times");
}
