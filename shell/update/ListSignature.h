#pragma once
// The publisher's signature of a resource list: the text file "ablist.txt.sig" served beside
// "ablist.txt", one line
//     ed25519 PUBLIC_KEY SIGNATURE
// (64 and 128 lower-case hexadecimal digits, one space between, an optional final LF). SIGNATURE is
// Ed25519 over kListSignatureContext followed by the list's exact bytes as served. The public key in
// the file only names the signer for the log; the check always uses the key the package carries.
// Shared by the pack tool (which signs) and the update pipeline (which checks).
#include <string>
#include <string_view>

#include "platform/core/Result.h"
#include "platform/crypto/Ed25519.h"
#include "platform/crypto/Sha1.h"

namespace Redizad {

inline constexpr const char* kListSignatureFileName = "ablist.txt.sig";
inline constexpr std::string_view kListSignatureContext = "redizad resource list v1\n";
// A signature file is one short line; anything longer is refused unread.
inline constexpr std::size_t kMaxListSignatureBytes = 512;

inline std::string FormatListSignature(const platform::Ed25519PublicKey& publicKey,
                                       const platform::Ed25519Signature& signature) {
    return "ed25519 " + platform::ToHex(publicKey, platform::HexCase::Lower) + " " +
           platform::ToHex(signature, platform::HexCase::Lower) + "\n";
}

// Succeeds only when `signatureText` is a well-formed signature file whose signature over `list` was
// made by `trusted`'s private key; otherwise the error says what is wrong (for the log).
inline platform::Status<> TryVerifyListSignature(std::string_view list, std::string_view signatureText,
                                                 const platform::Ed25519PublicKey& trusted) {
    if (signatureText.size() > kMaxListSignatureBytes) return platform::Error{"signature file too long"};
    if (!signatureText.empty() && signatureText.back() == '\n') signatureText.remove_suffix(1);
    constexpr std::string_view kScheme = "ed25519 ";
    if (signatureText.substr(0, kScheme.size()) != kScheme || signatureText.size() != kScheme.size() + 64 + 1 + 128 ||
        signatureText[kScheme.size() + 64] != ' ') {
        return platform::Error{"not an ed25519 signature file"};
    }
    const auto signer = platform::FromHex<32>(signatureText.substr(kScheme.size(), 64));
    const auto signature = platform::FromHex<64>(signatureText.substr(kScheme.size() + 65));
    if (!signer || !signature) return platform::Error{"not an ed25519 signature file"};
    if (*signer != trusted) {
        return platform::Error{"signed by another key (" + platform::ToHex(*signer, platform::HexCase::Lower) +
                               ") than the package's (" + platform::ToHex(trusted, platform::HexCase::Lower) + ")"};
    }
    if (!platform::Ed25519Verify(trusted, kListSignatureContext, list, *signature)) {
        return platform::Error{"the signature does not match the list"};
    }
    return {};
}

}  // namespace Redizad
