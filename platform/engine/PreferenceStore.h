#pragma once
// The persistent preference store: int, float and string values by key, backed by SQLite in the home
// folder. Every Set is written through at once, so a value survives a killed process even before Save();
// Save() is kept for callers that mark a checkpoint. A deleted value is scrubbed from the files. With an
// empty path the store lives in memory only, and so does a store whose file cannot be opened (logged as
// an error): a symbolic link planted at its name, or at one of SQLite's files beside it, is refused,
// never written through; a file that is not a database is left as it is.
#include <filesystem>
#include <memory>
#include <string>

namespace platform {

class PreferenceStore final {
public:
    explicit PreferenceStore(const std::filesystem::path& file);
    ~PreferenceStore();
    PreferenceStore(const PreferenceStore&) = delete;
    PreferenceStore& operator=(const PreferenceStore&) = delete;

    int GetInt(const std::string& key, int defaultValue = 0) const;
    float GetFloat(const std::string& key, float defaultValue = 0) const;
    std::string GetString(const std::string& key, const std::string& defaultValue = {}) const;
    void SetInt(const std::string& key, int value);
    void SetFloat(const std::string& key, float value);
    void SetString(const std::string& key, const std::string& value);
    bool HasKey(const std::string& key) const;
    void DeleteKey(const std::string& key);
    void DeleteAll();
    void Save();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

}  // namespace platform
