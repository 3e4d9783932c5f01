/*
 * Steps a simulated engine clock past the deadlines of watched requests and action steps, and
 * checks which records reach ClientLog::sendTAEvent and when. The fixture replaces that hook with
 * a recorder that notes the name, the properties and the engine time of each event. Both analyzers
 * keep static state, so it is reset before and after each fixture test. Entries are added through
 * static calls, while overdue reports need the components from AddWatchdogs in the scene and
 * frames to run. The certificate test at the end needs no engine.
 */
#include "shell/net/ActionStepAnalyzer.h"
#include "shell/net/ClientLog.h"
#include "shell/net/HttpCertificateHandler.h"
#include "shell/net/WebRequestAnalyzer.h"

#include <gtest/gtest.h>

#include "tests/support/EngineFixture.h"

using platform::Json;
using namespace Redizad::NetWork;

namespace {

class AnalyzerTest : public rztest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        WebRequestAnalyzer::ResetForTests();
        ActionStepAnalyzer::ResetForTests();
        // The hook is static but captures this fixture, so TearDown clears it before the fixture
        // is destroyed.
        ClientLog::sendTAEvent = [this](const std::string& name, const Json& properties) {
            events.push_back({name, properties, engine->Time()});
        };
    }
    void TearDown() override {
        ClientLog::sendTAEvent = nullptr;
        WebRequestAnalyzer::ResetForTests();
        ActionStepAnalyzer::ResetForTests();
        EngineTest::TearDown();
    }
    // Not part of SetUp, because one test checks what happens when entries exist but no component
    // is there to watch them.
    void AddWatchdogs() {
        auto* host = engine->CreateObject("Analyzers");
        host->AddComponent<WebRequestAnalyzer>();
        host->AddComponent<ActionStepAnalyzer>();
    }
    // Returns the keys in the record's own order. The lists they are compared with are not
    // alphabetical, so the tests also pin the order in which a record is written.
    static std::vector<std::string> Keys(const Json& record) {
        std::vector<std::string> keys;
        for (const auto& item : record.items()) keys.push_back(item.key());
        return keys;
    }
    struct Event {
        std::string name;
        Json properties;
        float at = 0;
    };
    std::vector<Event> events;
};

TEST_F(AnalyzerTest, OverdueRequestIsReportedAt31ThenEvery30Seconds) {
    AddWatchdogs();
    WebRequestAnalyzer::Add("upgrade_check", 30, 0, nullptr);
    WebRequestAnalyzer::AddInfo("upgrade_check", "[first]");
    // The limit of 30 s is exceeded at 31 s, and a space time of 0 leads to repeats every 30 s:
    // 31, 61 and 91. The next would come at 121, after the 100 s stepped here, so three events are
    // due.
    Frames(200, 0.5f);  // 100 s
    ASSERT_EQ(events.size(), 3u);
    const float expected[] = {31, 61, 91};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].name, "client_log");
        // Frames are half a second long, so a report can come up to one frame away from the exact
        // second. The extra hundredth absorbs float rounding.
        EXPECT_NEAR(events[i].at, expected[i], 0.51f);
        const Json& r = events[i].properties;
        EXPECT_EQ(Keys(r), (std::vector<std::string>{"type", "id", "succ", "used_time", "info"}));
        EXPECT_EQ(r["type"], "upgrade_check");
        EXPECT_EQ(r["succ"], false);
        EXPECT_NEAR(r["used_time"].get<float>(), expected[i], 0.51f);
        EXPECT_EQ(r["id"].get<std::string>().size(), 32u);
        // The repeats belong to one watch, so they share the id of the first report.
        EXPECT_EQ(r["id"], events[0].properties["id"]);
    }
    // Each report carries only what was gathered since the previous one.
    EXPECT_EQ(events[0].properties["info"], "[first]");
    EXPECT_EQ(events[1].properties["info"], "");
    EXPECT_EQ(capture->Count("WebRequestAnalyzer: type=upgrade_check; id="), 3);

    // Removal after the reports: success with the whole time and the removal's text, not the gathered one.
    WebRequestAnalyzer::AddInfo("upgrade_check", "[gathered]");
    WebRequestAnalyzer::Remove("upgrade_check", "[done]");
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[3].properties["succ"], true);
    EXPECT_EQ(events[3].properties["info"], "[done]");
    EXPECT_NEAR(events[3].properties["used_time"].get<float>(), 100.0f, 0.01f);
    EXPECT_TRUE(capture->Contains("<color=green>WebRequestAnalyzer: succ type:upgrade_check; info:[done]</color>"));
    // Another 50 s would include the report due at 121 s, had Remove left the watch in place.
    Frames(100, 0.5f);
    EXPECT_EQ(events.size(), 4u);
}

TEST_F(AnalyzerTest, SpaceTimeAndOverTimeCallbackShapeTheRepeats) {
    AddWatchdogs();
    int calls = 0;
    // The counter in the text shows how often the callback ran: the third report carries status 3,
    // so it is called once per report and not once per frame.
    WebRequestAnalyzer::Add("download_ab", 30, 10, [&] { return "[status " + std::to_string(++calls) + "]"; });
    Frames(104, 0.5f);  // 52 s: reports at 31, 41, 51
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].properties["info"], "[status 1]");
    EXPECT_EQ(events[2].properties["info"], "[status 3]");
    EXPECT_NEAR(events[1].at, 41, 0.51f);
}

TEST_F(AnalyzerTest, AddingAWatchedTypeAgainChangesNothingUntilRemoved) {
    AddWatchdogs();
    WebRequestAnalyzer::Add("download_ablist", 30, 0, nullptr);
    const std::string firstId = WebRequestAnalyzer::Records()[0].Id;
    Frames(20, 0.5f);
    // Added again at 10 s with a limit of 5, this would end at 16 s if it were accepted. The end
    // time stays at 31, from the first Add at 0 with 30 plus one second.
    WebRequestAnalyzer::Add("download_ablist", 5, 0, nullptr);
    ASSERT_EQ(WebRequestAnalyzer::Records().size(), 1u);
    EXPECT_EQ(WebRequestAnalyzer::Records()[0].endTime, 31.0f);
    WebRequestAnalyzer::Remove("download_ablist", "ok");
    WebRequestAnalyzer::Add("download_ablist", 30, 0, nullptr);
    ASSERT_EQ(WebRequestAnalyzer::Records().size(), 1u);
    // Remove ends the watch, so the next Add of the type starts a new one with its own id.
    EXPECT_NE(WebRequestAnalyzer::Records()[0].Id, firstId);
}

TEST_F(AnalyzerTest, UnknownTypesDoNothing) {
    AddWatchdogs();
    WebRequestAnalyzer::AddInfo("never", "x");
    WebRequestAnalyzer::Remove("never", "x");
    ActionStepAnalyzer::Set("never", "x");
    ActionStepAnalyzer::Remove("never", "x");
    Frames(10);
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(WebRequestAnalyzer::Records().empty());
}

TEST_F(AnalyzerTest, LongInfoIsCutInTheRecordButLoggedWhole) {
    AddWatchdogs();
    WebRequestAnalyzer::Add("upgrade_check", 1, 0, nullptr);
    const std::string longInfo = std::string(1000, 'a') + std::string(100, 'b');
    WebRequestAnalyzer::AddInfo("upgrade_check", longInfo);
    // With a limit of 1 s the report is due at 2 s, and these frames reach 2.5 s, so exactly one
    // event arrives.
    Frames(5, 0.5f);
    ASSERT_EQ(events.size(), 1u);
    // Of the 1100 characters the record keeps 1024, which are the 1000 a's and the first 24 b's.
    // The captured log must still contain the full text.
    EXPECT_EQ(events[0].properties["info"], longInfo.substr(0, 1024));
    EXPECT_TRUE(capture->Contains(longInfo));
}

TEST_F(AnalyzerTest, ChineseInfoIsCutAtCharactersAndTheRecordStaysValidText) {
    AddWatchdogs();
    WebRequestAnalyzer::Add("download_ab", 1, 0, nullptr);
    // 1000 ASCII bytes, then three-byte characters: a byte cut at 1024 would split the ninth one.
    std::string chinese;
    for (int i = 0; i < 40; ++i) chinese += "下载超时";
    WebRequestAnalyzer::AddInfo("download_ab", std::string(1000, 'a') + chinese);
    Frames(5, 0.5f);  // the frame step sends the record without throwing
    ASSERT_EQ(events.size(), 1u);
    const std::string info = events[0].properties["info"].get<std::string>();
    std::string expected = std::string(1000, 'a');
    // Six repeats of four characters add 24 to the 1000 ASCII ones, which makes up the 1024 that
    // are kept out of 1160.
    for (int i = 0; i < 6; ++i) expected += "下载超时";
    EXPECT_EQ(info, expected);  // 1024 characters, 1072 bytes
    EXPECT_NO_THROW((void)events[0].properties.dump());
}

TEST_F(AnalyzerTest, StepsAreReportedOnceAtTheirDeadlineOrOnceWhenRemoved) {
    AddWatchdogs();
    ActionStepAnalyzer::New("login", 5);
    // Unlike a repeated WebRequestAnalyzer::Add, a second New with the same name creates a second
    // record, and both are reported at the deadline below.
    ActionStepAnalyzer::New("login", 5);
    ActionStepAnalyzer::New("enter", 2);
    ActionStepAnalyzer::Set("login", "one");
    ActionStepAnalyzer::Set("login", "two");
    Frames(2, 0.5f);
    // Removed at 1 s, before its deadline of 2 s, so it is reported as a success straight away.
    ActionStepAnalyzer::Remove("enter", "in time");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(Keys(events[0].properties), (std::vector<std::string>{"type", "id", "succ", "info"}));
    EXPECT_EQ(events[0].properties["succ"], true);
    EXPECT_EQ(events[0].properties["info"], "in time");
    // No deadline has passed yet, so no warning may have been logged.
    for (const auto& line : capture->Lines()) EXPECT_NE(line.level, platform::LogLevel::Warning) << line.text;

    Frames(20, 0.5f);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1].properties["succ"], false);
    EXPECT_EQ(events[1].properties["info"], "two");  // Set replaces, the first record only
    EXPECT_EQ(events[2].properties["info"], "");
    // Steps fall due exactly at their limit, without the extra second that web requests get.
    EXPECT_NEAR(events[1].at, 5, 0.01f);
    // Both login records were already reported as overdue, so this late removal must send nothing
    // more.
    ActionStepAnalyzer::Remove("login", "late");
    Frames(20, 0.5f);
    EXPECT_EQ(events.size(), 3u);
    EXPECT_EQ(capture->Count("ActionStepAnalyzer: type:login, info:"), 2);
}

TEST_F(AnalyzerTest, WithoutTheComponentNoOverdueReports) {
    WebRequestAnalyzer::Add("upgrade_check", 1, 0, nullptr);
    ActionStepAnalyzer::New("x", 1);
    // Ten seconds is well past both limits of 1 s. The static calls accept the entries, but
    // nothing in the scene checks them.
    Frames(20, 0.5f);
    EXPECT_TRUE(events.empty());
}

TEST(CertificateHandler, RefusesWhatIsNotACertificate) {
    HttpCertificateHandler handler;
    const std::byte der[] = {std::byte{0x30}, std::byte{0x82}, std::byte{0x01}, std::byte{0x0a}};
    const std::byte text[] = {std::byte{'h'}, std::byte{'i'}, std::byte{'!'}};
    EXPECT_TRUE(handler.ValidateCertificate(der));
    EXPECT_FALSE(handler.ValidateCertificate(text));
    EXPECT_FALSE(handler.ValidateCertificate({}));
}

}  // namespace
