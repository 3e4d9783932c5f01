#pragma once
// Cutting UTF-8 text without splitting a character. A cut in the middle of a multi-byte sequence
// leaves invalid UTF-8 behind, which JSON writers and text renderers refuse or mangle.
// Malformed bytes in the input count as one character each and are kept as they are.
#include <cstddef>
#include <string_view>

namespace platform {

namespace detail {
// Length of the UTF-8 sequence starting at text[at] (1 for a malformed or truncated one).
inline std::size_t Utf8SequenceLength(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0x80           ? 1
                               : (lead >> 5) == 0x6  ? 2
                               : (lead >> 4) == 0xE  ? 3
                               : (lead >> 3) == 0x1E ? 4
                                                     : 1;
    if (at + length > text.size()) return 1;
    for (std::size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 1;
    }
    return length;
}
}  // namespace detail

// The first `maxCharacters` characters (code points) of `text`, or all of it when shorter.
inline std::string_view Utf8PrefixChars(std::string_view text, std::size_t maxCharacters) {
    std::size_t at = 0;
    for (std::size_t n = 0; n < maxCharacters && at < text.size(); ++n) at += detail::Utf8SequenceLength(text, at);
    return text.substr(0, at);
}

// The longest prefix of `text` of at most `maxBytes` bytes that ends on a character boundary.
inline std::string_view Utf8PrefixBytes(std::string_view text, std::size_t maxBytes) {
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t next = at + detail::Utf8SequenceLength(text, at);
        if (next > maxBytes) break;
        at = next;
    }
    return text.substr(0, at);
}

}  // namespace platform
