#pragma once
// The publisher's signed release statement: the text file "ablist.txt.sig" served beside "ablist.txt".
// Seven lines, each ending in LF, in this order and nothing else:
//     redizad release statement v2
//     package PACKAGE_ID
//     sequence N
//     expires never | expires YYYY-MM-DDTHH:MM:SSZ
//     list-sha256 DIGEST
//     key PUBLIC_KEY
//     signature SIGNATURE
// PACKAGE_ID is the app's package id (1 to kMaxPackageIdBytes letters, digits, ".", "_", "-"); N the
// release sequence (decimal, 1 or more, no leading zero, at most kMaxReleaseSequenceDigits digits); the
// expiry is a UTC time; DIGEST the SHA-256 of the list's exact bytes as served (64 lower-case hex
// digits); PUBLIC_KEY the signer's Ed25519 key (64) and SIGNATURE its Ed25519 signature (128 lower-case
// hex digits) over the first six lines exactly as written. The shell checks the signature only with a
// key it trusts itself; the key line says which of them. Shared by the pack tool (which signs) and the
// update pipeline (which checks).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/core/Result.h"
#include "platform/crypto/Ed25519.h"
#include "platform/crypto/Sha256.h"

namespace Redizad {

inline constexpr const char* kListSignatureFileName = "ablist.txt.sig";
// A statement is a few short lines; anything longer is refused unread.
inline constexpr std::size_t kMaxListSignatureBytes = 1024;
inline constexpr std::size_t kMaxPackageIdBytes = 255;
inline constexpr std::size_t kMaxReleaseSequenceDigits = 18;

// What the publisher states about a release, before it is signed.
struct ReleaseClaim {
    std::string packageId;
    std::uint64_t sequence = 0;
    // Seconds since 1970-01-01T00:00:00Z from which the statement is refused; nullopt: never.
    std::optional<std::int64_t> expiresAt;
};

// A statement as read: the claim, what it vouches for and who signed it (not yet checked).
struct ReleaseStatement {
    ReleaseClaim claim;
    platform::Sha256Digest listDigest{};
    platform::Ed25519PublicKey signer{};
    platform::Ed25519Signature signature{};
    std::string signedText;  // the first six lines, as signed
};

// What an accepted statement must fit: the keys the package trusts, its own package id, the sequence of
// the release installed last (0: none) and the device's clock (seconds since 1970, UTC).
struct StatementExpectation {
    std::span<const platform::Ed25519PublicKey> trustedKeys;
    std::string_view packageId;
    std::uint64_t installedSequence = 0;
    std::int64_t now = 0;
};

// "YYYY-MM-DDTHH:MM:SSZ" for seconds since 1970 (years 1970 to 9999), and back; nullopt for any other
// text or a time out of that range.
std::string FormatUtcTime(std::int64_t secondsSince1970);
std::optional<std::int64_t> ParseUtcTime(std::string_view text);

// The statement file for `list` with `claim`, signed with `privateKey`. Fails for a claim the format
// cannot carry (an empty or unusual package id, sequence 0 or too long, an expiry out of range).
[[nodiscard]] platform::Result<std::string> TrySignReleaseStatement(const platform::Ed25519PrivateKey& privateKey,
                                                                    const ReleaseClaim& claim, std::string_view list);

// The file text of a statement (its signedText is not used): what TryParseReleaseStatement read it from.
std::string FormatReleaseStatement(const ReleaseStatement& statement);

// Reads a statement's form only (no signature check); the error says what is wrong, and names the old
// one-line signature file of earlier releases as such.
[[nodiscard]] platform::Result<ReleaseStatement> TryParseReleaseStatement(std::string_view text);

// Succeeds, with the statement, only when `text` is a well-formed statement signed by one of the trusted
// keys, names exactly `list`'s bytes and this package, has not expired and does not go back behind the
// installed release (an equal sequence is the installed release, or one being completed). Otherwise the
// error gives the reason, for the log.
[[nodiscard]] platform::Result<ReleaseStatement> TryVerifyReleaseStatement(std::string_view list, std::string_view text,
                                                                           const StatementExpectation& expected);

}  // namespace Redizad
