// The SQLite seam: values round-trip through statements and transactions; a planted link, a stale log
// and a damaged file are each refused or reported for what they are, never followed or trusted.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/database/Database.h"
#include "platform/files/WriteFault.h"
#include "tests/support/TempDir.h"

namespace {

using platform::Database;
using platform::DatabaseFault;

// GoogleTest builds a new fixture object for each test, so the folder member and the database file
// in it are not carried over from one test to the next.
class DatabaseTest : public ::testing::Test {
protected:
    std::filesystem::path File() const { return dir.Path() / "t.sqlite"; }
    Database Open() {
        auto db = Database::TryOpen(File());
        EXPECT_TRUE(db) << db.error().message;
        return std::move(db).value();
    }
    // The rows of table t as "name=value" texts, in key order.
    static std::string Rows(Database& db) {
        auto select = db.TryPrepare("SELECT name, value FROM t ORDER BY name");
        EXPECT_TRUE(select) << select.error().message;
        std::string out;
        while (*select->TryStep()) {
            // Columns count from 0 here, while the parameters given to Bind count from 1.
            out += std::string(select->Text(0)) + "=" + (select->IsNull(1) ? "null" : std::to_string(select->Int(1))) +
                   ";";
        }
        return out;
    }
    // ASSERT needs a function returning void, which is why this helper can use it while Open and
    // Rows use EXPECT. A failed ASSERT leaves Fill only; the calling test runs on.
    void Fill(Database& db, int rows) {
        ASSERT_TRUE(db.TryExec("CREATE TABLE IF NOT EXISTS t(name TEXT PRIMARY KEY, value INTEGER) WITHOUT ROWID"));
        auto insert = db.TryPrepare("INSERT OR REPLACE INTO t(name, value) VALUES(?, ?)");
        ASSERT_TRUE(insert);
        ASSERT_TRUE(db.TryBegin());
        for (int i = 0; i < rows; ++i) {
            // One prepared statement serves all the rows: after TryRun it can be bound and run
            // again.
            ASSERT_TRUE(insert->Bind(1, "row" + std::to_string(i)).Bind(2, std::int64_t{i}).TryRun());
        }
        ASSERT_TRUE(db.TryCommit());
    }
    // The write fault is set through a free function, not a member, so it would outlast the
    // fixture. Setting it back to 0 here also covers a test that stopped early at an ASSERT.
    void TearDown() override { platform::files::FailWriteAfter(0); }
    rztest::TempDir dir;
};

TEST_F(DatabaseTest, ValuesRoundTripAndTransactionsCommitOrRollBack) {
    {
        auto db = Open();
        ASSERT_TRUE(db.TryExec("CREATE TABLE t(name TEXT PRIMARY KEY, value INTEGER, real REAL) WITHOUT ROWID"));
        auto insert = db.TryPrepare("INSERT INTO t(name, value, real) VALUES(?, ?, ?)");
        ASSERT_TRUE(insert);
        ASSERT_TRUE(db.TryBegin());
        // The explicit length keeps the zero byte inside the key, where a plain C string would end
        // after "a". The integer needs 64 bits, and 0.5 is exact in binary, so both can be
        // compared with plain equality later.
        ASSERT_TRUE(insert->Bind(1, std::string_view("a\0b", 3)).Bind(2, std::int64_t{-1} << 62).Bind(3, 0.5).TryRun());
        ASSERT_TRUE(insert->Bind(1, "null").BindNull(2).BindNull(3).TryRun());
        ASSERT_TRUE(db.TryCommit());
        ASSERT_TRUE(db.TryBegin());
        ASSERT_TRUE(insert->Bind(1, "rolled back").Bind(2, std::int64_t{1}).TryRun());
        db.Rollback();
        // The same key twice: the statement fails, and is ready to run again.
        auto twice = insert->Bind(1, "null").BindNull(2).TryRun();
        ASSERT_FALSE(twice);
        EXPECT_EQ(twice.error().fault, DatabaseFault::Other);
        EXPECT_NE(twice.error().message.find("UNIQUE"), std::string::npos) << twice.error().message;
    }
    // The first connection ended with the block above, so these values come from the file and not
    // from its memory.
    auto db = Open();
    auto select = db.TryPrepare("SELECT name, value, real FROM t ORDER BY name");
    ASSERT_TRUE(select);
    ASSERT_TRUE(*select->TryStep());
    EXPECT_EQ(select->Text(0), std::string_view("a\0b", 3));
    EXPECT_EQ(select->Int(1), std::int64_t{-1} << 62);
    EXPECT_EQ(select->Real(2), 0.5);
    ASSERT_TRUE(*select->TryStep());
    EXPECT_EQ(select->Text(0), "null");
    EXPECT_TRUE(select->IsNull(1));
    // "rolled back" sorts after "null", so it would be the third row here had the rollback kept
    // it.
    EXPECT_FALSE(*select->TryStep());
    EXPECT_FALSE(db.TryPrepare("SELECT nothing FROM nowhere"));
}

TEST_F(DatabaseTest, AKilledCommitLeavesTheDatabaseAsBefore) {
    auto db = Open();
    Fill(db, 2);
    // Set only after Fill, whose own writes must succeed. The DELETE still reports success; the
    // fault shows up at the commit.
    platform::files::FailWriteAfter(1);
    ASSERT_TRUE(db.TryBegin());
    ASSERT_TRUE(db.TryExec("DELETE FROM t"));
    const auto commit = db.TryCommit();
    ASSERT_FALSE(commit);
    EXPECT_NE(commit.error().message.find("injected write fault"), std::string::npos);
    EXPECT_TRUE(platform::files::WriteFaultTripped());
    // Read through the same connection, with no Rollback call in between: the failed commit alone
    // must bring both deleted rows back.
    EXPECT_EQ(Rows(db), "row0=0;row1=1;");
}

TEST_F(DatabaseTest, PlantedLinksAreRefusedAndTheirTargetsLeftAlone) {
    const auto target = dir.Path() / "elsewhere";
    // The suffixes are those SQLite gives the files it keeps beside a database: the write-ahead
    // log, its shared-memory index and the rollback journal.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        SCOPED_TRACE(std::string("link at t.sqlite") + suffix);
        // Clears what the round before left, since create_symlink throws when the name is already
        // taken.
        ASSERT_TRUE(Database::TryRemoveFiles(File()));
        rztest::WriteFile(target, "not yours");
        if (*suffix) {  // a real database beside the link
            // Closed at the end of this block, before the link is made: SQLite removes its log and
            // shared-memory files when the last connection closes, which frees those names.
            auto real = Open();
            Fill(real, 1);
        }
        std::filesystem::create_symlink(target, File().string() + suffix);
        auto db = Database::TryOpen(File());
        ASSERT_FALSE(db);
        EXPECT_EQ(db.error().fault, DatabaseFault::Planted);
        EXPECT_NE(db.error().message.find("symbolic link"), std::string::npos) << db.error().message;
        EXPECT_EQ(rztest::ReadFile(target), "not yours");
        // Removing the files removes the link, not what it points at.
        ASSERT_TRUE(Database::TryRemoveFiles(File()));
        EXPECT_FALSE(std::filesystem::is_symlink(File().string() + suffix));
        EXPECT_EQ(rztest::ReadFile(target), "not yours");
    }
    // A link among the folders above the file is the platform's own, as Android's data folder is.
    const auto linkedFolder = dir.Path() / "linked";
    // The link leads back to the same folder, so the row written through it must turn up when the
    // file is opened by its direct path. The last round removed the database, so that row is the
    // only one.
    std::filesystem::create_directory_symlink(dir.Path(), linkedFolder);
    {
        auto through = Database::TryOpen(linkedFolder / "t.sqlite");
        ASSERT_TRUE(through) << through.error().message;
        Fill(*through, 1);
    }
    {
        auto direct = Open();
        EXPECT_EQ(Rows(direct), "row0=0;");
    }
    // A folder in the database's place gets the same fault as a link.
    std::filesystem::create_directory(File().string() + ".folder");
    auto folder = Database::TryOpen(File().string() + ".folder");
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().fault, DatabaseFault::Planted);
}

// A log left by a killed process, whose database was then deleted: a new database at that name must
// not start from the old log's pages.
TEST_F(DatabaseTest, ALogWithoutItsDatabaseIsNotReplayedIntoANewOne) {
    const auto wal = std::filesystem::path(File().string() + "-wal");
    std::string leftover;
    {
        auto db = Open();
        Fill(db, 3);
        // Read while the connection is open, because closing the last one copies the log into the
        // database and deletes it.
        leftover = rztest::ReadFile(wal);  // what a kill now would leave beside the file
    }
    // With an empty log there would be nothing to replay, and the test would pass without proving
    // anything.
    ASSERT_FALSE(leftover.empty());
    ASSERT_TRUE(Database::TryRemoveFiles(File()));
    rztest::WriteFile(wal, leftover);
    auto db = Open();
    // Preparing a statement looks its tables up in the schema, so success here would mean the old
    // log had brought table t back.
    EXPECT_FALSE(db.TryPrepare("SELECT name FROM t")) << "the new database has no table t";
}

TEST_F(DatabaseTest, DamagedFilesAreReportedAsDamaged) {
    {
        auto db = Open();
        Fill(db, 3000);  // several pages
    }
    // Read after the connection has closed, when the log's pages have been moved into the main
    // file. The size check keeps the range overwritten below, up to byte 12287, inside the file.
    const std::string good = rztest::ReadFile(File());
    ASSERT_GT(good.size(), 16384u);
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string flipped = good;
    // XOR with a nonzero mask changes every byte in the range, whatever it held before.
    for (std::size_t at = 8192; at < 12288; ++at) flipped[at] = static_cast<char>(flipped[at] ^ 0x5a);
    const Case cases[] = {
        {"not a database", std::string(4096, 'x')},
        {"truncated", good.substr(0, good.size() / 2)},
        {"a page overwritten", flipped},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Database::TryRemoveFiles(File()));
        rztest::WriteFile(File(), c.bytes);
        auto db = Database::TryOpen(File());
        // Damage may show at opening or only in the full check, so either is accepted. Wrapping
        // the open error in a Status gives both outcomes one type, and the fault must be Damaged
        // in both.
        const auto checked = db ? db->TryCheck() : platform::Status<platform::DatabaseError>(db.error());
        ASSERT_FALSE(checked);
        EXPECT_EQ(checked.error().fault, DatabaseFault::Damaged) << checked.error().message;
    }
    // The counterpart: the same bytes written back unchanged pass the check, so the failures above
    // come from the damage and not from copying the file.
    ASSERT_TRUE(Database::TryRemoveFiles(File()));
    rztest::WriteFile(File(), good);
    auto db = Open();
    EXPECT_TRUE(db.TryCheck());
}

}  // namespace
