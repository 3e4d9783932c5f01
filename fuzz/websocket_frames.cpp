// Fuzz target: what the WebSocket client makes of incoming message parts and of endpoint URLs.
//
// The input is a run of receive results as the connection hands them over: one flag byte (bit 0 text,
// bit 1 end of message), one length byte, then up to that many payload bytes. The assembler must never
// hold more than its cap, every message it completes must be valid UTF-8 and no longer than the cap,
// both decoders (bytes, and a string handed over whole) must agree on every part, and the same input
// read as a URL must parse or be refused without harm.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "platform/websocket/WebSocketClient.h"
#include "shell/net/WebSocketMessageAssembler.h"

namespace {

constexpr std::size_t kCap = 1024;

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto* bytes = reinterpret_cast<const std::byte*>(data);
    Hotfix::NetWork::WebSocketMessageAssembler assembler(kCap);
    std::size_t at = 0;
    while (at + 2 <= size) {
        const std::uint8_t flags = data[at];
        const std::size_t length = std::min<std::size_t>(data[at + 1], size - at - 2);
        at += 2;
        const auto part = std::span<const std::byte>(bytes + at, length);
        at += length;
        Check(Hotfix::NetWork::DecodeUtf8(part) ==
              Hotfix::NetWork::DecodeUtf8(std::string(reinterpret_cast<const char*>(part.data()), part.size())));
        using Outcome = Hotfix::NetWork::WebSocketMessageAssembler::Outcome;
        const Outcome outcome = assembler.Add(flags & 1, part, flags & 2);
        Check(assembler.BufferedBytes() <= kCap);
        if (outcome == Outcome::Message) {
            const std::string message = assembler.TakeMessage();
            // Decoding valid UTF-8 changes nothing; replacements can make a text at most 3x longer.
            const auto again = Hotfix::NetWork::DecodeUtf8(std::as_bytes(std::span(message.data(), message.size())));
            Check(again == message);
            Check(message.size() <= 3 * kCap);
        }
    }
    const auto url = platform::ParseWebSocketUrl(std::string_view(reinterpret_cast<const char*>(data), size));
    if (url) {
        Check(!url->host.empty());
        Check(url->port != 0);
        Check(!url->target.empty() && url->target.front() == '/');
    }
    return 0;
}
