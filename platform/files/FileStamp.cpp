/*
 * Builds a comparable stamp from one stat call, which follows symbolic links, so a link yields its
 * target's stamp.
 */
#include "platform/files/FileStamp.h"

#include <sys/stat.h>

namespace platform {

std::optional<FileStamp> TryStampOf(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    FileStamp stamp;
    stamp.size = static_cast<std::uint64_t>(st.st_size);
    stamp.inode = static_cast<std::uint64_t>(st.st_ino);
    // Seconds and nanoseconds join into one count: 2 s and 5 ns give 2000000005.
    stamp.modifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    stamp.changedNs = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
    return stamp;
}

}  // namespace platform
