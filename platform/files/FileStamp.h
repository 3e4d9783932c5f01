#pragma once
// What the file system says about a file's content without reading it. Any write to a file, and any
// replacement of it, gives it a new stamp: the change time moves with every write, rename or attribute
// change and cannot be set back by a program. So an unchanged stamp means untouched bytes, with one
// caveat: where the file system's clock ticks coarsely (milliseconds), a write within the same tick as
// the stamp was taken may leave it unchanged.
#include <cstdint>
#include <filesystem>
#include <optional>

namespace platform {

struct FileStamp {
    std::uint64_t size = 0;
    std::uint64_t inode = 0;
    std::int64_t modifiedNs = 0;  // since 1970, as the file system keeps it
    std::int64_t changedNs = 0;

    bool operator==(const FileStamp&) const = default;
};

// The stamp of a regular file; nullopt when it is missing or not a regular file.
std::optional<FileStamp> TryStampOf(const std::filesystem::path& path);

}  // namespace platform
