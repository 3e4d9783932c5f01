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
    EXPECT_FALSE(retry.Repeats("404"));
    EXPECT_TRUE(retry.Failed("404"));
    EXPECT_FALSE(retry.Failed("404"));
    retry.Flush();
    EXPECT_EQ(capture->Texts().back(), "404 … 1 more time");
}

TEST(RequestRetry, PausesGrowUntilASuccessResetsThem) {
    RequestRetry retry(platform::RetrySpacing({}, 7));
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
