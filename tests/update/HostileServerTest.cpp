// The update pipeline against a careless server: answers, lists and files that are too long, too deep,
// out of range or endless. Each is refused with a clear log line and asked for again, and the start
// completes once the server behaves; memory, disk and log stay bounded meanwhile.
#include <gtest/gtest.h>

#include "shell/sdk/SDKKeyValues.h"
#include "tests/update/PipelineSupport.h"

using namespace pipelinetest;
using Redizad::VersionUpdater;

namespace {

// An answer that announces a gigabyte.
void AnnouncesAGigabyte(httplib::Response& res) {
    // The length is announced up front (1024 * 1024 * 1024 = 1073741824, the number the log checks
    // look for), while the body is made piece by piece on request, so the test itself doesn't hold
    // a gigabyte.
    res.set_content_provider(1024 * 1024 * 1024, "application/octet-stream",
                             [](std::size_t, std::size_t length, httplib::DataSink& sink) {
                                 // `length` is what is still owed, so the piece shrinks at the end
                                 // rather than running past the announced size.
                                 const std::string chunk(std::min<std::size_t>(length, 64 * 1024), 'x');
                                 return sink.write(chunk.data(), chunk.size());
                             });
}

// Nested(3) is "[[[]]]": well-formed JSON, so depth is the one thing a parser can object to.
std::string Nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// The package ships both files at v1, so a test that serves "ui v2" can tell an installed download
// from the shipped copy.
class HostileServer : public PipelineTest {
protected:
    void SetUp() override {
        PipelineTest::SetUp();
        Ship({{"ui.ab", "ui v1"}, {"hotfix.dll", "module v1"}});
    }
    // No line of the log is longer than this, whatever the server sent.
    void ExpectShortLogLines(std::size_t maxBytes) {
        // Sizes are in bytes, and a failure prints just the first 200 of them, so an oversized
        // line doesn't flood the test's own output.
        for (const auto& line : capture->Texts()) {
            EXPECT_LE(line.size(), maxBytes) << line.substr(0, 200);
        }
    }
    // Walks the samples in the order they were taken. `last` starts at 0, so a negative first
    // value fails, equal neighbours pass, and a NaN fails because each comparison with it is
    // false. std::stoi reads the leading digits of a text such as "60%" and stops at the sign.
    void ExpectProgressInRangeAndRising() {
        float last = 0;
        for (const auto& s : probe->samples) {
            EXPECT_GE(s.value, last) << s.time;
            EXPECT_LE(s.value, 1.0f) << s.time;
            const int percent = std::stoi(s.text);
            EXPECT_TRUE(percent >= 0 && percent <= 100) << s.text;
            last = s.value;
        }
    }
};

TEST_F(HostileServer, UpgradeAnswersThatDoNotFitAreRefusedAndAskedForAgain) {
    // Left open after "time": so that a case adds the number and the closing brace. It carries an
    // sdk_config on purpose: if a refused answer were applied in part, SDKKeyValues would be
    // initialised.
    const std::string head = R"({"code":0,"data":{"upgrade":0,"sdk_config":{"think_data_appid":"ta-1"}},"time":)";
    struct Case {
        const char* name;
        std::function<void(httplib::Response&)> respond;
        std::string answer;
        const char* logged;
    };
    // A case sets either `respond`, for bodies that must be streamed, or `answer`, for a complete
    // text. 9223372036854775807 still fits a signed 64-bit integer, so that case shows that the
    // accepted range is narrower than the type.
    const Case cases[] = {
        {"endless body", Endless, "", "passed the limit of 2097152 bytes"},
        {"announced gigabyte", AnnouncesAGigabyte, "", "announces 1073741824 bytes"},
        {"nested 100,000 deep", nullptr,
         R"({"code":0,"time":1,"data":{"upgrade":0,"ui_tags":)" + Nested(100000) + R"(,"sdk_config":{"x":)" +
             Nested(100000) + "}}}",
         "nested deeper than"},
        {"time 1e300", nullptr, head + "1e300}", "member time is out of range"},
        {"time INT64_MAX", nullptr, head + "9223372036854775807}", "member time is out of range"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A restart and an emptied log for each case, so that the counts below belong to this case
        // alone.
        Restart();
        capture->Clear();
        server.Respond("/api/upgrade/check", c.respond);
        server.SetAnswer(c.answer);
        StartScreen();
        // Three attempts mean that at least two refusals came before, enough to show that the
        // repeat adds no second line.
        ASSERT_TRUE(StepUntil([&] { return updater->RequestUpgradeCount >= 3; }));
        EXPECT_EQ(LoggedLines(c.logged), 1);  // the same refusal again is only counted
        EXPECT_FALSE(Redizad::SDKKeyValues::Inited());
        EXPECT_EQ(HandOverProbe::added, 0);
        ExpectShortLogLines(64 * 1024);
        // The server mends its ways: the next attempt is accepted.
        server.Respond("/api/upgrade/check", nullptr);
        // Replaces the case's bad text. The handler has to be gone by then, or it would go on
        // answering in place of this.
        Answer(0);
        ASSERT_TRUE(RunUntilHandOver());
        EXPECT_GE(updater->RequestUpgradeCount, 3);
        EXPECT_EQ(LoggedLines(" more time"), 1);  // "… 1 more time" when the third attempt already succeeds
        ExpectShortLogLines(64 * 1024);
    }
}

// One sound line followed by six bad ones: the refusal is per line, so the rest of the list still
// installs and the start completes.
TEST_F(HostileServer, ListLinesWithSizesOutOfRangeAreRefusedAndTheBarStaysInRange) {
    const std::string good(300 * 1024, 'g');
    Serve({{"good.ab", good}});
    std::string list = ListLine("good.ab", good) + "\n";
    // 1e39 is beyond the largest float (about 3.4e38), inf and nan are not finite, -0.5 is just
    // below the range and 4097 just above its end of 4096.
    for (const char* size : {"1e39", "-1e39", "inf", "nan", "-0.5", "4097"}) {
        // The list grows with each round, so its length gives each bad file a different name.
        const std::string name = std::string("bad") + std::to_string(list.size());
        // The file is served and its digest in the list is right, which leaves the size as the
        // sole ground for refusing the line.
        server.SetFile(name + ".ab", "bad");
        list += name + "|" + Digest("bad") + "|" + size + "|ab\n";
    }
    server.SetFile("ablist.txt", list);
    Answer(1);
    StartScreen();
    ASSERT_TRUE(RunUntilHandOver());
    EXPECT_EQ(capture->Count("in ablist.txt refused, not from 0 to 4096"), 6);
    // The refused files are not even asked for, though the server has them.
    EXPECT_EQ(server.FileRequests(), (std::vector<std::string>{"ablist.txt", "good.ab"}));
    EXPECT_EQ(rztest::ReadFile(Data("good.ab")), good);
    ExpectProgressInRangeAndRising();
    EXPECT_EQ(updater->ProgressText(), "60%");
}

TEST_F(HostileServer, DownloadsLongerThanListedAreCutAndNeverFillTheDisk) {
    const std::string big(1024 * 1024, 'b');
    struct Case {
        const char* name;
        std::function<void(httplib::Response&)> respond;
        const char* logged;
    };
    const Case cases[] = {
        {"served longer than listed, length not announced",
         [&](httplib::Response& res) {
             // Chunked transfer sends no length ahead, so the excess can be noticed only while the
             // body arrives. The 1 MiB goes out in 16 pieces of 64 KiB, far past what the list
             // allows.
             res.set_chunked_content_provider("application/octet-stream", [&](std::size_t offset, httplib::DataSink& sink) {
                 if (offset >= big.size()) {
                     sink.done();
                     return true;
                 }
                 return sink.write(big.data() + offset, std::min<std::size_t>(64 * 1024, big.size() - offset));
             });
         },
         "passed the limit of "},
        {"announced longer than listed", AnnouncesAGigabyte, "announces 1073741824 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        capture->Clear();
        // Listed as 0.01 MB: at most 10486 bytes plus the margin may come.
        server.SetFile("big.ab", big);
        // The digest is the true one for `big`, so in the chunked case a complete download would
        // match; it is the listed size that must stop it.
        server.SetFile("ablist.txt", "big|" + Digest(big) + "|0.01|ab\n");
        server.Respond("/hot/big.ab", c.respond);
        Answer(1);
        StartScreen();
        ASSERT_TRUE(StepUntil([&] { return capture->Count(c.logged) >= 3; }));
        EXPECT_FALSE(std::filesystem::exists(Data("big.ab")));
        // The cut download's temporary file must be gone too, or repeated attempts would pile up
        // on the disk.
        for (const auto& entry : std::filesystem::directory_iterator(Home() / "persistent")) {
            EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos) << entry.path();
        }
        // Refused bodies are spaced out like files that never match: no tight loop.
        const int before = server.Count("big.ab");
        Frames(60 * 4);
        EXPECT_EQ(server.Count("big.ab"), before);
        EXPECT_EQ(HandOverProbe::added, 0);
    }
}

TEST_F(HostileServer, ListsTooLongOrTooManyLinesAreRefusedAndAskedForAgain) {
    std::string manyLines;
    // `<=` makes one line more than the limit. Each line has the four fields of a normal entry, so
    // the count is what gets refused.
    for (std::size_t i = 0; i <= VersionUpdater::kMaxListLines; ++i) manyLines += "a|b|1|c\n";
    struct Case {
        const char* name;
        std::function<void(httplib::Response&)> respond;
        std::string logged;
    };
    const Case cases[] = {
        {"endless list", Endless, "passed the limit of " + std::to_string(VersionUpdater::kMaxListBytes) + " bytes"},
        {"one line too many", [&](httplib::Response& res) { res.set_content(manyLines, "text/plain"); },
         platform::Log::Format("{0} lines, more than the limit of {1}", VersionUpdater::kMaxListLines + 1,
                               VersionUpdater::kMaxListLines)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        capture->Clear();
        Serve({{"ui.ab", "ui v2"}});
        server.Respond("/hot/ablist.txt", c.respond);
        Answer(1);
        StartScreen();
        ASSERT_TRUE(StepUntil([&] { return server.Count("ablist.txt") >= 2; }));
        ASSERT_TRUE(StepUntil([&] { return capture->Count(c.logged) >= 1; }));
        ExpectShortLogLines(64 * 1024);
        server.Respond("/hot/ablist.txt", nullptr);
        ASSERT_TRUE(RunUntilHandOver());
        // The device started from "ui v1", so this content proves that the good list was fetched
        // and followed after the refusals.
        EXPECT_EQ(rztest::ReadFile(Data("ui.ab")), "ui v2");
    }
}

// A real game's list: 100,000 files, none of them on the device yet, all planned.
TEST_F(HostileServer, AListOfAHundredThousandFilesIsPlannedWhole) {
    constexpr int kFiles = 100000;
    std::string list;
    // Only the list is served, not the bundles it names: the test ends once the plan stands and
    // needs no download.
    for (int i = 0; i < kFiles; ++i) list += "bundle_" + std::to_string(i) + "|" + Digest(std::to_string(i)) + "|0.01|ab\n";
    server.SetFile("ablist.txt", list);
    Answer(1);
    StartScreen();
    ASSERT_TRUE(StepUntil([&] { return updater->HotfixFileStatus == 1; }, 60));
    EXPECT_EQ(updater->SrcHotfixFileCount, kFiles);
    // The last line of the list is also the last entry of the plan, so nothing was cut off at the
    // end.
    EXPECT_EQ(updater->real_hotfixs.back().ToFileName(), "bundle_99999.ab");
    EXPECT_TRUE(capture->Contains(" ... (100000 in all)"));
}

TEST_F(HostileServer, ALongHonestListIsLoggedByItsFirstNamesAndACount) {
    std::vector<std::pair<std::string, std::string>> files;
    for (int i = 0; i < 100; ++i) {
        // Numbering from 1000 keeps the names equally long, 42 characters before the extension, so
        // 100 of them make 4200 bytes, more than the 4096 checked at the end.
        files.emplace_back("a_rather_long_bundle_name_for_the_log_" + std::to_string(1000 + i) + ".ab", "file " + std::to_string(i));
    }
    Serve(files);
    Answer(1);
    StartScreen();
    ASSERT_TRUE(RunUntilHandOver());
    EXPECT_EQ(updater->SrcHotfixFileCount, 100);
    EXPECT_TRUE(capture->Contains(" ... (100 in all)"));   // the list as it arrived
    // Once _1000 is installed the names left begin at _1001, so a line that breaks off after _1020
    // shows twenty of the 99.
    EXPECT_TRUE(capture->Contains("a_rather_long_bundle_name_for_the_log_1020 ... (99 in all)"));  // names left
    // With every name in every line, the lines about the first files would pass 4 KiB.
    ExpectShortLogLines(4096);
}

}  // namespace
