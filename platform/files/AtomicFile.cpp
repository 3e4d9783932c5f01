#include "platform/files/AtomicFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files/ExclusiveFile.h"

namespace platform {
namespace {

Error SystemError(const std::string& what, const std::filesystem::path& path) {
    return Error{"AtomicFile: " + what + " " + path.string() + ": " + std::strerror(errno)};
}

}  // namespace

Result<AtomicFileWriter> AtomicFileWriter::TryOpen(const std::filesystem::path& target) {
    auto created = TryCreateTemporaryBeside(target, kPartialFileMarker);
    if (!created) return Error{"AtomicFile: " + created.error().message};
    return AtomicFileWriter(target, std::move(created->path), created->fd);
}

AtomicFileWriter::AtomicFileWriter(std::filesystem::path target, std::filesystem::path temporary, int fd)
    : target(std::move(target)), temporary(std::move(temporary)), fd(fd) {}

AtomicFileWriter::AtomicFileWriter(AtomicFileWriter&& other) noexcept
    : target(std::move(other.target)), temporary(std::move(other.temporary)), fd(other.fd), failed(other.failed) {
    other.fd = -1;
    other.temporary.clear();
}

AtomicFileWriter& AtomicFileWriter::operator=(AtomicFileWriter&& other) noexcept {
    if (this != &other) {
        Abandon();
        target = std::move(other.target);
        temporary = std::move(other.temporary);
        fd = other.fd;
        failed = other.failed;
        other.fd = -1;
        other.temporary.clear();
    }
    return *this;
}

AtomicFileWriter::~AtomicFileWriter() { Abandon(); }

void AtomicFileWriter::Abandon() {
    if (fd >= 0) ::close(fd);
    fd = -1;
    if (!temporary.empty()) ::unlink(temporary.c_str());
    temporary.clear();
}

Status<> AtomicFileWriter::TryWrite(std::span<const std::byte> bytes) {
    if (fd < 0 || failed) return Error{"AtomicFile: write after failure or commit: " + target.string()};
    const auto* data = reinterpret_cast<const char*>(bytes.data());
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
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

Status<> AtomicFileWriter::TryCommit() {
    if (fd < 0 || failed) {
        Abandon();
        return Error{"AtomicFile: nothing to commit for " + target.string()};
    }
    if (::fsync(fd) != 0) {
        auto error = SystemError("cannot flush", temporary);
        Abandon();
        return error;
    }
    ::close(fd);
    fd = -1;
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        auto error = SystemError("cannot rename into place", target);
        Abandon();
        return error;
    }
    temporary.clear();
    // The rename itself is durable only once the folder's entry is on disk.
    const auto folder = target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return {};
}

Status<> TryWriteFileAtomically(const std::filesystem::path& target, std::string_view bytes) {
    auto writer = AtomicFileWriter::TryOpen(target);
    if (!writer) return writer.error();
    if (auto written = writer->TryWrite(bytes); !written) return written;
    return writer->TryCommit();
}

}  // namespace platform
