// ws:// and wss:// URLs, kept apart from the Beast translation unit so that they build (and fuzz) fast.
#include <cctype>

#include "platform/websocket/WebSocketClient.h"

namespace platform {
namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    }
    return true;
}

bool IsHostChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
}

// Tests the character set, not the grammar of the address. '%' is outside the set, so a literal
// with a zone such as "fe80::1%eth0" is refused.
bool IsIPv6Char(char c) { return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.'; }

}  // namespace

std::string_view ToString(WebSocketState state) {
    switch (state) {
        case WebSocketState::None: return "None";
        case WebSocketState::Connecting: return "Connecting";
        case WebSocketState::Open: return "Open";
        case WebSocketState::CloseSent: return "CloseSent";
        case WebSocketState::CloseReceived: return "CloseReceived";
        case WebSocketState::Closed: return "Closed";
        case WebSocketState::Aborted: return "Aborted";
    }
    return "Unknown";
}

std::optional<WebSocketUrl> ParseWebSocketUrl(std::string_view url) {
    for (char c : url) {
        const auto u = static_cast<unsigned char>(c);
        // Runs over the whole URL before any splitting, because a space or line break in the
        // target would break up the request line of the upgrade handshake.
        if (u <= 0x20 || u == 0x7F || c == '#') return std::nullopt;
    }
    WebSocketUrl out;
    if (StartsWithNoCase(url, "wss://")) {
        out.secure = true;
        url.remove_prefix(6);
    } else if (StartsWithNoCase(url, "ws://")) {
        url.remove_prefix(5);
    } else {
        return std::nullopt;
    }
    // A query may follow the host directly, so '?' ends the authority as well as '/'. With
    // neither, the authority is all that remains.
    const std::size_t end = url.find_first_of("/?");
    std::string_view authority = url.substr(0, end);
    std::string_view rest = end == std::string_view::npos ? std::string_view() : url.substr(end);
    if (authority.find('@') != std::string_view::npos) return std::nullopt;  // no user information

    std::string_view portText;
    bool hasPort = false;
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        // For "[::1]:8080" `close` is 4, so three characters from index 1 give "::1", and ":8080"
        // is left for the port check.
        out.host = std::string(authority.substr(1, close - 1));
        for (char c : out.host) {
            if (!IsIPv6Char(c)) return std::nullopt;
        }
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return std::nullopt;
            portText = after.substr(1);
            hasPort = true;
        }
    } else {
        // Splitting at the first colon means an IPv6 address without brackets fails: "::1" leaves
        // an empty host.
        const std::size_t colon = authority.find(':');
        out.host = std::string(authority.substr(0, colon));
        if (colon != std::string_view::npos) {
            portText = authority.substr(colon + 1);
            hasPort = true;
        }
        for (char c : out.host) {
            if (!IsHostChar(c)) return std::nullopt;
        }
    }
    if (out.host.empty()) return std::nullopt;

    out.port = out.secure ? 443 : 80;
    if (hasPort) {
        // Five digits at most keep `value` at or below 99999, so the sum below cannot overflow
        // before the range check.
        if (portText.empty() || portText.size() > 5) return std::nullopt;
        unsigned value = 0;
        for (char c : portText) {
            if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
            value = value * 10 + static_cast<unsigned>(c - '0');
        }
        if (value == 0 || value > 65535) return std::nullopt;
        out.port = static_cast<std::uint16_t>(value);
    }
    if (rest.empty()) {
        out.target = "/";
    } else if (rest.front() == '?') {
        out.target = "/" + std::string(rest);
    } else {
        out.target = std::string(rest);
    }
    return out;
}

}  // namespace platform
