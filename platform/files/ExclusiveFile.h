#pragma once
// New files that nobody else can have prepared: created with O_CREAT | O_EXCL | O_NOFOLLOW, so an
// existing file or a planted symbolic link at the name makes the creation fail instead of being
// opened (and written through). Temporary names carry 64 random bits, so they cannot be guessed.
#include <filesystem>
#include <string_view>

#include "platform/core/Result.h"
#include "platform/core/UniqueFd.h"

namespace platform {

struct CreatedFile {
    UniqueFd fd;  // open for writing
    std::filesystem::path path;
};

// Creates exactly `path`; fails if anything (file, folder, link) already has that name.
[[nodiscard]] Result<CreatedFile> TryCreateExclusiveFile(const std::filesystem::path& path, unsigned mode = 0644);

// Creates "<target's name><marker><16 random hex digits>" in the target's folder, trying a few fresh
// names if one is taken.
[[nodiscard]] Result<CreatedFile> TryCreateTemporaryBeside(const std::filesystem::path& target, std::string_view marker,
                                                           unsigned mode = 0644);

}  // namespace platform
