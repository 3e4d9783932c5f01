#pragma once
// One WebSocket connection to the game service for the hot-update module. It connects when it wakes,
// collects every complete text message into a locked list (binary messages are ignored), sends texts
// and bytes as binary messages and reconnects after failures: the first retry at once, later ones
// spaced out (RetrySpacing) on the frame loop's clock. Logs go to the console, never the engine log;
// runs of the same failure line are folded into one line and a count.
//
// A received message stays in the list for at least one whole frame, whatever the order in which
// components run: the frame step discards only the messages that were already there at the previous
// frame step. The list is bounded (maxListedMessages, maxListedBytes): when it is full the
// connection stops reading until messages are taken, so the server is held back and nothing is lost.
//
// The module creates it with Initialize(); its scene object owns it. The connection's threads share
// its state through a shared_ptr, so they never reach a destroyed component; destroying the component
// closes the connection (1000), its I/O thread ends within the close time-out, and nothing is
// delivered afterwards.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/RetrySpacing.h"
#include "platform/engine/Component.h"
#include "platform/websocket/WebSocketClient.h"

namespace Hotfix::NetWork {

// Deployment settings of the connection (build settings, set at boot). The token is a secret: it
// goes on the wire only, never into a log.
struct AppWebSocketSettings {
    std::string WSUrl;           // the endpoint, a ws:// (or wss://) URL whose path is "/ws"
    std::string token;           // the access token
    std::int64_t timestamp = 0;  // the fixed Unix time sent with the token (never the current time)
    std::string caFile;          // wss://: trust only the authorities in this file (empty: the system's)
    // Waits between reconnections; a connection that stays open for the longest wait resets them.
    platform::RetrySpacing::Settings reconnectSpacing;
    std::size_t maxMessageBytes = 1u << 20;  // a longer text message closes the connection with 1009
    std::size_t maxListedMessages = 65536;   // received messages waiting in the list ...
    std::size_t maxListedBytes = 64u << 20;  // ... and their bytes: beyond either, reading pauses
    // Time-outs of the connection (always on; see WebSocketClientOptions).
    double connectTimeoutSeconds = 10;
    double closeTimeoutSeconds = 5;
    double pingIntervalSeconds = 15;
    double idleTimeoutSeconds = 30;
};

class AppWebSocket : public platform::Component {
public:
    static constexpr const char* kTypeName = "Hotfix.NetWork.AppWebSocket";
    // One receive takes up to this much of a message (a message may take several).
    static constexpr std::size_t kReceiveBufferBytes = 64 * 1024;
    static constexpr int kCloseNormal = 1000;
    static constexpr int kCloseTooBig = 1009;

    static inline AppWebSocketSettings settings;
    // Where console lines go (a test capture); unset: standard output. Read when a component wakes.
    using ConsoleSink = std::function<void(std::string_view line)>;
    static inline ConsoleSink consoleSink;

    // Creates a scene object "AppWebSocket" (not kept across scene changes) carrying the component.
    static AppWebSocket* Initialize();
    // The URL of the handshake: "{0}?token={1}&timestamp={2}" of endpoint, token and timestamp.
    static std::string ConnectionUrl(const AppWebSocketSettings& s);

    AppWebSocket();
    ~AppWebSocket() override;

    void OnWake() override;
    void OnFrame() override;
    void OnDestroyed() override;

    void Connect();
    void ReConnect() { Connect(); }
    void Send(std::string_view msg);
    void Send(std::vector<std::uint8_t> msg);
    void Close();
    // Takes every received message out of the list, oldest first; nullopt when there is none.
    std::optional<std::vector<std::string>> GetMsgs();
    // Empties the list.
    void ClearMsg();
    // Appends a message to the list (refused with a console line when the list is full).
    void AddMsg(std::string text);
    static void DebugLog(std::string_view _log);

    // The current connection's state (None without one).
    platform::WebSocketState State() const;
    // A reconnection after a failure waits for its turn on the frame loop.
    bool ReconnectScheduled() const;

    struct Shared;

private:
    std::shared_ptr<Shared> shared;
    // Frame-loop side of the reconnection waits (main thread only).
    bool retryScheduled = false;
    double retryAt = 0;
    std::uint64_t openConnection = 0;  // id of the connection seen open, 0: none
    double openSince = 0;
    std::uint64_t provenConnection = 0;  // id of the last connection that stayed open long enough
};

}  // namespace Hotfix::NetWork
