#pragma once
// Downloaded code is run only as the update pipeline installed it: the pipeline records the SHA-1 of
// every file it installs in the persistent data folder (InstalledFiles), and the module host compares
// the bytes it read against that record before loading them. A start that brings nothing new keeps the
// record, and so the module, of an earlier hot update. A refused module is not lost for good: the
// pipeline treats a file without a matching record as not installed and installs it again next start.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace Redizad {

// The recorded digest of `fileName` (40 hex digits), or nullopt when the pipeline never recorded it
// or the record is unreadable.
std::optional<std::string> RecordedDigestOf(const std::filesystem::path& persistentFolder, const std::string& fileName);

// True when `bytes` are exactly what the pipeline installed as `fileName`; otherwise logs why not.
bool MatchesInstalledDigest(const std::filesystem::path& persistentFolder, const std::string& fileName,
                            std::string_view bytes);

}  // namespace Redizad
