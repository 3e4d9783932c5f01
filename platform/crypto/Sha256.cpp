#include "platform/crypto/Sha256.h"

#include <openssl/evp.h>

#include <cstdlib>

namespace platform {

Sha256Digest Sha256(std::string_view bytes) {
    Sha256Digest digest{};
    unsigned int length = 0;
    // NOTE: a missing SHA-256 provider is not something a caller can handle.
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
        length != digest.size()) {
        std::abort();
    }
    return digest;
}

}  // namespace platform
