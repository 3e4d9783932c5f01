/*
 * Checks how RequestRetry compares failures, sums up runs of equal ones and lengthens the pause
 * between attempts. Each failure text is reduced to a stable form and compared with the one
 * before; a repeat is only counted, and the count is written when another fault, a success or a
 * flush ends the run. A retry with a name also writes a line per attempt and sets a latest failure
 * that is read through the class. A success resets the pause and the failure count.
 */
#include "shell/net/RequestRetry.h"

#include <gtest/gtest.h>

#include "tests/support/EngineFixture.h"

using Redizad::NetWork::RequestRetry;

namespace {

TEST(RequestRetry, TheClientsOwnTimingsDoNotMakeTwoFailuresDiffer) {
    struct Case {
        const char* text;
        const char* stable;
    };
    // A number before "ms", "milliseconds" or "bytes received" becomes N, while a port, a status
    // or a size limit stays, since it tells faults apart. A newline becomes a space, which keeps a
    // log entry on one line.
    const Case cases[] = {
        {"Failed to connect to 127.0.0.1 port 1 after 12 ms: Couldn't connect to server",
         "Failed to connect to 127.0.0.1 port 1 after N ms: Couldn't connect to server"},
        {"Operation timed out after 30001 milliseconds with 0 bytes received",
         "Operation timed out after N milliseconds with N bytes received"},
        {"Status Code: 404-Not Found", "Status Code: 404-Not Found"},
        {"the answer passed the limit of 2097152 bytes", "the answer passed the limit of 2097152 bytes"},
        {"error=Out of memory\n", "error=Out of memory "},
        {"12 ms", "N ms"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(RequestRetry::StableText(c.text), c.stable);
    }
}

class RequestRetryLog : public rztest::EngineTest {};

TEST_F(RequestRetryLog, ARunOfOneFaultWritesOnceAndIsSummedUpWhenItEnds) {
    RequestRetry retry;
    // Repeats only asks and records nothing, so the Failed that follows still counts as the first
    // of its run. Failed returns true when the caller should write its own line.
    EXPECT_FALSE(retry.Repeats("refused after 3 ms"));
    EXPECT_TRUE(retry.Failed("refused after 3 ms"));
    EXPECT_TRUE(retry.Repeats("refused after 9 ms"));
    EXPECT_FALSE(retry.Failed("refused after 9 ms"));
    EXPECT_FALSE(retry.Failed("refused after 1 ms"));
    EXPECT_TRUE(capture->Texts().empty());  // the lines are the caller's; only summaries are written here
    EXPECT_TRUE(retry.Failed("404"));        // another fault ends the run
    ASSERT_EQ(capture->Texts().size(), 1u);
    EXPECT_EQ(capture->Texts()[0], "refused after N ms … 2 more times");
    retry.Succeeded();  // a run without repeats has nothing to sum up
    EXPECT_EQ(capture->Texts().size(), 1u);
    // The success also forgot the last fault, so the same text starts a new run.
    EXPECT_FALSE(retry.Repeats("404"));
    EXPECT_TRUE(retry.Failed("404"));
    EXPECT_FALSE(retry.Failed("404"));
    retry.Flush();
    EXPECT_EQ(capture->Texts().back(), "404 … 1 more time");
}

TEST_F(RequestRetryLog, ANamedRetryWritesOneLinePerAttemptAndKeepsTheLatestFailureUntilASuccess) {
    RequestRetry retry("upgrade check", platform::RetrySpacing({}, 7));
    const std::string address = "http://127.0.0.1:9/api/upgrade/check";
    // Only the start of each pause can be fixed: the second lies between 0.375 and 0.5 s, but the
    // third between 0.75 and 1 s, so its first digit may differ.
    const std::string nexts[] = {"next try at once", "next try in 0.", "next try in "};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // The first text identifies the run and heads its summary; the address and the reason make
        // up the attempt's line, where the reason's final newline is dropped.
        retry.Failed("[refused " + address + "]", address, "refused after 3 ms\n");
        ASSERT_EQ(capture->Texts().size(), static_cast<std::size_t>(i + 1));
        const std::string line = capture->Texts().back();
        EXPECT_TRUE(line.starts_with("upgrade check: " + address + " failed: refused after N ms; " +
                                     std::to_string(i + 1) + (i == 0 ? " attempt" : " attempts") + " so far, " + nexts[i]))
            << line;
        EXPECT_TRUE(line.ends_with(i == 0 ? "at once" : " s")) << line;
    }
    EXPECT_EQ(RequestRetry::LatestFailure(),
              "upgrade check of " + address + ": 3 attempts failed, the last: refused after N ms");
    RequestRetry other("resource list");
    other.Succeeded();  // another request's success leaves the failure standing
    EXPECT_TRUE(RequestRetry::LatestFailure().has_value());
    retry.Succeeded();
    EXPECT_EQ(RequestRetry::LatestFailure(), std::nullopt);
    EXPECT_EQ(capture->Texts().back(), "[refused " + address + "] … 2 more times");
}

TEST(RequestRetry, PausesGrowUntilASuccessResetsThem) {
    RequestRetry retry(platform::RetrySpacing({}, 7));
    // The pause doubles from 0.5 s and stops at 30 s, where 32 would follow. Jitter only shortens
    // it, by at most a quarter: a ceiling of 4 gives 3 to 4 s.
    const double ceilings[] = {0, 0.5, 1, 2, 4, 8, 16, 30, 30};
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        for (const double ceiling : ceilings) {
            retry.FailedUnreported();
            EXPECT_LE(retry.DelaySeconds(), ceiling);
            EXPECT_GE(retry.DelaySeconds(), ceiling * 0.75);
        }
        EXPECT_EQ(retry.Failures(), 9);
        retry.Succeeded();
        EXPECT_EQ(retry.DelaySeconds(), 0);
        EXPECT_EQ(retry.Failures(), 0);
    }
}

}  // namespace
