#include "platform/files/FileRead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <limits>

#include "platform/core/UniqueFd.h"

namespace platform {
namespace {

Error SystemError(const std::string& what, const std::filesystem::path& path) {
    return Error{"Files: cannot " + what + " " + path.string() + ": " + std::strerror(errno)};
}

Error TooLarge(const std::filesystem::path& path, std::uint64_t maxBytes) {
    return Error{"Files: " + path.string() + " is larger than " + std::to_string(maxBytes) + " bytes"};
}

}  // namespace

Result<std::string> TryReadFile(const std::filesystem::path& path, std::uint64_t maxBytes) {
    // Far beyond any memory, and leaves room for the one byte read past the bound.
    maxBytes = std::min<std::uint64_t>(maxBytes, std::numeric_limits<std::ptrdiff_t>::max() / 2);
    // Non-blocking, so a pipe or device with nobody on the other side cannot stall the open; such files
    // are refused right after it (regular files ignore the flag).
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd) return SystemError("open", path);
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0) return SystemError("inspect", path);
    if (!S_ISREG(info.st_mode)) return Error{"Files: " + path.string() + " is not a regular file"};
    const auto declared = static_cast<std::uint64_t>(info.st_size);
    if (declared > maxBytes) return TooLarge(path, maxBytes);
    std::string bytes;
    // One extra byte beyond the declared size shows a file that grew since fstat.
    bytes.resize(static_cast<std::size_t>(declared) + 1);
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (bytes.size() > maxBytes) return TooLarge(path, maxBytes);
            bytes.resize(std::min<std::uint64_t>(bytes.size() * 2, maxBytes + 1));
        }
        const ssize_t n = ::read(fd.Get(), bytes.data() + filled, bytes.size() - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return SystemError("read", path);
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    if (filled > maxBytes) return TooLarge(path, maxBytes);
    bytes.resize(filled);
    return bytes;
}

}  // namespace platform
