/*
 * Makes and checks Ed25519 signatures through OpenSSL, building the key object from raw bytes in
 * each call and freeing it on return. Signing and verifying both work on the context followed by
 * the message, joined by Concat, so both sides must supply the same two texts. FromHex is the way
 * in for keys and signatures written as hexadecimal text.
 */
#include "platform/crypto/Ed25519.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <memory>
#include <string>

namespace platform {
namespace {

struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxDeleter {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
struct KeyCtxDeleter {
    void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxDeleter>;

// Null when OpenSSL refuses the bytes; the callers check for that. The public key is derived from
// the seed, so it need not be supplied.
Key PrivateKeyOf(const Ed25519PrivateKey& seed) {
    return Key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size()));
}

// Ed25519 in OpenSSL signs and verifies in one call over one buffer, with no piecewise update, so
// the two texts must be joined first.
std::string Concat(std::string_view context, std::string_view message) {
    std::string text;
    text.reserve(context.size() + message.size());
    text.append(context).append(message);
    return text;
}

// The value of one digit, as in 'b' - 'a' + 10 = 11, or -1 for any other character.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

Result<Ed25519KeyPair> TryGenerateEd25519KeyPair() {
    std::unique_ptr<EVP_PKEY_CTX, KeyCtxDeleter> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr));
    // Null asks keygen to allocate the key; `key` below takes ownership once it has succeeded.
    EVP_PKEY* raw = nullptr;
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &raw) != 1) {
        return Error{"ed25519: cannot generate a key pair"};
    }
    Key key(raw);
    Ed25519KeyPair pair;
    // Both sizes go in as the room available and come back as the bytes written, hence the
    // comparison with the full size afterwards.
    std::size_t privateSize = pair.privateKey.size();
    std::size_t publicSize = pair.publicKey.size();
    if (EVP_PKEY_get_raw_private_key(key.get(), pair.privateKey.data(), &privateSize) != 1 ||
        EVP_PKEY_get_raw_public_key(key.get(), pair.publicKey.data(), &publicSize) != 1 ||
        privateSize != pair.privateKey.size() || publicSize != pair.publicKey.size()) {
        // The private half may already have been read when the public half fails.
        OPENSSL_cleanse(pair.privateKey.data(), pair.privateKey.size());
        return Error{"ed25519: cannot read the generated key pair"};
    }
    return pair;
}

Result<Ed25519PublicKey> TryEd25519PublicKeyOf(const Ed25519PrivateKey& privateKey) {
    Key key = PrivateKeyOf(privateKey);
    Ed25519PublicKey publicKey{};
    std::size_t size = publicKey.size();
    if (!key || EVP_PKEY_get_raw_public_key(key.get(), publicKey.data(), &size) != 1 || size != publicKey.size()) {
        return Error{"ed25519: not a usable private key"};
    }
    return publicKey;
}

Result<Ed25519Signature> TryEd25519Sign(const Ed25519PrivateKey& privateKey, std::string_view context,
                                        std::string_view message) {
    Key key = PrivateKeyOf(privateKey);
    MdCtx ctx(EVP_MD_CTX_new());
    // No digest is named, because Ed25519 does its own hashing and OpenSSL expects null here.
    if (!key || !ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
        return Error{"ed25519: not a usable private key"};
    }
    const std::string text = Concat(context, message);
    Ed25519Signature signature{};
    std::size_t size = signature.size();
    if (EVP_DigestSign(ctx.get(), signature.data(), &size, reinterpret_cast<const unsigned char*>(text.data()),
                       text.size()) != 1 ||
        size != signature.size()) {
        return Error{"ed25519: signing failed"};
    }
    return signature;
}

// A refused key, a failed allocation and a wrong signature all give false, so the caller cannot
// tell them apart.
bool Ed25519Verify(const Ed25519PublicKey& publicKey, std::string_view context, std::string_view message,
                   const Ed25519Signature& signature) {
    Key key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey.data(), publicKey.size()));
    MdCtx ctx(EVP_MD_CTX_new());
    if (!key || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
    const std::string text = Concat(context, message);
    // Compared with 1 because OpenSSL may also return a negative error code, which would convert
    // to true.
    return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(),
                            reinterpret_cast<const unsigned char*>(text.data()), text.size()) == 1;
}

template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> FromHex(std::string_view hex) {
    // Checked first, so both indices below stay in range; this also rejects an odd number of
    // digits.
    if (hex.size() != 2 * N) return std::nullopt;
    std::array<std::uint8_t, N> bytes{};
    for (std::size_t i = 0; i < N; ++i) {
        const int high = HexValue(hex[2 * i]);
        const int low = HexValue(hex[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        // The first digit is the upper half: "7f" gives 7 << 4 | 15 = 127.
        bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return bytes;
}

// The template body is in this file, so other files can link only the sizes instantiated here: 32
// for keys, 64 for signatures. Another size needs its own line.
template std::optional<std::array<std::uint8_t, 32>> FromHex<32>(std::string_view);
template std::optional<std::array<std::uint8_t, 64>> FromHex<64>(std::string_view);

}  // namespace platform
