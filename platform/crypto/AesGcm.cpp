/*
 * Seals and opens whole texts through OpenSSL's EVP interface, with a new context for each call
 * and no state kept between calls. Sealing draws a nonce from TryRandomBytes and writes it at the
 * front of the box; opening cuts the box apart by the same fixed sizes, so the two must agree on
 * the layout. The associated data is authenticated but not stored in the box, so the caller must
 * pass the same bytes to both.
 */
#include "platform/crypto/AesGcm.h"

#include <openssl/evp.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <climits>
#include <memory>

namespace platform {
namespace {

struct CipherCtxDeleter {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter>;

const unsigned char* Bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }
unsigned char* Bytes(std::string& s) { return reinterpret_cast<unsigned char*>(s.data()); }

// EVP lengths are int; a larger size would change its value in the cast, so sizes are checked
// first.
bool FitsInt(std::size_t n) { return n <= static_cast<std::size_t>(INT_MAX); }

}  // namespace

Result<std::string> TryRandomBytes(std::size_t count) {
    std::string out(count, '\0');
    // A count of zero skips the generator and gives an empty string.
    if (count > 0 && (!FitsInt(count) || RAND_bytes(Bytes(out), static_cast<int>(count)) != 1))
        return Error{"crypto: random generator failed"};
    return out;
}

Result<std::string> TryAesGcmSeal(const AesKey& key, std::string_view plaintext, std::string_view associatedData) {
    if (!FitsInt(plaintext.size()) || !FitsInt(associatedData.size())) return Error{"crypto: input too large to seal"};
    // Two seals under one key must not share a nonce: in GCM that exposes relations between the
    // plaintexts and allows forged tags.
    auto nonce = TryRandomBytes(kAesGcmNonceBytes);
    if (!nonce) return nonce.error();
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx) return Error{"crypto: out of memory"};

    std::string out = *nonce;
    // Sized once, so the pointers into it stay valid. For 10 bytes of plaintext the box has 38:
    // ciphertext from offset 12, tag from offset 22.
    out.resize(kAesGcmNonceBytes + plaintext.size() + kAesGcmTagBytes);
    unsigned char* cipher = Bytes(out) + kAesGcmNonceBytes;
    int len = 0;
    int total = 0;
    // The order matters: cipher, nonce length, then key and nonce, then associated data (marked by
    // the null output), then plaintext. The first failure skips the rest.
    bool fine = EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
                EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kAesGcmNonceBytes, nullptr) == 1 &&
                EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), Bytes(out)) == 1 &&
                (associatedData.empty() ||
                 EVP_EncryptUpdate(ctx.get(), nullptr, &len, Bytes(associatedData),
                                   static_cast<int>(associatedData.size())) == 1) &&
                EVP_EncryptUpdate(ctx.get(), cipher, &len, Bytes(plaintext), static_cast<int>(plaintext.size())) == 1;
    total = len;
    fine = fine && EVP_EncryptFinal_ex(ctx.get(), cipher + total, &len) == 1;
    total += len;
    // The tag exists only after the final step, so it is fetched last.
    fine = fine && static_cast<std::size_t>(total) == plaintext.size() &&
           EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kAesGcmTagBytes, cipher + total) == 1;
    if (!fine) return Error{"crypto: AES-GCM seal failed"};
    return out;
}

Result<std::string> TryAesGcmOpen(const AesKey& key, std::string_view sealed, std::string_view associatedData) {
    // The least is 12 + 16 = 28 bytes, the box of an empty text. Anything shorter would make the
    // subtraction below wrap around.
    if (sealed.size() < kAesGcmNonceBytes + kAesGcmTagBytes) return Error{"crypto: sealed box too short"};
    if (!FitsInt(sealed.size()) || !FitsInt(associatedData.size())) return Error{"crypto: sealed box too large"};
    std::string_view nonce = sealed.substr(0, kAesGcmNonceBytes);
    std::string_view cipher = sealed.substr(kAesGcmNonceBytes, sealed.size() - kAesGcmNonceBytes - kAesGcmTagBytes);
    // A copy, because EVP_CIPHER_CTX_ctrl takes a pointer to non-const data.
    std::string tag(sealed.substr(sealed.size() - kAesGcmTagBytes));

    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx) return Error{"crypto: out of memory"};
    std::string out(cipher.size(), '\0');
    int len = 0;
    int total = 0;
    bool fine = EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
                EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kAesGcmNonceBytes, nullptr) == 1 &&
                EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), Bytes(nonce)) == 1 &&
                (associatedData.empty() ||
                 EVP_DecryptUpdate(ctx.get(), nullptr, &len, Bytes(associatedData),
                                   static_cast<int>(associatedData.size())) == 1) &&
                EVP_DecryptUpdate(ctx.get(), Bytes(out), &len, Bytes(cipher), static_cast<int>(cipher.size())) == 1;
    total = len;
    // The expected tag has to be set before the final step, which compares against it.
    fine = fine && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kAesGcmTagBytes, tag.data()) == 1;
    // The tag is checked here; no plaintext leaves this function unless it matches.
    fine = fine && EVP_DecryptFinal_ex(ctx.get(), Bytes(out) + total, &len) == 1;
    if (!fine) {
        // Decryption filled `out` before the tag was checked, so the unverified text is wiped.
        OPENSSL_cleanse(out.data(), out.size());
        return Error{"crypto: sealed box failed authentication (damaged or tampered)"};
    }
    return out;
}

}  // namespace platform
