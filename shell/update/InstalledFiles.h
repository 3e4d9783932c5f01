#pragma once
// The record of every file the update pipeline installed in the persistent data folder (extracted from
// the shipped archive or downloaded and verified): its SHA-1 and its stamp, one row per file of the
// database "installed.sqlite" in that folder. A file is recorded only once it is durable, and each
// change of the record is one transaction on disk before it returns (a batch of files, or one download),
// so the record holds a batch completely or not at all. Looking up or recording one file costs the
// same whatever the number of files recorded, up to kMaxRecords; a batch that would pass the limit is
// refused as a whole (logged), the record stays as it was.
//
// The module host refuses a "hotfix.dll" whose digest differs from its record here, so the pipeline
// treats a file without a matching record as not installed (see LocalDigests) and installs it again: a
// start cut short between a file and its record, or a lost record, heals at the next start. A record
// that cannot be read (not a database, damaged pages, a symbolic link or other foreign file at its
// name) is removed and started anew, with an error logged: the files it named are hashed and
// installed again.
//
// The stamps let a start skip hashing: a file whose stamp is still the one recorded with its digest
// holds the recorded bytes (Entry::Vouches). Only the pipeline writes these files, and each is complete
// before it is stamped; an entry without a stamp (or with one that no longer fits) simply means the
// file is hashed.
//
// The record of earlier versions, "installed.json", is carried over when the database is made, then
// removed. Thread-safe: the extraction worker, the pool and the main thread may use it at once. The
// database stays open for the process, and is opened again when its file is replaced or removed.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/files/FileStamp.h"

namespace Redizad {

class InstalledFiles final {
public:
    static constexpr const char* kFileName = "installed.sqlite";
    static constexpr const char* kLegacyFileName = "installed.json";
    // Files the record holds at most (a real game ships up to some hundred thousand).
    static constexpr std::size_t kMaxRecords = 250000;

    // One recorded file: its digest and the stamp it had when it was recorded (none in older records).
    struct Entry {
        std::string digest;
        std::optional<platform::FileStamp> stamp;
        // True when the file's `current` stamp is the one recorded with the digest, so the file is
        // untouched since and holds the recorded bytes; false: hash it.
        bool Vouches(const std::optional<platform::FileStamp>& current) const {
            return stamp && current && *stamp == *current;
        }
    };
    // The whole record as read at one moment.
    struct Snapshot {
        std::map<std::string, Entry> files;
        // The recorded digest of `name` when the record vouches for its `current` stamp; nullopt: hash it.
        std::optional<std::string> TrustedDigest(const std::string& name,
                                                 const std::optional<platform::FileStamp>& current) const;
    };

    // Every recorded file name and digest; empty when there is no record or it cannot be read.
    static std::map<std::string, std::string> Read(const std::filesystem::path& persistentFolder);
    static Snapshot ReadSnapshot(const std::filesystem::path& persistentFolder);
    // The entries of `names` (one per name, in order; nullopt for a name never recorded), read at one
    // moment; holds only what it returns, whatever the size of the record.
    static std::vector<std::optional<Entry>> ReadEntries(const std::filesystem::path& persistentFolder,
                                                         const std::vector<std::string>& names);
    // The same, handed over one by one: found(i, entry) for each of the `count` names (nameAt(i);
    // fewer than 2^32) that
    // has an entry, without holding them. False when the record could not be read (logged): no entry
    // then counts, whatever `found` was given before.
    static bool ReadEntries(const std::filesystem::path& persistentFolder, std::size_t count,
                            const std::function<std::string_view(std::size_t)>& nameAt,
                            const std::function<void(std::size_t, Entry)>& found);
    // The recorded digest of one file; nullopt when it was never installed by the pipeline.
    static std::optional<std::string> DigestOf(const std::filesystem::path& persistentFolder, const std::string& name);
    // Records (or replaces) a file's digest, with the file's stamp as it is now. False when the record
    // could not be written (the reason is logged).
    static bool Record(const std::filesystem::path& persistentFolder, const std::string& name,
                       const std::string& digest);
    // Records a batch of files (name to digest) in one transaction; all or none. The caller has made the
    // files durable first and passes the digests of their bytes.
    static bool RecordAll(const std::filesystem::path& persistentFolder,
                          const std::map<std::string, std::string>& batch);
    // Sets the stamps of entries that lack a fitting one, for files just hashed to exactly their recorded
    // digest (name to digest and the stamp the file had throughout the hashing). An entry whose digest
    // is no longer that one is left as it is. False when the record could not be written (logged).
    static bool AddStamps(const std::filesystem::path& persistentFolder,
                          const std::map<std::string, std::pair<std::string, platform::FileStamp>>& verified);

    // Closes every open record, as the end of the process does; the next use opens it again.
    static void CloseAll();

    // Tests only: returning true for a file name makes recording it fail, as a full disk would.
    static inline std::function<bool(const std::string& name)> recordFaultForTests;
};

}  // namespace Redizad
