#include <gtest/gtest.h>

#include <algorithm>

#include "shell/net/ClientLog.h"
#include "shell/update/InstalledFiles.h"
#include "shell/update/PartialDownloads.h"
#include "tests/update/PipelineSupport.h"

using namespace pipelinetest;

namespace {

// Ships two files at version 1 as the baseline. Serving the same bytes under the same name leaves
// a file out of the plan, so a test selects its downloads by changing or adding contents.
class Downloads : public PipelineTest {
protected:
    void SetUp() override {
        PipelineTest::SetUp();
        Ship({{"ui.ab", "ui v1"}, {"hotfix.dll", "module v1"}});
    }
};

TEST_F(Downloads, PlannedFilesComeInPlanOrderOneAtATimeAndTheBarOnlyRises) {
    const std::string big(700 * 1024, 'b');
    Serve({{"zeta.ab", big}, {"ui.ab", "ui v2"}, {"hotfix.dll", "module v1"}, {"alpha.ab", std::string(300 * 1024, 'a')}});
    Answer(1);
    StartScreen();
    ASSERT_TRUE(RunUntilHandOver());
    // hotfix.dll is missing because its bytes equal the shipped ones. The names are deliberately
    // out of alphabetical order, so this sequence can only come from the order of the list.
    EXPECT_EQ(server.FileRequests(), (std::vector<std::string>{"ablist.txt", "zeta.ab", "ui.ab", "alpha.ab"}));
    EXPECT_EQ(server.maxInFlight.load(), 1);
    // The source count keeps the planned total of 3, while the other count runs down to 0 as files
    // finish.
    EXPECT_EQ(updater->SrcHotfixFileCount, 3);
    EXPECT_EQ(updater->HotfixFileCount, 0);
    EXPECT_EQ(updater->GetleftDownloadFiles(), "");
    EXPECT_EQ(rztest::ReadFile(Data("zeta.ab")), big);
    float last = 0;
    // Equal neighbours are allowed, since the bar may stand still between frames. It must not
    // fall, and this phase may fill it only up to 0.6.
    for (const auto& s : probe->samples) {
        EXPECT_GE(s.value, last) << s.time;
        EXPECT_LE(s.value, 0.6f + 1e-6f) << s.time;
        last = s.value;
    }
    EXPECT_FLOAT_EQ(updater->ProgressValue(), 0.6f);
    EXPECT_EQ(updater->ProgressText(), "60%");
    EXPECT_EQ(Redizad::InstalledFiles::DigestOf(Home() / "persistent", "zeta.ab"), Digest(big));
    EXPECT_TRUE(capture->Contains("【完成】下载:zeta"));
    EXPECT_TRUE(capture->Contains("hotfix used time = "));
}

TEST_F(Downloads, EmptyPlanFillsTwentyToSixtyInOneSecondWithoutARequest) {
    Serve({{"ui.ab", "ui v1"}, {"hotfix.dll", "module v1"}});
    Answer(1);
    StartScreen();
    ASSERT_TRUE(StepUntil([&] { return updater->HotfixFileStatus == 2; }));
    EXPECT_FLOAT_EQ(updater->allSizeMb, 1.0f);
    ASSERT_TRUE(RunUntilHandOver());
    // -1 means not seen yet, so each variable keeps the time of the first sample that passes its
    // threshold.
    float rise = -1, full = -1;
    for (const auto& s : probe->samples) {
        if (rise < 0 && s.value > 0.2f + 1e-6f) rise = s.time;
        if (full < 0 && s.value >= 0.6f - 1e-6f) full = s.time;
    }
    // One second at 1/60 s a frame, give or take the rounding of the summed frame times.
    EXPECT_NEAR(full - rise, 1.0f - 1.0f / 60.0f, 1.5f / 60.0f);
    EXPECT_EQ(server.FileRequests(), std::vector<std::string>{"ablist.txt"});
    EXPECT_FLOAT_EQ(updater->ProgressValue(), 0.6f);
}

TEST_F(Downloads, DigestMismatchIsRetriedAndNeverInstalled) {
    Serve({{"ui.ab", "ui v2"}, {"hotfix.dll", "module v1"}});
    // Two bad replies followed by a good one, which makes the three requests counted below.
    server.Corrupt("ui.ab", 2);
    Answer(1);
    StartScreen();
    // Stops at the first mismatch, while the retries are still to come, to look at the installed
    // file in between.
    ASSERT_TRUE(StepUntil([&] { return capture->Count("SHA-1 mismatch") >= 1; }));
    EXPECT_EQ(rztest::ReadFile(Data("ui.ab")), "ui v1");  // the old file stays until a verified one arrives
    ASSERT_TRUE(RunUntilHandOver());
    EXPECT_EQ(server.Count("ui.ab"), 3);
    EXPECT_EQ(rztest::ReadFile(Data("ui.ab")), "ui v2");
    // Rejected downloads must not leave their temporary files behind either.
    for (const auto& entry : std::filesystem::directory_iterator(Home() / "persistent")) {
        EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos) << entry.path();
    }
}

TEST_F(Downloads, AFileThatNeverMatchesIsNotAskedForInATightLoop) {
    Serve({{"ui.ab", "ui v2"}, {"hotfix.dll", "module v1"}});
    server.Corrupt("ui.ab", -1);
    Answer(1);
    StartScreen();
    // Once its waits reach a second, the status line names the file (the fourth failure waits 1.5 to 2 s).
    ASSERT_TRUE(StepUntil([&] { return updater->DescText().find("ui.ab") != std::string::npos; }));
    EXPECT_EQ(server.Count("ui.ab"), 4);
    Frames(60);  // one second: inside that wait
    EXPECT_EQ(server.Count("ui.ab"), 4);
    // Served correctly again: the wait ends and the file arrives.
    server.Corrupt("ui.ab", 0);
    ASSERT_TRUE(RunUntilHandOver());
    EXPECT_EQ(rztest::ReadFile(Data("ui.ab")), "ui v2");
}

TEST_F(Downloads, NoNetworkDuringADownloadRetriesEveryHalfSecond) {
    Serve({{"ui.ab", "ui v2"}, {"hotfix.dll", "module v1"}});
    Answer(1);
    StartScreen();
    ASSERT_TRUE(StepUntil([&] { return updater->HotfixFileStatus == 1; }));
    engine->SetReachability(platform::NetworkReachability::NotReachable);
    // 120 frames are two seconds at the default step. The download is cut off in that time and
    // must complete after the network returns, without a restart or a new answer.
    Frames(120);
    engine->SetReachability(platform::NetworkReachability::ReachableViaLocalArea);
    ASSERT_TRUE(RunUntilHandOver());
    EXPECT_EQ(rztest::ReadFile(Data("ui.ab")), "ui v2");
}

TEST_F(Downloads, AKilledStartNeverLeavesACorruptFileAccepted) {
    const std::string module = std::string(200 * 1024, 'M');
    Serve({{"ui.ab", "ui v2"}, {"hotfix.dll", module}});
    Answer(1);
    // What a killed process can leave: a torn file under the real name (written by an older shell or
    // cut by the disk) and a temporary file of an unfinished download or extraction.
    std::filesystem::create_directories(Home() / "persistent");
    // The torn file holds 1000 of 204800 bytes under its final name, so only its content can tell
    // it from a complete one. The start must replace it and not trust its presence.
    rztest::WriteFile(Data("hotfix.dll"), module.substr(0, 1000));
    rztest::WriteFile(Data("ui.ab.part-AbC123"), "half");
    rztest::WriteFile(Data("hotfix.dll.partial-77"), "half");
    StartScreen();
    // Kill in the middle of the downloads: the engine goes away with a request in flight.
    ASSERT_TRUE(StepUntil([&] { return updater->DownloadHotfixFileCount > 0; }));
    Restart();
    StartScreen();
    ASSERT_TRUE(RunUntilHandOver());
    EXPECT_EQ(rztest::ReadFile(Data("hotfix.dll")), module);
    EXPECT_EQ(Redizad::InstalledFiles::DigestOf(Home() / "persistent", "hotfix.dll"), Digest(module));
    for (const auto& entry : std::filesystem::directory_iterator(Home() / "persistent")) {
        const std::string name = entry.path().filename().string();
        // ".part" is also the beginning of ".partial-77", so this one search covers both kinds of
        // leftover.
        EXPECT_EQ(name.find(".part"), std::string::npos) << name;
    }
}

TEST_F(Downloads, PartsOfFilesThePlanNoLongerNamesAreRemoved) {
    Serve({{"ui.ab", "ui v2"}, {"hotfix.dll", "module v1"}});
    Answer(1);
    const auto parts = Home() / "persistent" / Redizad::kPartialDownloadsFolder;
    std::filesystem::create_directories(parts);
    // Left by an older release: a part with its state, a state being replaced, a stray file; and a part
    // of the planned "ui.ab" without a state (never continued, replaced by its download).
    for (const char* name : {"old.ab.part", "old.ab.part.state", "old.ab.part.state.new", "stray", "ui.ab.part"}) {
        rztest::WriteFile(parts / name, "left over");
    }
    StartScreen();
    ASSERT_TRUE(RunUntilHandOver());
    EXPECT_EQ(rztest::ReadFile(Data("ui.ab")), "ui v2");
    ASSERT_TRUE(StepUntil([&] { return std::filesystem::is_empty(parts); }));
}

// Planning compares digests with regard to case, so a lower-case entry never equals the local
// digest and the file is planned again. Verification after the download accepts it, otherwise the
// screen would not reach the hand-over.
TEST_F(Downloads, LowerCaseDigestOnTheServerIsFetchedAtEveryStartButAccepted) {
    const std::string bytes = "ui v2";
    std::string lower = Digest(bytes);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    server.SetFile("ui.ab", bytes);
    // The list is written by hand to control the digest's case. A line holds name, digest, size in
    // MB and extension, so this one stands for ui.ab.
    server.SetFile("ablist.txt", "ui|" + lower + "|0.1|ab\n");
    Answer(1);
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        Restart();
        StartScreen();
        ASSERT_TRUE(RunUntilHandOver());
        // The server keeps its count across restarts: one request after the first start, two after
        // the second.
        EXPECT_EQ(server.Count("ui.ab"), start);
        EXPECT_EQ(rztest::ReadFile(Data("ui.ab")), bytes);
    }
}

TEST_F(Downloads, AScreenDestroyedWhileDownloadsFailLeavesNoReporterBehind) {
    server.SetFile("ui.ab", "ui v2");
    server.SetFile("ablist.txt", "ui|" + Digest("ui v2") + "|0.5|ab\n");
    server.FailNext("/hot/ui.ab", -1);
    Answer(1);
    StartScreen();
    // The screen may be destroyed only once the watch on its download exists, or the test would
    // prove nothing.
    ASSERT_TRUE(StepUntil([] { return Redizad::NetWork::WebRequestAnalyzer::IsWatching("download_ab"); }));
    // The reports go on (another object steps them) after the screen is gone.
    engine->CreateObject("Reporter")->AddComponent<Redizad::NetWork::WebRequestAnalyzer>();
    engine->Destroy(&updater->Owner());
    // The component went with its object, so the fixture must not keep the pointer.
    updater = nullptr;
    // Fifty one-second frames span several ten-second report periods. A reporter still tied to the
    // destroyed screen would have logged its status line by then.
    Frames(50, 1.0f);
    EXPECT_EQ(capture->Count("[当前下载状态："), 0);
}

TEST_F(Downloads, OverdueDownloadsAreReportedWithTheirStatusEveryTenSeconds) {
    std::vector<platform::Json> reports;
    Redizad::NetWork::ClientLog::sendTAEvent = [&](const std::string&, const platform::Json& r) {
        if (r["type"] == "download_ab") reports.push_back(r);
    };
    server.SetFile("ui.ab", "ui v2");
    server.SetFile("ablist.txt", "ui|" + Digest("ui v2") + "|0.5|ab\n");
    server.FailNext("/hot/ui.ab", -1);
    Answer(1);
    StartScreen();
    ASSERT_TRUE(StepUntil([&] { return reports.size() >= 2; }, 60, 0.25f));
    server.FailNext("/hot/ui.ab", 0);
    ASSERT_TRUE(RunUntilHandOver());
    Redizad::NetWork::ClientLog::sendTAEvent = nullptr;
    ASSERT_GE(reports.size(), 3u);
    // The first report carries the failures since the start; the retries then thin out, so a later
    // period may hold none and its report only the status.
    EXPECT_NE(reports[0]["info"].get<std::string>().find("[[【失败】下载: file=ui.ab"), std::string::npos);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(reports[i]["succ"], false);
        const std::string info = reports[i]["info"];
        // At most 1024 characters (not bytes: the text is mostly Chinese), none of them cut.
        const auto characters = std::count_if(info.begin(), info.end(), [](char c) { return (c & 0xC0) != 0x80; });
        EXPECT_LE(characters, 1024);
        EXPECT_NO_THROW((void)reports[i].dump());  // throws on a split character
    }
    // The status comes last in the gathered text: whole in the warning line, cut in the record.
    EXPECT_GE(capture->Count("[当前下载状态： 已下载:【0/1个】【0/0.5mb】未下载:【ui】]"), 2);
    EXPECT_NEAR(reports[1]["used_time"].get<float>() - reports[0]["used_time"].get<float>(), 10.0f, 0.3f);
    EXPECT_EQ(reports.back()["succ"], true);
    EXPECT_EQ(reports.back()["info"], "[1个热更文件下载完成]");
}

}  // namespace
