#pragma once
// Where a resource bundle's real content begins. Every bundle file is written with a block of filler
// bytes in front of its content; the shell and the release tool compute its length with this one
// function and this one constant pair, so the two can never disagree.
#include <cstdint>
#include <string>
#include <string_view>

namespace Redizad {

inline constexpr std::uint64_t kBundleOffsetK1 = 3;
inline constexpr std::uint64_t kBundleOffsetK2 = 17;

// ASCII lower-casing, as bundle names are plain ASCII file names.
inline std::string LowerAscii(std::string_view text) {
    std::string out(text);
    for (char& ch : out) {
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
    return out;
}

// k1 * c + k2 * n for the lower-cased name: n its length in UTF-16 code units, c the code unit at
// index ceil(n * 0.5). NOTE: a name shorter than two units has no such index; it counts c as 0
// instead of reading past the name.
inline std::uint64_t BundleContentOffset(std::string_view name) {
    std::u16string units;
    const std::string lower = LowerAscii(name);
    for (std::size_t i = 0; i < lower.size();) {
        const unsigned char b = static_cast<unsigned char>(lower[i]);
        std::uint32_t cp = b;
        std::size_t len = 1;
        if (b >= 0xF0) { len = 4; cp = b & 0x07; }
        else if (b >= 0xE0) { len = 3; cp = b & 0x0F; }
        else if (b >= 0xC0) { len = 2; cp = b & 0x1F; }
        for (std::size_t k = 1; k < len && i + k < lower.size(); ++k) {
            cp = (cp << 6) | (static_cast<unsigned char>(lower[i + k]) & 0x3F);
        }
        i += len;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(cp));
        }
    }
    const std::uint64_t n = units.size();
    // The half length rounded up, in single precision as the index was always computed.
    const auto index = static_cast<std::size_t>(static_cast<float>(n) * 0.5f + 0.5f);
    const std::uint64_t c = (n >= 2 && index < n) ? units[index] : 0;
    return kBundleOffsetK1 * c + kBundleOffsetK2 * n;
}

}  // namespace Redizad
