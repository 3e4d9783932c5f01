#pragma once
// What the package trusts, from its build settings: the publisher's keys that every server release
// statement must be signed with (or the mark of an unsigned development release), which server
// addresses may be asked at all, and the sequence of the release installed last, below which no
// statement is taken. Stateless apart from that record; the settings are read on every use, so tests
// and restarts see the current ones.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Result.h"
#include "platform/crypto/Ed25519.h"

namespace Redizad {

class ReleaseTrust final {
public:
    // The record of the release installed last, in the home folder: {"packageId": ..., "sequence": N}.
    static constexpr const char* kInstalledReleaseFileName = "installed-release.json";

    // False only for a build marked as an unsigned development release; its lists are taken unchecked.
    static bool RequiresListSignature();
    // The keys the package trusts: "releasePublicKeys" and the older single "releasePublicKey".
    static std::vector<platform::Ed25519PublicKey> TrustedKeys();
    // Succeeds, with the statement's release sequence, when `signatureText` (the served "ablist.txt.sig")
    // is a statement by a trusted key for exactly `list`, for this package, not expired by the device's
    // clock and not older than the release installed last. Fails, with the reason, otherwise, and for a
    // package with no usable key.
    static platform::Result<std::uint64_t> TryCheckList(std::string_view list, std::string_view signatureText);
    // The sequence of the release installed last (0: none, or a record that cannot be read, logged).
    static std::uint64_t InstalledSequence();
    // Records `sequence` as installed, durably (written whole, then renamed), once every file of that
    // release is in place; a lower one than recorded is never written. Fails with the reason.
    static platform::Status<> TryRecordInstalled(std::uint64_t sequence);
    // A game-server or hot-update address that came from the package or a server: https:// always,
    // http:// only outside release builds, nothing else (file:// above all). The error names the rule.
    static platform::Status<> TryCheckServerUrl(std::string_view url);
};

}  // namespace Redizad
