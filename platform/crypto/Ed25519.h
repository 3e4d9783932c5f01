#pragma once
// Ed25519 signatures over OpenSSL: key pairs, detached signatures of texts, and their check. Keys and
// signatures are the raw forms of the algorithm (32-byte private seed, 32-byte public key, 64-byte
// signature). A `context` text is signed ahead of the message, so a signature made for one kind of
// file never passes as one of another kind.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/Result.h"

namespace platform {

using Ed25519PrivateKey = std::array<std::uint8_t, 32>;
using Ed25519PublicKey = std::array<std::uint8_t, 32>;
using Ed25519Signature = std::array<std::uint8_t, 64>;

struct Ed25519KeyPair {
    Ed25519PrivateKey privateKey{};
    Ed25519PublicKey publicKey{};
};

// A fresh key pair from the system's random generator.
[[nodiscard]] Result<Ed25519KeyPair> TryGenerateEd25519KeyPair();
[[nodiscard]] Result<Ed25519PublicKey> TryEd25519PublicKeyOf(const Ed25519PrivateKey& privateKey);
[[nodiscard]] Result<Ed25519Signature> TryEd25519Sign(const Ed25519PrivateKey& privateKey, std::string_view context,
                                                      std::string_view message);
// True only when `signature` was made by the private key of `publicKey` over `context` + `message`.
bool Ed25519Verify(const Ed25519PublicKey& publicKey, std::string_view context, std::string_view message,
                   const Ed25519Signature& signature);

// Exactly 2 * N hexadecimal digits (either case) into N bytes; nullopt for anything else.
template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> FromHex(std::string_view hex);

}  // namespace platform
