#pragma once
// The record of every file the update pipeline installed in the persistent data folder (extracted from
// the shipped archive or downloaded and verified), with its SHA-1: "installed.json" in that folder,
// {"files": {"hotfix.dll": "<40 upper-case hex>", ...}, "stamps": {"hotfix.dll": [size, inode,
// modified ns, changed ns], ...}}. It is replaced atomically (temporary file, flush, rename), so a reader
// sees either the old or the new record, never a torn one. The module host refuses a "hotfix.dll" whose
// digest differs from its record here, so the pipeline treats a file without a matching record as not
// installed (see LocalDigests) and installs it again: a start cut short between a file and its record,
// or a lost or torn record, heals at the next start.
//
// The stamps let a start skip hashing: a file whose stamp is still the one recorded with its digest
// holds the recorded bytes (TrustedDigest). Only the pipeline writes these files, and each is complete
// before it is stamped; a record without stamps (or with a stamp that no longer fits) simply means the
// file is hashed.
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "platform/files/FileStamp.h"

namespace Redizad {

class InstalledFiles final {
public:
    static constexpr const char* kFileName = "installed.json";

    // One recorded file: its digest and the stamp it had when it was recorded (none in older records).
    struct Entry {
        std::string digest;
        std::optional<platform::FileStamp> stamp;
    };
    // The whole record as read at one moment.
    struct Snapshot {
        std::map<std::string, Entry> files;
        // The recorded digest of `name` when the file's `current` stamp is the one recorded with it, so
        // the file is untouched since; nullopt: hash it.
        std::optional<std::string> TrustedDigest(const std::string& name,
                                                 const std::optional<platform::FileStamp>& current) const;
    };

    // Every recorded file name and digest; empty when the record is missing or unreadable.
    static std::map<std::string, std::string> Read(const std::filesystem::path& persistentFolder);
    static Snapshot ReadSnapshot(const std::filesystem::path& persistentFolder);
    // The recorded digest of one file; nullopt when it was never installed by the pipeline.
    static std::optional<std::string> DigestOf(const std::filesystem::path& persistentFolder, const std::string& name);
    // Records (or replaces) a file's digest, with the file's stamp as it is now. Safe to call from the
    // extraction worker and the main thread at once. False when the record could not be written (the
    // reason is logged).
    static bool Record(const std::filesystem::path& persistentFolder, const std::string& name, const std::string& digest);
    // Records a batch of files (name to digest) in one write of the record; all or none. The caller has
    // made the files durable first and passes the digests of their bytes.
    static bool RecordAll(const std::filesystem::path& persistentFolder, const std::map<std::string, std::string>& batch);
    // Sets the stamps of entries that lack a fitting one, for files just hashed to exactly their recorded
    // digest (name to digest and the stamp the file had throughout the hashing). An entry whose digest
    // is no longer that one is left as it is. False when the record could not be written (logged).
    static bool AddStamps(const std::filesystem::path& persistentFolder,
                          const std::map<std::string, std::pair<std::string, platform::FileStamp>>& verified);

    // Tests only: returning true for a file name makes recording it fail, as a full disk would.
    static inline std::function<bool(const std::string& name)> recordFaultForTests;
};

}  // namespace Redizad
