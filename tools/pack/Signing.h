#pragma once
// The publisher's release signing key: made by `redizad-pack keygen`, kept outside the package, used
// to sign each release's statement about its server resource list. A key file is JSON {"algorithm": "ed25519",
// "privateKey": 64 hex digits, "publicKey": 64 hex digits} (other members are notes). All functions
// throw std::runtime_error naming the file.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/crypto/Ed25519.h"
#include "shell/update/ListSignature.h"

namespace Redizad::Pack {

struct SigningKey {
    platform::Ed25519PrivateKey privateKey{};
    platform::Ed25519PublicKey publicKey{};
    std::string PublicKeyHex() const;
};

// Writes a fresh key pair to `file` (owner-only permissions); never replaces an existing file.
SigningKey WriteNewSigningKey(const std::filesystem::path& file);
// Reads a key file and checks that its two halves belong together.
SigningKey LoadSigningKey(const std::filesystem::path& file);
// The signed release statement ("ablist.txt.sig") of a resource list's exact bytes.
std::string SignList(const SigningKey& key, const ReleaseClaim& claim, std::string_view list);
// The sequence of the statement in a hot-update folder; 0 for none (or an old one-line signature).
// Throws when the statement there cannot be read.
std::uint64_t CurrentSequence(const std::filesystem::path& hotUpdateFolder);
// An expiry as the command line gives it: a UTC time "YYYY-MM-DDTHH:MM:SSZ" or a date "YYYY-MM-DD"
// (its start, UTC), as seconds since 1970. Throws for anything else.
std::int64_t ParseExpiry(const std::string& text);

}  // namespace Redizad::Pack
