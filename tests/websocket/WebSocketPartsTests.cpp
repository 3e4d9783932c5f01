// The pieces of the WebSocket client that see bytes only: URL parsing, message assembly, UTF-8.
#include <gtest/gtest.h>

#include "platform/websocket/WebSocketClient.h"
#include "shell/net/AppWebSocket.h"
#include "shell/net/WebSocketMessageAssembler.h"

namespace {

using Hotfix::NetWork::WebSocketMessageAssembler;
using Outcome = WebSocketMessageAssembler::Outcome;

// The span views the caller's characters without copying them. A literal ends at its first NUL
// here, while a std::string keeps its full length.
std::span<const std::byte> Bytes(std::string_view text) { return std::as_bytes(std::span(text.data(), text.size())); }

TEST(WebSocketUrl, ParsesWsAndWssAndRefusesTheRest) {
    struct Case {
        const char* url;
        bool ok;
        bool secure;
        const char* host;
        int port;
        const char* target;
    };
    // The accepted rows pin the defaults: port 80 or 443 by scheme, a target of "/" when there is
    // no path, a slash put before a bare query, and brackets stripped from an IPv6 host. Ports 0
    // and 65536 lie just outside the accepted range.
    const Case cases[] = {
        {"ws://127.0.0.1:8080/ws?token=a&timestamp=1", true, false, "127.0.0.1", 8080, "/ws?token=a&timestamp=1"},
        {"wss://game.example.com/ws", true, true, "game.example.com", 443, "/ws"},
        {"WS://host", true, false, "host", 80, "/"},
        {"ws://host?x=1", true, false, "host", 80, "/?x=1"},
        {"ws://[::1]:9000/ws", true, false, "::1", 9000, "/ws"},
        {"http://host/ws", false, false, "", 0, ""},
        {"ws://", false, false, "", 0, ""},
        {"ws://:80/ws", false, false, "", 0, ""},
        {"ws://host:0/", false, false, "", 0, ""},
        {"ws://host:65536/", false, false, "", 0, ""},
        {"ws://host:/", false, false, "", 0, ""},
        {"ws://user@host/", false, false, "", 0, ""},
        {"ws://host/ws#frag", false, false, "", 0, ""},
        {"ws://host/w s", false, false, "", 0, ""},
        {"ws://ho\r\nst/", false, false, "", 0, ""},
        {"ws://[::1/", false, false, "", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const auto parsed = platform::ParseWebSocketUrl(c.url);
        // ASSERT rather than EXPECT, because the checks below dereference the result. For refused
        // URLs the remaining columns are not read.
        ASSERT_EQ(parsed.has_value(), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(parsed->secure, c.secure);
        EXPECT_EQ(parsed->host, c.host);
        EXPECT_EQ(parsed->port, c.port);
        EXPECT_EQ(parsed->target, c.target);
    }
}

TEST(AppWebSocket, ConnectionUrlFollowsThePattern) {
    Hotfix::NetWork::AppWebSocketSettings s;
    s.WSUrl = "ws://127.0.0.1:1/ws";
    s.token = "000001_abc";
    s.timestamp = 1700000000;
    EXPECT_EQ(Hotfix::NetWork::AppWebSocket::ConnectionUrl(s),
              "ws://127.0.0.1:1/ws?token=000001_abc&timestamp=1700000000");
}

// One assembler with a cap of 8 bytes serves the whole test, so each step also checks that the one
// before left no state behind.
TEST(WebSocketMessageAssembler, JoinsPartsSkipsBinaryAndCapsTheSize) {
    WebSocketMessageAssembler a(8);
    // A three-byte character is split after its first byte. The parts must be joined as bytes, 3 +
    // 2 = 5, and not checked for valid UTF-8 one by one.
    EXPECT_EQ(a.Add(true, Bytes("ab\xE4"), false), Outcome::Partial);
    EXPECT_EQ(a.Add(true, Bytes("\xB8\xAD"), true), Outcome::Message);
    EXPECT_EQ(a.TakeMessage(), "ab\xE4\xB8\xAD");
    EXPECT_EQ(a.Add(true, Bytes(""), true), Outcome::Message) << "an empty text message";
    EXPECT_EQ(a.TakeMessage(), "");
    // Binary data is ignored before the cap matters: 22 bytes do not give TooBig.
    EXPECT_EQ(a.Add(false, Bytes("binary-bigger-than-cap"), true), Outcome::Ignored);
    EXPECT_EQ(a.Add(true, Bytes("12345678"), true), Outcome::Message) << "exactly the cap";
    EXPECT_EQ(a.TakeMessage(), "12345678");

    EXPECT_EQ(a.Add(true, Bytes("12345"), false), Outcome::Partial);
    // 5 + 4 = 9 bytes exceed the cap of 8, so the buffer is dropped at once. Later parts are
    // ignored up to and including the final one, after which a new message is accepted.
    EXPECT_EQ(a.Add(true, Bytes("6789"), false), Outcome::TooBig);
    EXPECT_EQ(a.BufferedBytes(), 0u);
    EXPECT_EQ(a.Add(true, Bytes("rest"), true), Outcome::Ignored) << "the rest of the oversized message";
    EXPECT_EQ(a.Add(true, Bytes("ok"), true), Outcome::Message);
    EXPECT_EQ(a.TakeMessage(), "ok");
}

TEST(DecodeUtf8, KeepsValidTextAndReplacesMalformedSequences) {
    // The UTF-8 form of U+FFFD. A cut-off but so far valid sequence gives one of these, while in
    // the overlong, surrogate and out-of-range cases each byte gives its own.
    const char* r = "\xEF\xBF\xBD";
    struct Case {
        // std::string and not a C string, so that the case with an embedded NUL keeps all three
        // bytes.
        std::string in, out;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"\xE4\xB8\xAD\xF0\x9F\x98\x80", "\xE4\xB8\xAD\xF0\x9F\x98\x80"},
        {"a\xE4\xB8", std::string("a") + r},             // cut off at the end
        {"\xC0\xAF", std::string(r) + r},                // overlong
        {"\xED\xA0\x80", std::string(r) + r + r},        // surrogate
        {"\xF4\x90\x80\x80", std::string(r) + r + r + r},  // beyond U+10FFFF
        {"\xFF", r},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(Hotfix::NetWork::DecodeUtf8(Bytes(c.in)), c.out);
    }
}

}  // namespace
