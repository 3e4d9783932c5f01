#pragma once
// SQLite databases behind our own types: a connection to one database file and the statements compiled
// on it. A file on disk may be damaged or planted, so:
// - it is opened without following a symbolic link at its name, nor at its write-ahead log, shared-memory
//   index or journal ("side files"): a planted link is refused (DatabaseFault::Planted), never written
//   through, and so is a side file that is not a regular file. Links among the folders above it are
//   the platform's own and are followed, as for every other file;
// - side files lying beside a database file that does not exist belong to no database and are removed
//   before the file is made, so an old log is never replayed into a new database;
// - SQLite's defensive mode is on and nothing in the file's schema runs (no triggers, no views, no
//   functions from the schema): a hostile file can make operations fail, not do anything else. A file
//   that is not a database, or whose pages are damaged, fails with DatabaseFault::Damaged.
// Databases use a write-ahead log. One thread at a time per connection: callers hold their own lock.
// Both types are movable, not copyable; a statement must not outlive its database.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Result.h"

namespace platform {

enum class DatabaseFault {
    Other,    // I/O error, full disk, busy, a statement that does not fit the schema: the file may be fine
    Planted,  // the file or a side file is a symbolic link or not a regular file: refused
    Damaged,  // not a database, or damaged pages: what it held is lost
};

struct DatabaseError {
    DatabaseFault fault = DatabaseFault::Other;
    std::string message;  // names the file and SQLite's reason
};

class DatabaseStatement final {
public:
    DatabaseStatement(DatabaseStatement&& other) noexcept;
    DatabaseStatement& operator=(DatabaseStatement&& other) noexcept;
    ~DatabaseStatement();

    // Parameter `index` (from 1) for the next run. A value SQLite refuses fails the next step.
    DatabaseStatement& Bind(int index, std::string_view text);
    DatabaseStatement& Bind(int index, std::int64_t value);
    DatabaseStatement& Bind(int index, double value);
    DatabaseStatement& BindNull(int index);
    // One step: true with a row to read through the column getters, false once the statement is done.
    [[nodiscard]] Result<bool, DatabaseError> TryStep();
    // Runs the statement to its end (rows are dropped), then Reset().
    [[nodiscard]] Status<DatabaseError> TryRun();
    // Ready to run again from the start, with no parameters bound.
    void Reset();

    // Columns of the current row (from 0). Text stays valid until the next step or reset.
    std::string_view Text(int column) const;
    std::int64_t Int(int column) const;
    double Real(int column) const;
    bool IsNull(int column) const;

private:
    friend class Database;
    struct Handle;
    explicit DatabaseStatement(std::unique_ptr<Handle> handle);
    std::unique_ptr<Handle> handle;
};

class Database final {
public:
    struct Options {
        // True: a commit is on disk when it returns (the log is flushed at every commit). False: a power
        // loss may undo the last commits, never tear one.
        bool durableCommits = true;
        // Deleted content is overwritten in the file rather than left in free pages.
        bool secureDelete = false;
        int busyTimeoutMs = 2000;
        // The page cache of the connection. The record is written in batches and read in one pass, so a
        // small cache costs no speed; SQLite's default (2 MiB) would take most of the headroom of a start
        // with 100,000 installed files.
        int cacheKiB = 512;
    };

    // Opens (or makes) the database file; its folder must exist.
    [[nodiscard]] static Result<Database, DatabaseError> TryOpen(const std::filesystem::path& file,
                                                                 const Options& options);
    [[nodiscard]] static Result<Database, DatabaseError> TryOpen(const std::filesystem::path& file) {
        return TryOpen(file, Options{});
    }
    // The write-ahead log, shared-memory index and journal that SQLite may keep beside `file`.
    static std::vector<std::filesystem::path> SideFiles(const std::filesystem::path& file);
    // Removes `file` and its side files (the links themselves, for planted links); true when none is
    // left. For a file whose content is lost anyway; the connection to it must be closed first.
    static bool TryRemoveFiles(const std::filesystem::path& file);

    Database(Database&& other) noexcept;
    Database& operator=(Database&& other) noexcept;
    ~Database();

    // Runs one or more statements without parameters (rows are dropped).
    [[nodiscard]] Status<DatabaseError> TryExec(const char* sql);
    [[nodiscard]] Result<DatabaseStatement, DatabaseError> TryPrepare(std::string_view sql);
    // Verifies every page of the file (SQLite's quick check): Damaged when any is wrong. Reads the whole
    // file: once per opening, not per operation.
    [[nodiscard]] Status<DatabaseError> TryCheck();

    // A transaction that takes the write lock at once.
    [[nodiscard]] Status<DatabaseError> TryBegin();
    // A durable write: counted by the test-only fault injection of platform/files (WriteFault.h), which
    // makes it fail (rolled back) as if the process had died there.
    [[nodiscard]] Status<DatabaseError> TryCommit();
    void Rollback() noexcept;

    // Closing the connection will then write nothing more to the file (no checkpoint of the log into
    // it): for a file changed behind the connection's back, whose content is not to be mixed with ours.
    void AbandonOnClose() noexcept;

    const std::filesystem::path& File() const;

private:
    struct Impl;
    explicit Database(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl;
};

}  // namespace platform
