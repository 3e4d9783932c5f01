#include "platform/engine/PreferenceStore.h"

#include <sqlite3.h>

#include <map>
#include <variant>

#include "platform/engine/Log.h"

namespace platform {

// Values are cached in memory; SQLite holds them across processes. Keys and values are always bound
// as parameters, never spliced into the SQL.
struct PreferenceStore::Impl {
    using Value = std::variant<int, float, std::string>;
    sqlite3* db = nullptr;
    std::map<std::string, Value> values;

    void Exec(const char* sql) {
        if (!db) return;
        char* message = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
            Log::Error(std::string("PreferenceStore: ") + (message ? message : "sqlite error"));
            sqlite3_free(message);
        }
    }

    void Write(const std::string& key, const Value& value) {
        if (!db) return;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO prefs(key, kind, ivalue, fvalue, svalue) VALUES(?,?,?,?,?)",
                               -1, &stmt, nullptr) != SQLITE_OK) {
            Log::Error(std::string("PreferenceStore: ") + sqlite3_errmsg(db));
            return;
        }
        sqlite3_bind_text(stmt, 1, key.c_str(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(stmt, 2, static_cast<int>(value.index()));
        if (auto* i = std::get_if<int>(&value)) sqlite3_bind_int(stmt, 3, *i);
        if (auto* f = std::get_if<float>(&value)) sqlite3_bind_double(stmt, 4, *f);
        if (auto* s = std::get_if<std::string>(&value)) {
            sqlite3_bind_text(stmt, 5, s->c_str(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
        }
        if (sqlite3_step(stmt) != SQLITE_DONE) Log::Error(std::string("PreferenceStore: ") + sqlite3_errmsg(db));
        sqlite3_finalize(stmt);
    }

    void Remove(const std::string* key) {
        if (!db) return;
        sqlite3_stmt* stmt = nullptr;
        const char* sql = key ? "DELETE FROM prefs WHERE key = ?" : "DELETE FROM prefs";
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) return;
        if (key) sqlite3_bind_text(stmt, 1, key->c_str(), static_cast<int>(key->size()), SQLITE_TRANSIENT);
        sqlite3_step(stmt);
        sqlite3_finalize(stmt);
    }

    void Load() {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT key, kind, ivalue, fvalue, svalue FROM prefs", -1, &stmt, nullptr) != SQLITE_OK) {
            return;
        }
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            const std::string key = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            switch (sqlite3_column_int(stmt, 1)) {
                case 0: values[key] = sqlite3_column_int(stmt, 2); break;
                case 1: values[key] = static_cast<float>(sqlite3_column_double(stmt, 3)); break;
                default: {
                    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 4));
                    values[key] = std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, 4)));
                }
            }
        }
        sqlite3_finalize(stmt);
    }
};

PreferenceStore::PreferenceStore(const std::filesystem::path& file) : impl(std::make_unique<Impl>()) {
    if (file.empty()) return;
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    if (sqlite3_open(file.string().c_str(), &impl->db) != SQLITE_OK) {
        Log::Error("PreferenceStore: cannot open " + file.string() + "; preferences kept in memory only");
        sqlite3_close(impl->db);
        impl->db = nullptr;
        return;
    }
    sqlite3_busy_timeout(impl->db, 2000);
    impl->Exec("PRAGMA journal_mode=WAL");
    impl->Exec("PRAGMA synchronous=NORMAL");
    // A deleted value (a password moved to the credential store) must not linger in free pages.
    impl->Exec("PRAGMA secure_delete=ON");
    impl->Exec("CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY, kind INTEGER, ivalue INTEGER, fvalue REAL, svalue TEXT)");
    impl->Load();
}

PreferenceStore::~PreferenceStore() {
    if (impl->db) sqlite3_close(impl->db);
}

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

void PreferenceStore::Save() { impl->Exec("PRAGMA wal_checkpoint(PASSIVE)"); }

}  // namespace platform
