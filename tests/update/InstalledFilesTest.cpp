// The installed-file record: one entry per file, looked up and replaced one at a time at any size, the
// old "installed.json" carried over once, and every way the database can be lost (damaged, cut short,
// a link planted at its name, a commit killed) read as "not installed", never as a crash or a lie.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/files/FileStamp.h"
#include "platform/files/WriteFault.h"
#include "platform/json/Json.h"
#include "shell/update/InstalledFiles.h"
#include "tests/support/EngineFixture.h"

namespace {

using Redizad::InstalledFiles;

std::string Digest(int i) {
    const std::string number = std::to_string(i);
    return std::string(40 - number.size(), 'D') + number;
}
std::string Name(int i) { return "bundle" + std::to_string(i) + ".ab"; }

class InstalledFilesTest : public rztest::EngineTest {
protected:
    std::filesystem::path Folder() const { return Home() / "persistent"; }
    std::filesystem::path Database() const { return Folder() / InstalledFiles::kFileName; }
    std::filesystem::path Legacy() const { return Folder() / InstalledFiles::kLegacyFileName; }
    void SetUp() override {
        EngineTest::SetUp();
        std::filesystem::create_directories(Folder());
    }
    // `count` files recorded in one batch (files that do not exist: recorded without stamps).
    void RecordMany(int count) {
        std::map<std::string, std::string> batch;
        for (int i = 0; i < count; ++i) batch.emplace_hint(batch.end(), Name(i), Digest(i));
        ASSERT_TRUE(InstalledFiles::RecordAll(Folder(), batch));
    }
    bool LoggedError(std::string_view fragment) const {
        for (const auto& line : capture->Lines()) {
            if (line.level == platform::LogLevel::Error && line.text.find(fragment) != std::string::npos) return true;
        }
        return false;
    }
};

TEST_F(InstalledFilesTest, EachFileKeepsItsLastDigestAndStamp) {
    EXPECT_TRUE(InstalledFiles::Read(Folder()).empty());
    EXPECT_FALSE(std::filesystem::exists(Database())) << "reading makes no record";
    rztest::WriteFile(Folder() / "hotfix.dll", "module");
    ASSERT_TRUE(InstalledFiles::Record(Folder(), "hotfix.dll", "AA"));
    ASSERT_TRUE(InstalledFiles::Record(Folder(), "ui.ab", "BB"));  // no such file: no stamp
    ASSERT_TRUE(InstalledFiles::Record(Folder(), "hotfix.dll", "CC"));
    EXPECT_EQ(InstalledFiles::Read(Folder()),
              (std::map<std::string, std::string>{{"hotfix.dll", "CC"}, {"ui.ab", "BB"}}));
    EXPECT_EQ(InstalledFiles::DigestOf(Folder(), "hotfix.dll"), "CC");
    EXPECT_FALSE(InstalledFiles::DigestOf(Folder(), "other.ab"));
    const auto snapshot = InstalledFiles::ReadSnapshot(Folder());
    EXPECT_EQ(snapshot.files.at("hotfix.dll").stamp, platform::TryStampOf(Folder() / "hotfix.dll"));
    EXPECT_FALSE(snapshot.files.at("ui.ab").stamp);
    // A new process finds the same.
    InstalledFiles::CloseAll();
    EXPECT_EQ(InstalledFiles::DigestOf(Folder(), "hotfix.dll"), "CC");
    EXPECT_EQ(InstalledFiles::ReadSnapshot(Folder()).files.at("hotfix.dll").stamp,
              snapshot.files.at("hotfix.dll").stamp);
}

TEST_F(InstalledFilesTest, EntriesAreReadForTheNamesAskedWhateverTheirShare) {
    RecordMany(200);
    struct Case {
        const char* what;
        std::vector<std::string> names;
    };
    std::vector<std::string> all;
    for (int i = 0; i < 210; ++i) all.push_back(Name(i));  // the last ten were never recorded
    all.push_back(Name(7));                                // listed twice
    all.push_back("");
    const Case cases[] = {
        {"a few among many (looked up one by one)", {Name(3), "", Name(500), Name(3)}},
        {"most of them (one pass over the record)", all},
        {"none", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto entries = InstalledFiles::ReadEntries(Folder(), c.names);
        ASSERT_EQ(entries.size(), c.names.size());
        for (std::size_t i = 0; i < c.names.size(); ++i) {
            const auto& name = c.names[i];
            const int number = name.empty() ? -1 : std::stoi(name.substr(6));
            if (number >= 0 && number < 200) {
                ASSERT_TRUE(entries[i]) << name;
                EXPECT_EQ(entries[i]->digest, Digest(number));
            } else {
                EXPECT_FALSE(entries[i]) << name;
            }
        }
    }
}

// The folder named two ways (a link to it, a "." in its path) is still one record: what one name
// writes (enough to fold the log into the file) is what the other reads, and neither takes the other's
// writes for a stranger's.
TEST_F(InstalledFilesTest, TwoNamesOfOneFolderShareOneRecord) {
    const auto link = Home() / "link";
    std::filesystem::create_directory_symlink(Folder(), link);
    const std::filesystem::path names[] = {Folder(), link, Folder() / "."};
    ASSERT_TRUE(InstalledFiles::Record(names[1], "first.ab", "F"));
    RecordMany(3000);
    for (const auto& name : names) {
        SCOPED_TRACE(name.string());
        EXPECT_EQ(InstalledFiles::DigestOf(name, "first.ab"), "F");
        EXPECT_EQ(InstalledFiles::DigestOf(name, Name(2999)), Digest(2999));
        ASSERT_TRUE(InstalledFiles::Record(name, "last.ab", name.string()));
    }
    EXPECT_EQ(InstalledFiles::DigestOf(Folder(), "last.ab"), names[2].string());
    EXPECT_FALSE(capture->Contains("the record starts anew"));
}

// A record of a real game's size: built in one batch, then every file looked up and some replaced or
// added one at a time, as downloads do.
TEST_F(InstalledFilesTest, AHundredThousandFiles) {
    constexpr int kFiles = 100000;
    RecordMany(kFiles);
    for (const int i : {0, 1, 4242, kFiles - 1}) ASSERT_EQ(InstalledFiles::DigestOf(Folder(), Name(i)), Digest(i));
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(InstalledFiles::Record(Folder(), Name(i * 1999), Digest(-i)));
        ASSERT_TRUE(InstalledFiles::Record(Folder(), Name(kFiles + i), Digest(kFiles + i)));
    }
    InstalledFiles::CloseAll();
    std::vector<std::string> names;
    for (int i = 0; i < kFiles + 50; ++i) names.push_back(Name(i));
    const auto entries = InstalledFiles::ReadEntries(Folder(), names);
    for (int i = 0; i < kFiles + 50; ++i) {
        ASSERT_TRUE(entries[i]) << i;
        const bool replaced = i % 1999 == 0 && i / 1999 < 50;
        ASSERT_EQ(entries[i]->digest, replaced ? Digest(-(i / 1999)) : Digest(i)) << i;
    }
    EXPECT_EQ(InstalledFiles::ReadSnapshot(Folder()).files.size(), static_cast<std::size_t>(kFiles + 50));
}

// Beyond the limit a batch is refused whole, with the limit named, and the record stays as it was:
// replacing entries still works, nothing is reset.
TEST_F(InstalledFilesTest, ABatchPastTheLimitIsRefusedAndTheRecordKept) {
    constexpr int kLimit = static_cast<int>(InstalledFiles::kMaxRecords);
    RecordMany(kLimit - 1);
    ASSERT_TRUE(InstalledFiles::Record(Folder(), Name(kLimit - 1), Digest(kLimit - 1)));  // exactly at the limit
    capture->Clear();
    EXPECT_FALSE(InstalledFiles::RecordAll(Folder(), {{Name(0), "NEW"}, {Name(kLimit), Digest(kLimit)}}));
    EXPECT_TRUE(LoggedError(
        platform::Log::Format("the record would hold {0} files, more than the limit of {1}", kLimit + 1, kLimit)));
    EXPECT_EQ(InstalledFiles::DigestOf(Folder(), Name(0)), Digest(0)) << "all or none";
    EXPECT_FALSE(InstalledFiles::DigestOf(Folder(), Name(kLimit)));
    EXPECT_TRUE(InstalledFiles::Record(Folder(), Name(0), "NEW"));
    EXPECT_EQ(InstalledFiles::DigestOf(Folder(), Name(0)), "NEW");
}

// The old record is read once, whatever its size (the old reader stopped at 10,000), carried into the
// database with its stamps, and removed; one that cannot be read is reported and removed, and its
// files are then simply not recorded (so checked and installed again).
TEST_F(InstalledFilesTest, AnOldRecordIsCarriedOverOnceAndRemoved) {
    const platform::FileStamp stamp{6, 77, 1700000000123456789, 1700000000223456789};
    auto oldRecord = [](int files, bool stamps) {
        platform::Json json = {{"files", platform::Json::object()}, {"stamps", platform::Json::object()}};
        for (int i = 0; i < files; ++i) {
            json["files"][Name(i)] = Digest(i);
            if (stamps) json["stamps"][Name(i)] = {6, 77 + i, 1700000000123456789, 1700000000223456789};
        }
        if (!stamps) json.erase("stamps");
        return platform::ToJsonText(json);
    };
    struct Case {
        const char* what;
        std::string text;
        int carried;  // -1: refused
    };
    const Case cases[] = {
        {"with stamps", oldRecord(3, true), 3},
        {"30,000 files", oldRecord(30000, true), 30000},
        {"without stamps", oldRecord(5, false), 5},
        {"torn", oldRecord(3, true).substr(0, 60), -1},
        {"not an object", "[1,2]", -1},
        {"a stamp of the wrong shape", R"({"files":{"a.ab":"D1","b.ab":7},"stamps":{"a.ab":[1,2,"x",4]}})", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        InstalledFiles::CloseAll();
        std::filesystem::remove_all(Folder());
        std::filesystem::create_directories(Folder());
        rztest::WriteFile(Legacy(), c.text);
        capture->Clear();
        const auto snapshot = InstalledFiles::ReadSnapshot(Folder());
        EXPECT_FALSE(std::filesystem::exists(Legacy()));
        if (c.carried < 0) {
            EXPECT_TRUE(snapshot.files.empty());
            EXPECT_TRUE(LoggedError("installed.json cannot be carried over"));
            continue;
        }
        ASSERT_EQ(snapshot.files.size(), static_cast<std::size_t>(c.carried));
        EXPECT_TRUE(capture->Contains(platform::Log::Format("{0} files carried over from installed.json", c.carried)));
        const auto& first = snapshot.files.begin()->second;
        if (std::string(c.what) == "with stamps") {
            EXPECT_EQ(first.digest, Digest(0));
            EXPECT_EQ(first.stamp, stamp);
            EXPECT_EQ(snapshot.files.at(Name(2)).stamp->inode, 79u);
        } else {
            EXPECT_EQ(first.stamp.has_value(), std::string(c.what) == "30,000 files");
        }
        // Once only: the next process reads the database alone.
        InstalledFiles::CloseAll();
        EXPECT_EQ(InstalledFiles::ReadSnapshot(Folder()).files.size(), snapshot.files.size());
    }
}

// A start killed after the carry-over and before the old file was removed: the old file is not read
// again (what was recorded since stays), only removed.
TEST_F(InstalledFilesTest, AnOldRecordLeftBesideTheDatabaseIsOnlyRemoved) {
    rztest::WriteFile(Legacy(), R"({"files":{"hotfix.dll":"OLD"}})");
    ASSERT_EQ(InstalledFiles::DigestOf(Folder(), "hotfix.dll"), "OLD");
    ASSERT_TRUE(InstalledFiles::Record(Folder(), "hotfix.dll", "NEW"));
    InstalledFiles::CloseAll();
    rztest::WriteFile(Legacy(), R"({"files":{"hotfix.dll":"OLD","x.ab":"X"}})");
    EXPECT_EQ(InstalledFiles::Read(Folder()), (std::map<std::string, std::string>{{"hotfix.dll", "NEW"}}));
    EXPECT_FALSE(std::filesystem::exists(Legacy()));
}

// Whatever happened to the database file, the record then vouches for nothing it did not record, the
// loss is logged, and recording goes on in a record started anew. A link's target is never touched.
TEST_F(InstalledFilesTest, ALostDatabaseIsStartedAnewAndNeverFollowed) {
    const auto outside = Home() / "outside";
    struct Case {
        const char* what;
        std::function<void()> damage;
        const char* logged;
    };
    auto rewrite = [&](auto edit) {
        return [&, edit] {
            InstalledFiles::CloseAll();
            std::string bytes = rztest::ReadFile(Database());
            edit(bytes);
            rztest::WriteFile(Database(), bytes);
        };
    };
    const Case cases[] = {
        {"not a database", rewrite([](std::string& b) { b.assign(5000, 'x'); }), "file is not a database"},
        {"cut short", rewrite([](std::string& b) { b.resize(b.size() / 2); }), "the record starts anew"},
        {"a page damaged", rewrite([](std::string& b) {
             for (std::size_t at = b.size() - 4096; at < b.size(); ++at) b[at] = static_cast<char>(b[at] ^ 0x33);
         }),
         "the record starts anew"},
        {"empty", rewrite([](std::string& b) { b.clear(); }), nullptr},  // an empty file is a new database
        {"written while open", [&] { rztest::WriteFile(Database(), "overwritten by something else"); },
         "was changed by another program"},
        {"a link planted at its name",
         [&] {
             InstalledFiles::CloseAll();
             std::filesystem::remove(Database());
             std::filesystem::create_symlink(outside, Database());
         },
         "is a symbolic link or not a regular file, refused"},
        {"a link planted at its log",
         [&] {
             InstalledFiles::CloseAll();
             std::filesystem::create_symlink(outside, Database().string() + "-wal");
         },
         "installed.sqlite-wal beside it is a symbolic link"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        InstalledFiles::CloseAll();
        std::filesystem::remove_all(Folder());
        std::filesystem::create_directories(Folder());
        rztest::WriteFile(outside, "not the shell's");
        RecordMany(3000);  // several pages
        c.damage();
        capture->Clear();
        EXPECT_FALSE(InstalledFiles::DigestOf(Folder(), Name(2999)));
        if (c.logged) {
            EXPECT_TRUE(capture->Contains(c.logged)) << c.logged;
        }
        EXPECT_TRUE(InstalledFiles::Record(Folder(), "hotfix.dll", "AA"));
        EXPECT_EQ(InstalledFiles::Read(Folder()), (std::map<std::string, std::string>{{"hotfix.dll", "AA"}}));
        EXPECT_EQ(rztest::ReadFile(outside), "not the shell's");
        EXPECT_FALSE(std::filesystem::is_symlink(Database()));
    }
}

// A commit that dies (the process killed at that write) leaves the record as it was before the batch.
TEST_F(InstalledFilesTest, AKilledCommitRecordsNothingOfItsBatch) {
    RecordMany(10);
    platform::files::FailWriteAfter(1);
    EXPECT_FALSE(InstalledFiles::RecordAll(Folder(), {{Name(0), "NEW"}, {"extra.ab", "E"}}));
    EXPECT_TRUE(platform::files::WriteFaultTripped());
    platform::files::FailWriteAfter(0);
    InstalledFiles::CloseAll();
    const auto digests = InstalledFiles::Read(Folder());
    EXPECT_EQ(digests.size(), 10u);
    EXPECT_EQ(digests.at(Name(0)), Digest(0));
}

}  // namespace
