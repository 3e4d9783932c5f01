/*
 * Decides what the package accepts from a server, combining build settings with the small JSON
 * record kept in the home folder. TryCheckList gathers the usable keys, the package id, the
 * recorded sequence and the device's time into one expectation, and leaves the signature work to
 * TryVerifyReleaseStatement. It only reads the record; a caller has to raise it through
 * TryRecordInstalled, which in turn compares against InstalledSequence before it writes.
 * TryCheckServerUrl is independent of both and looks at the scheme alone.
 */
#include "shell/update/ReleaseTrust.h"

#include <algorithm>
#include <chrono>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/FileRead.h"
#include "platform/json/Json.h"
#include "shell/boot/BuildSettings.h"
#include "shell/update/ListSignature.h"

namespace Redizad {
namespace {

// The record is one short object.
constexpr std::uint64_t kMaxInstalledReleaseBytes = 4096;

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

std::filesystem::path InstalledReleaseFile() {
    return platform::Engine::Get().HomePath() / ReleaseTrust::kInstalledReleaseFileName;
}

}  // namespace

bool ReleaseTrust::RequiresListSignature() { return !BuildSettings::Get().unsignedDevelopmentRelease; }

std::vector<platform::Ed25519PublicKey> ReleaseTrust::TrustedKeys() {
    const BuildSettings& settings = BuildSettings::Get();
    std::vector<std::string> texts = settings.releasePublicKeys;
    texts.push_back(settings.releasePublicKey);
    std::vector<platform::Ed25519PublicKey> keys;
    for (const std::string& text : texts) {
        const auto key = platform::FromHex<32>(text);
        // Text that does not decode to a key is skipped, and a key named in both settings is kept
        // once. An empty result therefore means that no setting held a usable key.
        if (key && std::find(keys.begin(), keys.end(), *key) == keys.end()) keys.push_back(*key);
    }
    return keys;
}

platform::Result<std::uint64_t> ReleaseTrust::TryCheckList(std::string_view list, std::string_view signatureText) {
    const auto keys = TrustedKeys();
    if (keys.empty()) return platform::Error{"the package carries no usable release key (releasePublicKeys)"};
    StatementExpectation expected;
    expected.trustedKeys = keys;
    expected.packageId = platform::Engine::Get().App().packageId;
    // The lower bound for the statement's sequence; it is 0 when no record exists.
    expected.installedSequence = InstalledSequence();
    expected.now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch()).count();
    const auto statement = TryVerifyReleaseStatement(list, signatureText, expected);
    if (!statement) return statement.error();
    return statement->claim.sequence;
}

std::uint64_t ReleaseTrust::InstalledSequence() {
    const auto file = InstalledReleaseFile();
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return 0;
    // Only an outside hand damages the record (it is replaced whole); a release of any sequence is
    // then taken rather than none ever again.
    const auto unreadable = [&](const std::string& why) -> std::uint64_t {
        platform::Log::Error("ReleaseTrust: " + file.string() + " is not a record of the installed release (" + why +
                             "); a release of any sequence is taken");
        return 0;
    };
    const auto text = platform::TryReadFile(file, kMaxInstalledReleaseBytes);
    if (!text) return unreadable(text.error().message);
    const auto json = platform::TryParseJson(*text);
    if (!json) return unreadable(json.error().message);
    // Anything but an object is mapped to end(), so the next test covers a wrong top-level type
    // and a missing field alike. A negative or fractional number is refused there too.
    const auto sequence = json->is_object() ? json->find("sequence") : json->end();
    if (sequence == json->end() || !sequence->is_number_unsigned()) return unreadable("no sequence");
    return sequence->get<std::uint64_t>();
}

platform::Status<> ReleaseTrust::TryRecordInstalled(std::uint64_t sequence) {
    // An equal or lower sequence counts as success without a write: with 7 recorded, 5 and 7 leave
    // the file alone and 8 replaces it.
    if (sequence <= InstalledSequence()) return {};
    const auto file = InstalledReleaseFile();
    // What a process killed during an earlier write left beside the record.
    const std::string leftover = file.filename().string() + std::string(platform::kPartialFileMarker);
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path(), ec)) {
        // Matched by prefix, so a leftover is found whatever follows the marker in its name. The
        // record itself lacks the marker and stays.
        if (entry.path().filename().string().rfind(leftover, 0) == 0) std::filesystem::remove(entry.path(), ec);
    }
    const platform::Json record = {{"packageId", platform::Engine::Get().App().packageId}, {"sequence", sequence}};
    return platform::TryWriteFileAtomically(file, platform::ToJsonText(record) + "\n");
}

platform::Status<> ReleaseTrust::TryCheckServerUrl(std::string_view url) {
    // The scheme is compared together with "://", so an address without a scheme falls through to
    // the last error.
    if (StartsWithIgnoringCase(url, "https://")) return {};
    if (StartsWithIgnoringCase(url, "http://")) {
        if (!BuildSettings::Get().releaseBuild) return {};
        return platform::Error{"plain http:// is refused in a release build"};
    }
    return platform::Error{"only http:// and https:// server addresses are allowed"};
}

}  // namespace Redizad
