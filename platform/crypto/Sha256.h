#pragma once
// SHA-256 digests of texts, over OpenSSL: for what a signature vouches for by digest (a signed release
// statement names its resource list this way), where SHA-1 is too weak.
#include <array>
#include <cstdint>
#include <string_view>

namespace platform {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest Sha256(std::string_view bytes);

}  // namespace platform
