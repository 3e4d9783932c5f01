#pragma once
// One WebSocket connection to the game service for the hot-update module. It connects when it wakes,
// collects every complete text message into a locked list (binary messages are ignored), sends texts
// and bytes as binary messages and reconnects after failures: the first retry at once, later ones
// after a doubling, capped delay counted by the frame loop. Logs go to the console, never the engine log.
// NOTE: the frame step drains and discards the list; the module takes its messages with GetMsgs first.
//
// The module creates it with Initialize(); its scene object owns it. The connection's threads share
// its state through a shared_ptr, so they never reach a destroyed component; destroying the component
// closes the connection (1000) and nothing is delivered afterwards.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
    float reconnectDelaySeconds = 1;      // before the second retry; doubled for each further one
    float reconnectMaxDelaySeconds = 30;  // the cap; a connection open this long resets the back-off
    std::size_t maxMessageBytes = 1u << 20;  // a longer text message closes the connection with 1009
    double connectTimeoutSeconds = 10;
    double closeTimeoutSeconds = 5;
};

class AppWebSocket : public platform::Component {
public:
    static constexpr const char* kTypeName = "Hotfix.NetWork.AppWebSocket";
    static constexpr std::size_t kReceiveBufferBytes = 128;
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
    void ClearMsg();
    void AddMsg(std::string text);
    static void DebugLog(std::string_view _log);

    // The current connection's state (None without one).
    platform::WebSocketState State() const;

    struct Shared;

private:
    std::shared_ptr<Shared> shared;
    // Frame-loop side of the back-off (main thread only).
    bool retryScheduled = false;
    double retryAt = 0;
    std::uint64_t openConnection = 0;  // id of the connection seen open, 0: none
    double openSince = 0;
};

}  // namespace Hotfix::NetWork
