#pragma once
// AES-256-GCM sealing for small secrets at rest, and the random bytes to key it. A sealed box is
// nonce (12 bytes) + ciphertext + tag (16 bytes); a fresh random nonce is drawn for every seal.
// Opening fails on any change to the box or to the associated data: treat that as tampering.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/Result.h"

namespace platform {

using AesKey = std::array<std::uint8_t, 32>;

inline constexpr std::size_t kAesGcmNonceBytes = 12;
inline constexpr std::size_t kAesGcmTagBytes = 16;

// Cryptographically strong random bytes; fails only when the system's generator does.
[[nodiscard]] Result<std::string> TryRandomBytes(std::size_t count);

[[nodiscard]] Result<std::string> TryAesGcmSeal(const AesKey& key, std::string_view plaintext,
                                                std::string_view associatedData = {});
[[nodiscard]] Result<std::string> TryAesGcmOpen(const AesKey& key, std::string_view sealed,
                                                std::string_view associatedData = {});

}  // namespace platform
