#include <gtest/gtest.h>

#include "platform/vendor/Vendors.h"
#include "shell/sdk/SDKKeyValues.h"
#include "tests/update/PipelineSupport.h"

using namespace pipelinetest;
using Redizad::NetWork::WebRequestAnalyzer;

namespace {

// A test that serves one of these files with the same content expects no download of it; only
// changed content is fetched.
const std::map<std::string, std::string> kShipped = {{"ui.ab", "ui v1"}, {"hotfix.dll", "module v1"}};

// Ships the same two files before each test, so what a test serves differs from a known installed
// state.
class UpgradeFlow : public PipelineTest {
protected:
    void SetUp() override {
        PipelineTest::SetUp();
        Ship(kShipped);
    }
    Redizad::VersionMsgBox& Box() { return updater->MessageBox(); }
    bool StepUntilBox() {
        // The box is reached through the updater, so the updater has to be checked first.
        return StepUntil([&] { return updater && Box().IsVisible(); });
    }
};

// With answer 0 not even the list is requested, which is why the server's file requests must be
// empty.
TEST_F(UpgradeFlow, NothingNewGoesFromExtractionStraightToTheHandOver) {
    Answer(0);
    StartScreen();
    ASSERT_TRUE(RunUntilHandOver());
    EXPECT_TRUE(server.FileRequests().empty());
    EXPECT_EQ(updater->RequestUpgradeCount, 1);
    EXPECT_FALSE(WebRequestAnalyzer::IsWatching("upgrade_check"));
    // The delayed hand-over fills 20 % -> 60 % in one second.
    float first = -1;
    // Finds the first sample taken after the bar left 20 %. The small margin keeps a rounded 0.2
    // from counting as movement.
    for (const auto& s : probe->samples) {
        if (first < 0 && s.value > 0.2f + 1e-6f) first = s.time;
    }
    // The first sample above 20 % is already one frame into the fill, so at 60 frames a second 1 -
    // 1/60, about 0.983 s, remains. The tolerance is one and a half frames, 0.025 s.
    EXPECT_NEAR(probe->samples.back().time - first, 1.0f - 1.0f / 60.0f, 1.5f / 60.0f);
    EXPECT_FLOAT_EQ(updater->ProgressValue(), 0.6f);
}

TEST_F(UpgradeFlow, ForcedNewBuildHasNoWayPast) {
    Answer(2);
    StartScreen();
    ASSERT_TRUE(StepUntilBox());
    EXPECT_EQ(Box().Text(), "must update");
    EXPECT_FALSE(Box().CancelShown());
    // Pressing the cancel button that is not shown must change nothing: the box stays up and OK
    // remains the only way on.
    Box().PressCancel();
    EXPECT_TRUE(Box().IsVisible());
    Box().PressOK();
    EXPECT_TRUE(engine->QuitRequested());
    ASSERT_EQ(engine->OpenedUrls().size(), 1u);
    EXPECT_EQ(engine->OpenedUrls()[0], server.Base() + "/hot/");
    // Two seconds of further frames after the quit request must bring neither extraction nor
    // hand-over, since nothing in this process may go on past a forced update.
    Frames(120);
    EXPECT_EQ(HandOverProbe::added, 0);
    EXPECT_FALSE(updater->extractionDone);
}

// The question is remembered across restarts for the same day and the same build. Cancel lets the
// start go on with the files it has, without a download.
TEST_F(UpgradeFlow, OptionalNewBuildIsAskedOncePerDayAndCancelGoesOn) {
    Answer(3);
    StartScreen();
    ASSERT_TRUE(StepUntilBox());
    EXPECT_EQ(Box().Text(), "new build?");
    EXPECT_TRUE(Box().CancelShown());
    Box().PressCancel();
    ASSERT_TRUE(RunUntilHandOver());
    EXPECT_TRUE(server.FileRequests().empty());
    EXPECT_FALSE(engine->QuitRequested());

    // The second start of the same day: no question.
    Restart();
    StartScreen();
    ASSERT_TRUE(RunUntilHandOver());
    EXPECT_EQ(Box().ShowCount(), 0);

    // A new build asks again; OK leaves for the store.
    SetBuild(101);
    StartScreen();
    ASSERT_TRUE(StepUntilBox());
    Box().PressOK();
    EXPECT_TRUE(engine->QuitRequested());
    EXPECT_TRUE(capture->Contains("=========================应用即将更新，自动关闭========================="));
}

TEST_F(UpgradeFlow, HotUpdateWithOptionalBuildAsksAfterTheListArrived) {
    Serve({{"ui.ab", "ui v2"}, {"hotfix.dll", "module v1"}});
    Answer(4);
    StartScreen();
    ASSERT_TRUE(StepUntilBox());
    // With answer 4 the question falls between two steps: the list is already there, but nothing
    // has been extracted. Cancel refuses only the new build, and the hot update still runs.
    EXPECT_TRUE(updater->abListArrived);
    EXPECT_FALSE(updater->extractionDone);
    Box().PressCancel();
    ASSERT_TRUE(RunUntilHandOver());
    // The served hotfix.dll equals the shipped one, so only ui.ab follows the list.
    EXPECT_EQ(server.FileRequests(), (std::vector<std::string>{"ablist.txt", "ui.ab"}));
    EXPECT_EQ(rztest::ReadFile(Data("ui.ab")), "ui v2");

    Restart();  // same day: no question, straight on
    StartScreen();
    ASSERT_TRUE(RunUntilHandOver());
    EXPECT_EQ(Box().ShowCount(), 0);
}

// The answer carries a notice but no data, so there is nothing to go on with. The upgrade check
// also stops being watched while the box is up.
TEST_F(UpgradeFlow, ClosedServerNoticeQuitsATenthOfASecondAfterOK) {
    server.SetAnswer(R"({"code":1129,"time":1,"popup_notice":{"id":1,"describe":"Closed for maintenance"}})");
    StartScreen();
    ASSERT_TRUE(StepUntilBox());
    EXPECT_EQ(Box().Text(), "Closed for maintenance");
    EXPECT_FALSE(Box().CancelShown());
    EXPECT_FALSE(WebRequestAnalyzer::IsWatching("upgrade_check"));
    Box().PressOK();
    const float pressed = engine->Time();
    ASSERT_TRUE(StepUntil([&] { return engine->QuitRequested(); }));
    // The quit can only be noticed after a whole frame, so the measured time may differ from 0.1 s
    // by one frame plus rounding.
    EXPECT_NEAR(engine->Time() - pressed, 0.1f, 1.0f / 60.0f + 1e-4f);
    EXPECT_FALSE(updater->extractionDone);
}

TEST_F(UpgradeFlow, NoticeWithAnAnswerShowsFirstThenGoesOn) {
    server.SetAnswer(R"({"code":0,"time":5,"data":{"upgrade":0,"support_email":"help@game.example"},
        "popup_notice":{"describe":"Event tonight"}})");
    StartScreen();
    ASSERT_TRUE(StepUntilBox());
    // The answer is held back while the notice is open; it is taken over only after OK.
    EXPECT_FALSE(updater->upgradeResponse.has_value());
    Box().PressOK();
    ASSERT_TRUE(RunUntilHandOver());
    EXPECT_EQ(Redizad::VersionUpdater::SupportEmail(), "help@game.example");
    // The address is also stored in the preferences, not just kept in memory.
    EXPECT_EQ(engine->Preferences().GetString("_SupportEmail_"), "help@game.example");
}

TEST_F(UpgradeFlow, LocalHotUpdateOverridesWhatTheServerSays) {
    Serve({{"ui.ab", "ui local"}, {"hotfix.dll", "module v1"}});
    // Neither 0 nor 2 leads to a hot update by itself, so reading 1 afterwards shows that the
    // local setting replaced the server's decision.
    for (int upgrade : {0, 2}) {
        SCOPED_TRACE(upgrade);
        // Each round needs an empty home directory. Otherwise the second round would find "ui
        // local" left by the first and would pass without a download.
        std::filesystem::remove_all(Home());
        Restart();
        Redizad::LocalAppConfig::UseLocalHotfix = true;
        Redizad::LocalAppConfig::UseLocalHotfixUrl = server.Base() + "/hot";
        // The answer names an address other than the local one. The file can only arrive if the
        // local address is used in its place.
        server.SetAnswer(R"({"code":0,"time":5,"data":{"upgrade":)" + std::to_string(upgrade) +
                         R"(,"url":"http://127.0.0.1:1/elsewhere/"}})");
        StartScreen();
        ASSERT_TRUE(RunUntilHandOver());
        EXPECT_EQ(updater->upgradeResponse->upgrade, 1);
        EXPECT_EQ(updater->UpgradeUrlHotfix, server.Base() + "/hot");
        EXPECT_EQ(rztest::ReadFile(Data("ui.ab")), "ui local");
    }
}

TEST_F(UpgradeFlow, EarlyBootAnswerIsUsedWithoutASecondRequest) {
    server.SetAnswer(R"({"code":0,"time":1700000000,"data":{"upgrade":0,"sdk_config":{"max_ad_key":"K"}}})");
    Redizad::Starter::PreGetUpgradeText = R"({"code":0,"time":1700000000,"data":{"upgrade":0,"sdk_config":{"max_ad_key":"K"}}})";
    StartScreen();
    ASSERT_TRUE(RunUntilHandOver());
    // The early answer counts as one request although the server saw no query.
    EXPECT_EQ(updater->RequestUpgradeCount, 1);
    EXPECT_TRUE(server.Queries().empty());
    EXPECT_EQ(Redizad::SDKKeyValues::maxAdKey(), "K");
}

TEST_F(UpgradeFlow, UnusableEarlyAnswerOrOneStillInFlightEndsInOneOwnRequest) {
    Answer(0);
    // The flag says the early request is still running. While it is set, the text beside it must
    // not be used and no own request may go out.
    Redizad::Starter::IsPreGetUpgrade = true;
    Redizad::Starter::PreGetUpgradeText = "not json";
    StartScreen();
    Frames(130);  // two seconds of waiting for the early request
    EXPECT_EQ(updater->DescText(), "checking");
    EXPECT_TRUE(updater->SpinnerShown());
    EXPECT_TRUE(server.Queries().empty());
    // Clearing the flag ends the wait. The early body then turns out to be unusable, is cleared,
    // and a single own request replaces it.
    Redizad::Starter::IsPreGetUpgrade = false;
    ASSERT_TRUE(RunUntilHandOver());
    EXPECT_EQ(updater->RequestUpgradeCount, 2);  // the unusable early body counts as one attempt
    EXPECT_EQ(server.Queries().size(), 1u);
    EXPECT_TRUE(Redizad::Starter::PreGetUpgradeText.empty());
}

TEST_F(UpgradeFlow, SignedQueryCarriesTheUpgradeParametersInOrder) {
    Answer(0);
    StartScreen();
    ASSERT_TRUE(RunUntilHandOver());
    ASSERT_EQ(server.Queries().size(), 1u);
    const std::string q = server.Queries()[0];
    const auto at = [&](const char* key) { return q.find(key); };
    // A search backwards limited to position 0 is a test for the beginning: the signature comes
    // first, directly after the path.
    EXPECT_EQ(q.rfind("/api/upgrade/check?signature=", 0), 0u);
    EXPECT_LT(at("&bundle_id="), at("&timestamp="));
    EXPECT_LT(at("&timestamp="), at("&udid=device-1"));
    EXPECT_LT(at("&udid="), at("&version=100"));
}

TEST_F(UpgradeFlow, NoNetworkWaitsASecondAtATimeAndGoesOnWhenItComesBack) {
    Serve({{"ui.ab", "ui v2"}, {"hotfix.dll", "module v1"}});
    Answer(1);
    engine->SetReachability(platform::NetworkReachability::NotReachable);
    StartScreen();
    // Five seconds of frames cover several of the one-second waits. None of them counts as a
    // request.
    Frames(300);
    EXPECT_EQ(updater->DescText(), "no network");
    EXPECT_FALSE(updater->SpinnerShown());
    EXPECT_TRUE(server.Queries().empty());
    EXPECT_EQ(updater->RequestUpgradeCount, 0);
    engine->SetReachability(platform::NetworkReachability::ReachableViaLocalArea);
    ASSERT_TRUE(RunUntilHandOver());
    EXPECT_EQ(updater->RequestUpgradeCount, 1);
    EXPECT_EQ(rztest::ReadFile(Data("ui.ab")), "ui v2");
}

TEST_F(UpgradeFlow, FailuresOfCheckListAndFileReachTheAnalyzerAndAreRetried) {
    Serve({{"ui.ab", "ui v2"}, {"hotfix.dll", "module v2"}});
    Answer(1);
    server.FailNext("/api/upgrade/check", -1);
    StartScreen();
    ASSERT_TRUE(StepUntil([&] { return updater->RequestUpgradeCount >= 3; }));
    // The analyzer gathers every failure; the log writes the first of the run of equal ones.
    EXPECT_EQ(LoggedLines("[请求版本失败:"), 1);
    ASSERT_EQ(WebRequestAnalyzer::Records().size(), 1u);
    EXPECT_NE(WebRequestAnalyzer::Records()[0].info.find("Status Code: 500-Internal Server Error"), std::string::npos);
    EXPECT_NE(WebRequestAnalyzer::Records()[0].info.find("[请求版本失败:" + server.Base() + "/api/upgrade/check?"),
              std::string::npos);

    server.FailNext("/api/upgrade/check", 0);
    server.FailNext("/hot/ablist.txt", -1);
    ASSERT_TRUE(StepUntil([&] { return server.Count("ablist.txt") >= 3; }));
    EXPECT_EQ(LoggedLines("[下载热更信息文件【失败】 :"), 1);
    EXPECT_NE(WebRequestAnalyzer::Records().back().info.find("[下载热更信息文件【失败】 :" + server.Base() +
                                                              "/hot/ablist.txt , Request Successfully, but server error."),
              std::string::npos);

    server.FailNext("/hot/ablist.txt", 0);
    server.FailNext("/hot/hotfix.dll", 2);
    ASSERT_TRUE(StepUntil([&] { return server.Count("hotfix.dll") >= 2; }));
    EXPECT_EQ(updater->HotfixFileCount, 2 - (server.Count("ui.ab") > 0 ? 1 : 0));
    EXPECT_TRUE(WebRequestAnalyzer::IsWatching("download_ab"));
    ASSERT_TRUE(RunUntilHandOver());
    EXPECT_EQ(rztest::ReadFile(Data("hotfix.dll")), "module v2");
    EXPECT_EQ(server.Count("hotfix.dll"), 3);
    // The two identical failures of the file: one line, then its repeat counted.
    EXPECT_EQ(capture->Count("[[【失败】下载: file=hotfix.dll"), 2);
    EXPECT_TRUE(capture->Contains("… 1 more time"));
    EXPECT_TRUE(capture->Contains("[2个热更文件下载完成]"));
}

TEST_F(UpgradeFlow, CredentialsOfTheAnswerNeverReachTheLogs) {
    const std::string secret = "client-secret-0042";
    server.SetAnswer(R"({"code":0,"time":5,"data":{"upgrade":0,"sdk_config":{"payment_center_client_as":")" + secret +
                     R"(","payment_center_app_key":"app-key-77","payment_center_domain":"pay.example"}}})");
    StartScreen();
    ASSERT_TRUE(RunUntilHandOver());
    // The stored value stays complete; only the logged form is masked.
    EXPECT_EQ(Redizad::SDKKeyValues::paymentCenterClientAS(), secret);
    EXPECT_FALSE(capture->Contains(secret));
    EXPECT_FALSE(capture->Contains("app-key-77"));
    // Masking goes by key. The domain stays readable in the log while the credentials beside it
    // become "***".
    EXPECT_TRUE(capture->Contains("pay.example"));
    EXPECT_TRUE(capture->Contains(R"("payment_center_client_as":"***")"));
}

}  // namespace
