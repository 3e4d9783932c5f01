/*
 * Writes and parses two little-endian containers that share one frame: a magic, a version, a
 * reserved field, the content, and a trailing SHA-256 of everything before it. Writers append to a
 * single growing vector and seal it last. Parsers work inwards: Unseal checks the frame, then a
 * Reader walks the body from the version to the final chunk. A symbol file also carries an image's
 * digest ahead of its chunk table; ParseSymbols returns that digest without comparing it to
 * anything.
 */
#include "platform/interpreter/detail/ModuleImage.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>

namespace platform::interp::detail {
namespace {

// The two magics differ in their last byte, so a file of the other kind is refused before its
// digest is computed.
constexpr std::uint8_t kImageMagic[4] = {'R', 'Z', 'M', 'I'};
constexpr std::uint8_t kSymbolsMagic[4] = {'R', 'Z', 'M', 'S'};
constexpr std::uint16_t kFormatVersion = 1;
// Far above any real module; keeps a damaged count from asking for absurd allocations.
constexpr std::uint32_t kMaxChunks = 100000;

// Low byte first on any host: 0x0102 is stored as 02 01. Reader::U16 must mirror this.
void PutU16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void PutBytes(std::vector<std::uint8_t>& out, const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    out.insert(out.end(), p, p + size);
}

// To be readable again, the list needs 1 to kMaxChunks entries and lengths that fit 32 bits. A
// chunk named "a" with 3 code bytes takes 4 + 1 + 4 + 3 = 12 bytes after the count.
void PutChunks(std::vector<std::uint8_t>& out, const std::vector<ImageChunk>& chunks) {
    PutU32(out, static_cast<std::uint32_t>(chunks.size()));
    for (const auto& c : chunks) {
        PutU32(out, static_cast<std::uint32_t>(c.name.size()));
        PutBytes(out, c.name.data(), c.name.size());
        PutU32(out, static_cast<std::uint32_t>(c.code.size()));
        PutBytes(out, c.code.data(), c.code.size());
    }
}

// Must come last: the hash is taken before it is appended, so it covers the magic through the last
// chunk but not itself.
void Seal(std::vector<std::uint8_t>& out) {
    const Digest d = Sha256(out);
    PutBytes(out, d.data(), d.size());
}

// A cursor over borrowed bytes. A failed read leaves the position where it was.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes(bytes) {}
    bool U16(std::uint16_t& v) {
        if (!Has(2)) return false;
        v = static_cast<std::uint16_t>(bytes[pos] | (bytes[pos + 1] << 8));
        pos += 2;
        return true;
    }
    bool U32(std::uint32_t& v) {
        if (!Has(4)) return false;
        v = 0;
        // The cast comes before the shift because a plain byte promotes to int, where 0x80 << 24
        // would reach the sign bit.
        for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(bytes[pos + i]) << (8 * i);
        pos += 4;
        return true;
    }
    // Hands out a pointer into the input, not a copy, so it is valid only as long as the caller's
    // buffer.
    bool Bytes(std::size_t n, const std::uint8_t*& p) {
        if (!Has(n)) return false;
        p = bytes.data() + pos;
        pos += n;
        return true;
    }
    bool AtEnd() const { return pos == bytes.size(); }

private:
    // pos never passes the size, so the subtraction cannot wrap, whereas pos + n could for a huge
    // n.
    bool Has(std::size_t n) const { return bytes.size() - pos >= n; }
    std::span<const std::uint8_t> bytes;
    std::size_t pos = 0;
};

Error Damaged(const char* what, const char* detail) {
    return Error{std::string(what) + " is damaged: " + detail, {}};
}

// Checks the trailing digest and the magic; on success `body` is the content between them.
bool Unseal(std::span<const std::uint8_t> bytes, const std::uint8_t (&magic)[4],
            std::span<const std::uint8_t>& body, const char*& why) {
    if (bytes.empty()) {
        why = "empty";
        return false;
    }
    // Magic, version, reserved field and digest make 40 bytes. Testing the size first keeps memcmp
    // and the subtraction below within bounds.
    if (bytes.size() < 4 + 2 + 2 + 32 || std::memcmp(bytes.data(), magic, 4) != 0) {
        why = "not a module file of this kind";
        return false;
    }
    const auto content = bytes.first(bytes.size() - 32);
    const Digest d = Sha256(content);
    if (!std::equal(d.begin(), d.end(), bytes.end() - 32)) {
        why = "digest mismatch (truncated or altered)";
        return false;
    }
    body = content.subspan(4);
    return true;
}

bool ReadChunks(Reader& r, std::vector<ImageChunk>& chunks) {
    std::uint32_t count = 0;
    if (!r.U32(count) || count == 0 || count > kMaxChunks) return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t nameLen = 0, codeLen = 0;
        const std::uint8_t* name = nullptr;
        const std::uint8_t* code = nullptr;
        // Each length is checked against the bytes left before anything is copied: a name length
        // of 500 with 20 bytes remaining fails without allocating.
        if (!r.U32(nameLen) || !r.Bytes(nameLen, name) || !r.U32(codeLen) || !r.Bytes(codeLen, code))
            return false;
        chunks.push_back({std::string(reinterpret_cast<const char*>(name), nameLen),
                          std::vector<std::uint8_t>(code, code + codeLen)});
    }
    // Leftover bytes are refused too, so a count of 1 followed by two chunks fails.
    return r.AtEnd();
}

}  // namespace

Digest Sha256(std::span<const std::uint8_t> bytes) {
    Digest d{};
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), d.data(), &size, EVP_sha256(), nullptr);
    return d;
}

std::vector<std::uint8_t> WriteImage(const std::vector<ImageChunk>& chunks) {
    std::vector<std::uint8_t> out;
    PutBytes(out, kImageMagic, 4);
    PutU16(out, kFormatVersion);
    // Reserved: the parsers read it to step past it and ignore its value.
    PutU16(out, 0);
    PutChunks(out, chunks);
    Seal(out);
    return out;
}

std::vector<std::uint8_t> WriteSymbols(const Digest& imageDigest, const std::vector<ImageChunk>& chunks) {
    std::vector<std::uint8_t> out;
    PutBytes(out, kSymbolsMagic, 4);
    PutU16(out, kFormatVersion);
    PutU16(out, 0);
    // No length prefix, as a Digest has a fixed size.
    PutBytes(out, imageDigest.data(), imageDigest.size());
    PutChunks(out, chunks);
    Seal(out);
    return out;
}

Result<ParsedImage> ParseImage(std::span<const std::uint8_t> bytes) {
    std::span<const std::uint8_t> body;
    const char* why = "";
    if (!Unseal(bytes, kImageMagic, body, why)) return Damaged("module image", why);
    Reader r(body);
    std::uint16_t version = 0, reserved = 0;
    if (!r.U16(version) || !r.U16(reserved) || version != kFormatVersion)
        return Damaged("module image", "unknown format version");
    ParsedImage image;
    if (!ReadChunks(r, image.chunks)) return Damaged("module image", "bad chunk table");
    return image;
}

Result<ParsedSymbols> ParseSymbols(std::span<const std::uint8_t> bytes) {
    std::span<const std::uint8_t> body;
    const char* why = "";
    if (!Unseal(bytes, kSymbolsMagic, body, why)) return Damaged("symbol file", why);
    Reader r(body);
    std::uint16_t version = 0, reserved = 0;
    if (!r.U16(version) || !r.U16(reserved) || version != kFormatVersion)
        return Damaged("symbol file", "unknown format version");
    ParsedSymbols symbols;
    const std::uint8_t* digest = nullptr;
    // Unseal guarantees just the 4 bytes of version and reserved field, so this read can run
    // short.
    if (!r.Bytes(symbols.imageDigest.size(), digest)) return Damaged("symbol file", "no image digest");
    std::copy(digest, digest + symbols.imageDigest.size(), symbols.imageDigest.begin());
    if (!ReadChunks(r, symbols.chunks)) return Damaged("symbol file", "bad chunk table");
    return symbols;
}

}  // namespace platform::interp::detail
