// The launch record: start markers counted per release, the set-aside decision at boot, the package's
// files asked back, and a record that cannot be read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/Log.h"
#include "shell/update/LaunchHealth.h"
#include "tests/support/TempDir.h"

namespace {

using Redizad::LaunchHealth;

// ReleaseIdOf derives an id from the text of a release list, so two different texts stand for two
// releases here. The tests compare ids and never spell one out.
const std::string kRelease = LaunchHealth::ReleaseIdOf("bad release list\n");
const std::string kFixed = LaunchHealth::ReleaseIdOf("fixed release list\n");
// The module digests are 40 characters long and made of hex digits, so the letter case of a digest
// can be varied: forty times "c" has to match kFixedModule below.
const std::string kBadModule(40, 'B');
const std::string kFixedModule(40, 'C');
const std::string kShippedModule(40, 'A');

class LaunchHealthTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The sink keeps the text of a log line and drops its level, so the tests below match on
        // wording alone.
        sink = platform::Log::AddSink([this](const platform::LogLine& line) { lines.push_back(line.text); });
    }
    // Counts lines, not occurrences: the comparison adds 0 or 1 per line, so a fragment found
    // twice in one line still counts once.
    int Count(const std::string& fragment) const {
        int n = 0;
        for (const auto& l : lines) n += l.find(fragment) != std::string::npos;
        return n;
    }
    LaunchHealth::Record Record() const { return LaunchHealth::Read(dir.Path()); }
    // A start that never reports GameInited.
    LaunchHealth::Start FailedStart(const std::string& module) {
        (void)LaunchHealth::CheckPreviousStarts(dir.Path());
        // The check has already judged the starts before this one, so this start is itself judged
        // at the following check. After two calls the marker stands at 2 and nothing is decided
        // yet.
        return LaunchHealth::MarkStart(dir.Path(), module);
    }

    rztest::TempDir dir;
    std::vector<std::string> lines;
    // Declared after the vector its callback appends to, so it is destroyed first and the
    // callback's target outlives it.
    platform::Subscription sink;
};

TEST_F(LaunchHealthTest, TwoFailedStartsOfAReleaseSetItAsideAtTheNextBootAndTheReportGoesOutOnce) {
    // Ties the module's digest to the release. MarkStart is given a digest alone and finds the
    // release through this entry.
    ASSERT_TRUE(LaunchHealth::RecordInstalled(dir.Path(), kRelease, kBadModule));
    EXPECT_EQ(FailedStart(kBadModule).starts, 1);
    const auto second = FailedStart(kBadModule);
    EXPECT_EQ(second.release, kRelease);
    EXPECT_EQ(second.starts, 2);
    // The check inside the second FailedStart saw a count of 1, so two failures have been marked
    // but no restore is asked for until the next boot's check.
    EXPECT_FALSE(LaunchHealth::RestoreShippedPending(dir.Path()));

    EXPECT_EQ(LaunchHealth::CheckPreviousStarts(dir.Path()), kRelease);
    EXPECT_EQ(Count("release " + kRelease + " set aside: its module did not reach GameInited in 2 starts in a row"), 1);
    EXPECT_FALSE(Record().marker);
    EXPECT_TRUE(LaunchHealth::IsSetAside(dir.Path(), kRelease));
    EXPECT_TRUE(LaunchHealth::RestoreShippedPending(dir.Path()));
    // Decided once: the next boot in the same state finds no marker.
    EXPECT_EQ(LaunchHealth::CheckPreviousStarts(dir.Path()), std::nullopt);

    // Reporting success ends the pending restore and forgets the installed release, while the
    // set-aside entry stays.
    LaunchHealth::ShippedRestored(dir.Path(), true);
    EXPECT_FALSE(LaunchHealth::RestoreShippedPending(dir.Path()));
    EXPECT_TRUE(Record().installedRelease.empty());
    const auto shipped = LaunchHealth::MarkStart(dir.Path(), kShippedModule);
    EXPECT_EQ(shipped.release, "");
    EXPECT_FALSE(shipped.refused);
    // The start hands over the releases set aside since the last report, even though it runs the
    // package's own module, whose release is the empty string.
    EXPECT_EQ(shipped.newlySetAside, std::vector<std::string>{kRelease});
    LaunchHealth::ClearMarker(dir.Path());
    EXPECT_TRUE(LaunchHealth::MarkStart(dir.Path(), kShippedModule).newlySetAside.empty());
    EXPECT_TRUE(LaunchHealth::IsSetAside(dir.Path(), kRelease));  // for good
}

TEST_F(LaunchHealthTest, OnlyStartsInARowOfTheSameReleaseCount) {
    struct Step {
        const char* what;
        std::string installRelease;  // installed before the start (empty: unchanged)
        std::string installModule;
        std::string module;          // the module the host loads
        bool reachesGameInited;
        std::string release;         // expected
        int starts;
    };
    // The steps run in order against one record, so each count depends on the step before. The
    // second step reaches 2 but clears the marker, hence 1 in the third. The last step goes back
    // to 1 because the release changes from the empty one to kFixed.
    const std::vector<Step> steps = {
        {"first start of the release fails", kRelease, kBadModule, kBadModule, false, kRelease, 1},
        {"the next one reaches GameInited", "", "", kBadModule, true, kRelease, 2},
        {"counted anew after a good start", "", "", kBadModule, false, kRelease, 1},
        {"another release installed", kFixed, kFixedModule, kFixedModule, false, kFixed, 1},
        {"a module the record does not know counts as the package's", "", "", kShippedModule, false, "", 1},
        {"the package's module again", "", "", kShippedModule, false, "", 2},
        {"case of the digest does not matter", "", "", "cccccccccccccccccccccccccccccccccccccccc", false, kFixed, 1},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        if (!step.installRelease.empty()) {
            ASSERT_TRUE(LaunchHealth::RecordInstalled(dir.Path(), step.installRelease, step.installModule));
        }
        const auto start = LaunchHealth::MarkStart(dir.Path(), step.module);
        EXPECT_EQ(start.release, step.release);
        EXPECT_EQ(start.starts, step.starts);
        if (step.reachesGameInited) LaunchHealth::ClearMarker(dir.Path());
        // The check is skipped where a named release has reached the threshold, as in the second
        // step. The sixth step also has 2 starts but an empty release, so it is checked and must
        // give nothing. A check below the threshold has to leave the marker alone, or that sixth
        // step would count 1.
        if (step.starts < LaunchHealth::kFailedStartsToSetAside || step.release.empty()) {
            EXPECT_EQ(LaunchHealth::CheckPreviousStarts(dir.Path()), std::nullopt);
        }
    }
    EXPECT_TRUE(Record().setAside.empty());
}

TEST_F(LaunchHealthTest, ThePackagesModuleIsNeverSetAsideAndItsFailuresAreSaid) {
    // Nothing was recorded as installed, so this digest maps to the empty release.
    for (int i = 0; i < 3; ++i) (void)FailedStart(kShippedModule);
    EXPECT_EQ(LaunchHealth::CheckPreviousStarts(dir.Path()), std::nullopt);
    // At least one, not exactly one: the check within the third FailedStart already sees two
    // failures, and the check above sees three.
    EXPECT_GE(Count("nothing to fall back to"), 1);
    EXPECT_TRUE(Record().setAside.empty());
    EXPECT_FALSE(LaunchHealth::RestoreShippedPending(dir.Path()));
    // With nothing set aside the marker is kept, so the count goes on growing from boot to boot.
    ASSERT_TRUE(Record().marker);
    EXPECT_EQ(Record().marker->starts, 3);
}

TEST_F(LaunchHealthTest, ASetAsideReleasesModuleStillInPlaceIsRefusedUntilThePackagesIsBack) {
    ASSERT_TRUE(LaunchHealth::RecordInstalled(dir.Path(), kRelease, kBadModule));
    (void)FailedStart(kBadModule);
    (void)FailedStart(kBadModule);
    ASSERT_EQ(LaunchHealth::CheckPreviousStarts(dir.Path()), kRelease);
    // The extraction could not put the package's module back (a full disk, say).
    LaunchHealth::ShippedRestored(dir.Path(), false);
    EXPECT_EQ(Count("the next start tries again"), 1);
    // A failed restore leaves the request standing, so the following boot asks for the package's
    // files again.
    EXPECT_TRUE(LaunchHealth::RestoreShippedPending(dir.Path()));
    // The digest still maps to the set-aside release, and that is what gets the start refused.
    const auto start = LaunchHealth::MarkStart(dir.Path(), kBadModule);
    EXPECT_TRUE(start.refused);
    EXPECT_EQ(start.release, kRelease);
    EXPECT_FALSE(Record().marker);  // no start of it is counted
    // A later, different release replaces it as usual.
    LaunchHealth::ShippedRestored(dir.Path(), true);
    ASSERT_TRUE(LaunchHealth::RecordInstalled(dir.Path(), kFixed, kFixedModule));
    const auto fixed = LaunchHealth::MarkStart(dir.Path(), kFixedModule);
    EXPECT_FALSE(fixed.refused);
    EXPECT_EQ(fixed.release, kFixed);
    EXPECT_EQ(fixed.starts, 1);
}

TEST_F(LaunchHealthTest, TheSetAsideListKeepsTheNewestReleases) {
    std::vector<std::string> ids;
    // One round more than the list holds, so the oldest entry, ids[0], has to give way and ids[1]
    // becomes the oldest one kept.
    for (std::size_t i = 0; i < LaunchHealth::kMaxSetAside + 1; ++i) {
        ids.push_back(LaunchHealth::ReleaseIdOf("list " + std::to_string(i)));
        ASSERT_TRUE(LaunchHealth::RecordInstalled(dir.Path(), ids.back(), kBadModule));
        (void)FailedStart(kBadModule);
        (void)FailedStart(kBadModule);
        // All rounds use the same module digest, so the id returned shows that it maps to the
        // release recorded last. The check must run before the next round records another release.
        ASSERT_EQ(LaunchHealth::CheckPreviousStarts(dir.Path()), ids.back());
    }
    EXPECT_EQ(Record().setAside.size(), LaunchHealth::kMaxSetAside);
    EXPECT_FALSE(LaunchHealth::IsSetAside(dir.Path(), ids.front()));
    EXPECT_TRUE(LaunchHealth::IsSetAside(dir.Path(), ids[1]));
    EXPECT_TRUE(LaunchHealth::IsSetAside(dir.Path(), ids.back()));
}

TEST_F(LaunchHealthTest, TheRecordReadsBackAsWrittenAndAnythingElseIsRefused) {
    LaunchHealth::Record record;
    record.installedRelease = kRelease;
    record.installedModule = kBadModule;
    record.marker = LaunchHealth::Marker{kRelease, 2};
    // One entry is reported and one is not, so a parser that ignored the flag would fail on one of
    // them.
    record.setAside = {{kFixed, true}, {LaunchHealth::ReleaseIdOf("x"), false}};
    record.restoreShipped = true;
    const auto back = LaunchHealth::Parse(LaunchHealth::Format(record));
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(back->installedRelease, kRelease);
    EXPECT_EQ(back->installedModule, kBadModule);
    ASSERT_TRUE(back->marker);
    EXPECT_EQ(back->marker->starts, 2);
    ASSERT_EQ(back->setAside.size(), 2u);
    EXPECT_TRUE(back->setAside[0].reported);
    EXPECT_FALSE(back->setAside[1].reported);
    EXPECT_TRUE(back->restoreShipped);
    // Every field may be absent: an empty object is a valid record.
    EXPECT_TRUE(LaunchHealth::Parse("{}"));

    const std::string id = "\"" + kRelease + "\"";
    // The marker cases probe the count (0, 1001 and a fraction are refused) and the form of the
    // release id. The others give a field the wrong JSON type, an empty id in the set-aside list,
    // or needless nesting.
    const char* kBad[] = {
        "",
        "[]",
        "{\"marker\": {\"release\": \"\", \"starts\": 0}}",
        "{\"marker\": {\"release\": \"\", \"starts\": 1001}}",
        "{\"marker\": {\"release\": \"\", \"starts\": 1.5}}",
        "{\"marker\": {\"release\": \"abc\", \"starts\": 1}}",
        "{\"marker\": {\"release\": \"../../etc\", \"starts\": 1}}",
        "{\"installed\": \"x\"}",
        "{\"installed\": {\"module\": 7}}",
        "{\"setAside\": [{\"release\": \"\"}]}",
        "{\"setAside\": [\"x\"]}",
        "{\"setAside\": {}}",
        "{\"restoreShipped\": 1}",
        "{\"marker\": {\"marker\": {\"marker\": {\"marker\": {}}}}}",
    };
    for (const char* text : kBad) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(LaunchHealth::Parse(text));
    }
    std::string many = "{\"setAside\": [";
    // The loop runs to kMaxSetAside inclusive, which makes one entry too many. The ids are well
    // formed, so their shape is no ground for refusal.
    for (std::size_t i = 0; i <= LaunchHealth::kMaxSetAside; ++i) many += (i ? ",{\"release\": " : "{\"release\": ") + id + "}";
    EXPECT_FALSE(LaunchHealth::Parse(many + "]}"));
}

TEST_F(LaunchHealthTest, ARecordThatCannotBeReadIsLoggedAndStartedAnew) {
    // The text breaks off before the value of "starts", as a write cut short would leave it.
    rztest::WriteFile(dir / LaunchHealth::kFileName, "{\"marker\": {\"release\": \"\", \"starts\":");
    EXPECT_FALSE(Record().marker);
    EXPECT_GE(Count("cannot be read"), 1);
    // Nothing is salvaged from the torn text, so counting begins at 1.
    EXPECT_EQ(LaunchHealth::MarkStart(dir.Path(), kShippedModule).starts, 1);
    EXPECT_TRUE(Record().marker);  // written anew
    std::filesystem::remove(dir / LaunchHealth::kFileName);
    // The file written above has to be removed first, since a directory cannot be created over it.
    // Reading must then give an empty record rather than throw.
    std::filesystem::create_directory(dir / LaunchHealth::kFileName);  // not a file at all
    EXPECT_FALSE(Record().marker);
    EXPECT_EQ(LaunchHealth::CheckPreviousStarts(dir.Path()), std::nullopt);
}

}  // namespace
