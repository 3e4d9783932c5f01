#pragma once
// Names that come from outside (archive entries, resource-list lines) become files of the persistent
// data folder only through this check, so no such name can write outside that folder.
#include <filesystem>
#include <optional>
#include <string_view>

namespace Redizad {

// True for a plain file name: not empty, not "." or "..", no "/" or "\", no drive prefix (":"), no
// control characters.
bool IsSafeFileName(std::string_view name);

// folder / name for a safe name; nullopt otherwise.
std::optional<std::filesystem::path> SafePathInFolder(const std::filesystem::path& folder, std::string_view name);

}  // namespace Redizad
