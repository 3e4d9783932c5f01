/*
 * Keeps preferences in an in-memory map and mirrors changes into a SQLite table. The constructor
 * opens the file, creates the table and loads its rows into the map. From then on the getters read
 * the map alone, while the setters change the map first and then write the row. When no database
 * is open, the same calls work on the map and skip the SQL.
 */
#include "platform/engine/PreferenceStore.h"

#include <sqlite3.h>

#include <map>
#include <variant>

#include "platform/engine/Log.h"

namespace platform {

namespace {

struct DatabaseCloser {
    // sqlite3_close refuses to close a connection that still has unfinalized statements, so Write,
    // Remove and Load each hold theirs in a local that is finalized on return.
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

}  // namespace

// Values are cached in memory; SQLite holds them across processes. Keys and values are always bound
// as parameters, never spliced into the SQL.
struct PreferenceStore::Impl {
    using Value = std::variant<int, float, std::string>;
    std::unique_ptr<sqlite3, DatabaseCloser> db;  // null: in memory only
    std::map<std::string, Value> values;

    // The compiled statement, or null (logged) when it cannot be compiled.
    Statement Prepare(const char* sql) {
        // An open db is required here: Write and Remove test for it first, and the constructor
        // calls Load only after a successful open.
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db.get(), sql, -1, &stmt, nullptr) != SQLITE_OK) {
            Log::Error(std::string("PreferenceStore: ") + sqlite3_errmsg(db.get()));
            sqlite3_finalize(stmt);
            return nullptr;
        }
        return Statement(stmt);
    }

    void Exec(const char* sql) {
        if (!db) return;
        char* message = nullptr;
        if (sqlite3_exec(db.get(), sql, nullptr, nullptr, &message) != SQLITE_OK) {
            Log::Error(std::string("PreferenceStore: ") + (message ? message : "sqlite error"));
            sqlite3_free(message);
        }
    }

    void Write(const std::string& key, const Value& value) {
        if (!db) return;
        const Statement statement =
            Prepare("INSERT OR REPLACE INTO prefs(key, kind, ivalue, fvalue, svalue) VALUES(?,?,?,?,?)");
        if (!statement) return;
        sqlite3_stmt* stmt = statement.get();
        sqlite3_bind_text(stmt, 1, key.c_str(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        // The variant's index is the stored kind: 0 for int, 1 for float, 2 for string. Load
        // switches on the same numbers, so reordering Value would misread existing files.
        // SetInt("n", 5) stores kind 0 and ivalue 5 and leaves fvalue and svalue NULL.
        sqlite3_bind_int(stmt, 2, static_cast<int>(value.index()));
        if (auto* i = std::get_if<int>(&value)) sqlite3_bind_int(stmt, 3, *i);
        if (auto* f = std::get_if<float>(&value)) sqlite3_bind_double(stmt, 4, *f);
        if (auto* s = std::get_if<std::string>(&value)) {
            sqlite3_bind_text(stmt, 5, s->c_str(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
        }
        if (sqlite3_step(stmt) != SQLITE_DONE) {
            Log::Error(std::string("PreferenceStore: ") + sqlite3_errmsg(db.get()));
        }
    }

    // A null key deletes all rows; otherwise only the row of that key goes.
    void Remove(const std::string* key) {
        if (!db) return;
        const Statement statement = Prepare(key ? "DELETE FROM prefs WHERE key = ?" : "DELETE FROM prefs");
        if (!statement) return;
        sqlite3_stmt* stmt = statement.get();
        if (key) sqlite3_bind_text(stmt, 1, key->c_str(), static_cast<int>(key->size()), SQLITE_TRANSIENT);
        sqlite3_step(stmt);
    }

    void Load() {
        const Statement statement = Prepare("SELECT key, kind, ivalue, fvalue, svalue FROM prefs");
        if (!statement) return;
        sqlite3_stmt* stmt = statement.get();
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            const auto* keyText = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            if (!keyText) continue;  // a row without a key (a damaged file) names nothing
            const std::string key = keyText;
            switch (sqlite3_column_int(stmt, 1)) {
                case 0: values[key] = sqlite3_column_int(stmt, 2); break;
                case 1: values[key] = static_cast<float>(sqlite3_column_double(stmt, 3)); break;
                // Kind 2 and any unknown kind are read as text. The text is fetched before
                // sqlite3_column_bytes, so the length is that of the UTF-8 form; a NULL column has
                // length 0 and gives an empty string.
                default: {
                    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 4));
                    values[key] = std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, 4)));
                }
            }
        }
    }
};

PreferenceStore::PreferenceStore(const std::filesystem::path& file) : impl(std::make_unique<Impl>()) {
    // db stays null here, which is the in-memory mode that Exec, Write and Remove test for.
    if (file.empty()) return;
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    sqlite3* opened = nullptr;
    const int status = sqlite3_open(file.string().c_str(), &opened);
    impl->db.reset(opened);  // sqlite3_open may hand out a handle even when it fails
    if (status != SQLITE_OK) {
        Log::Error("PreferenceStore: cannot open " + file.string() + "; preferences kept in memory only");
        impl->db.reset();
        return;
    }
    sqlite3_busy_timeout(impl->db.get(), 2000);
    impl->Exec("PRAGMA journal_mode=WAL");
    impl->Exec("PRAGMA synchronous=NORMAL");
    // A deleted value (a password moved to the credential store) must not linger in free pages.
    impl->Exec("PRAGMA secure_delete=ON");
    // The table must exist before Load selects from it. The primary key is what makes INSERT OR
    // REPLACE overwrite a value instead of adding a second row.
    impl->Exec("CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY, kind INTEGER, ivalue INTEGER, fvalue REAL, svalue TEXT)");
    impl->Load();
}

PreferenceStore::~PreferenceStore() = default;

// A key that holds another type counts as missing: after SetInt("n", 3), GetFloat("n", 0.5f)
// returns 0.5, not 3. GetFloat and GetString follow the same rule.
int PreferenceStore::GetInt(const std::string& key, int defaultValue) const {
    auto it = impl->values.find(key);
    if (it == impl->values.end()) return defaultValue;
    if (auto* i = std::get_if<int>(&it->second)) return *i;
    return defaultValue;
}

float PreferenceStore::GetFloat(const std::string& key, float defaultValue) const {
    auto it = impl->values.find(key);
    if (it == impl->values.end()) return defaultValue;
    if (auto* f = std::get_if<float>(&it->second)) return *f;
    return defaultValue;
}

std::string PreferenceStore::GetString(const std::string& key, const std::string& defaultValue) const {
    auto it = impl->values.find(key);
    if (it == impl->values.end()) return defaultValue;
    if (auto* s = std::get_if<std::string>(&it->second)) return *s;
    return defaultValue;
}

// The map is changed first, so when the write fails this process still reads the new value.
// Setting a key with another type replaces the old type as well.
void PreferenceStore::SetInt(const std::string& key, int value) {
    impl->values[key] = value;
    impl->Write(key, value);
}

void PreferenceStore::SetFloat(const std::string& key, float value) {
    impl->values[key] = value;
    impl->Write(key, value);
}

void PreferenceStore::SetString(const std::string& key, const std::string& value) {
    impl->values[key] = value;
    impl->Write(key, value);
}

bool PreferenceStore::HasKey(const std::string& key) const { return impl->values.count(key) != 0; }

void PreferenceStore::DeleteKey(const std::string& key) {
    impl->values.erase(key);
    impl->Remove(&key);
    // Nor in the write-ahead log: fold it into the (zeroed) database and empty it.
    impl->Exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

void PreferenceStore::DeleteAll() {
    impl->values.clear();
    impl->Remove(nullptr);
}

// PASSIVE moves what it can from the log into the database without waiting for other connections,
// unlike the TRUNCATE in DeleteKey.
void PreferenceStore::Save() { impl->Exec("PRAGMA wal_checkpoint(PASSIVE)"); }

}  // namespace platform
