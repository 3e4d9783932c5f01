/*
 * Turns the build settings into yes-or-no answers about resource lists and server addresses. The
 * settings are fetched on each call and nothing is cached here; the signature check itself is left
 * to TryVerifyListSignature.
 */
#include "shell/update/ReleaseTrust.h"

#include "platform/crypto/Ed25519.h"
#include "shell/boot/BuildSettings.h"
#include "shell/update/ListSignature.h"

namespace Redizad {
namespace {

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

}  // namespace

bool ReleaseTrust::RequiresListSignature() { return !BuildSettings::Get().unsignedDevelopmentRelease; }

platform::Status<> ReleaseTrust::TryCheckList(std::string_view list, std::string_view signatureText) {
    const auto key = platform::FromHex<32>(BuildSettings::Get().releasePublicKey);
    if (!key) return platform::Error{"the package carries no usable releasePublicKey"};
    return TryVerifyListSignature(list, signatureText, *key);
}

platform::Status<> ReleaseTrust::TryCheckServerUrl(std::string_view url) {
    if (StartsWithIgnoringCase(url, "https://")) return {};
    // An https address cannot match here, as its fifth character is 's' where the prefix has ':'.
    // Only the scheme is examined, not the host or path.
    if (StartsWithIgnoringCase(url, "http://")) {
        if (!BuildSettings::Get().releaseBuild) return {};
        return platform::Error{"plain http:// is refused in a release build"};
    }
    return platform::Error{"only http:// and https:// server addresses are allowed"};
}

}  // namespace Redizad
