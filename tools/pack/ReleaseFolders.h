#pragma once
// The hot-update folder as a set of immutable release folders: HOT/SEQ/ holds one complete release
// (its files, "ablist.txt" and "ablist.txt.sig"), named by its sequence number; HOT/current names the
// one the upgrade answer points at. A folder is never written again once it is in place, so a client
// that read a release's list fetches that release's bytes whatever is published meanwhile.
//
// The names and the pointer format are header-only, so the development server reads them the same way.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <fstream>
#include <vector>

namespace Redizad::Pack {

// The pointer file of a hot-update folder: the current release's sequence number and a line end.
inline constexpr const char* kCurrentReleaseFileName = "current";
// The largest sequence number: every JSON reader keeps it exact (2^53 - 1).
inline constexpr std::uint64_t kMaxReleaseSequence = 9007199254740991ull;
// The pointer file is a number and a line end; anything longer is not one.
inline constexpr std::size_t kMaxCurrentReleaseFileBytes = 64;

// A release folder's name: the sequence number in decimal.
inline std::string ReleaseFolderName(std::uint64_t sequence) { return std::to_string(sequence); }

// The sequence number a folder name or the pointer's text stands for: decimal digits without a
// leading zero, 1 to kMaxReleaseSequence; in the pointer's text, trailing blanks and line ends are
// allowed. Anything else is none.
inline std::optional<std::uint64_t> ParseReleaseSequence(std::string_view text, bool trailingBlanks = false) {
    if (trailingBlanks) {
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '\t')) {
            text.remove_suffix(1);
        }
    }
    if (text.empty() || text.size() > 16 || text[0] == '0') return std::nullopt;
    std::uint64_t value = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(ch - '0');
    }
    if (value > kMaxReleaseSequence) return std::nullopt;
    return value;
}

// What the pointer of hot-update folder `dir` says. No pointer: no sequence and no problem (a folder
// of the flat layout, or an empty one); a pointer that is not a number or names a missing folder: the
// problem.
struct CurrentRelease {
    std::optional<std::uint64_t> sequence;
    std::string problem;
};
inline CurrentRelease ReadCurrentRelease(const std::filesystem::path& dir) {
    const std::filesystem::path pointer = dir / kCurrentReleaseFileName;
    std::error_code ec;
    if (!std::filesystem::exists(pointer, ec)) return {};
    std::ifstream in(pointer, std::ios::binary);
    std::string text(kMaxCurrentReleaseFileBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (in.bad() || !in.is_open()) return {std::nullopt, "cannot read " + pointer.string()};
    text.resize(static_cast<std::size_t>(in.gcount()));
    const auto sequence = text.size() > kMaxCurrentReleaseFileBytes ? std::nullopt : ParseReleaseSequence(text, true);
    if (!sequence) return {std::nullopt, pointer.string() + " does not hold a release sequence number"};
    if (!std::filesystem::is_directory(dir / ReleaseFolderName(*sequence), ec)) {
        return {std::nullopt, pointer.string() + " names release " + ReleaseFolderName(*sequence) + ", which is not there"};
    }
    return {sequence, {}};
}

// The sequence numbers of the release folders in hot-update folder `dir`, ascending (other entries,
// the pointer and unfinished ".SEQ.partial" folders among them, are not releases).
std::vector<std::uint64_t> ReleaseSequences(const std::filesystem::path& dir);

// The sequence number the next release written into hot-update folder `dir` gets: `requested` when
// given, else one more than the highest release folder there (1 for the first). Sequence numbers only
// grow: a requested number at or below an existing folder's is refused (std::runtime_error), since
// that folder may already be cached or half-downloaded by clients.
std::uint64_t ChooseReleaseSequence(const std::filesystem::path& dir, std::optional<std::uint64_t> requested);

// ReadCurrentRelease's sequence; throws std::runtime_error with its problem.
std::optional<std::uint64_t> CurrentReleaseSequence(const std::filesystem::path& dir);
// The current release's folder (dir/SEQ). Throws std::runtime_error when there is none.
std::filesystem::path CurrentReleaseFolder(const std::filesystem::path& dir);

// Points `dir`'s pointer at release folder `sequence` (which must be complete and on disk, see
// SyncReleaseFolder), replacing the file atomically and durably: a reader sees the old number or the
// new one, also after a power cut.
void SwitchCurrentRelease(const std::filesystem::path& dir, std::uint64_t sequence);

// Flushes a release folder's files and entries to disk (the whole file system in one go), so that the
// pointer never names a folder a power cut could leave empty or torn; servers and caches keep a
// release's files for ever. Throws std::runtime_error.
void SyncReleaseFolder(const std::filesystem::path& folder);

// Held while a release is published in `dir` (an exclusive lock on the hidden file ".publish.lock"),
// so two publishing runs never choose one sequence number or share a staging folder. Throws
// std::runtime_error when another run holds it.
class PublishLock {
public:
    explicit PublishLock(const std::filesystem::path& dir);
    ~PublishLock();
    PublishLock(const PublishLock&) = delete;
    PublishLock& operator=(const PublishLock&) = delete;

private:
    int fd = -1;
};

// Removes the release folders of `dir` beyond the newest `keep` (at least 1), never the current one.
// Returns the sequence numbers removed.
std::vector<std::uint64_t> PruneReleases(const std::filesystem::path& dir, std::size_t keep);

}  // namespace Redizad::Pack
