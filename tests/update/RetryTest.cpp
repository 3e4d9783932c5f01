// The update pipeline's repeated requests against a server that keeps refusing: the upgrade check (with
// the boot's early request as its first attempt), the resource list and its signature. Attempts come
// at growing spaced times, never at once in a loop; a run of the same failure writes its lines once
// and is summed up ("… N more times") when the server mends its ways, while each failed attempt writes
// one short line of its own (address, failure, attempts so far, next try).
#include <gtest/gtest.h>

#include "shell/net/ClientLog.h"
#include "tests/update/PipelineSupport.h"

using namespace pipelinetest;

namespace {

// Headers past what the HTTP client takes in.
void OversizedHeaders(httplib::Response& res) {
    res.set_header("X-Filler", std::string(300 * 1024, 'h'));
    res.set_content("{}", "application/json");
}

// How a server refuses, and a piece of the line its first failure writes.
struct Refusal {
    const char* name;
    std::function<void(httplib::Response&)> respond;
    std::string logged;
};

// Attempts watched per case: the first and five retries (the first of them at once).
constexpr int kAttempts = 6;
constexpr float kFrame = 0.05f;

class Retries : public PipelineTest {
protected:
    void SetUp() override {
        PipelineTest::SetUp();
        Ship({{"ui.ab", "ui v1"}, {"hotfix.dll", "module v1"}});
    }
    // One line for the first failure of the run (besides its summary) and one summary "… N more
    // times" with the repeats.
    void ExpectOneLineAndItsSummary(const std::string& logged, int repeats) {
        const std::string summary = "… " + std::to_string(repeats) + (repeats == 1 ? " more time" : " more times");
        int lines = 0;
        // The analyzer's periodic report of the outstanding request carries the failure text too; how
        // many of them come depends on how much virtual time the attempts took, so they are not counted.
        for (const auto& line : capture->Texts()) {
            if (line.find(logged) != std::string::npos && line.find(" more time") == std::string::npos &&
                line.rfind("WebRequestAnalyzer:", 0) != 0 && !IsAttemptLine(line))
                ++lines;
        }
        EXPECT_EQ(lines, 1) << logged;
        EXPECT_EQ(LoggedLines(" more time"), 1);
        EXPECT_EQ(LoggedLines(summary), 1) << summary;
    }
};

TEST_F(Retries, RefusedUpgradeChecksAreSpacedAndTheirLinesFolded) {
    const std::string closedPort = "http://127.0.0.1:1";  // nothing listens there
    struct Case {
        Refusal refusal;
        std::string gameServer;  // empty: the test's server
    };
    const Case cases[] = {
        {{"404", [](httplib::Response& res) { res.status = 404; }, "Status Code: 404-Not Found"}, ""},
        {{"500", [](httplib::Response& res) { res.status = 500; }, "Status Code: 500-Internal Server Error"}, ""},
        {{"not JSON", [](httplib::Response& res) { res.set_content("<html>maintenance</html>", "text/html"); },
          "UpgradeChecked: error="},
         ""},
        {{"refused code", [](httplib::Response& res) { res.set_content(R"({"code":7,"time":1})", "application/json"); },
          R"(版本信息：{"code":7,"time":1})"},
         ""},
        {{"oversized headers", OversizedHeaders, "result=ConnectionError"}, ""},
        {{"endless body", Endless, "passed the limit of 2097152 bytes"}, ""},
        {{"refused connection", nullptr, "result=ConnectionError"}, closedPort},
        {{"refused address", nullptr, "only http:// and https:// server addresses are allowed"}, "ftp://127.0.0.1:1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refusal.name);
        Restart();
        capture->Clear();
        Redizad::LocalAppConfig::FixedUrl = c.gameServer.empty() ? server.Base() : c.gameServer;
        server.Respond("/api/upgrade/check", c.refusal.respond);
        Answer(0);
        StartScreen();
        const auto times = AttemptTimes([&] { return updater->RequestUpgradeCount; }, kAttempts, kFrame);
        ASSERT_EQ(times.size(), static_cast<std::size_t>(kAttempts));
        ExpectSpacedAttempts(times, 1e-3f);  // counted when sent, on the frame it is sent
        EXPECT_EQ(LoggedLines(c.refusal.logged), 1);
        EXPECT_TRUE(Redizad::NetWork::WebRequestAnalyzer::IsWatching("upgrade_check"));
        EXPECT_EQ(HandOverProbe::added, 0);

        // The server mends its ways: the next attempt is taken, and the run is summed up.
        Redizad::LocalAppConfig::FixedUrl = server.Base();
        server.Respond("/api/upgrade/check", nullptr);
        ASSERT_TRUE(RunUntilHandOver());
        ExpectOneLineAndItsSummary(c.refusal.logged, updater->RequestUpgradeCount - 2);
        EXPECT_EQ(AttemptLines("upgrade check"), updater->RequestUpgradeCount - 1);
    }
}

TEST_F(Retries, AFailedEarlyRequestIsTheFirstAttemptOfTheUpgradeCheck) {
    struct Case {
        Refusal refusal;
        bool earlyLogs;  // a refused answer is read, and logged, by the screen; a failed request is not
    };
    const Case cases[] = {
        {{"404", [](httplib::Response& res) { res.status = 404; }, "Status Code: 404-Not Found"}, false},
        {{"not JSON", [](httplib::Response& res) { res.set_content("<html>maintenance</html>", "text/html"); },
          "UpgradeChecked: error="},
         true},
        {{"endless body", Endless, "passed the limit of 2097152 bytes"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refusal.name);
        Restart();
        capture->Clear();
        server.upgradeChecks = 0;
        server.Respond("/api/upgrade/check", c.refusal.respond);
        Answer(0);
        Redizad::Starter::PreGetUpgrade();
        StartScreen();
        // The early request, the screen's own at once, then the spaced ones.
        const auto times = AttemptTimes([&] { return server.upgradeChecks.load(); }, kAttempts, kFrame);
        ASSERT_EQ(times.size(), static_cast<std::size_t>(kAttempts));
        ExpectSpacedAttempts(times, kFrame);
        EXPECT_EQ(LoggedLines(c.refusal.logged), 1);

        server.Respond("/api/upgrade/check", nullptr);
        ASSERT_TRUE(RunUntilHandOver());
        EXPECT_FALSE(Redizad::Starter::IsPreGetUpgrade);
        // All attempts but the last failed; the first line written starts the run, the later ones
        // fold into it.
        const int failures = server.upgradeChecks.load() - 1;
        ExpectOneLineAndItsSummary(c.refusal.logged, c.earlyLogs ? failures - 1 : failures - 2);
    }
}

TEST_F(Retries, RefusedListsAndSignaturesAreSpacedAndTheirLinesFolded) {
    struct Case {
        Refusal refusal;
        const char* path;  // what refuses: the list or its signature
    };
    const Case cases[] = {
        {{"list 404", [](httplib::Response& res) { res.status = 404; }, "Status Code: 404-Not Found"}, "/hot/ablist.txt"},
        {{"list oversized headers", OversizedHeaders, "result=ConnectionError"}, "/hot/ablist.txt"},
        {{"endless list", Endless,
          "passed the limit of " + std::to_string(Redizad::VersionUpdater::kMaxListBytes) + " bytes"},
         "/hot/ablist.txt"},
        {{"signature 404", [](httplib::Response& res) { res.status = 404; }, "ablist.txt.sig: Request Successfully"},
         "/hot/ablist.txt.sig"},
        {{"signature refused", [](httplib::Response& res) { res.set_content("not a signature", "text/plain"); },
          "签名校验失败 (signature refused)"},
         "/hot/ablist.txt.sig"},
        {{"endless signature", Endless, "ablist.txt.sig: result=DataProcessingError, error=http: the answer passed the limit of " +
                                   std::to_string(Redizad::kMaxListSignatureBytes) + " bytes"}, "/hot/ablist.txt.sig"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refusal.name);
        Restart();
        capture->Clear();
        Serve({{"ui.ab", "ui v2"}});
        server.Respond(c.path, c.refusal.respond);
        Answer(1);
        StartScreen();
        const int before = server.Count("ablist.txt");
        const auto times = AttemptTimes([&] { return server.Count("ablist.txt") - before; }, kAttempts, kFrame);
        ASSERT_EQ(times.size(), static_cast<std::size_t>(kAttempts));
        ExpectSpacedAttempts(times, kFrame);
        EXPECT_EQ(LoggedLines(c.refusal.logged), 1);
        EXPECT_FALSE(updater->abListArrived);

        server.Respond(c.path, nullptr);
        ASSERT_TRUE(RunUntilHandOver());
        EXPECT_EQ(rztest::ReadFile(Data("ui.ab")), "ui v2");
        ExpectOneLineAndItsSummary(c.refusal.logged, server.Count("ablist.txt") - before - 2);
        EXPECT_EQ(AttemptLines("resource list"), server.Count("ablist.txt") - before - 1);
    }
}

TEST_F(Retries, TheAnalyzerTextOfAFailingCheckStaysBounded) {
    // Every attempt adds its failure (with the whole 16 KiB brief of the answer) to the analyzer's
    // text; what it holds between two reports is bounded.
    server.Respond("/api/upgrade/check",
                   [](httplib::Response& res) { res.set_content(std::string(64 * 1024, 'x'), "text/plain"); });
    StartScreen();
    ASSERT_TRUE(StepUntil([&] { return updater->RequestUpgradeCount >= 4; }, 30, kFrame));
    const auto& records = Redizad::NetWork::WebRequestAnalyzer::Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_LE(records[0].info.size(), Redizad::NetWork::kMaxRecordInfoBytes + Redizad::NetWork::kRecordInfoCut.size());
    EXPECT_TRUE(records[0].info.ends_with(Redizad::NetWork::kRecordInfoCut));
    EXPECT_EQ(records[0].info.find("[解析版本失败:" + server.Base() + "/api/upgrade/check?"), 0u);
}

}  // namespace
