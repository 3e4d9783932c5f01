#pragma once
// Whole-file reads with a size bound: every file the shell reads may come from outside (a package, a
// download, a developer's folder), so none is read without a limit on what it may cost in memory.
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/core/Result.h"

namespace platform {

// The file's bytes. Fails (naming the path and the reason) when it cannot be opened or read, is not a
// regular file, or holds more than `maxBytes`; the bound also holds for a file that grows while read.
[[nodiscard]] Result<std::string> TryReadFile(const std::filesystem::path& path, std::uint64_t maxBytes);

}  // namespace platform
