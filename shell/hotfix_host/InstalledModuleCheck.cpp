#include "shell/hotfix_host/InstalledModuleCheck.h"

#include <algorithm>
#include <cctype>

#include "platform/crypto/Sha1.h"
#include "platform/engine/Log.h"
#include "shell/update/InstalledFiles.h"

namespace Redizad {

std::optional<std::string> RecordedDigestOf(const std::filesystem::path& persistentFolder, const std::string& fileName) {
    return InstalledFiles::DigestOf(persistentFolder, fileName);
}

bool MatchesInstalledDigest(const std::filesystem::path& persistentFolder, const std::string& fileName,
                            std::string_view bytes) {
    auto recorded = RecordedDigestOf(persistentFolder, fileName);
    if (!recorded) {
        platform::Log::Error("HotfixEnterpoint: " + fileName +
                             " was not installed by the update pipeline; the module is not loaded (the next start installs it again)");
        return false;
    }
    const platform::Sha1Digest digest = platform::Sha1(bytes);
    const std::string actual = platform::ToHex(digest, platform::HexCase::Upper);
    std::string expected = *recorded;
    std::transform(expected.begin(), expected.end(), expected.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (actual != expected) {
        platform::Log::Error("HotfixEnterpoint: " + fileName + " has changed since the update pipeline installed it (" +
                             actual + " instead of " + expected + "); the module is not loaded (the next start installs it again)");
        return false;
    }
    return true;
}

}  // namespace Redizad
