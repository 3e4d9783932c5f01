#pragma once
// SHA-1 digests of bytes, texts and files. Files are read in fixed-size chunks, so memory stays
// constant whatever their size. Digests name content (resource lists, request signatures); they are
// not a security boundary.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/core/Result.h"

namespace platform {

using Sha1Digest = std::array<std::uint8_t, 20>;

enum class HexCase { Upper, Lower };

Sha1Digest Sha1(std::span<const std::byte> bytes);
Sha1Digest Sha1(std::string_view text);  // of the text's bytes as they are (UTF-8 in this code base)

// Fails (with the path and the reason) when the file cannot be opened or read to its end.
[[nodiscard]] Result<Sha1Digest> TrySha1File(const std::filesystem::path& path);

// A digest fed chunk by chunk, for bytes hashed while they are written or received.
class Sha1Stream final {
public:
    Sha1Stream();
    ~Sha1Stream();
    Sha1Stream(Sha1Stream&&) noexcept;
    Sha1Stream& operator=(Sha1Stream&&) noexcept;
    void Update(std::span<const std::byte> bytes);
    // The digest of everything fed so far; the stream then starts again from nothing.
    Sha1Digest Finish();

private:
    struct State;
    std::unique_ptr<State> state;
};

std::string ToHex(std::span<const std::uint8_t> bytes, HexCase letterCase = HexCase::Upper);

}  // namespace platform
