/*
 * Numbers the releases of a hot-update folder, moves the pointer between them and removes old
 * ones. The state lives on disk: the release folder names and the pointer file, both parsed by the
 * header's rules, so nothing is cached between calls. Publishing takes the PublishLock first, then
 * chooses a number, and once the folder is written, syncs it, switches the pointer and prunes. The
 * functions don't take the lock themselves.
 */
#include "ReleaseFolders.h"

#include "FileUtil.h"

#include "platform/files/AtomicFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace Redizad::Pack {

namespace fs = std::filesystem;

std::vector<std::uint64_t> ReleaseSequences(const fs::path& dir) {
    std::vector<std::uint64_t> out;
    std::error_code ec;
    // A missing folder counts as one without releases, so the first publish into a new path works.
    if (!fs::is_directory(dir, ec)) return out;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (!entry.is_directory()) continue;
        // A staging name such as ".7.partial" starts with a dot, fails the digit check and is
        // skipped.
        if (const auto sequence = ParseReleaseSequence(entry.path().filename().string())) out.push_back(*sequence);
    }
    // Directory order is unspecified; ChooseReleaseSequence takes the last element as the highest
    // and PruneReleases cuts by position.
    std::sort(out.begin(), out.end());
    return out;
}

std::uint64_t ChooseReleaseSequence(const fs::path& dir, std::optional<std::uint64_t> requested) {
    const std::vector<std::uint64_t> existing = ReleaseSequences(dir);
    const std::uint64_t highest = existing.empty() ? 0 : existing.back();
    if (requested) {
        if (*requested < 1 || *requested > kMaxReleaseSequence) {
            throw std::runtime_error("--sequence " + std::to_string(*requested) + " is not between 1 and " +
                                     std::to_string(kMaxReleaseSequence));
        }
        // Gaps are allowed: with 7 as the highest, 12 passes but 7 and 5 are refused.
        if (*requested <= highest) {
            throw std::runtime_error("--sequence " + std::to_string(*requested) + ": " + dir.string() +
                                     " already holds release " + std::to_string(highest) +
                                     " (sequence numbers only grow and a release folder is never rewritten)");
        }
        return *requested;
    }
    if (highest >= kMaxReleaseSequence) throw std::runtime_error(dir.string() + ": no sequence number left after " + std::to_string(highest));
    return highest + 1;
}

std::optional<std::uint64_t> CurrentReleaseSequence(const fs::path& dir) {
    // A damaged pointer throws, while a missing one gives an empty optional; callers must tell
    // these apart.
    CurrentRelease current = ReadCurrentRelease(dir);
    if (!current.problem.empty()) throw std::runtime_error(current.problem);
    return current.sequence;
}

fs::path CurrentReleaseFolder(const fs::path& dir) {
    const auto sequence = CurrentReleaseSequence(dir);
    if (!sequence) throw std::runtime_error(dir.string() + " has no current release (no " + kCurrentReleaseFileName + " file)");
    return dir / ReleaseFolderName(*sequence);
}

void SwitchCurrentRelease(const fs::path& dir, std::uint64_t sequence) {
    // On disk before the call returns: a pointer that a power cut could leave naming nothing (or a
    // torn file) would stop every client's update.
    const auto written = platform::TryWriteFileAtomically(dir / kCurrentReleaseFileName, ReleaseFolderName(sequence) + "\n");
    if (!written) throw std::runtime_error(written.error().message);
}

void SyncReleaseFolder(const fs::path& folder) {
    if (auto synced = platform::TrySyncFileSystem(folder); !synced) throw std::runtime_error(synced.error().message);
}

PublishLock::PublishLock(const fs::path& dir) {
    const fs::path file = dir / ".publish.lock";
    fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot open " + file.string() + ": " + std::strerror(errno));
    // LOCK_NB makes a second run fail at once instead of waiting.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first because close may change errno. The destructor doesn't run when a
        // constructor throws, so the descriptor is closed here.
        const int error = errno;
        ::close(fd);
        throw std::runtime_error(error == EWOULDBLOCK ? "another redizad-pack is publishing in " + dir.string()
                                                      : "cannot lock " + file.string() + ": " + std::strerror(error));
    }
}

PublishLock::~PublishLock() { ::close(fd); }  // closing releases the lock

std::vector<std::uint64_t> PruneReleases(const fs::path& dir, std::size_t keep) {
    if (keep < 1) throw std::runtime_error("--keep must be at least 1");
    // Read before anything is deleted, so a broken pointer stops pruning with every folder intact.
    const std::optional<std::uint64_t> current = CurrentReleaseSequence(dir);
    std::vector<std::uint64_t> sequences = ReleaseSequences(dir);
    std::vector<std::uint64_t> removed;
    if (sequences.size() <= keep) return removed;
    sequences.resize(sequences.size() - keep);  // the older ones
    for (const std::uint64_t sequence : sequences) {
        // The current release can be an older one, and then survives in addition to the newest
        // `keep`. With 3, 5, 8, 9, keep 2 and current 3, only 5 is removed. An empty `current`
        // equals no sequence.
        if (sequence == current) continue;
        std::error_code ec;
        fs::remove_all(dir / ReleaseFolderName(sequence), ec);
        if (ec) throw std::runtime_error("cannot remove release " + ReleaseFolderName(sequence) + ": " + ec.message());
        removed.push_back(sequence);
    }
    return removed;
}

}  // namespace Redizad::Pack
