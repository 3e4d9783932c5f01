#include "shell/net/WebSocketMessageAssembler.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace Hotfix::NetWork {
namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";

// Length of the sequence at `i` when it is a whole, valid UTF-8 character; otherwise 0, and
// `malformed` the bytes of its maximal malformed prefix (at least 1).
std::size_t CharacterAt(const unsigned char* b, std::size_t n, std::size_t i, std::size_t& malformed) {
    const unsigned char lead = b[i];
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
    }
    std::size_t valid = length ? 1 : 0;
    while (valid > 0 && valid < length && i + valid < n) {
        const unsigned char c = b[i + valid];
        const bool ok = valid == 1 ? (c >= low && c <= high) : (c >= 0x80 && c <= 0xBF);
        if (!ok) break;
        ++valid;
    }
    if (length && valid == length) return length;
    malformed = valid > 0 ? valid : 1;
    return 0;
}

// Bytes from the start that are valid UTF-8; ASCII is checked eight bytes at a time.
std::size_t ValidPrefix(const unsigned char* b, std::size_t n) {
    std::size_t i = 0;
    while (i < n) {
        while (i + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, b + i, sizeof word);
            if (word & 0x8080808080808080ull) break;
            i += 8;
        }
        if (i >= n) break;
        std::size_t malformed = 0;
        const std::size_t length = CharacterAt(b, n, i, malformed);
        if (!length) return i;
        i += length;
    }
    return n;
}

// `out` followed by the rest of `b` from `i`, each malformed sequence replaced.
void AppendRepaired(std::string& out, const unsigned char* b, std::size_t n, std::size_t i) {
    while (i < n) {
        std::size_t malformed = 0;
        const std::size_t length = CharacterAt(b, n, i, malformed);
        if (length) {
            out.append(reinterpret_cast<const char*>(b + i), length);
            i += length;
        } else {
            // One replacement per maximal malformed prefix.
            out += kReplacement;
            i += malformed;
        }
    }
}

}  // namespace

WebSocketMessageAssembler::Outcome WebSocketMessageAssembler::Add(bool text, std::span<const std::byte> bytes,
                                                                  bool endOfMessage) {
    if (!text) {
        // A message never mixes kinds; a binary part here means any text in progress was abandoned.
        pending.clear();
        skipping = false;
        return Outcome::Ignored;
    }
    if (skipping) {
        if (endOfMessage) skipping = false;
        return Outcome::Ignored;
    }
    if (bytes.size() > maxMessageBytes - pending.size()) {
        pending.clear();
        pending.shrink_to_fit();
        skipping = !endOfMessage;
        return Outcome::TooBig;
    }
    pending.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!endOfMessage) return Outcome::Partial;
    // The message leaves with its buffer; the next one starts a new buffer.
    ready = DecodeUtf8(std::exchange(pending, {}));
    return Outcome::Message;
}

std::string WebSocketMessageAssembler::TakeMessage() {
    std::string out = std::move(ready);
    ready.clear();
    return out;
}

std::string DecodeUtf8(std::span<const std::byte> bytes) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    const std::size_t valid = ValidPrefix(b, n);
    std::string out(reinterpret_cast<const char*>(b), valid);
    if (valid < n) AppendRepaired(out, b, n, valid);
    return out;
}

std::string DecodeUtf8(std::string&& bytes) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t valid = ValidPrefix(b, bytes.size());
    if (valid == bytes.size()) return std::move(bytes);
    std::string out(bytes.data(), valid);
    AppendRepaired(out, b, bytes.size(), valid);
    return out;
}

}  // namespace Hotfix::NetWork
