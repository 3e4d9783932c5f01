#pragma once
// An engine with AppWebSocket's console captured and its settings reset (waits short enough for
// tests), and what the WebSocket tests share: peer script helpers, a component that runs a hook.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/websocket/WebSocketClient.h"
#include "shell/net/AppWebSocket.h"
#include "tests/support/EngineFixture.h"
#include "tests/websocket/Peers.h"
#include "tests/websocket/ServerFrame.h"

namespace rztest {

inline const std::string kWsToken = "123456_" + std::string(50, 'A') + std::string(50, '7');
inline constexpr std::int64_t kWsTimestamp = 1700000000;

inline std::string Hex(std::string_view bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// A JSON string of plain text (no quotes or backslashes in it).
inline std::string Json(const std::string& text) { return "\"" + text + "\""; }

// Runs `step` in its frame step: a poller, or a hook placed before or after the connection's own.
class FrameHook : public platform::Component {
public:
    std::function<void()> step;
    void OnFrame() override {
        if (step) step();
    }
};

class AppWebSocketTest : public EngineTest {
protected:
    using AppWebSocket = Hotfix::NetWork::AppWebSocket;

    void SetUp() override {
        EngineTest::SetUp();
        console = std::make_shared<ConsoleLines>();
        AppWebSocket::consoleSink = [c = console](std::string_view line) { c->Add(line); };
        AppWebSocket::settings = {};
        auto& s = AppWebSocket::settings;
        s.token = kWsToken;
        s.timestamp = kWsTimestamp;
        s.reconnectSpacing = {.immediateRetries = 1, .firstSeconds = 0.5, .maxSeconds = 2, .jitter = 0};
        s.connectTimeoutSeconds = 5;
        s.closeTimeoutSeconds = 2;
    }
    void TearDown() override {
        engine.reset();  // destroys the component, which closes its connection
        EXPECT_TRUE(WaitFor([] { return platform::WebSocketClient::LiveCount() == 0; }, 15));
        for (const auto& line : console->All()) {
            EXPECT_EQ(line.find(kWsToken), std::string::npos) << "the access token reached the console: " << line;
        }
        if (HasFailure()) {
            for (const auto& line : console->All()) std::cerr << "console: " << line.substr(0, 200) << "\n";
        }
        AppWebSocket::consoleSink = nullptr;
        AppWebSocket::settings = {};
        EngineTest::TearDown();
    }

    AppWebSocket* Open(const std::string& url) {
        AppWebSocket::settings.WSUrl = url;
        return AppWebSocket::Initialize();
    }
    static std::string Url(int port) { return "ws://127.0.0.1:" + std::to_string(port) + "/ws"; }
    // Collects messages with GetMsgs (without stepping the frame loop, which would discard them).
    std::vector<std::string> Take(AppWebSocket* ws, std::size_t count, double seconds = 10) {
        std::vector<std::string> got;
        WaitFor(
            [&] {
                if (auto msgs = ws->GetMsgs()) got.insert(got.end(), msgs->begin(), msgs->end());
                return got.size() >= count;
            },
            seconds);
        return got;
    }
    bool PeerSaid(const PythonPeer& peer, const std::string& line, double seconds = 10) {
        return WaitFor([&] { return peer.Output().find(line) != std::string::npos; }, seconds);
    }
    int PeerCount(const PythonPeer& peer, const std::string& line) {
        int n = 0;
        for (const auto& l : peer.Lines()) n += l == line;
        return n;
    }
    // A component on a new scene object; components step in the order they were added.
    FrameHook* Hook(std::function<void()> step) {
        auto* hook = engine->CreateObject("Hook")->AddComponent<FrameHook>();
        hook->step = std::move(step);
        return hook;
    }
    int Attempts() const { return console->Count("开始WS连接"); }

    std::shared_ptr<ConsoleLines> console;
};

}  // namespace rztest
