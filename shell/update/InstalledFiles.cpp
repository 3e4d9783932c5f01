/*
 * Keeps the installed-file record as a JSON file that is read and rewritten whole. Both writers
 * follow one path under one process-wide mutex: parse the current record, change entries in
 * memory, then replace the file through an atomic write. The readers take the same mutex for the
 * read alone and work on their own copy afterwards. A missing or unparsable record counts as an
 * empty one, so reading has no error result, while a failed write is logged and returned as false.
 */
#include "shell/update/InstalledFiles.h"

#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/engine/Log.h"
#include "platform/files/AtomicFile.h"
#include "platform/json/Json.h"

namespace Redizad {

namespace {

using platform::FileStamp;

// Serves all folders and is not recursive, so code that holds it must call ReadUnlocked and
// WriteUnlocked, not the public readers, which would lock it a second time.
std::mutex& RecordMutex() {
    static std::mutex mutex;
    return mutex;
}

// The four numbers are positional, in the order WriteUnlocked emits them: size, inode, modified,
// changed. A wrong count or a non-integer gives nullopt, which costs the file its stamp but not
// its digest.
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

// The caller holds RecordMutex. Damage is dropped at the smallest level possible: a bad top level
// or "files" member empties the snapshot, a non-string digest loses that one entry, and a bad
// stamp leaves its entry with a digest only.
InstalledFiles::Snapshot ReadUnlocked(const std::filesystem::path& folder) {
    InstalledFiles::Snapshot snapshot;
    std::ifstream in(folder / InstalledFiles::kFileName, std::ios::binary);
    if (!in) return snapshot;
    std::ostringstream text;
    text << in.rdbuf();
    const auto json = platform::TryParseJson(text.str());
    if (!json || !json->is_object()) return snapshot;
    const auto list = json->find("files");
    if (list == json->end() || !list->is_object()) return snapshot;
    const auto stamps = json->find("stamps");
    const bool hasStamps = stamps != json->end() && stamps->is_object();
    for (const auto& [name, digest] : list->items()) {
        if (!digest.is_string()) continue;
        auto& entry = snapshot.files[name];
        entry.digest = digest.get<std::string>();
        if (!hasStamps) continue;
        if (const auto stamp = stamps->find(name); stamp != stamps->end()) entry.stamp = StampFromJson(*stamp);
    }
    return snapshot;
}

// The caller holds RecordMutex and passes the complete map, because whatever is not in it
// disappears from the record. `what` is used only in the error log.
bool WriteUnlocked(const std::filesystem::path& folder, const std::map<std::string, InstalledFiles::Entry>& files,
                   const std::string& what, bool faulted) {
    platform::Json json = {{"files", platform::Json::object()}, {"stamps", platform::Json::object()}};
    for (const auto& [name, entry] : files) {
        json["files"][name] = entry.digest;
        // An entry without a stamp is left out of "stamps" altogether, and ReadUnlocked turns that
        // absence back into an empty stamp.
        if (const auto& s = entry.stamp) json["stamps"][name] = {s->size, s->inode, s->modifiedNs, s->changedNs};
    }
    const auto written = faulted ? platform::Status<>(platform::Error{"injected write failure"})
                                 : platform::TryWriteFileAtomically(folder / InstalledFiles::kFileName,
                                                                    platform::ToJsonText(json));
    if (!written) {
        platform::Log::Error("InstalledFiles: cannot record " + what + ": " + written.error().message);
        return false;
    }
    return true;
}

// Names what a log line is about: a count of 1 gives the file's own name, a count of 3 gives "3
// files".
std::string BatchName(std::size_t count, const std::string& first) {
    return count == 1 ? first : std::to_string(count) + " files";
}

}  // namespace

// Fails towards hashing: an unknown name, an entry without a stamp, a file that could not be
// stamped now, or any difference between the two stamps gives nullopt.
std::optional<std::string> InstalledFiles::Snapshot::TrustedDigest(const std::string& name,
                                                                   const std::optional<FileStamp>& current) const {
    const auto it = files.find(name);
    if (it == files.end() || !it->second.stamp || !current || !(*it->second.stamp == *current)) return std::nullopt;
    return it->second.digest;
}

std::map<std::string, std::string> InstalledFiles::Read(const std::filesystem::path& persistentFolder) {
    std::map<std::string, std::string> digests;
    // The loop's range extends the life of the temporary snapshot, so its digests can be moved out
    // instead of copied.
    for (auto& [name, entry] : ReadSnapshot(persistentFolder).files) digests[name] = std::move(entry.digest);
    return digests;
}

InstalledFiles::Snapshot InstalledFiles::ReadSnapshot(const std::filesystem::path& persistentFolder) {
    std::lock_guard lock(RecordMutex());
    return ReadUnlocked(persistentFolder);
}

// Each call reads and parses the whole record, so code that asks about many names does better with
// one Read or ReadSnapshot.
std::optional<std::string> InstalledFiles::DigestOf(const std::filesystem::path& persistentFolder,
                                                    const std::string& name) {
    const auto files = Read(persistentFolder);
    if (const auto it = files.find(name); it != files.end()) return it->second;
    return std::nullopt;
}

bool InstalledFiles::Record(const std::filesystem::path& persistentFolder, const std::string& name,
                            const std::string& digest) {
    return RecordAll(persistentFolder, {{name, digest}});
}

bool InstalledFiles::RecordAll(const std::filesystem::path& persistentFolder,
                               const std::map<std::string, std::string>& batch) {
    // Also guards batch.begin() below, which needs at least one element.
    if (batch.empty()) return true;
    std::lock_guard lock(RecordMutex());
    // Read again under the lock that also covers the write. With a copy taken earlier, entries
    // recorded meanwhile by another thread would be overwritten.
    auto files = ReadUnlocked(persistentFolder).files;
    bool faulted = false;
    for (const auto& [name, digest] : batch) {
        // Replaces the entry whole, so an old stamp cannot survive beside a new digest. If the
        // file cannot be stamped, the digest is still recorded and the file is simply hashed
        // later.
        files[name] = {digest, platform::TryStampOf(persistentFolder / name)};
        if (!faulted && recordFaultForTests && recordFaultForTests(name)) faulted = true;
    }
    return WriteUnlocked(persistentFolder, files, BatchName(batch.size(), batch.begin()->first), faulted);
}

// The hashing behind `verified` ran without the lock, so each digest is compared with the record
// as it stands now. If a name was recorded anew with another digest in between, its entry keeps
// its own stamp.
bool InstalledFiles::AddStamps(const std::filesystem::path& persistentFolder,
                               const std::map<std::string, std::pair<std::string, FileStamp>>& verified) {
    if (verified.empty()) return true;
    std::lock_guard lock(RecordMutex());
    auto files = ReadUnlocked(persistentFolder).files;
    std::size_t added = 0;
    for (const auto& [name, checked] : verified) {
        const auto it = files.find(name);
        if (it == files.end() || it->second.digest != checked.first || it->second.stamp == checked.second) continue;
        it->second.stamp = checked.second;
        ++added;
    }
    // When each entry was missing, changed or already stamped alike, the file on disk is not
    // rewritten.
    if (added == 0) return true;
    return WriteUnlocked(persistentFolder, files, "the stamps of " + BatchName(added, verified.begin()->first), false);
}

}  // namespace Redizad
