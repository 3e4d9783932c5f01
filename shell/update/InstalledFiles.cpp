#include "shell/update/InstalledFiles.h"

#include <sys/stat.h>

#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/database/Database.h"
#include "platform/engine/Log.h"
#include "platform/files/FileRead.h"
#include "platform/json/Json.h"

namespace Redizad {

namespace {

using platform::Database;
using platform::DatabaseError;
using platform::DatabaseFault;
using platform::DatabaseStatement;
using platform::FileStamp;
using platform::Log;
using Entry = InstalledFiles::Entry;

// The database's layout; PRAGMA user_version is kFormat once it is set up (0: new, or cut short).
constexpr int kFormat = 1;
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS files(name TEXT PRIMARY KEY NOT NULL, digest TEXT NOT NULL,"
    " size INTEGER, inode INTEGER, modified INTEGER, changed INTEGER) WITHOUT ROWID";
constexpr const char* kColumns = "name, digest, size, inode, modified, changed";
// The old record: about 160 bytes per file with its stamp, so 100,000 files take some 16 MiB.
constexpr std::uint64_t kMaxLegacyBytes = 64 * 1024 * 1024;
// Folders whose record stays open at once (the shell has one; tests and tools may use more).
constexpr std::size_t kMaxOpenRecords = 8;

template <class T = void>
using Outcome = platform::Result<T, DatabaseError>;

// One folder's open record: the connection and its compiled statements.
struct OpenRecord {
    explicit OpenRecord(Database db) : db(std::move(db)) {}
    Database db;
    std::optional<DatabaseStatement> lookup, replace, restamp, all;
    std::size_t count = 0;
    // The database file as this process left it; another stamp means it changed behind our back.
    std::optional<FileStamp> lastSeen;
};

struct Records {
    std::mutex mutex;
    std::map<std::string, std::unique_ptr<OpenRecord>> open;  // by FolderKey, under mutex
};

// The folder itself (device and inode), so that two spellings of one folder share one connection: a
// second connection's checkpoints would look to the first like changes behind its back.
std::string FolderKey(const std::filesystem::path& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) return folder.lexically_normal().string();
    return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

Records& TheRecords() {
    static Records records;
    return records;
}

std::filesystem::path DatabasePath(const std::filesystem::path& folder) { return folder / InstalledFiles::kFileName; }
std::filesystem::path LegacyPath(const std::filesystem::path& folder) {
    return folder / InstalledFiles::kLegacyFileName;
}

bool Exists(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found;
}

// ---- Rows ---------------------------------------------------------------------------------------

// Binds name, digest and the four stamp values from parameter `first` on.
void BindEntry(DatabaseStatement& statement, int first, const std::string& name, const std::string& digest,
               const std::optional<FileStamp>& stamp) {
    statement.Bind(first, name).Bind(first + 1, digest);
    if (!stamp) {
        for (int i = 2; i < 6; ++i) statement.BindNull(first + i);
        return;
    }
    // Sizes and inodes are unsigned 64-bit: kept bit for bit in SQLite's signed integers.
    statement.Bind(first + 2, static_cast<std::int64_t>(stamp->size))
        .Bind(first + 3, static_cast<std::int64_t>(stamp->inode))
        .Bind(first + 4, stamp->modifiedNs)
        .Bind(first + 5, stamp->changedNs);
}

// The entry in columns `first` (digest) to first + 4 of the current row.
Entry EntryAt(const DatabaseStatement& row, int first) {
    Entry entry{std::string(row.Text(first)), std::nullopt};
    for (int i = 1; i < 5; ++i) {
        if (row.IsNull(first + i)) return entry;
    }
    entry.stamp = FileStamp{static_cast<std::uint64_t>(row.Int(first + 1)),
                            static_cast<std::uint64_t>(row.Int(first + 2)), row.Int(first + 3), row.Int(first + 4)};
    return entry;
}

// ---- The old record -------------------------------------------------------------------------------

std::optional<FileStamp> StampFromJson(const platform::Json& value) {
    if (!value.is_array() || value.size() != 4) return std::nullopt;
    for (const auto& field : value) {
        if (!field.is_number_integer()) return std::nullopt;
    }
    FileStamp stamp;
    stamp.size = value[0].get<std::uint64_t>();
    stamp.inode = value[1].get<std::uint64_t>();
    stamp.modifiedNs = value[2].get<std::int64_t>();
    stamp.changedNs = value[3].get<std::int64_t>();
    return stamp;
}

// {"files": {"hotfix.dll": "<digest>", ...}, "stamps": {"hotfix.dll": [size, inode, modified ns,
// changed ns], ...}} into `insert`; the number of files, or why the text cannot be carried over.
platform::Result<std::size_t> TryCarryOver(const std::string& text, DatabaseStatement& insert) {
    platform::JsonLimits limits;
    limits.maxBytes = kMaxLegacyBytes;
    limits.maxDepth = 3;
    limits.maxObjectMembers = InstalledFiles::kMaxRecords;
    const auto json = platform::TryParseJson(text, limits);
    if (!json) return json.error();
    if (!json->is_object()) return platform::Error{"not a JSON object"};
    const auto files = json->find("files");
    if (files == json->end() || !files->is_object()) return platform::Error{"no member \"files\""};
    const auto stamps = json->find("stamps");
    const bool hasStamps = stamps != json->end() && stamps->is_object();
    std::size_t carried = 0;
    for (const auto& [name, digest] : files->items()) {
        if (!digest.is_string()) continue;
        std::optional<FileStamp> stamp;
        if (hasStamps) {
            if (const auto found = stamps->find(name); found != stamps->end()) stamp = StampFromJson(*found);
        }
        BindEntry(insert, 1, name, digest.get<std::string>(), stamp);
        if (auto inserted = insert.TryRun(); !inserted) return platform::Error{inserted.error().message};
        ++carried;
    }
    return carried;
}

// Makes the table and carries the old record over, in one transaction that also sets the format: a
// start cut short in the middle sets it all up again.
Outcome<> TrySetUp(Database& db, const std::filesystem::path& folder) {
    if (auto begun = db.TryBegin(); !begun) return begun;
    auto done = [&]() -> Outcome<> {
        if (auto made = db.TryExec(kSchema); !made) return made;
        if (Exists(LegacyPath(folder))) {
            auto insert =
                db.TryPrepare(std::string("INSERT OR REPLACE INTO files(") + kColumns + ") VALUES(?,?,?,?,?,?)");
            if (!insert) return insert.error();
            const auto text = platform::TryReadFile(LegacyPath(folder), kMaxLegacyBytes);
            const auto carried = text ? TryCarryOver(*text, *insert) : platform::Result<std::size_t>(text.error());
            if (carried) {
                Log::Info(Log::Format("InstalledFiles: {0} files carried over from {1}", *carried,
                                      InstalledFiles::kLegacyFileName));
            } else {
                // The files it named are not lost: they are hashed and, unrecorded, installed again.
                Log::Error(std::string("InstalledFiles: ") + InstalledFiles::kLegacyFileName +
                           " cannot be carried over (" + carried.error().message +
                           "); the files it named are checked and installed again");
                if (auto cleared = db.TryExec("DELETE FROM files"); !cleared) return cleared;
            }
        }
        return db.TryExec("PRAGMA user_version = 1");
    }();
    if (!done) {
        db.Rollback();
        return done;
    }
    return db.TryCommit();
}

// ---- Opening --------------------------------------------------------------------------------------

Outcome<std::unique_ptr<OpenRecord>> TryOpenRecord(const std::filesystem::path& folder) {
    auto opened = Database::TryOpen(DatabasePath(folder));
    if (!opened) return opened.error();
    if (auto checked = opened->TryCheck(); !checked) return checked.error();
    auto record = std::make_unique<OpenRecord>(std::move(opened).value());
    Database& db = record->db;
    // A statement failing on a database that passed the check means it is not this record's layout.
    auto notOurs = [&](const DatabaseError& error) {
        return DatabaseError{DatabaseFault::Damaged, error.message + " (not an installed-file record)"};
    };
    auto format = db.TryPrepare("PRAGMA user_version");
    if (!format) return notOurs(format.error());
    auto row = format->TryStep();
    if (!row || !*row) return notOurs(row ? DatabaseError{DatabaseFault::Other, "no format"} : row.error());
    const std::int64_t version = format->Int(0);
    format->Reset();  // NOTE: a statement left running holds the read lock the set-up needs
    if (version > kFormat) {
        return DatabaseError{DatabaseFault::Damaged, Log::Format("{0} has format {1}, newer than this shell's {2}",
                                                                 DatabasePath(folder).string(), version, kFormat)};
    }
    if (version < kFormat) {
        if (auto set = TrySetUp(db, folder); !set) return set.error();
    }
    const std::string select = std::string("SELECT ") + kColumns + " FROM files";
    const std::pair<std::optional<DatabaseStatement>*, std::string> statements[] = {
        {&record->lookup, select + " WHERE name = ?"},
        {&record->replace, std::string("INSERT OR REPLACE INTO files(") + kColumns + ") VALUES(?,?,?,?,?,?)"},
        {&record->restamp,
         "UPDATE files SET size = ?3, inode = ?4, modified = ?5, changed = ?6 WHERE name = ?1 AND digest = ?2"},
        {&record->all, select + " ORDER BY name"},
    };
    for (const auto& [statement, sql] : statements) {
        auto prepared = db.TryPrepare(sql);
        if (!prepared) return notOurs(prepared.error());
        statement->emplace(std::move(prepared).value());
    }
    auto count = db.TryPrepare("SELECT count(*) FROM files");
    if (!count) return notOurs(count.error());
    if (auto counted = count->TryStep(); !counted || !*counted) {
        return counted ? DatabaseError{DatabaseFault::Damaged, "no count"} : counted.error();
    }
    record->count = static_cast<std::size_t>(count->Int(0));
    // Carried over (now or by a start cut short right after): the old file has nothing more to say.
    if (Exists(LegacyPath(folder))) {
        std::error_code ec;
        if (!std::filesystem::remove(LegacyPath(folder), ec)) {
            Log::Warning("InstalledFiles: cannot remove " + LegacyPath(folder).string() + ": " + ec.message());
        }
    }
    return record;
}

// Removes the record's files after `why` (logged at `level`, if given), so its next use makes it anew;
// false when they cannot be removed (logged).
bool StartAnew(const std::filesystem::path& folder, const std::string& why,
               std::optional<platform::LogLevel> level = platform::LogLevel::Error) {
    if (level) {
        Log::Write(*level, "InstalledFiles: " + why +
                               "; the record starts anew (the files it named are checked and installed again)");
    }
    if (Database::TryRemoveFiles(DatabasePath(folder))) return true;
    Log::Error("InstalledFiles: cannot remove " + DatabasePath(folder).string() + " to start the record anew");
    return false;
}

// The folder's open record (opened now if need be), or null: with `create` false when there is no
// record at all, otherwise when it cannot be opened (logged). Called under the records' lock.
OpenRecord* Acquire(Records& records, const std::filesystem::path& folder, bool create) {
    const auto path = DatabasePath(folder);
    const auto key = FolderKey(folder);
    if (const auto found = records.open.find(key); found != records.open.end()) {
        const auto now = platform::TryStampOf(path);
        if (now == found->second->lastSeen) return found->second.get();
        // Removed, replaced or written behind our back: nothing of it is trusted, and this connection
        // must not write its log into it.
        found->second->db.AbandonOnClose();
        records.open.erase(found);
        // A record removed is no record (and says nothing); one changed is reported.
        const auto level = Exists(path) ? std::optional(platform::LogLevel::Warning) : std::nullopt;
        if (!StartAnew(folder, path.string() + " was changed by another program", level)) return nullptr;
    }
    if (!create && !Exists(path) && !Exists(LegacyPath(folder))) return nullptr;
    auto opened = TryOpenRecord(folder);
    if (!opened && opened.error().fault != DatabaseFault::Other) {
        if (!StartAnew(folder, opened.error().message)) return nullptr;
        opened = TryOpenRecord(folder);
    }
    if (!opened) {
        Log::Error("InstalledFiles: " + opened.error().message);
        return nullptr;
    }
    if (records.open.size() >= kMaxOpenRecords) records.open.erase(records.open.begin());
    auto& slot = records.open[key];
    slot = std::move(opened).value();
    slot->lastSeen = platform::TryStampOf(path);
    return slot.get();
}

// After a use of the record: what the file looks like now; a record found damaged on the way is
// closed, removed and started anew at its next use.
template <class T>
void Release(Records& records, const std::filesystem::path& folder, const Outcome<T>& outcome) {
    const auto found = records.open.find(FolderKey(folder));
    if (found == records.open.end()) return;
    if (!outcome && outcome.error().fault == DatabaseFault::Damaged) {
        found->second->db.AbandonOnClose();
        records.open.erase(found);
        (void)StartAnew(folder, outcome.error().message);
        return;
    }
    found->second->lastSeen = platform::TryStampOf(DatabasePath(folder));
}

// Runs `use(record)` on the folder's record under the lock. Reads (`create` false) of a folder without a
// record get `none`. A write that finds the record damaged runs once more on a record started anew.
template <class T, class Use>
Outcome<T> WithRecord(const std::filesystem::path& folder, bool create, T none, Use&& use) {
    auto& records = TheRecords();
    std::lock_guard lock(records.mutex);
    for (int attempt = 0;; ++attempt) {
        OpenRecord* record = Acquire(records, folder, create);
        if (!record) {
            if (!create) return none;
            return DatabaseError{DatabaseFault::Other, "the record cannot be opened (see above)"};
        }
        Outcome<T> outcome = use(*record);
        Release(records, folder, outcome);
        const bool again = create && attempt == 0 && !outcome && outcome.error().fault == DatabaseFault::Damaged;
        if (!again) return outcome;
    }
}

// Steps `statement` through its rows, handing each to `row`; reset afterwards.
template <class Row>
Outcome<> TryEachRow(DatabaseStatement& statement, Row&& row) {
    for (;;) {
        auto step = statement.TryStep();
        if (!step || !*step) {
            statement.Reset();
            if (!step) return step.error();
            return {};
        }
        row(statement);
    }
}

Outcome<std::optional<Entry>> TryLookup(OpenRecord& record, const std::string& name) {
    std::optional<Entry> entry;
    auto looked =
        TryEachRow(record.lookup->Bind(1, name), [&](const DatabaseStatement& row) { entry = EntryAt(row, 1); });
    if (!looked) return looked.error();
    return entry;
}

// Logs a failed read and returns what a missing record reads as.
template <class T>
T ReadOr(Outcome<T> outcome, T none) {
    if (outcome) return std::move(outcome).value();
    if (outcome.error().fault == DatabaseFault::Other) Log::Error("InstalledFiles: " + outcome.error().message);
    return none;
}

// Names what a log line is about: a count of 1 gives the file's own name, a count of 3 gives "3
// files".
std::string BatchName(std::size_t count, const std::string& first) {
    return count == 1 ? first : std::to_string(count) + " files";
}

}  // namespace

std::optional<std::string> InstalledFiles::Snapshot::TrustedDigest(const std::string& name,
                                                                   const std::optional<FileStamp>& current) const {
    const auto it = files.find(name);
    if (it == files.end() || !it->second.Vouches(current)) return std::nullopt;
    return it->second.digest;
}

std::map<std::string, std::string> InstalledFiles::Read(const std::filesystem::path& persistentFolder) {
    std::map<std::string, std::string> digests;
    for (auto& [name, entry] : ReadSnapshot(persistentFolder).files)
        digests.emplace_hint(digests.end(), name, std::move(entry.digest));
    return digests;
}

InstalledFiles::Snapshot InstalledFiles::ReadSnapshot(const std::filesystem::path& persistentFolder) {
    auto outcome = WithRecord(persistentFolder, false, Snapshot{}, [](OpenRecord& record) -> Outcome<Snapshot> {
        Snapshot snapshot;
        auto read = TryEachRow(*record.all, [&](const DatabaseStatement& row) {
            snapshot.files.emplace_hint(snapshot.files.end(), std::string(row.Text(0)), EntryAt(row, 1));
        });
        if (!read) return read.error();
        return snapshot;
    });
    return ReadOr(std::move(outcome), Snapshot{});
}

std::vector<std::optional<InstalledFiles::Entry>> InstalledFiles::ReadEntries(
    const std::filesystem::path& persistentFolder, const std::vector<std::string>& names) {
    std::vector<std::optional<Entry>> entries(names.size());
    if (!ReadEntries(
            persistentFolder, names.size(), [&](std::size_t i) -> std::string_view { return names[i]; },
            [&](std::size_t i, Entry entry) { entries[i] = std::move(entry); })) {
        entries.assign(names.size(), std::nullopt);
    }
    return entries;
}

bool InstalledFiles::ReadEntries(const std::filesystem::path& persistentFolder, std::size_t count,
                                 const std::function<std::string_view(std::size_t)>& nameAt,
                                 const std::function<void(std::size_t, Entry)>& found) {
    auto outcome = WithRecord(persistentFolder, false, true, [&](OpenRecord& record) -> Outcome<bool> {
        // Few names among many files: one lookup each. Otherwise one pass over the record, keeping only
        // an index of the names asked for.
        if (count * 16 < record.count) {
            for (std::size_t i = 0; i < count; ++i) {
                const std::string name(nameAt(i));
                if (name.empty()) continue;
                auto entry = TryLookup(record, name);
                if (!entry) return entry.error();
                if (*entry) found(i, std::move(**entry));
            }
            return true;
        }
        // The names' index: open addressing over their first indices (1 + index, 0 free), at most half
        // full; each name's later indices chained in sameName.
        constexpr std::uint32_t kLast = 0xFFFFFFFFu;
        if (count >= kLast) return DatabaseError{DatabaseFault::Other, "too many names asked for"};
        std::size_t slotCount = 16;
        while (slotCount < count * 2) slotCount *= 2;
        std::vector<std::uint32_t> slots(slotCount, 0);
        const std::size_t mask = slotCount - 1;
        auto slotOf = [&](std::string_view name) {
            std::size_t s = std::hash<std::string_view>{}(name) & mask;
            while (slots[s] != 0 && nameAt(slots[s] - 1) != name) s = (s + 1) & mask;
            return s;
        };
        std::vector<std::uint32_t> sameName(count, kLast), lastOfName(count, kLast);
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t s = slotOf(nameAt(i));
            if (slots[s] == 0) {
                slots[s] = static_cast<std::uint32_t>(i + 1);
                continue;
            }
            const std::uint32_t first = slots[s] - 1;
            sameName[lastOfName[first] == kLast ? first : lastOfName[first]] = static_cast<std::uint32_t>(i);
            lastOfName[first] = static_cast<std::uint32_t>(i);
        }
        lastOfName = {};
        auto read = TryEachRow(*record.all, [&](const DatabaseStatement& row) {
            const std::size_t s = slotOf(row.Text(0));
            if (slots[s] == 0) return;
            const Entry entry = EntryAt(row, 1);
            for (std::uint32_t i = slots[s] - 1; i != kLast; i = sameName[i]) found(i, entry);
        });
        if (!read) return read.error();
        return true;
    });
    return ReadOr(std::move(outcome), false);
}

std::optional<std::string> InstalledFiles::DigestOf(const std::filesystem::path& persistentFolder,
                                                    const std::string& name) {
    auto outcome = WithRecord(persistentFolder, false, std::optional<Entry>{},
                              [&](OpenRecord& record) { return TryLookup(record, name); });
    auto entry = ReadOr(std::move(outcome), std::optional<Entry>{});
    if (!entry) return std::nullopt;
    return std::move(entry->digest);
}

bool InstalledFiles::Record(const std::filesystem::path& persistentFolder, const std::string& name,
                            const std::string& digest) {
    return RecordAll(persistentFolder, {{name, digest}});
}

bool InstalledFiles::RecordAll(const std::filesystem::path& persistentFolder,
                               const std::map<std::string, std::string>& batch) {
    if (batch.empty()) return true;
    const std::string what = BatchName(batch.size(), batch.begin()->first);
    for (const auto& [name, digest] : batch) {
        if (recordFaultForTests && recordFaultForTests(name)) {
            Log::Error("InstalledFiles: cannot record " + what + ": injected write failure");
            return false;
        }
    }
    auto outcome = WithRecord(persistentFolder, true, false, [&](OpenRecord& record) -> Outcome<bool> {
        if (auto begun = record.db.TryBegin(); !begun) return begun.error();
        auto written = [&]() -> Outcome<std::size_t> {
            std::size_t added = 0;
            for (const auto& [name, digest] : batch) {
                auto existing = TryLookup(record, name);
                if (!existing) return existing.error();
                if (!*existing) ++added;
                BindEntry(*record.replace, 1, name, digest, platform::TryStampOf(persistentFolder / name));
                if (auto replaced = record.replace->TryRun(); !replaced) return replaced.error();
            }
            if (record.count + added > kMaxRecords) {
                return DatabaseError{DatabaseFault::Other,
                                     Log::Format("the record would hold {0} files, more than the limit of {1}",
                                                 record.count + added, kMaxRecords)};
            }
            return added;
        }();
        if (!written) {
            record.db.Rollback();
            return written.error();
        }
        if (auto committed = record.db.TryCommit(); !committed) return committed.error();
        record.count += *written;
        return true;
    });
    if (!outcome) Log::Error("InstalledFiles: cannot record " + what + ": " + outcome.error().message);
    return outcome.has_value();
}

bool InstalledFiles::AddStamps(const std::filesystem::path& persistentFolder,
                               const std::map<std::string, std::pair<std::string, FileStamp>>& verified) {
    if (verified.empty()) return true;
    auto outcome = WithRecord(persistentFolder, false, true, [&](OpenRecord& record) -> Outcome<bool> {
        if (auto begun = record.db.TryBegin(); !begun) return begun.error();
        for (const auto& [name, checked] : verified) {
            BindEntry(*record.restamp, 1, name, checked.first, checked.second);
            if (auto stamped = record.restamp->TryRun(); !stamped) {
                record.db.Rollback();
                return stamped.error();
            }
        }
        if (auto committed = record.db.TryCommit(); !committed) return committed.error();
        return true;
    });
    if (!outcome) {
        Log::Error("InstalledFiles: cannot record the stamps of " +
                   BatchName(verified.size(), verified.begin()->first) + ": " + outcome.error().message);
    }
    return outcome.has_value();
}

void InstalledFiles::CloseAll() {
    auto& records = TheRecords();
    std::lock_guard lock(records.mutex);
    records.open.clear();
}

}  // namespace Redizad
