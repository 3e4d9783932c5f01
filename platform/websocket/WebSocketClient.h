#pragma once
// A WebSocket client connection (ws:// and wss://): connect, receive into a caller's buffer, send a
// message of a given type, close with a status and a description, state. Every operation returns at
// once; its completion handler runs on the connection's own I/O thread. Failures arrive as errors in
// the handlers, never as exceptions. wss:// verifies the server's chain and host name.
//
// Time-outs are always on: the handshake, the close (whoever starts it, a protocol failure included)
// and the silence of the peer while a receive waits, with a keep-alive ping before that. So every
// connection ends, and every pending operation completes, however the peer behaves.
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

// A time that is not a positive number takes its default (and none is longer than a day): the
// time-outs cannot be switched off.
struct WebSocketClientOptions {
    std::string caFile;                  // set: trust only the certificate authorities in this file
    double connectTimeoutSeconds = 10;   // name look-up, TCP, TLS and the upgrade handshake together
    // From the start of a close (this side's, the peer's close frame, or the close a protocol failure
    // sends) to a closed connection, even when the peer never answers or keeps TCP open.
    double closeTimeoutSeconds = 5;
    double pingIntervalSeconds = 15;     // a ping goes out after this long without a word from the peer
    double idleTimeoutSeconds = 30;      // this long without a word, while a receive waits: the connection fails
    std::size_t maxMessageBytes = 16u << 20;     // a larger incoming message fails the connection (1009)
    std::size_t maxQueuedSendBytes = 16u << 20;  // a send beyond this much not yet written fails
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
    // Receives the next part of an incoming message into `buffer` (at most one message's bytes, as
    // soon as any have come). NOTE: the buffer must stay valid until `done` has run; one receive at a
    // time. Called from a handler of this client, it starts without a trip through the I/O queue.
    void ReceiveAsync(std::span<std::byte> buffer, Received done);
    // Sends `data` as (the end of) one message. Sends and closes are queued and go out in order.
    void SendAsync(std::vector<std::uint8_t> data, WebSocketMessageType type, bool endOfMessage, Done done);
    // Starts the closing handshake and completes when the peer has answered, or with an error once the
    // close time-out has passed (counted from this call, even when sends are still queued before it).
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
