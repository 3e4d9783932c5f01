/*
 * Collects the bytes of a text message and decodes them only after its last part, so a character
 * split between two receives still comes out whole. Add is a small state machine over the pending
 * bytes and the skipping flag, and its outcome tells the caller when to call TakeMessage. That
 * call has to come before the next message completes, because a new text overwrites the ready one.
 */
#include "shell/net/WebSocketMessageAssembler.h"

namespace Hotfix::NetWork {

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
    // Pending never exceeds the cap, so the subtraction cannot wrap, as adding two sizes could.
    // With a cap of 10 and 8 bytes pending, 2 more fit and 3 do not.
    if (bytes.size() > maxMessageBytes - pending.size()) {
        pending.clear();
        pending.shrink_to_fit();
        // Set only when more parts will follow; after a last part the flag would swallow the next
        // message.
        skipping = !endOfMessage;
        return Outcome::TooBig;
    }
    pending.insert(pending.end(), bytes.begin(), bytes.end());
    if (!endOfMessage) return Outcome::Partial;
    ready = DecodeUtf8(pending);
    pending.clear();
    return Outcome::Message;
}

std::string WebSocketMessageAssembler::TakeMessage() {
    std::string out = std::move(ready);
    ready.clear();
    return out;
}

std::string DecodeUtf8(std::span<const std::byte> bytes) {
    static constexpr char kReplacement[] = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(bytes.size());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    while (i < n) {
        const unsigned char b = at(i);
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        int length = 0;
        unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            if (b == 0xE0) low = 0xA0;       // no overlong forms
            if (b == 0xED) high = 0x9F;      // no surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            if (b == 0xF0) low = 0x90;
            if (b == 0xF4) high = 0x8F;      // nothing beyond U+10FFFF
        }
        // Stays 0 for a byte that cannot start a sequence; otherwise counts the bytes accepted so
        // far.
        int valid = length ? 1 : 0;
        while (valid > 0 && valid < length && i + valid < n) {
            const unsigned char c = at(i + valid);
            const bool ok = valid == 1 ? (c >= low && c <= high) : (c >= 0x80 && c <= 0xBF);
            if (!ok) break;
            ++valid;
        }
        if (length && valid == length) {
            out.append(reinterpret_cast<const char*>(bytes.data() + i), static_cast<std::size_t>(length));
            i += static_cast<std::size_t>(length);
        } else {
            // One replacement per maximal malformed prefix.
            out += kReplacement;
            // E2 82 41 gives one U+FFFD for the first two bytes, and 41 is then read afresh as
            // "A".
            i += valid > 0 ? static_cast<std::size_t>(valid) : 1;
        }
    }
    return out;
}

}  // namespace Hotfix::NetWork
