/*
 * Tests two watch lists, one for web requests and one for action steps, which report entries that
 * run past their deadline or are removed. Both lists are static, while components on a scene
 * object check the deadlines once a frame. Reports leave through a replaceable function in
 * ClientLog, which the fixture points at a vector along with the engine time. Later tests let the
 * callbacks and the report function change the lists in the middle of a report. The last test
 * stands apart and checks which bytes the certificate handler accepts.
 */
#include "shell/net/ActionStepAnalyzer.h"
#include "shell/net/ClientLog.h"
#include "shell/net/HttpCertificateHandler.h"
#include "shell/net/WebRequestAnalyzer.h"

#include <gtest/gtest.h>

#include "platform/core/Utf8.h"
#include "tests/support/EngineFixture.h"

using platform::Json;
using namespace Redizad::NetWork;

namespace {

// Gives each test empty lists and a recorder for the reports. Lists and report function are static
// and outlive a test, so they are reset on both sides of it.
class AnalyzerTest : public rztest::EngineTest {
protected:
    void SetUp() override {
        // The engine comes first, because the recorder below asks it for the time.
        EngineTest::SetUp();
        WebRequestAnalyzer::ResetForTests();
        ActionStepAnalyzer::ResetForTests();
        ClientLog::sendTAEvent = [this](const std::string& name, const Json& properties) {
            events.push_back({name, properties, engine->Time()});
        };
    }
    void TearDown() override {
        // The function captures this fixture, so it is cleared before the fixture goes away.
        ClientLog::sendTAEvent = nullptr;
        WebRequestAnalyzer::ResetForTests();
        ActionStepAnalyzer::ResetForTests();
        EngineTest::TearDown();
    }
    // The per-frame deadline checks live in these components. Adding, removing and gathering text
    // work without them, but nothing is reported as overdue.
    void AddWatchdogs() {
        auto* host = engine->CreateObject("Analyzers");
        host->AddComponent<WebRequestAnalyzer>();
        host->AddComponent<ActionStepAnalyzer>();
    }
    // Keys come in stored order, so comparing the result with a list pins the order of a report's
    // fields as well as their names.
    static std::vector<std::string> Keys(const Json& record) {
        std::vector<std::string> keys;
        for (const auto& item : record.items()) keys.push_back(item.key());
        return keys;
    }
    struct Event {
        std::string name;
        Json properties;
        // Engine time in seconds when the report arrived.
        float at = 0;
    };
    std::vector<Event> events;
};

TEST_F(AnalyzerTest, OverdueRequestIsReportedAt31ThenEvery30Seconds) {
    AddWatchdogs();
    // The time-out is 30 s, and the first report comes one second after it, at 31 s. A space time
    // of 0 means the time-out is used again as the gap between repeats, hence 61 and 91.
    WebRequestAnalyzer::Add("upgrade_check", 30, 0, nullptr);
    WebRequestAnalyzer::AddInfo("upgrade_check", "[first]");
    Frames(200, 0.5f);  // 100 s
    ASSERT_EQ(events.size(), 3u);
    const float expected[] = {31, 61, 91};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].name, "client_log");
        // Deadlines are only looked at once a frame, so a report may be up to one step of 0.5 s
        // late.
        EXPECT_NEAR(events[i].at, expected[i], 0.51f);
        const Json& r = events[i].properties;
        EXPECT_EQ(Keys(r), (std::vector<std::string>{"type", "id", "succ", "used_time", "info"}));
        EXPECT_EQ(r["type"], "upgrade_check");
        EXPECT_EQ(r["succ"], false);
        EXPECT_NEAR(r["used_time"].get<float>(), expected[i], 0.51f);
        EXPECT_EQ(r["id"].get<std::string>().size(), 32u);
        // The id is drawn once for each watched record, which lets the repeats be matched to each
        // other.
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
    // Runs on to 150 s, past the 121 s at which a fourth overdue report would have come.
    Frames(100, 0.5f);
    EXPECT_EQ(events.size(), 4u);
}

TEST_F(AnalyzerTest, SpaceTimeAndOverTimeCallbackShapeTheRepeats) {
    AddWatchdogs();
    int calls = 0;
    // The callback is asked once for each report and its text goes into that report, so the number
    // in the text counts the reports. The space time of 10 replaces the 30 s gap after the first
    // one.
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
    // At 10 s a restarted watch with a time-out of 5 would end at 16. The deadline stays at 0 + 30
    // + 1 = 31 and the first id is kept.
    WebRequestAnalyzer::Add("download_ablist", 5, 0, nullptr);
    ASSERT_EQ(WebRequestAnalyzer::Records().size(), 1u);
    EXPECT_EQ(WebRequestAnalyzer::Records()[0].endTime, 31.0f);
    WebRequestAnalyzer::Remove("download_ablist", "ok");
    WebRequestAnalyzer::Add("download_ablist", 30, 0, nullptr);
    ASSERT_EQ(WebRequestAnalyzer::Records().size(), 1u);
    // A watch begun after a removal is a new record with its own id, even for the same type.
    EXPECT_NE(WebRequestAnalyzer::Records()[0].Id, firstId);
}

TEST_F(AnalyzerTest, UnknownTypesDoNothing) {
    AddWatchdogs();
    WebRequestAnalyzer::AddInfo("never", "x");
    WebRequestAnalyzer::Remove("never", "x");
    ActionStepAnalyzer::Set("never", "x");
    ActionStepAnalyzer::Remove("never", "x");
    // Lets the frame steps run as well, in case one of the calls had quietly made a record.
    Frames(10);
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(WebRequestAnalyzer::Records().empty());
}

TEST_F(AnalyzerTest, LongInfoIsCutInTheRecordButLoggedWhole) {
    AddWatchdogs();
    WebRequestAnalyzer::Add("upgrade_check", 1, 0, nullptr);
    const std::string longInfo = std::string(1000, 'a') + std::string(100, 'b');
    WebRequestAnalyzer::AddInfo("upgrade_check", longInfo);
    // The deadline is 1 + 1 = 2 s and the next report would come at 3 s, so 2.5 s give exactly
    // one.
    Frames(5, 0.5f);
    ASSERT_EQ(events.size(), 1u);
    // The report holds the first 1024 characters, here 1000 of a and 24 of b, while the log line
    // keeps all 1100.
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
    // 1024 - 1000 leaves 24 characters, which is six times the four-character phrase.
    for (int i = 0; i < 6; ++i) expected += "下载超时";
    EXPECT_EQ(info, expected);  // 1024 characters, 1072 bytes
    // nlohmann's dump throws on text that is not valid UTF-8, so this proves that no character was
    // cut in half.
    EXPECT_NO_THROW((void)events[0].properties.dump());
}

TEST_F(AnalyzerTest, StepsAreReportedOnceAtTheirDeadlineOrOnceWhenRemoved) {
    AddWatchdogs();
    // Unlike watched requests, steps of the same type may be open side by side, so "login" now has
    // two records. Set and Remove go by type and take the first match.
    ActionStepAnalyzer::New("login", 5);
    ActionStepAnalyzer::New("login", 5);
    ActionStepAnalyzer::New("enter", 2);
    ActionStepAnalyzer::Set("login", "one");
    ActionStepAnalyzer::Set("login", "two");
    Frames(2, 0.5f);
    // One second has passed of the two allowed, so this removal counts as a success and reports
    // the text given here.
    ActionStepAnalyzer::Remove("enter", "in time");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(Keys(events[0].properties), (std::vector<std::string>{"type", "id", "succ", "info"}));
    EXPECT_EQ(events[0].properties["succ"], true);
    EXPECT_EQ(events[0].properties["info"], "in time");
    // Up to here only a success was reported, and that must not be logged as a warning.
    for (const auto& line : capture->Lines()) EXPECT_NE(line.level, platform::LogLevel::Warning) << line.text;

    Frames(20, 0.5f);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1].properties["succ"], false);
    EXPECT_EQ(events[1].properties["info"], "two");  // Set replaces, the first record only
    EXPECT_EQ(events[2].properties["info"], "");
    // A step is due exactly at its time-out, without the extra second that requests get.
    EXPECT_NEAR(events[1].at, 5, 0.01f);
    // Both "login" records left the list with their overdue reports, so this finds nothing and
    // sends nothing.
    ActionStepAnalyzer::Remove("login", "late");
    Frames(20, 0.5f);
    EXPECT_EQ(events.size(), 3u);
    EXPECT_EQ(capture->Count("ActionStepAnalyzer: type:login, info:"), 2);
}

TEST_F(AnalyzerTest, WithoutTheComponentNoOverdueReports) {
    WebRequestAnalyzer::Add("upgrade_check", 1, 0, nullptr);
    ActionStepAnalyzer::New("x", 1);
    // Ten seconds are well past both deadlines, so the silence comes from the missing components.
    Frames(20, 0.5f);
    EXPECT_TRUE(events.empty());
}

TEST_F(AnalyzerTest, GatheredInfoIsBoundedAndTheStatusOfTheMomentKept) {
    AddWatchdogs();
    WebRequestAnalyzer::Add("download_ab", 30, 10, [] { return std::string("[status now]"); });
    // A module or a failing request adding far more than a report can carry.
    const std::string piece = "[失败:" + std::string(1000, 'x') + "]";
    // About a megabyte in all. The record must stop growing at its limit and end in the cut
    // marker, however often text is added.
    for (int i = 0; i < 1000; ++i) WebRequestAnalyzer::AddInfo("download_ab", piece);
    const auto& record = WebRequestAnalyzer::Records()[0];
    EXPECT_LE(record.info.size(), kMaxRecordInfoBytes + kRecordInfoCut.size());
    EXPECT_TRUE(record.info.ends_with(kRecordInfoCut));
    // Searching backwards from position 0 can only match at the very start, so this asks whether
    // the text begins with two whole pieces.
    EXPECT_EQ(record.info.rfind(piece + piece, 0), 0u);  // the head is kept as it came
    Frames(63, 0.5f);  // the report at 31 s
    ASSERT_EQ(events.size(), 1u);
    // One piece has 1005 characters, so the 1024 of the report reach a little way into the second
    // piece.
    EXPECT_EQ(events[0].properties["info"], platform::Utf8PrefixChars(piece + piece, 1024));
    ASSERT_EQ(capture->Count("WebRequestAnalyzer: type=download_ab"), 1);
    const int at = capture->IndexOf("WebRequestAnalyzer: type=download_ab");
    const std::string line = capture->Texts()[at];
    EXPECT_LE(line.size(), 2 * kMaxRecordInfoBytes);
    // The callback's text is put behind the cut marker, so the state at the moment of the report
    // is kept even when the gathered text is already full.
    EXPECT_TRUE(line.ends_with(std::string(kRecordInfoCut) + "[status now]"));
    // Each report starts afresh.
    WebRequestAnalyzer::AddInfo("download_ab", "[after]");
    EXPECT_EQ(WebRequestAnalyzer::Records()[0].info, "[after]");
}

TEST_F(AnalyzerTest, TextsGivenAtRemovalAndToStepsAreBounded) {
    AddWatchdogs();
    const std::string huge(1 << 20, 'h');
    WebRequestAnalyzer::Add("a", 30, 0, nullptr);
    WebRequestAnalyzer::Remove("a", huge);
    ActionStepAnalyzer::New("s", 1);
    ActionStepAnalyzer::Set("s", huge);
    // The text is longer than the limit, so the stored size is exactly the limit plus the marker.
    EXPECT_EQ(ActionStepAnalyzer::Records()[0].info.size(), kMaxRecordInfoBytes + kRecordInfoCut.size());
    Frames(4, 0.5f);
    ASSERT_EQ(events.size(), 2u);
    // The removal reports at once and the step at its deadline. Both texts went through the same
    // cut.
    for (const auto& e : events) EXPECT_EQ(e.properties["info"].get<std::string>(), CutRecordInfo(huge));
    // The 200 bytes leave room for the marker and the fixed words of a log line.
    for (const auto& line : capture->Texts()) EXPECT_LE(line.size(), kMaxRecordInfoBytes + 200);
}

TEST_F(AnalyzerTest, WatchedRecordsAreBoundedInNumber) {
    AddWatchdogs();
    // Fifty entries too many for each list. The earliest ones keep their places and the newcomers
    // are refused.
    for (std::size_t i = 0; i < WebRequestAnalyzer::kMaxRecords + 50; ++i) {
        WebRequestAnalyzer::Add("request " + std::to_string(i), 30, 0, nullptr);
        ActionStepAnalyzer::New("step " + std::to_string(i), 30);
    }
    EXPECT_EQ(WebRequestAnalyzer::Records().size(), WebRequestAnalyzer::kMaxRecords);
    EXPECT_EQ(ActionStepAnalyzer::Records().size(), ActionStepAnalyzer::kMaxRecords);
    EXPECT_FALSE(WebRequestAnalyzer::IsWatching("request 300"));
    // Only the first refusal of a run is logged, so a flood of requests cannot flood the log too.
    EXPECT_EQ(capture->Count("requests are watched already"), 1);
    EXPECT_EQ(capture->Count("steps are open already"), 1);
    // Room again: the refusals are summed up and the next one is watched.
    WebRequestAnalyzer::Remove("request 0", "done");
    // This success ends the run of refusals and logs how many were kept quiet: 50 refused less the
    // one already logged makes 49.
    WebRequestAnalyzer::Add("late", 30, 0, nullptr);
    EXPECT_TRUE(WebRequestAnalyzer::IsWatching("late"));
    EXPECT_TRUE(capture->Contains("more are not watched until some end … 49 more times"));
}

// What an over-time callback (module code) does to the list while the frame step reports.
struct ListChange {
    const char* name;
    std::function<void()> during;                 // run by the callback of record "b"
    std::vector<std::string> reportedThisStep;    // overdue reports of this step, in order
    std::vector<std::string> left;                // records after the step
};

TEST_F(AnalyzerTest, CallbacksMayChangeTheListWhileTheStepReports) {
    // The step goes through a, b and c in order and the change happens during b. By then a has
    // been reported and c has not, so removing a comes too late to stop its report, while removing
    // c or b itself prevents theirs.
    const ListChange changes[] = {
        {"removes its own record", [] { WebRequestAnalyzer::Remove("b", "gone"); }, {"a", "c"}, {"a", "c"}},
        {"removes an earlier record", [] { WebRequestAnalyzer::Remove("a", "gone"); }, {"a", "b", "c"}, {"b", "c"}},
        {"removes a later record", [] { WebRequestAnalyzer::Remove("c", "gone"); }, {"a", "b"}, {"a", "b"}},
        {"removes every record",
         [] {
             for (const char* t : {"a", "b", "c"}) WebRequestAnalyzer::Remove(t, "gone");
         },
         {"a"},
         {}},
        {"adds records",
         [] {
             // With a time-out of 0 these fall due one second later, so this step must leave them
             // alone. A hundred additions are also enough to make a vector move its elements while
             // the step is using it.
             for (int i = 0; i < 100; ++i) WebRequestAnalyzer::Add("new " + std::to_string(i), 0, 0, nullptr);
         },
         {"a", "b", "c"},
         {}},  // checked apart: the hundred new ones are left too
        {"removes itself and watches its type again",
         [] {
             // The new record has the same type as the one being reported but is a different one.
             // It goes to the end of the list and must not get the old record's report.
             WebRequestAnalyzer::Remove("b", "gone");
             WebRequestAnalyzer::Add("b", 0, 0, nullptr);
         },
         {"a", "c"},
         {"a", "c", "b"}},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.name);
        // The watchdog components are not added in this test, so time moves without any checks and
        // the call to Step below is the only one.
        WebRequestAnalyzer::ResetForTests();
        events.clear();
        WebRequestAnalyzer::Add("a", 1, 0, [] { return std::string("[a]"); });
        WebRequestAnalyzer::Add("b", 1, 0, [&change] {
            change.during();
            return std::string("[b]");
        });
        WebRequestAnalyzer::Add("c", 1, 0, [] { return std::string("[c]"); });
        engine->RunFrames(1, 2.5f);
        WebRequestAnalyzer::Step();  // the records are due: 2 s past their 1 + 1 s
        std::vector<std::string> reported;
        for (const auto& e : events) {
            // Removals made by the callback send success reports into the same vector, so only the
            // overdue ones are picked out.
            if (e.properties["succ"] == false) reported.push_back(e.properties["type"]);
        }
        EXPECT_EQ(reported, change.reportedThisStep);
        for (const auto& e : events) {
            if (e.properties["succ"] == false) {
                // Each report must carry the text of its own record's callback, even when the list
                // shifted while b was being asked.
                EXPECT_EQ(e.properties["info"], "[" + e.properties["type"].get<std::string>() + "]");
            }
        }
        std::vector<std::string> left;
        for (const auto& r : WebRequestAnalyzer::Records()) {
            if (r.type.rfind("new ", 0) != 0) left.push_back(r.type);
        }
        if (std::string(change.name) == "adds records") {
            // The three watched records plus the hundred new ones. The names are then cleared to
            // match the empty list given for this case.
            EXPECT_EQ(WebRequestAnalyzer::Records().size(), 103u);
            left.clear();
        }
        EXPECT_EQ(left, change.left);
    }
}

TEST_F(AnalyzerTest, TheAnalyticsServiceMayChangeTheListsWhileTheyReport) {
    // The analytics stand-in removes every record when it is handed a report, then opens new ones.
    ClientLog::sendTAEvent = [this](const std::string& name, const Json& properties) {
        events.push_back({name, properties, engine->Time()});
        std::vector<std::string> types;
        // The types are copied first, because each removal sends a report that calls this handler
        // again and changes the list being walked.
        for (const auto& r : WebRequestAnalyzer::Records()) types.push_back(r.type);
        for (const auto& t : types) WebRequestAnalyzer::Remove(t, "from the service");
        while (!ActionStepAnalyzer::Records().empty()) ActionStepAnalyzer::Remove(ActionStepAnalyzer::Records()[0].type, "x");
        // This bound ends the chain. Removing a step reports, and the nested call opens another
        // step for the loop above to find, so without a limit the loop would go on for good.
        if (events.size() < 50) {
            WebRequestAnalyzer::Add("again " + std::to_string(events.size()), 0, 0, nullptr);
            ActionStepAnalyzer::New("again " + std::to_string(events.size()), 0);
        }
    };
    AddWatchdogs();
    for (const char* t : {"a", "b", "c"}) {
        WebRequestAnalyzer::Add(t, 1, 0, nullptr);
        ActionStepAnalyzer::New(t, 1);
    }
    WebRequestAnalyzer::Remove("b", "ok");  // a success report: its handler empties the lists
    // Ten seconds in short steps, long enough for records opened by the handler with a time-out of
    // 0 to fall due themselves.
    Frames(40, 0.25f);
    EXPECT_GE(events.size(), 3u);
    EXPECT_LE(WebRequestAnalyzer::Records().size(), 1u);
    EXPECT_LE(ActionStepAnalyzer::Records().size(), 1u);
    for (const auto& e : events) EXPECT_NO_THROW((void)e.properties.dump());
}

TEST_F(AnalyzerTest, OverdueStepsAreAllReportedWhateverTheServiceDoesToTheList) {
    AddWatchdogs();
    // The analytics stand-in ends every open step and opens one when it gets an overdue report.
    int opened = 0;
    ClientLog::sendTAEvent = [&](const std::string& name, const Json& properties) {
        events.push_back({name, properties, engine->Time()});
        // Removals below report success and come back through here. Returning at once keeps them
        // from removing and opening steps a second time.
        if (properties["succ"] != false) return;
        while (!ActionStepAnalyzer::Records().empty()) ActionStepAnalyzer::Remove(ActionStepAnalyzer::Records()[0].type, "x");
        // At most five new steps, so the overdue reports they cause later come to an end.
        if (opened++ < 5) ActionStepAnalyzer::New("opened", 0);
    };
    // All three share one deadline and are due in the same frame. The handler empties the list
    // during the first report, so reporting b and c cannot depend on the list still holding them.
    for (const char* t : {"a", "b", "c"}) ActionStepAnalyzer::New(t, 1);
    Frames(10, 0.5f);
    std::vector<std::string> overdue;
    for (const auto& e : events) {
        if (e.properties["succ"] == false) overdue.push_back(e.properties["type"]);
    }
    // The three were due together and are all reported; a step opened meanwhile, from the next frame.
    ASSERT_GE(overdue.size(), 3u);
    // Steps opened by the handler add their own overdue reports later, so only the first three are
    // compared.
    EXPECT_EQ(std::vector<std::string>(overdue.begin(), overdue.begin() + 3), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(capture->Count("ActionStepAnalyzer: type:a, info:"), 1);
}

TEST(CertificateHandler, RefusesWhatIsNotACertificate) {
    HttpCertificateHandler handler;
    const std::byte der[] = {std::byte{0x30}, std::byte{0x82}, std::byte{0x01}, std::byte{0x0a}};
    const std::byte text[] = {std::byte{'h'}, std::byte{'i'}, std::byte{'!'}};
    EXPECT_TRUE(handler.ValidateCertificate(der));
    EXPECT_FALSE(handler.ValidateCertificate(text));
    // Empty input has no first byte to look at and must be refused without reading one.
    EXPECT_FALSE(handler.ValidateCertificate({}));
}

}  // namespace
