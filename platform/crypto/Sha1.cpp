/*
 * Computes SHA-1 digests through OpenSSL's EVP interface, in one shot, as a stream or from a file
 * read in chunks. Each path obtains an initialised context from NewSha1Context, feeds it with
 * EVP_DigestUpdate and closes it with FinishContext. OpenSSL failures abort the process; only file
 * opening and reading report an error to the caller. ToHex turns the resulting bytes into text.
 */
#include "platform/crypto/Sha1.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace platform {
namespace {

struct MdCtxDeleter {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxDeleter>;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Chunk size for file digests: large enough to keep system calls few, small enough for any thread.
constexpr std::size_t kFileChunkBytes = 64 * 1024;

MdCtx NewSha1Context() {
    MdCtx ctx(EVP_MD_CTX_new());
    // NOTE: allocation failure or a missing SHA-1 provider is not something a caller can handle.
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha1(), nullptr) != 1) std::abort();
    return ctx;
}

// Ends the digest in ctx; the context needs a new initialisation before it can take more bytes.
Sha1Digest FinishContext(EVP_MD_CTX* ctx) {
    Sha1Digest digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx, digest.data(), &length) != 1 || length != digest.size()) std::abort();
    return digest;
}

}  // namespace

struct Sha1Stream::State {
    MdCtx ctx = NewSha1Context();
};

Sha1Stream::Sha1Stream() : state(std::make_unique<State>()) {}
// Defaulted here, not in the header, because unique_ptr can only delete State where the type is
// complete.
Sha1Stream::~Sha1Stream() = default;
Sha1Stream::Sha1Stream(Sha1Stream&&) noexcept = default;
Sha1Stream& Sha1Stream::operator=(Sha1Stream&&) noexcept = default;

void Sha1Stream::Update(std::span<const std::byte> bytes) {
    if (EVP_DigestUpdate(state->ctx.get(), bytes.data(), bytes.size()) != 1) std::abort();
}

Sha1Digest Sha1Stream::Finish() {
    const Sha1Digest digest = FinishContext(state->ctx.get());
    // A finalised context accepts no further updates, so a fresh one makes the stream ready for
    // the next message.
    state->ctx = NewSha1Context();
    return digest;
}

Sha1Digest Sha1(std::span<const std::byte> bytes) {
    MdCtx ctx = NewSha1Context();
    if (EVP_DigestUpdate(ctx.get(), bytes.data(), bytes.size()) != 1) std::abort();
    return FinishContext(ctx.get());
}

Sha1Digest Sha1(std::string_view text) {
    return Sha1(std::as_bytes(std::span(text.data(), text.size())));
}

Result<Sha1Digest> TrySha1File(const std::filesystem::path& path) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return Error{"sha1: cannot open " + path.string() + ": " + std::strerror(errno)};
    MdCtx ctx = NewSha1Context();
    std::vector<unsigned char> chunk(kFileChunkBytes);
    for (;;) {
        std::size_t n = std::fread(chunk.data(), 1, chunk.size(), file.get());
        if (n > 0 && EVP_DigestUpdate(ctx.get(), chunk.data(), n) != 1) std::abort();
        // fread returns less than a full chunk only at the end or on an error, and ferror tells
        // which. A file of exactly 64 KiB takes a second read that returns 0.
        if (n < chunk.size()) {
            if (std::ferror(file.get()))
                return Error{"sha1: cannot read " + path.string() + ": " + std::strerror(errno)};
            break;
        }
    }
    return FinishContext(ctx.get());
}

std::string ToHex(std::span<const std::uint8_t> bytes, HexCase letterCase) {
    const char* digits = letterCase == HexCase::Upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        // High nibble first: 0xAF gives index 10, then 15, so "AF" in upper case.
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 0x0F]);
    }
    return out;
}

}  // namespace platform
