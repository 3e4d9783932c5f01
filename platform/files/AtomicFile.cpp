/*
 * Writes bytes to a temporary file beside the target, swaps it in with a rename, and flushes
 * files, folders or whole file systems to disk. A writer is opened, written any number of times
 * and committed once; TryCommit wraps an fsync and a folder flush around TryCommitUnflushed, which
 * closes and renames. Two members carry the state between calls: without an open fd the writer
 * takes no more work, and an empty temporary path leaves nothing to unlink.
 */
#include "platform/files/AtomicFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files/ExclusiveFile.h"
#include "platform/files/WriteFault.h"

namespace platform {
namespace {

// Reads errno, so call it right after the failing call; the close and unlink in Abandon can
// overwrite the value.
Error SystemError(const std::string& what, const std::filesystem::path& path) {
    return Error{"AtomicFile: " + what + " " + path.string() + ": " + std::strerror(errno)};
}

Error InjectedFault(const std::filesystem::path& path) {
    return Error{"AtomicFile: injected write fault at " + path.string()};
}

}  // namespace

Result<AtomicFileWriter> AtomicFileWriter::TryOpen(const std::filesystem::path& target) {
    if (files::detail::WritesDead()) return InjectedFault(target);
    auto created = TryCreateTemporaryBeside(target, kPartialFileMarker);
    if (!created) return Error{"AtomicFile: " + created.error().message};
    return AtomicFileWriter(target, std::move(created->path), std::move(created->fd));
}

AtomicFileWriter::AtomicFileWriter(std::filesystem::path target, std::filesystem::path temporary, UniqueFd fd)
    : target(std::move(target)), temporary(std::move(temporary)), fd(std::move(fd)) {}

AtomicFileWriter::AtomicFileWriter(AtomicFileWriter&& other) noexcept
    : target(std::move(other.target)),
      temporary(std::move(other.temporary)),
      fd(std::move(other.fd)),
      failed(other.failed) {
    // A moved-from path has an unspecified value; cleared, it keeps the other writer's destructor
    // from unlinking the file this one now owns.
    other.temporary.clear();
}

AtomicFileWriter& AtomicFileWriter::operator=(AtomicFileWriter&& other) noexcept {
    if (this != &other) {
        // Unlinks this writer's own uncommitted file before its path is overwritten; otherwise
        // nothing would remember to remove it.
        Abandon();
        target = std::move(other.target);
        temporary = std::move(other.temporary);
        fd = std::move(other.fd);
        failed = other.failed;
        other.temporary.clear();
    }
    return *this;
}

AtomicFileWriter::~AtomicFileWriter() { Abandon(); }

void AtomicFileWriter::Abandon() {
    fd.Reset();
    if (!temporary.empty()) ::unlink(temporary.c_str());
    temporary.clear();
}

Error AtomicFileWriter::Die() {
    fd.Reset();
    failed = true;
    // Built before the path is cleared, because the message names it.
    auto error = InjectedFault(temporary);
    temporary.clear();  // left on disk
    return error;
}

Status<> AtomicFileWriter::TryWrite(std::span<const std::byte> bytes) {
    if (!fd || failed) return Error{"AtomicFile: write after failure or commit: " + target.string()};
    if (files::detail::FailThisWrite()) return Die();
    const auto* data = reinterpret_cast<const char*>(bytes.data());
    std::size_t left = bytes.size();
    // One write may take only part of the bytes: of 10000 with 4096 taken, data moves on by 4096
    // and 5904 are left for the next round.
    while (left > 0) {
        const ssize_t n = ::write(fd.Get(), data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Part of the bytes may already be in the file, so this flag makes any later write or
            // commit refuse it.
            failed = true;
            return SystemError("cannot write", temporary);
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    return {};
}

Status<> AtomicFileWriter::TryWrite(std::string_view bytes) {
    return TryWrite(std::as_bytes(std::span<const char>(bytes.data(), bytes.size())));
}

// A closed or failed writer skips both checks here and is refused and cleaned up by
// TryCommitUnflushed. A bare target name such as "a.txt" has an empty parent path, so "." is
// flushed instead.
Status<> AtomicFileWriter::TryCommit() {
    if (fd && !failed && files::detail::WritesDead()) return Die();
    if (fd && !failed && ::fsync(fd.Get()) != 0) {
        auto error = SystemError("cannot flush", temporary);
        Abandon();
        return error;
    }
    if (auto committed = TryCommitUnflushed(); !committed) return committed;
    // The rename itself is durable only once the folder's entry is on disk.
    (void)TrySyncFolder(target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path());
    return {};
}

Status<> AtomicFileWriter::TryCommitUnflushed(Writeback writeback) {
    if (!fd || failed) {
        Abandon();
        return Error{"AtomicFile: nothing to commit for " + target.string()};
    }
    if (files::detail::WritesDead()) return Die();
    // The data starts on its way to disk now, so the caller's later flush mostly finds it there.
    // Only a hint: a file system without it flushes everything at that flush.
    if (writeback == Writeback::Start) (void)::sync_file_range(fd.Get(), 0, 0, SYNC_FILE_RANGE_WRITE);
    // Release gives up the descriptor first, so it is closed once even on failure. The result
    // matters because close can report a delayed write error, and the target is still untouched
    // here.
    if (::close(fd.Release()) != 0) {
        auto error = SystemError("cannot close", temporary);
        Abandon();
        return error;
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        auto error = SystemError("cannot rename into place", target);
        Abandon();
        return error;
    }
    // The temporary name is gone after the rename, so the destructor must not unlink it.
    temporary.clear();
    return {};
}

namespace {
Status<> TryFlushOpened(const std::filesystem::path& path, int flags, const char* what) {
    if (files::detail::WritesDead()) return InjectedFault(path);
    const UniqueFd fd(::open(path.c_str(), flags | O_CLOEXEC));
    if (!fd) return SystemError("cannot open", path);
    if (::fsync(fd.Get()) != 0) return SystemError(what, path);
    return {};
}
}  // namespace

Status<> TryFlushFile(const std::filesystem::path& path) { return TryFlushOpened(path, O_RDONLY, "cannot flush"); }

Status<> TrySyncFolder(const std::filesystem::path& folder) {
    return TryFlushOpened(folder, O_RDONLY | O_DIRECTORY, "cannot flush folder");
}

Status<> TrySyncFileSystem(const std::filesystem::path& folder) {
    if (files::detail::WritesDead()) return InjectedFault(folder);
    const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) return SystemError("cannot open", folder);
    if (::syncfs(fd.Get()) != 0) return SystemError("cannot flush the file system of", folder);
    return {};
}

Status<> TryWriteFileAtomically(const std::filesystem::path& target, std::string_view bytes) {
    auto writer = AtomicFileWriter::TryOpen(target);
    if (!writer) return writer.error();
    // Returning early destroys the writer, which removes the temporary file unless an injected
    // fault left it behind.
    if (auto written = writer->TryWrite(bytes); !written) return written;
    return writer->TryCommit();
}

}  // namespace platform
