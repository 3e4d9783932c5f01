#pragma once
// Writes a file so that its real name only ever holds complete content: bytes go to a temporary file
// beside the target ("<name>.partial-<random>", created exclusively, see ExclusiveFile.h), which is
// flushed to disk and renamed over the target on Commit(). A writer dropped without Commit() (or a
// process killed before it) leaves the target as it was; the temporary file is removed by the
// destructor. Movable, not copyable; one thread at a time.
#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "platform/core/Result.h"
#include "platform/core/UniqueFd.h"

namespace platform {

class AtomicFileWriter final {
public:
    // Creates the temporary file (the target's folder must exist). Fails with the path and the reason.
    [[nodiscard]] static Result<AtomicFileWriter> TryOpen(const std::filesystem::path& target);

    AtomicFileWriter(AtomicFileWriter&& other) noexcept;
    AtomicFileWriter& operator=(AtomicFileWriter&& other) noexcept;
    ~AtomicFileWriter();

    [[nodiscard]] Status<> TryWrite(std::span<const std::byte> bytes);
    [[nodiscard]] Status<> TryWrite(std::string_view bytes);
    // Flushes the data to disk, renames the temporary file over the target and flushes the folder.
    // After a failure nothing was replaced and the temporary file is gone.
    [[nodiscard]] Status<> TryCommit();
    // Renames the temporary file over the target without waiting for the disk, for a batch of files in
    // one folder: the data is only started on its way (so the later flush is short), and the target may
    // be torn by a power loss until the caller has flushed it (TryFlushFile) and the folder
    // (TrySyncFolder), so the caller relies on it (e.g. records it) only after both. A small file whose
    // flush (TrySyncFileSystem) follows at once is better left to that flush: starting each one's
    // writeback alone costs more than the flush saves.
    enum class Writeback { Start, LeaveToFlush };
    [[nodiscard]] Status<> TryCommitUnflushed(Writeback writeback = Writeback::Start);

    const std::filesystem::path& Target() const { return target; }
    const std::filesystem::path& TemporaryPath() const { return temporary; }

private:
    AtomicFileWriter(std::filesystem::path target, std::filesystem::path temporary, UniqueFd fd);
    void Abandon();
    // An injected fault (WriteFault.h): the writer stops as a killed process would, leaving its
    // temporary file behind.
    Error Die();

    std::filesystem::path target;
    std::filesystem::path temporary;
    UniqueFd fd;
    bool failed = false;
};

// The whole file in one call, with the same guarantee.
[[nodiscard]] Status<> TryWriteFileAtomically(const std::filesystem::path& target, std::string_view bytes);

// Flushes a file's data to disk.
[[nodiscard]] Status<> TryFlushFile(const std::filesystem::path& path);
// Flushes a folder's entries (renames, creations) to disk.
[[nodiscard]] Status<> TrySyncFolder(const std::filesystem::path& folder);
// Flushes everything written to the file system that holds `folder` (the data of every file and every
// folder entry) in one go: for a batch of many files, one flush of the disk instead of one per file.
// Reports a write-back error of that file system (Linux 5.8 and later; older kernels report none).
[[nodiscard]] Status<> TrySyncFileSystem(const std::filesystem::path& folder);

// Prefix of every temporary name, so a folder can be swept of leftovers of a killed process.
inline constexpr std::string_view kPartialFileMarker = ".partial-";

}  // namespace platform
