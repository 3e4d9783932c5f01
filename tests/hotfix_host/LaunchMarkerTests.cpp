// The module host's side of launch health: the start marker on disk before the entry runs, cleared by
// GameInited; a set-aside release reported once through "client_log"; a module of a set-aside release
// never entered.
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/threads/ThreadPool.h"
#include "shell/net/ClientLog.h"
#include "shell/update/LaunchHealth.h"
#include "tests/hotfix_host/HostFixture.h"

namespace {

using Redizad::HotfixCallQueue;
using Redizad::HotfixEnterpoint;
using Redizad::HotfixStatusType;
using Redizad::LaunchHealth;
using Src = platform::interp::ModuleSource;

const Src kNamespace{"Hotfix.lua", "Hotfix = Hotfix or {}\n"};
const Src kEntry{"Hotfix/AppEnterPoint.lua", R"lua(
Hotfix.AppEnterPoint = {}
function Hotfix.AppEnterPoint.Run(host, json) Log.Info("entered") end
)lua"};
const Src kRaising{"Hotfix/AppEnterPoint.lua", R"lua(
Hotfix.AppEnterPoint = {}
function Hotfix.AppEnterPoint.Run(host, json) error("entry broke") end
)lua"};

const std::string kRelease = LaunchHealth::ReleaseIdOf("the release's list\n");
const std::string kEarlier = LaunchHealth::ReleaseIdOf("an earlier release's list\n");

class LaunchMarkerTest : public rztest::HostTest {
protected:
    void TearDown() override {
        Redizad::NetWork::ClientLog::sendTAEvent = nullptr;
        rztest::HostTest::TearDown();
    }
    // The record once the pool has written what it was given.
    LaunchHealth::Record Record() {
        engine->Pool().WaitIdle();
        return LaunchHealth::Read(Persistent());
    }
    void RecordRelease() { ASSERT_TRUE(LaunchHealth::RecordInstalled(Persistent(), kRelease, Digest(dll))); }
};

TEST_F(LaunchMarkerTest, TheMarkerIsOnDiskWhenTheEntryRunsAndGameInitedClearsIt) {
    Install({kNamespace, kEntry});
    RecordRelease();
    std::optional<LaunchHealth::Marker> atEntry;
    sink = platform::Log::AddSink([&](const platform::LogLine& line) {
        if (line.text.rfind("entered", 0) == 0) atEntry = LaunchHealth::Read(Persistent()).marker;
    });
    StartHost();
    ASSERT_TRUE(atEntry);
    EXPECT_EQ(atEntry->release, kRelease);
    EXPECT_EQ(atEntry->starts, 1);
    EXPECT_TRUE(capture->Contains("HotfixEnterpoint: start marker of release " + kRelease + " written (start 1 "));

    // Loaded is not enough: only the module's own GameInited report (or a later state) clears it.
    HotfixCallQueue::OnSetHotfixStatus(HotfixStatusType::DllLoaded);
    EXPECT_TRUE(Record().marker);
    HotfixCallQueue::OnSetHotfixStatus(HotfixStatusType::UserReady);
    EXPECT_FALSE(Record().marker);
}

TEST_F(LaunchMarkerTest, AnEntryThatRaisesLeavesTheMarkerForTheNextBoot) {
    Install({kNamespace, kRaising});
    RecordRelease();
    StartHost();
    EXPECT_TRUE(capture->Contains("entry broke"));
    const auto marker = Record().marker;
    ASSERT_TRUE(marker);
    EXPECT_EQ(marker->release, kRelease);
    EXPECT_EQ(marker->starts, 1);
}

// A clean quit before GameInited (the player closes the app while it loads, a tool's --exit-on) is not
// a failed start when the entry returned; after an entry that raised the marker stays.
TEST_F(LaunchMarkerTest, AQuitBeforeGameInitedAfterAnEntryThatReturnedClearsTheMarker) {
    Install({kNamespace, kEntry});
    RecordRelease();
    StartHost();
    ASSERT_TRUE(Record().marker);
    engine->NotifyQuit();
    EXPECT_FALSE(Record().marker);
    EXPECT_TRUE(capture->Contains("the app quit before GameInited; its entry had returned"));
}

TEST_F(LaunchMarkerTest, AQuitAfterAnEntryThatRaisedKeepsTheMarker) {
    Install({kNamespace, kRaising});
    RecordRelease();
    StartHost();
    engine->NotifyQuit();
    const auto marker = Record().marker;
    ASSERT_TRUE(marker);
    EXPECT_EQ(marker->starts, 1);
}

TEST_F(LaunchMarkerTest, ASetAsideReleaseIsReportedOnceThroughClientLog) {
    std::vector<platform::Json> records;
    Redizad::NetWork::ClientLog::sendTAEvent = [&](const std::string& name, const platform::Json& properties) {
        EXPECT_EQ(name, "client_log");
        records.push_back(properties);
    };
    LaunchHealth::Record earlier;
    earlier.setAside = {{kEarlier, false}};
    rztest::WriteFile(Persistent() / LaunchHealth::kFileName, LaunchHealth::Format(earlier));
    Install({kNamespace, kEntry});
    StartHost();
    ASSERT_EQ(records.size(), 1u);
    const platform::Json& record = records[0];
    EXPECT_EQ(record.at("type"), "release_set_aside");
    EXPECT_EQ(record.at("id").get<std::string>().size(), 32u);
    EXPECT_EQ(record.at("succ"), false);
    EXPECT_FALSE(record.contains("used_time"));
    EXPECT_EQ(record.at("info"), "release " + kEarlier +
                                     " set aside: its module did not reach GameInited in 2 starts in a row; the package's "
                                     "module runs instead");
    EXPECT_TRUE(capture->Contains("entered"));  // the package's module runs
    ASSERT_EQ(Record().setAside.size(), 1u);
    EXPECT_TRUE(Record().setAside[0].reported);
}

TEST_F(LaunchMarkerTest, TheModuleOfASetAsideReleaseIsNeverEntered) {
    Install({kNamespace, kEntry});
    RecordRelease();
    LaunchHealth::Record record = LaunchHealth::Read(Persistent());
    record.setAside = {{kRelease, true}};
    rztest::WriteFile(Persistent() / LaunchHealth::kFileName, LaunchHealth::Format(record));
    StartHost();
    EXPECT_TRUE(capture->Contains("the module in place is release " + kRelease + "'s, which was set aside; it is not loaded"));
    EXPECT_FALSE(capture->Contains("entered"));
    EXPECT_FALSE(Record().marker);
}

}  // namespace
