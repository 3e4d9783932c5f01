#pragma once
// Downloaded code is run only as the update pipeline installed it: the pipeline records the SHA-1 of
// every file it installs in the persistent data folder (InstalledFiles), and the module host compares
// the bytes it read against that record before loading them. A start that brings nothing new keeps the
// record, and so the module, of an earlier hot update. A refused module is not lost for good: the
// pipeline treats a file without a matching record as not installed and installs it again next start.
#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Redizad {

// The recorded digest of `fileName` (40 hex digits), or nullopt when the pipeline never recorded it
// or the record is unreadable.
std::optional<std::string> RecordedDigestOf(const std::filesystem::path& persistentFolder, const std::string& fileName);

// Why `bytes` are not exactly what the pipeline installed as `fileName` (never recorded, or another
// digest), or nullopt when they are.
std::optional<std::string> InstalledDigestProblem(const std::filesystem::path& persistentFolder, const std::string& fileName,
                                                  std::string_view bytes);

// Logs, as an error of the interpreter host, that a module file was refused for `problem`.
void LogRefusedModule(const std::string& problem);

// True when `bytes` are exactly what the pipeline installed as `fileName`; otherwise logs why not.
bool MatchesInstalledDigest(const std::filesystem::path& persistentFolder, const std::string& fileName,
                            std::string_view bytes);

// The same check for several files, run on the engine's thread pool so hashing a large module never
// stalls a frame; a frame-loop task waits with platform::WaitFor. `problem` is the first file's problem,
// in the order given, or nullopt when every file is as installed; read it only once done.
struct InstalledDigestCheck {
    std::atomic<bool> done{false};
    std::optional<std::string> problem;
    bool IsDone() const { return done.load(std::memory_order_acquire); }
};
using ModuleFileBytes = std::pair<std::string, std::shared_ptr<const std::string>>;  // file name, bytes
std::shared_ptr<InstalledDigestCheck> StartInstalledDigestCheck(std::filesystem::path persistentFolder,
                                                                std::vector<ModuleFileBytes> files);

}  // namespace Redizad
