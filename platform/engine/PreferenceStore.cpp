#include "platform/engine/PreferenceStore.h"

#include <map>
#include <optional>
#include <variant>

#include "platform/database/Database.h"
#include "platform/engine/Log.h"

namespace platform {

// Values are cached in memory; SQLite holds them across processes. Keys and values are always bound
// as parameters, never spliced into the SQL.
struct PreferenceStore::Impl {
    using Value = std::variant<int, float, std::string>;
    std::optional<Database> db;  // none: in memory only
    std::map<std::string, Value> values;

    static void Report(const DatabaseError& error) { Log::Error("PreferenceStore: " + error.message); }

    void Exec(const char* sql) {
        if (!db) return;
        if (auto done = db->TryExec(sql); !done) Report(done.error());
    }

    // Runs `sql` with `bind` applied to it; failures are logged.
    template <class Bind>
    void Run(const char* sql, Bind&& bind) {
        if (!db) return;
        auto statement = db->TryPrepare(sql);
        if (!statement) return Report(statement.error());
        bind(*statement);
        if (auto done = statement->TryRun(); !done) Report(done.error());
    }

    void Write(const std::string& key, const Value& value) {
        Run("INSERT OR REPLACE INTO prefs(key, kind, ivalue, fvalue, svalue) VALUES(?,?,?,?,?)",
            [&](DatabaseStatement& statement) {
                statement.Bind(1, key).Bind(2, static_cast<std::int64_t>(value.index()));
                if (auto* i = std::get_if<int>(&value)) statement.Bind(3, static_cast<std::int64_t>(*i));
                if (auto* f = std::get_if<float>(&value)) statement.Bind(4, static_cast<double>(*f));
                if (auto* s = std::get_if<std::string>(&value)) statement.Bind(5, *s);
            });
    }

    void Remove(const std::string* key) {
        Run(key ? "DELETE FROM prefs WHERE key = ?" : "DELETE FROM prefs", [&](DatabaseStatement& statement) {
            if (key) statement.Bind(1, *key);
        });
    }

    void Load() {
        auto statement = db->TryPrepare("SELECT key, kind, ivalue, fvalue, svalue FROM prefs");
        if (!statement) return Report(statement.error());
        for (;;) {
            auto row = statement->TryStep();
            if (!row) return Report(row.error());
            if (!*row) return;
            if (statement->IsNull(0)) continue;  // a row without a key (a damaged file) names nothing
            const std::string key(statement->Text(0));
            switch (statement->Int(1)) {
                case 0: values[key] = static_cast<int>(statement->Int(2)); break;
                case 1: values[key] = static_cast<float>(statement->Real(3)); break;
                default: values[key] = std::string(statement->Text(4));
            }
        }
    }
};

PreferenceStore::PreferenceStore(const std::filesystem::path& file) : impl(std::make_unique<Impl>()) {
    if (file.empty()) return;
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    // A killed process must keep what was set, but a power loss may take the last values back; a deleted
    // value (a password moved to the credential store) must not linger in free pages.
    Database::Options options;
    options.durableCommits = false;
    options.secureDelete = true;
    auto opened = Database::TryOpen(file, options);
    if (!opened) {
        Log::Error("PreferenceStore: " + opened.error().message + "; preferences kept in memory only");
        return;
    }
    impl->db = std::move(opened).value();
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
