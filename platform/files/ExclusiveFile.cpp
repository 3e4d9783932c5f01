/*
 * Creates files under names that must not exist yet, reporting a taken name as a failure.
 * TryCreateTemporaryBeside builds a random name and passes it to TryCreateExclusiveFile, which
 * leaves the reason in errno as well as in the message. That errno value decides whether another
 * name is tried.
 */
#include "platform/files/ExclusiveFile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

namespace platform {
namespace {

std::uint64_t RandomBits() {
    std::uint64_t bits = 0;
    if (::getrandom(&bits, sizeof bits, 0) == static_cast<ssize_t>(sizeof bits)) return bits;
    std::random_device device;  // getrandom unavailable: the library's own entropy source
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

std::string Hex(std::uint64_t v) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(16, '0');
    // Fills from the right, so leading zeros stay and the width is fixed: 0x2f becomes fourteen
    // zeros followed by 2f.
    for (int i = 15; i >= 0; --i, v >>= 4) out[i] = kDigits[v & 0xF];
    return out;
}

}  // namespace

Result<CreatedFile> TryCreateExclusiveFile(const std::filesystem::path& path, unsigned mode) {
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0) {
        // Building the message may change errno, so the value is saved first.
        const int reason = errno;
        Error error{"cannot create " + path.string() + ": " + std::strerror(reason)};
        errno = reason;  // for the caller's retry decision
        return error;
    }
    return CreatedFile{UniqueFd(fd), path};
}

Result<CreatedFile> TryCreateTemporaryBeside(const std::filesystem::path& target, std::string_view marker,
                                             unsigned mode) {
    constexpr int kAttempts = 8;
    Error last{"cannot create a temporary file beside " + target.string()};
    for (int i = 0; i < kAttempts; ++i) {
        std::string name = target.filename().string();
        name += marker;
        name += Hex(RandomBits());
        auto created = TryCreateExclusiveFile(target.parent_path() / name, mode);
        if (created) return created;
        last = created.error();
        // Other reasons, such as a missing folder or denied permission, would fail again under a
        // new name. After eight taken names the last error is returned.
        if (errno != EEXIST) break;  // only a taken name is worth another try
    }
    return last;
}

}  // namespace platform
