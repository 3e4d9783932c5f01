#pragma once
// Puts incoming text messages together from the parts that single receives deliver (a receive fills
// at most its buffer, so one message may take many). Binary messages pass through without a trace.
// A text message longer than the cap is dropped whole and reported once, so the caller can close the
// connection. Pure and single-threaded: it sees bytes only.
#include <cstddef>
#include <span>
#include <string>

namespace Hotfix::NetWork {

class WebSocketMessageAssembler final {
public:
    enum class Outcome { Partial, Message, Ignored, TooBig };

    explicit WebSocketMessageAssembler(std::size_t maxMessageBytes) : maxMessageBytes(maxMessageBytes) {}

    // One receive's bytes of a text (or binary) message; `endOfMessage` on its last part. Message: the
    // text is ready in TakeMessage().
    Outcome Add(bool text, std::span<const std::byte> bytes, bool endOfMessage);
    // The completed message, decoded as UTF-8 (malformed sequences become U+FFFD); empties the buffer.
    std::string TakeMessage();

    std::size_t BufferedBytes() const { return pending.size(); }

private:
    std::size_t maxMessageBytes;
    std::string pending;
    std::string ready;
    bool skipping = false;  // the rest of a message that was too big
};

// Valid UTF-8 from any bytes: every malformed sequence (overlong, surrogate, beyond U+10FFFF, cut off)
// becomes U+FFFD.
std::string DecodeUtf8(std::span<const std::byte> bytes);
// The same for bytes held in a string: valid text is handed back as it is, without a copy.
std::string DecodeUtf8(std::string&& bytes);

}  // namespace Hotfix::NetWork
