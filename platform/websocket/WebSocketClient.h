#pragma once
// A WebSocket client connection (ws:// and wss://): connect, receive into a caller's buffer, send a
// message of a given type, close with a status and a description, state. Every operation returns at
// once; its completion handler runs on the connection's own I/O thread. Failures arrive as errors in
// the handlers, never as exceptions. wss:// verifies the server's chain and host name.
//
// Shared by its users (std::shared_ptr). Destroying the last reference aborts the connection; from any
// thread but a WebSocket I/O thread it also waits for that I/O thread to finish, so no handler runs
// afterwards. Handlers keep whatever they capture alive until they have run.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Result.h"

namespace platform {

enum class WebSocketState { None, Connecting, Open, CloseSent, CloseReceived, Closed, Aborted };
enum class WebSocketMessageType { Text, Binary, Close };

// "Open", "Closed", ...: the enumerator's own name.
std::string_view ToString(WebSocketState state);

// One receive: `count` bytes of the current message were written to the buffer. A close from the peer
// (or the end of a close this side started) is a result of type Close carrying its status.
struct WebSocketReceiveResult {
    std::size_t count = 0;
    WebSocketMessageType messageType = WebSocketMessageType::Binary;
    bool endOfMessage = false;
    std::optional<int> closeStatus;
    std::string closeStatusDescription;
};

struct WebSocketClientOptions {
    std::string caFile;                  // set: trust only the certificate authorities in this file
    double connectTimeoutSeconds = 10;   // name look-up, TCP, TLS and the upgrade handshake together
    double closeTimeoutSeconds = 5;      // the closing handshake
    std::size_t maxMessageBytes = 16u << 20;  // a larger incoming message fails the connection (1009)
    std::string userAgent = "Redizad";
};

// The parts of a ws:// or wss:// URL; nullopt for anything else (other schemes, no host, a bad port,
// a fragment, control characters or spaces).
struct WebSocketUrl {
    bool secure = false;
    std::string host;     // without brackets for an IPv6 literal
    std::uint16_t port = 0;
    std::string target;   // path and query, at least "/"
};
std::optional<WebSocketUrl> ParseWebSocketUrl(std::string_view url);

class WebSocketClient final {
public:
    using Done = std::function<void(Status<>)>;
    using Received = std::function<void(Result<WebSocketReceiveResult>)>;

    explicit WebSocketClient(WebSocketClientOptions options = {});
    ~WebSocketClient();
    WebSocketClient(const WebSocketClient&) = delete;
    WebSocketClient& operator=(const WebSocketClient&) = delete;

    WebSocketState State() const;

    // Opens the connection; once per client.
    void ConnectAsync(std::string url, Done done);
    // Receives the next part of an incoming message into `buffer`. NOTE: the buffer must stay valid
    // until `done` has run; one receive at a time.
    void ReceiveAsync(std::span<std::byte> buffer, Received done);
    // Sends `data` as (the end of) one message. Sends and closes are queued and go out in order.
    void SendAsync(std::vector<std::uint8_t> data, WebSocketMessageType type, bool endOfMessage, Done done);
    // Starts the closing handshake and completes when the peer has answered (or the time-out passed).
    void CloseAsync(int status, std::string description, Done done);
    // Drops the connection at once; pending operations end with an error.
    void Abort();

    // Clients whose I/O thread has not finished yet (tests wait for zero before they end).
    static int LiveCount();

private:
    struct Impl;
    std::shared_ptr<Impl> impl;
};

}  // namespace platform
