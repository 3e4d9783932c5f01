#pragma once
// The publisher's release signing key: made by `redizad-pack keygen`, kept outside the package, used
// to sign each release's server resource list. A key file is JSON {"algorithm": "ed25519",
// "privateKey": 64 hex digits, "publicKey": 64 hex digits} (other members are notes). All functions
// throw std::runtime_error naming the file.
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/crypto/Ed25519.h"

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
// The signature file ("ablist.txt.sig") of a resource list's exact bytes.
std::string SignList(const SigningKey& key, std::string_view list);

}  // namespace Redizad::Pack
