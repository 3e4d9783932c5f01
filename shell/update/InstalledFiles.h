#pragma once
// The record of every file the update pipeline installed in the persistent data folder (extracted from
// the shipped archive or downloaded and verified), with its SHA-1: "installed.json" in that folder,
// {"files": {"hotfix.dll": "<40 upper-case hex>", ...}}. It is replaced atomically (temporary file,
// flush, rename), so a reader sees either the old or the new record, never a torn one. The module host
// refuses a "hotfix.dll" whose digest differs from its record here, so the pipeline treats a file
// without a matching record as not installed (see LocalDigests) and installs it again: a start cut
// short between a file and its record, or a lost or torn record, heals at the next start.
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace Redizad {

class InstalledFiles final {
public:
    static constexpr const char* kFileName = "installed.json";

    // Every recorded file name and digest; empty when the record is missing or unreadable.
    static std::map<std::string, std::string> Read(const std::filesystem::path& persistentFolder);
    // The recorded digest of one file; nullopt when it was never installed by the pipeline.
    static std::optional<std::string> DigestOf(const std::filesystem::path& persistentFolder, const std::string& name);
    // Records (or replaces) a file's digest. Safe to call from the extraction worker and the main
    // thread at once. False when the record could not be written (the reason is logged).
    static bool Record(const std::filesystem::path& persistentFolder, const std::string& name, const std::string& digest);

    // Tests only: returning true for a file name makes recording it fail, as a full disk would.
    static inline std::function<bool(const std::string& name)> recordFaultForTests;
};

}  // namespace Redizad
