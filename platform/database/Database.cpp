/*
 * Wraps SQLite connections and compiled statements so that failures come back as DatabaseError
 * values sorted by what they mean for the file. TryOpen checks the names on disk, opens the
 * connection and configures it before handing it out; TryPrepare then compiles statements that
 * borrow that connection and its path. A run goes through Bind, TryStep with the column getters,
 * and Reset. Writes are grouped between TryBegin and TryCommit, and a failed commit or the
 * destructor rolls back a transaction still open.
 */
#include "platform/database/Database.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/files/AtomicFile.h"
#include "platform/files/WriteFault.h"

namespace platform {

namespace {

// What a failed call means for the file: its content lost, a link refused, or only this operation failed.
DatabaseFault FaultOf(int code) {
    // This extended code must be compared before the mask: 1550 & 0xff is 14, the plain "cannot
    // open" code, which would come out as Other. The mask in turn lets extended forms of
    // corruption count, as 779 & 0xff is 11, SQLITE_CORRUPT.
    if (code == SQLITE_CANTOPEN_SYMLINK) return DatabaseFault::Planted;
    const int primary = code & 0xff;
    if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT) return DatabaseFault::Damaged;
    return DatabaseFault::Other;
}

DatabaseError ErrorOf(sqlite3* db, int code, const std::filesystem::path& file, std::string_view what) {
    // With a connection, the text is that of its latest failure, so call this before anything else
    // runs on it. Without one, the text comes from the code alone.
    std::string reason = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    if (code == SQLITE_CANTOPEN_SYMLINK) reason = "it is a symbolic link, refused";
    return DatabaseError{FaultOf(code), "Database: " + std::string(what) + " " + file.string() + ": " + reason};
}

struct Closer {
    // With statements still unfinalized, the v2 close puts off the real close until the last of
    // them is finalized, where plain sqlite3_close would refuse.
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};

enum class Presence { Missing, RegularFile, Planted };

Presence PresenceOf(const std::filesystem::path& path) {
    struct stat info {};
    // lstat looks at a link itself, not its target. A path that cannot be examined for a reason
    // other than absence counts as Planted, so TryOpen refuses it instead of guessing.
    if (::lstat(path.c_str(), &info) != 0) return errno == ENOENT ? Presence::Missing : Presence::Planted;
    return S_ISREG(info.st_mode) ? Presence::RegularFile : Presence::Planted;
}

}  // namespace

// ---- Statements -----------------------------------------------------------------------------------

struct DatabaseStatement::Handle {
    sqlite3_stmt* stmt = nullptr;
    sqlite3* db = nullptr;
    const std::filesystem::path* file = nullptr;  // owned by the database, which outlives its statements
    int bindError = SQLITE_OK;                    // the first refused Bind since the last reset

    ~Handle() { sqlite3_finalize(stmt); }
    // Keeping the first error lets Bind calls be chained without a check after each; later
    // successes do not clear it, only Reset does.
    void Bound(int code) {
        if (code != SQLITE_OK && bindError == SQLITE_OK) bindError = code;
    }
};

DatabaseStatement::DatabaseStatement(std::unique_ptr<Handle> handle) : handle(std::move(handle)) {}
DatabaseStatement::DatabaseStatement(DatabaseStatement&& other) noexcept = default;
DatabaseStatement& DatabaseStatement::operator=(DatabaseStatement&& other) noexcept = default;
DatabaseStatement::~DatabaseStatement() = default;

DatabaseStatement& DatabaseStatement::Bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the text before returning, so the caller's view need not
    // outlive this call. A view with a null data pointer binds SQL NULL, not an empty text.
    handle->Bound(sqlite3_bind_text64(handle->stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
    return *this;
}

DatabaseStatement& DatabaseStatement::Bind(int index, std::int64_t value) {
    handle->Bound(sqlite3_bind_int64(handle->stmt, index, value));
    return *this;
}

DatabaseStatement& DatabaseStatement::Bind(int index, double value) {
    handle->Bound(sqlite3_bind_double(handle->stmt, index, value));
    return *this;
}

DatabaseStatement& DatabaseStatement::BindNull(int index) {
    handle->Bound(sqlite3_bind_null(handle->stmt, index));
    return *this;
}

Result<bool, DatabaseError> DatabaseStatement::TryStep() {
    // Running anyway would use whatever the parameter held before, NULL if nothing, so the
    // statement is not stepped at all.
    if (handle->bindError != SQLITE_OK) {
        return ErrorOf(nullptr, handle->bindError, *handle->file, "cannot bind a value for");
    }
    const int code = sqlite3_step(handle->stmt);
    if (code == SQLITE_ROW) return true;
    if (code == SQLITE_DONE) return false;
    return ErrorOf(handle->db, sqlite3_extended_errcode(handle->db), *handle->file, "cannot run a statement on");
}

Status<DatabaseError> DatabaseStatement::TryRun() {
    for (;;) {
        auto row = TryStep();
        if (!row) {
            // The error text was already copied into `row`, so resetting here cannot change what
            // is returned.
            Reset();
            return row.error();
        }
        if (!*row) break;
    }
    Reset();
    return {};
}

void DatabaseStatement::Reset() {
    // The result is ignored because it only repeats the failure of the last step, which TryStep
    // has reported. Bindings survive a reset, hence the separate clearing.
    sqlite3_reset(handle->stmt);
    sqlite3_clear_bindings(handle->stmt);
    handle->bindError = SQLITE_OK;
}

std::string_view DatabaseStatement::Text(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(handle->stmt, column));
    if (!text) return {};
    // The byte count is asked for after the text, since fetching the text may convert the value
    // and change its length. A NULL column has already returned as an empty view; IsNull tells it
    // from an empty text.
    return {text, static_cast<std::size_t>(sqlite3_column_bytes(handle->stmt, column))};
}

std::int64_t DatabaseStatement::Int(int column) const { return sqlite3_column_int64(handle->stmt, column); }

double DatabaseStatement::Real(int column) const { return sqlite3_column_double(handle->stmt, column); }

// Ask this before the other getters: once one of them has converted the value, SQLite no longer
// defines the type it reports.
bool DatabaseStatement::IsNull(int column) const { return sqlite3_column_type(handle->stmt, column) == SQLITE_NULL; }

// ---- Databases ------------------------------------------------------------------------------------

struct Database::Impl {
    std::filesystem::path file;
    std::unique_ptr<sqlite3, Closer> db;
    bool inTransaction = false;

    Status<DatabaseError> Exec(const char* sql, std::string_view what) {
        char* message = nullptr;
        const int code = sqlite3_exec(db.get(), sql, nullptr, nullptr, &message);
        // The message is dropped because ErrorOf reads the same reason from the connection; it is
        // allocated by SQLite and must be freed by it.
        sqlite3_free(message);
        if (code != SQLITE_OK) return ErrorOf(db.get(), sqlite3_extended_errcode(db.get()), file, what);
        return {};
    }
};

Database::Database(std::unique_ptr<Impl> impl) : impl(std::move(impl)) {}
Database::Database(Database&& other) noexcept = default;
Database& Database::operator=(Database&& other) noexcept = default;
Database::~Database() {
    // A moved-from database has no impl, so the pointer is tested first.
    if (impl && impl->inTransaction) Rollback();
}

std::vector<std::filesystem::path> Database::SideFiles(const std::filesystem::path& file) {
    std::vector<std::filesystem::path> out;
    for (const char* suffix : {"-wal", "-shm", "-journal"}) out.push_back(file.string() + suffix);
    return out;
}

bool Database::TryRemoveFiles(const std::filesystem::path& file) {
    bool removed = true;
    // Side files go first, so stopping halfway leaves no old log beside a missing database. One
    // failure does not end the loop, and a file that was never there counts as removed.
    for (const auto& path : SideFiles(file)) {
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) removed = false;
    }
    if (::unlink(file.c_str()) != 0 && errno != ENOENT) removed = false;
    return removed;
}

Result<Database, DatabaseError> Database::TryOpen(const std::filesystem::path& file, const Options& options) {
    auto planted = [&](const std::filesystem::path& path) {
        const std::string what = path == file ? "it" : path.filename().string() + " beside it";
        return DatabaseError{DatabaseFault::Planted, "Database: cannot open " + file.string() + ": " + what +
                                                         " is a symbolic link or not a regular file, refused"};
    };
    const Presence presence = PresenceOf(file);
    if (presence == Presence::Planted) return planted(file);
    for (const auto& side : SideFiles(file)) {
        const Presence sidePresence = PresenceOf(side);
        if (sidePresence == Presence::Planted) return planted(side);
        // A log or journal without its database would be taken for the new database's own.
        if (presence == Presence::Missing && sidePresence == Presence::RegularFile) ::unlink(side.c_str());
    }

    // NOTE: SQLite's no-follow flag refuses a link anywhere in the path, and the folders above the file
    // are the platform's, links included (Android's data folder is one). So the folder is resolved
    // first and the flag left to judge the file's own name, as O_NOFOLLOW does for every other file.
    std::error_code ec;
    // A bare name such as data.db has an empty parent path, which canonical would reject, so "."
    // stands in for it. A missing folder ends here with fault Other.
    const auto folder = std::filesystem::canonical(file.parent_path().empty() ? "." : file.parent_path(), ec);
    if (ec) return DatabaseError{DatabaseFault::Other, "Database: cannot open " + file.string() + ": " + ec.message()};
    const auto resolved = folder / file.filename();

    auto impl = std::make_unique<Impl>();
    impl->file = file;
    sqlite3* opened = nullptr;
    const int code = sqlite3_open_v2(resolved.c_str(), &opened,
                                     SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW, nullptr);
    impl->db.reset(opened);  // a handle may come back even when the open fails
    if (code != SQLITE_OK) {
        // Extended codes are not switched on yet, so `code` holds only the primary one; without
        // asking the handle, FaultOf could not tell a refused link from another failure to open.
        return ErrorOf(nullptr, opened ? sqlite3_extended_errcode(opened) : code, file, "cannot open");
    }
    sqlite3* db = impl->db.get();
    sqlite3_extended_result_codes(db, 1);
    // These limits are set before any statement reads the file, so its schema is never used
    // without them.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    for (const int option :
         {SQLITE_DBCONFIG_TRUSTED_SCHEMA, SQLITE_DBCONFIG_ENABLE_TRIGGER, SQLITE_DBCONFIG_ENABLE_VIEW}) {
        sqlite3_db_config(db, option, 0, nullptr);
    }
    sqlite3_busy_timeout(db, options.busyTimeoutMs);
    // The first statement that reads the file: a file that is not a database fails here.
    if (auto mode = impl->Exec("PRAGMA journal_mode=WAL", "cannot open"); !mode) return mode.error();
    const char* sync = options.durableCommits ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL";
    if (auto set = impl->Exec(sync, "cannot set up"); !set) return set.error();
    // A negative cache_size counts KiB, a positive one pages: 512 gives -512. The floor turns 0 or
    // a negative setting into -64; otherwise a second minus sign would start an SQL comment.
    const std::string cache = "PRAGMA cache_size=-" + std::to_string(std::max(options.cacheKiB, 64));
    if (auto set = impl->Exec(cache.c_str(), "cannot set up"); !set) return set.error();
    // A large transaction grows the log; after its checkpoint the log is cut back to this size.
    if (auto set = impl->Exec("PRAGMA journal_size_limit=4194304", "cannot set up"); !set) return set.error();
    if (options.secureDelete) {
        if (auto set = impl->Exec("PRAGMA secure_delete=ON", "cannot set up"); !set) return set.error();
    }
    // SQLite flushes the folder for its log, not for the database file it has just made.
    if (presence == Presence::Missing) (void)TrySyncFolder(folder);
    return Database(std::move(impl));
}

Status<DatabaseError> Database::TryExec(const char* sql) { return impl->Exec(sql, "cannot run a statement on"); }

Result<DatabaseStatement, DatabaseError> Database::TryPrepare(std::string_view sql) {
    auto handle = std::make_unique<DatabaseStatement::Handle>();
    handle->db = impl->db.get();
    // Impl lives on the heap, so this pointer stays good when the Database is moved.
    handle->file = &impl->file;
    const int code = sqlite3_prepare_v3(handle->db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                        &handle->stmt, nullptr);
    // Empty or comment-only text compiles without an error but yields no statement, so the pointer
    // is tested too. Only the first statement in `sql` is compiled; the tail is not reported.
    if (code != SQLITE_OK || !handle->stmt) {
        return ErrorOf(handle->db, sqlite3_extended_errcode(handle->db), impl->file, "cannot compile a statement for");
    }
    return DatabaseStatement(std::move(handle));
}

Status<DatabaseError> Database::TryCheck() {
    // The 1 stops the check at the first problem. A sound file gives the single row "ok"; any
    // other text, or no row, becomes Damaged below, while a failing step keeps the fault FaultOf
    // gives it.
    auto check = TryPrepare("PRAGMA quick_check(1)");
    if (!check) return check.error();
    auto row = check->TryStep();
    if (!row) return row.error();
    if (!*row || check->Text(0) != "ok") {
        return DatabaseError{DatabaseFault::Damaged, "Database: " + impl->file.string() + " is damaged: " +
                                                         std::string(*row ? check->Text(0) : "no verdict")};
    }
    return {};
}

Status<DatabaseError> Database::TryBegin() {
    // Taking the write lock here makes a busy database fail before any work is done, not at the
    // first write. BEGIN does not nest: a second call fails and leaves the open transaction and
    // its flag as they were.
    if (auto begun = impl->Exec("BEGIN IMMEDIATE", "cannot start a transaction on"); !begun) return begun;
    impl->inTransaction = true;
    return {};
}

Status<DatabaseError> Database::TryCommit() {
    if (files::detail::FailThisWrite()) {
        Rollback();
        return DatabaseError{DatabaseFault::Other, "Database: injected write fault at " + impl->file.string()};
    }
    if (auto committed = impl->Exec("COMMIT", "cannot commit to"); !committed) {
        // A commit refused as busy leaves SQLite's transaction open, so it is ended here and the
        // caller must redo all of its writes. `committed` already holds the reason, which the
        // rollback cannot overwrite.
        Rollback();
        return committed;
    }
    impl->inTransaction = false;
    return {};
}

void Database::Rollback() noexcept {
    // Fails only when no transaction is open (SQLite may already have rolled back after an error).
    (void)impl->Exec("ROLLBACK", "cannot roll back");
    impl->inTransaction = false;
}

void Database::AbandonOnClose() noexcept {
    // Normally the last connection to close copies the log into the database and deletes it. With
    // this set, the log stays beside the file and a later open would read it, unless
    // TryRemoveFiles clears it first.
    sqlite3_db_config(impl->db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
}

const std::filesystem::path& Database::File() const { return impl->file; }

}  // namespace platform
