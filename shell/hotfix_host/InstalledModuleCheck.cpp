/*
 * Compares module bytes with the digest recorded for their file name and expresses the outcome as
 * a problem text, where no text means a match. InstalledDigestProblem does the comparison.
 * MatchesInstalledDigest wraps it for one file and logs a refusal, while StartInstalledDigestCheck
 * applies it to a list on a pool thread and leaves the logging to its caller.
 */
#include "shell/hotfix_host/InstalledModuleCheck.h"

#include <algorithm>
#include <cctype>

#include "platform/crypto/Sha1.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/threads/ThreadPool.h"
#include "shell/update/InstalledFiles.h"

namespace Redizad {

std::optional<std::string> RecordedDigestOf(const std::filesystem::path& persistentFolder, const std::string& fileName) {
    return InstalledFiles::DigestOf(persistentFolder, fileName);
}

std::optional<std::string> InstalledDigestProblem(const std::filesystem::path& persistentFolder, const std::string& fileName,
                                                  std::string_view bytes) {
    auto recorded = RecordedDigestOf(persistentFolder, fileName);
    // A missing record is a refusal, not a pass, and the bytes are then not hashed.
    if (!recorded) return fileName + " was not installed by the update pipeline";
    const std::string actual = platform::ToHex(platform::Sha1(bytes), platform::HexCase::Upper);
    std::string expected = *recorded;
    // Both sides must be upper case for the text comparison: a recorded "ab12" becomes "AB12". The
    // unsigned char parameter matters because toupper is undefined for negative values.
    std::transform(expected.begin(), expected.end(), expected.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (actual != expected) {
        return fileName + " has changed since the update pipeline installed it (" + actual + " instead of " + expected + ")";
    }
    return std::nullopt;
}

void LogRefusedModule(const std::string& problem) {
    platform::Log::Error("HotfixEnterpoint: " + problem + "; the module is not loaded (the next start installs it again)");
}

bool MatchesInstalledDigest(const std::filesystem::path& persistentFolder, const std::string& fileName,
                            std::string_view bytes) {
    if (auto problem = InstalledDigestProblem(persistentFolder, fileName, bytes)) {
        LogRefusedModule(*problem);
        return false;
    }
    return true;
}

std::shared_ptr<InstalledDigestCheck> StartInstalledDigestCheck(std::filesystem::path persistentFolder,
                                                                std::vector<ModuleFileBytes> files) {
    auto check = std::make_shared<InstalledDigestCheck>();
    // The job owns the folder and files and shares the result, so it can finish even if the
    // waiting task is gone.
    platform::Engine::Get().Pool().Submit([check, folder = std::move(persistentFolder), files = std::move(files)] {
        for (const auto& [name, bytes] : files) {
            check->problem = InstalledDigestProblem(folder, name, *bytes);
            if (check->problem) break;
        }
        // Must stay the last write: this release store pairs with the acquire load in IsDone and
        // makes `problem` visible to the waiting thread.
        check->done.store(true, std::memory_order_release);
    });
    return check;
}

}  // namespace Redizad
