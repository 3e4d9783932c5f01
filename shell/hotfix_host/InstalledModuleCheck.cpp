#include "shell/hotfix_host/InstalledModuleCheck.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "platform/crypto/Sha1.h"
#include "platform/engine/Log.h"
#include "platform/json/Json.h"

namespace Redizad {

std::optional<std::string> RecordedDigestOf(const std::filesystem::path& persistentFolder, const std::string& fileName) {
    std::ifstream in(persistentFolder / "installed.json", std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    auto json = platform::TryParseJson(text.str());
    if (!json || !json->is_object()) return std::nullopt;
    auto files = json->find("files");
    if (files == json->end() || !files->is_object()) return std::nullopt;
    auto entry = files->find(fileName);
    if (entry == files->end() || !entry->is_string()) return std::nullopt;
    return entry->get<std::string>();
}

bool MatchesInstalledDigest(const std::filesystem::path& persistentFolder, const std::string& fileName,
                            std::string_view bytes) {
    auto recorded = RecordedDigestOf(persistentFolder, fileName);
    if (!recorded) {
        platform::Log::Error("HotfixEnterpoint: " + fileName +
                             " was not installed by the update pipeline; the module is not loaded");
        return false;
    }
    const platform::Sha1Digest digest = platform::Sha1(bytes);
    const std::string actual = platform::ToHex(digest, platform::HexCase::Upper);
    std::string expected = *recorded;
    std::transform(expected.begin(), expected.end(), expected.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (actual != expected) {
        platform::Log::Error("HotfixEnterpoint: " + fileName + " has changed since the update pipeline installed it (" +
                             actual + " instead of " + expected + "); the module is not loaded");
        return false;
    }
    return true;
}

}  // namespace Redizad
