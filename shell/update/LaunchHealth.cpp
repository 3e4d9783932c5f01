/*
 * Tracks whether the hot-update module's starts succeed, in one small JSON record per folder.
 * Nothing is cached: each locked operation reads the record from disk, and the ones that change it
 * write it back whole before they release the lock. At boot CheckPreviousStarts judges the marker
 * left behind and may ask for the package's files, which ShippedRestored later confirms. MarkStart
 * then counts the coming start against the release RecordInstalled tied to the module's digest,
 * and ClearMarker drops that count on success.
 */
#include "shell/update/LaunchHealth.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "platform/crypto/Sha1.h"
#include "platform/engine/Log.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/FileRead.h"
#include "platform/json/Json.h"

namespace Redizad {
namespace {

using platform::Json;
using platform::Log;

// MarkStart stops counting here and Parse refuses more, so the two must share this bound: a higher
// count on disk would make the whole record unreadable. A marker for "" can climb this far, since
// CheckPreviousStarts keeps it.
constexpr int kMaxCountedStarts = 1000;

// One mutex serves every folder. It is not recursive, so the public operations that hold it call
// only Read, Write and the record's own methods, which do not lock, and never each other.
std::mutex& RecordLock() {
    static std::mutex lock;
    return lock;
}

std::filesystem::path RecordPath(const std::filesystem::path& folder) { return folder / LaunchHealth::kFileName; }

// Empty means "no digest" and passes. Lower-case digits fail, because digests are compared as
// plain text and need a single spelling. The unsigned char parameter keeps isdigit defined for
// bytes above 127.
bool IsDigestText(const std::string& text) {
    return text.empty() || (text.size() == 40 && std::all_of(text.begin(), text.end(), [](unsigned char c) {
                                return std::isdigit(c) || (c >= 'A' && c <= 'F');
                            }));
}

// Brings a caller's module digest to the spelling IsDigestText accepts, so RecordInstalled and
// MarkStart compare equal digests as equal.
std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// The member `key` of `object` as a digest text ("" when absent); nullopt when it is something else.
std::optional<std::string> DigestMember(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end()) return std::string();
    if (!it->is_string()) return std::nullopt;
    std::string text = it->get<std::string>();
    if (!IsDigestText(text)) return std::nullopt;
    return text;
}

platform::Error Malformed(const std::string& what) { return platform::Error{"launch record: " + what}; }

}  // namespace

// Upper case is required here: RecordInstalled converts only the module digest and refuses a
// release id in lower case.
std::string LaunchHealth::ReleaseIdOf(std::string_view signedList) {
    return platform::ToHex(platform::Sha1(signedList), platform::HexCase::Upper);
}

// "" is what MarkStart passes for a module it cannot trace to a hot update, so it must never count
// as set aside.
bool LaunchHealth::Record::IsSetAside(std::string_view release) const {
    if (release.empty()) return false;
    return std::any_of(setAside.begin(), setAside.end(), [&](const SetAside& s) { return s.release == release; });
}

std::string LaunchHealth::Format(const Record& record) {
    Json json = Json::object();
    Json installed = Json::object();
    installed["release"] = record.installedRelease;
    installed["module"] = record.installedModule;
    json["installed"] = std::move(installed);
    // The member is left out when there is no marker; Parse takes its absence as none.
    if (record.marker) {
        Json marker = Json::object();
        marker["release"] = record.marker->release;
        marker["starts"] = record.marker->starts;
        json["marker"] = std::move(marker);
    }
    Json setAside = Json::array();
    for (const auto& s : record.setAside) {
        Json entry = Json::object();
        entry["release"] = s.release;
        entry["reported"] = s.reported;
        setAside.push_back(std::move(entry));
    }
    json["setAside"] = std::move(setAside);
    json["restoreShipped"] = record.restoreShipped;
    return platform::ToJsonText(json) + "\n";
}

// Absent members keep their defaults, so a record with fewer members still loads. A known member
// of the wrong type or range fails the whole parse, and nothing half-read is returned.
platform::Result<LaunchHealth::Record> LaunchHealth::Parse(std::string_view text) {
    if (text.size() > kMaxRecordBytes) return Malformed("longer than " + std::to_string(kMaxRecordBytes) + " bytes");
    auto parsed = platform::TryParseJson(text, {.maxBytes = kMaxRecordBytes, .maxDepth = 4, .maxObjectMembers = 16});
    if (!parsed) return Malformed(parsed.error().message);
    const Json& json = *parsed;
    if (!json.is_object()) return Malformed("not an object");
    Record record;
    if (const auto it = json.find("installed"); it != json.end()) {
        if (!it->is_object()) return Malformed("\"installed\" is not an object");
        auto release = DigestMember(*it, "release");
        auto module = DigestMember(*it, "module");
        if (!release || !module) return Malformed("\"installed\" holds something else than digests");
        record.installedRelease = std::move(*release);
        record.installedModule = std::move(*module);
    }
    if (const auto it = json.find("marker"); it != json.end()) {
        if (!it->is_object()) return Malformed("\"marker\" is not an object");
        auto release = DigestMember(*it, "release");
        const auto starts = it->find("starts");
        if (!release || starts == it->end() || !starts->is_number_integer()) return Malformed("\"marker\" is not a marker");
        const auto n = starts->get<long long>();
        // The range is tested on the wide number before the cast to int. Zero is refused because
        // MarkStart counts from 1.
        if (n < 1 || n > kMaxCountedStarts) return Malformed("\"marker\" counts " + std::to_string(n) + " starts");
        record.marker = Marker{std::move(*release), static_cast<int>(n)};
    }
    if (const auto it = json.find("setAside"); it != json.end()) {
        if (!it->is_array()) return Malformed("\"setAside\" is not an array");
        // CheckPreviousStarts trims its list to the same limit, so what it writes can be read
        // back.
        if (it->size() > kMaxSetAside) return Malformed("more than " + std::to_string(kMaxSetAside) + " set-aside releases");
        for (const auto& entry : *it) {
            if (!entry.is_object()) return Malformed("a set-aside entry is not an object");
            auto release = DigestMember(entry, "release");
            const auto reported = entry.find("reported");
            // An empty id is refused, as "" cannot be set aside. A missing "reported" counts as
            // false, so that release would be reported once more.
            if (!release || release->empty() || (reported != entry.end() && !reported->is_boolean())) {
                return Malformed("a set-aside entry is not a release");
            }
            record.setAside.push_back({std::move(*release), reported != entry.end() && reported->get<bool>()});
        }
    }
    if (const auto it = json.find("restoreShipped"); it != json.end()) {
        if (!it->is_boolean()) return Malformed("\"restoreShipped\" is not true or false");
        record.restoreShipped = it->get<bool>();
    }
    return record;
}

LaunchHealth::Record LaunchHealth::Read(const std::filesystem::path& folder) {
    const auto path = RecordPath(folder);
    std::error_code ec;
    // The link itself is examined, not its target, so a dangling link counts as present and ends
    // in the logged error below rather than as a silent first start.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) return {};
    auto text = platform::TryReadFile(path, kMaxRecordBytes);
    // A failed read and a failed parse become one error, handled in one place.
    auto record = text ? Parse(*text) : platform::Result<Record>(text.error());
    if (!record) {
        Log::Error("LaunchHealth: " + path.string() + " cannot be read (" + record.error().message +
                   "); the starts of the module are counted anew and earlier set-aside releases are forgotten");
        return {};
    }
    return std::move(record).value();
}

// Takes no lock: the caller must hold it from its Read to this call, or a change made in between
// would be overwritten.
bool LaunchHealth::Write(const std::filesystem::path& folder, const Record& record) {
    if (auto written = platform::TryWriteFileAtomically(RecordPath(folder), Format(record)); !written) {
        Log::Error("LaunchHealth: the launch record cannot be written: " + written.error().message);
        return false;
    }
    return true;
}

// With a limit of 2, the first failed start leaves a count of 1 and the next boot goes on;
// MarkStart then writes 2, and if that start fails too, the boot after it sets the release aside.
std::optional<std::string> LaunchHealth::CheckPreviousStarts(const std::filesystem::path& folder) {
    std::lock_guard lock(RecordLock());
    Record record = Read(folder);
    if (!record.marker || record.marker->starts < kFailedStartsToSetAside) return std::nullopt;
    // A copy, because the record's marker is reset below while its release and count are still
    // needed for the log and the result.
    const Marker marker = *record.marker;
    if (marker.release.empty()) {
        Log::Error("LaunchHealth: the module did not reach GameInited in " + std::to_string(marker.starts) +
                   " starts in a row; it is the package's own (or no completed hot update's), so there is nothing to fall back to");
        return std::nullopt;
    }
    if (!record.IsSetAside(marker.release)) {
        record.setAside.push_back({marker.release, false});
        // A 65th entry pushes out the first, which is the oldest because new ones go to the end.
        // Without this Parse would refuse the record and every set-aside release would be
        // forgotten.
        if (record.setAside.size() > kMaxSetAside) record.setAside.erase(record.setAside.begin());
    }
    // The set-aside entry, this request and the dropped marker go to disk in one write, so a
    // process killed in between cannot leave a release set aside without its files being replaced.
    record.restoreShipped = true;
    record.marker.reset();
    if (!Write(folder, record)) return std::nullopt;  // the same decision is taken at the next start
    Log::Error("LaunchHealth: release " + marker.release + " set aside: its module did not reach GameInited in " +
               std::to_string(marker.starts) + " starts in a row; this start runs the module the package ships");
    return marker.release;
}

// The flag lives on disk, so the request survives restarts until ShippedRestored clears it.
bool LaunchHealth::RestoreShippedPending(const std::filesystem::path& folder) {
    std::lock_guard lock(RecordLock());
    return Read(folder).restoreShipped;
}

void LaunchHealth::ShippedRestored(const std::filesystem::path& folder, bool moduleRestored) {
    std::lock_guard lock(RecordLock());
    Record record = Read(folder);
    // An extraction nobody asked for here must not erase which hot update is installed.
    if (!record.restoreShipped) return;
    if (!moduleRestored) {
        Log::Error("LaunchHealth: the package's hotfix.dll could not be extracted again; the next start tries again");
        return;
    }
    record.restoreShipped = false;
    // With the pair cleared, MarkStart attributes the package's module to "". If the write fails,
    // the flag stays on disk and the next start extracts again.
    record.installedRelease.clear();
    record.installedModule.clear();
    Write(folder, record);
}

bool LaunchHealth::IsSetAside(const std::filesystem::path& folder, std::string_view release) {
    std::lock_guard lock(RecordLock());
    return Read(folder).IsSetAside(release);
}

bool LaunchHealth::RecordInstalled(const std::filesystem::path& folder, const std::string& release,
                                   const std::string& moduleDigest) {
    const std::string module = Upper(moduleDigest);
    // An empty module digest is allowed, an empty release is not. Both are checked before writing,
    // since Parse would reject the whole record over one malformed digest.
    if (release.empty() || !IsDigestText(release) || !IsDigestText(module)) return false;
    std::lock_guard lock(RecordLock());
    Record record = Read(folder);
    // Recording the same pair again succeeds without a disk write.
    if (record.installedRelease == release && record.installedModule == module) return true;
    record.installedRelease = release;
    record.installedModule = module;
    return Write(folder, record);
}

LaunchHealth::Start LaunchHealth::MarkStart(const std::filesystem::path& folder, const std::string& moduleDigest) {
    std::lock_guard lock(RecordLock());
    Record record = Read(folder);
    Start start;
    // Only the module a completed hot update left is that release's; any other is the package's own or
    // one the pipeline has not finished installing.
    if (!record.installedRelease.empty() && !moduleDigest.empty() && Upper(moduleDigest) == record.installedModule) {
        start.release = record.installedRelease;
    }
    // A refused start returns before anything is written: its count stays 0 and an existing marker
    // is left alone.
    if (record.IsSetAside(start.release)) {
        start.refused = true;
        return start;
    }
    // Only an unbroken run of one release adds up: after a marker of 1 for release A, another
    // start of A gives 2, while a start of B gives 1 and replaces A's marker.
    start.starts = record.marker && record.marker->release == start.release
                       ? std::min(record.marker->starts + 1, kMaxCountedStarts)
                       : 1;
    record.marker = Marker{start.release, start.starts};
    for (auto& s : record.setAside) {
        if (s.reported) continue;
        // The flags reach disk together with the marker. If that write fails the list is emptied,
        // because the next start will find these releases unreported and return them again.
        s.reported = true;
        start.newlySetAside.push_back(s.release);
    }
    // Without a durable marker a failure of this start would go uncounted; the start goes on all the same.
    if (!Write(folder, record)) start.newlySetAside.clear();
    return start;
}

void LaunchHealth::ClearMarker(const std::filesystem::path& folder) {
    std::lock_guard lock(RecordLock());
    Record record = Read(folder);
    // Without a marker there is nothing to change, so repeated calls cost a read but no write.
    if (!record.marker) return;
    record.marker.reset();
    Write(folder, record);
}

}  // namespace Redizad
