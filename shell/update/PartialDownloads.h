#pragma once
// Where a hot-update download keeps what it has fetched so far, so that a cut transfer (or a process
// killed in the middle) continues from there instead of from zero. The parts lie in a folder of their
// own inside the persistent data folder: its name has no dot, so no listed file ("name.ext") can be
// it, and nothing a list names can collide with a part or its side file.
#include <filesystem>
#include <string>
#include <unordered_set>

namespace Redizad {

inline constexpr const char* kPartialDownloadsFolder = "partial-downloads";

// The part of `fileName` downloaded into `folder` (the HTTP client keeps its state beside it).
std::filesystem::path PartialDownloadOf(const std::filesystem::path& folder, const std::string& fileName);

// Removes the parts (and their side files) of every file not in `planned`: a release that no longer
// lists a file leaves nothing behind. Runs on the pool; a part being written is always planned.
void SweepPartialDownloads(const std::filesystem::path& folder, std::unordered_set<std::string> planned);

}  // namespace Redizad
