#pragma once
// Launch health of the hot-update module: whether the release in place brings its module to GameInited,
// start after start, and which releases were set aside for failing to. One small record, "launch.json"
// in the persistent data folder, replaced atomically and flushed before each change returns, so a
// process killed at any point leaves the old or the new record, never a torn one.
//
// The module host writes the start marker (the release whose module it is about to enter, and how many
// starts in a row that release has been entered without reaching GameInited) before it calls the
// entry, and clears it when the module reports GameInited. A module that raises in its entry, runs
// past the entry's deadline or takes the process down leaves the marker behind. At boot a marker that
// counts kFailedStartsToSetAside starts sets its release aside: the next extraction is forced (the
// package's own files, its module included, replace the release's), the update pipeline installs
// nothing of a list with that identity, and the host never enters a module of that release again.
//
// A release is named by ReleaseIdOf its signed list; "" stands for no hot-update release (the module
// the package ships, or one the record cannot trace to a completed hot update), which is never set
// aside: there is nothing under it to fall back to.
//
// Thread-safe (one lock around each read-modify-write). Every operation touches the disk: frame-loop
// code runs them on the pool. A record that cannot be read is logged and taken as empty.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Result.h"

namespace Redizad {

class LaunchHealth final {
public:
    static constexpr const char* kFileName = "launch.json";
    // Starts in a row without GameInited after which a release is set aside.
    static constexpr int kFailedStartsToSetAside = 2;
    // Set-aside releases remembered, newest last; the oldest is forgotten past this.
    static constexpr std::size_t kMaxSetAside = 64;
    // A longer record is not read (it holds at most kMaxSetAside ids of 40 characters).
    static constexpr std::uint64_t kMaxRecordBytes = 64 * 1024;

    // The identity of a release: the SHA-1 of its signed list ("ablist.txt" as served and checked),
    // 40 upper-case hexadecimal digits.
    static std::string ReleaseIdOf(std::string_view signedList);

    struct Marker {
        std::string release;
        int starts = 0;
    };
    struct SetAside {
        std::string release;
        bool reported = false;  // its "client_log" record has been handed to analytics
    };
    struct Record {
        // The hot-update release last installed completely, and the SHA-1 of the "hotfix.dll" it left.
        std::string installedRelease;
        std::string installedModule;
        std::optional<Marker> marker;
        std::vector<SetAside> setAside;
        // A release was set aside and the package's own files are not yet back in place.
        bool restoreShipped = false;

        bool IsSetAside(std::string_view release) const;
    };

    // The record's text form, and back. Parse fails on anything but what Format writes (within
    // kMaxRecordBytes and kMaxSetAside; ids of 40 hex digits; counts from 1 to 1000).
    static std::string Format(const Record& record);
    static platform::Result<Record> Parse(std::string_view text);

    // The record of `folder`; an empty one when there is none, or when it cannot be read (logged).
    static Record Read(const std::filesystem::path& folder);

    // ---- Boot ---------------------------------------------------------------------------------------
    // Reads what the previous starts left. A marker at kFailedStartsToSetAside for a release sets that
    // release aside (logged, one line), asks for the package's files back and drops the marker; the
    // id is returned. A marker that high for "" is logged (nothing to fall back to) and kept.
    static std::optional<std::string> CheckPreviousStarts(const std::filesystem::path& folder);
    // True while the package's own files must be extracted again (the extraction is then forced).
    static bool RestoreShippedPending(const std::filesystem::path& folder);
    // After a forced extraction: with `moduleRestored` (the package's "hotfix.dll" was written and
    // recorded) the files are the package's again and no hot-update release is installed; otherwise
    // the next start extracts again.
    static void ShippedRestored(const std::filesystem::path& folder, bool moduleRestored);

    // ---- Update pipeline ----------------------------------------------------------------------------
    static bool IsSetAside(const std::filesystem::path& folder, std::string_view release);
    // A hot update of `release` is complete; `moduleDigest` is the recorded SHA-1 of "hotfix.dll" ("" when
    // there is none). False (nothing recorded) for an id or digest of another form, or when the record
    // cannot be written (logged).
    static bool RecordInstalled(const std::filesystem::path& folder, const std::string& release,
                                const std::string& moduleDigest);

    // ---- Module host --------------------------------------------------------------------------------
    struct Start {
        std::string release;  // whose module is entered ("" for none)
        int starts = 0;       // this one included
        bool refused = false; // the module belongs to a set-aside release: not entered, no marker
        std::vector<std::string> newlySetAside;  // releases to report, marked reported by this call
    };
    // Before the entry: writes the marker for the release whose module has `moduleDigest` (the SHA-1
    // of the "hotfix.dll" about to be loaded, as recorded).
    static Start MarkStart(const std::filesystem::path& folder, const std::string& moduleDigest);
    // The module reported GameInited: the start succeeded.
    static void ClearMarker(const std::filesystem::path& folder);

private:
    static bool Write(const std::filesystem::path& folder, const Record& record);
};

}  // namespace Redizad
