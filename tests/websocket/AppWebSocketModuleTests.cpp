// The module's view of the connection: Hotfix.NetWork.AppWebSocket driven from Lua through the real
// module host, against the python3-websockets echo peer.
#include "platform/websocket/WebSocketClient.h"
#include "shell/boot/BuildSettings.h"
#include "shell/net/AppWebSocket.h"
#include "tests/hotfix_host/HostFixture.h"
#include "tests/websocket/Peers.h"

namespace {

using Hotfix::NetWork::AppWebSocket;

// The settings and the console sink are static and outlive a test, so both are set before each
// test and put back after it.
class AppWebSocketModuleTest : public rztest::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        AppWebSocket::settings = {};
        // The sink holds its own share of the line list, so a connection thread that still writes
        // during teardown finds it alive.
        AppWebSocket::consoleSink = [c = console](std::string_view line) { c->Add(line); };
    }
    void TearDown() override {
        // Destroying the engine starts the closing of connections, which ends on other threads.
        // The wait for zero live clients must come before the sink is cleared, or such a thread
        // could call it while it is being replaced.
        engine.reset();
        EXPECT_TRUE(rztest::WaitFor([] { return platform::WebSocketClient::LiveCount() == 0; }, 15));
        AppWebSocket::consoleSink = nullptr;
        AppWebSocket::settings = {};
        HostTest::TearDown();
    }
    std::shared_ptr<rztest::ConsoleLines> console = std::make_shared<rztest::ConsoleLines>();
};

TEST_F(AppWebSocketModuleTest, TheModuleConnectsSendsAndTakesItsMessages) {
    rztest::PythonPeer peer(dir.Path(), "[[\"text\", \"one\"], [\"text\", \"two\"], [\"text\", \"three\"], [\"echo\"]]");
    ASSERT_GT(peer.Port(), 0);
    AppWebSocket::settings.WSUrl = "ws://127.0.0.1:" + std::to_string(peer.Port()) + "/ws";
    // The poller is added after the connection, so its frame step runs after the connection's own:
    // it still gets every message. Once the first has come the connection is open, and it sends.
    Install({{"Hotfix.lua", R"lua(
Hotfix = Hotfix or {}
Hotfix.Poller = {}
function Hotfix.Poller:OnFrame()
    local msgs = Hotfix.ws:GetMsgs()
    if not msgs then return end
    for _, m in ipairs(msgs) do
        Hotfix.got = (Hotfix.got or 0) + 1
        Log.Info("module got " .. Hotfix.got .. " " .. m)
    end
    if not Hotfix.sent then
        Hotfix.sent = true
        Hotfix.ws:Send("from module \u{4E2D}")
    end
end
)lua"},
             {"Hotfix/AppEnterPoint.lua", R"lua(
Hotfix.AppEnterPoint = {}
function Hotfix.AppEnterPoint.Run(host, json)
    local AppWebSocket = Hotfix.NetWork.AppWebSocket
    Hotfix.ws = AppWebSocket.Initialize()
    AppWebSocket.DebugLog("module line")
    Log.Info("alive=" .. tostring(Hotfix.ws.isAlive) .. " none=" .. tostring(Hotfix.ws:GetMsgs() == nil))
    SceneObject.Create("Poller"):AddComponent(Hotfix.Poller)
end
)lua"}});
    StartHost();
    EXPECT_TRUE(capture->Contains("alive=true none=true"));
    EXPECT_EQ(console->Count("module line"), 1);
    EXPECT_TRUE(StepUntil([&] { return capture->Contains("module got 4 from module \xE4\xB8\xAD"); }));
    EXPECT_TRUE(capture->Contains("module got 1 one"));
    EXPECT_TRUE(capture->Contains("module got 2 two"));
    EXPECT_TRUE(capture->Contains("module got 3 three"));
    EXPECT_TRUE(peer.Output().find("RECV binary " "66726f6d206d6f64756c6520e4b8ad") != std::string::npos);
}

class WebSocketBuildSettingsTest : public rztest::EngineTest {};

TEST_F(WebSocketBuildSettingsTest, EndpointTokenAndTimestampComeFromTheBuildSettings) {
    // Six digits, an underscore and a hundred more characters make a token that is accepted
    // without a warning.
    const std::string token = "000001_" + std::string(100, 'Z');
    rztest::WriteFile(Package() / "build-settings.json", R"({"webSocket": {"url": "ws://h:1/ws", "token": ")" + token +
                                                             R"(", "timestamp": 1700000001}})");
    // Settings are kept after the first read, so they must be dropped whenever the file is
    // rewritten.
    Redizad::BuildSettings::ResetForTests();
    const auto& s = Redizad::BuildSettings::Get();
    EXPECT_EQ(s.webSocketUrl, "ws://h:1/ws");
    EXPECT_EQ(s.webSocketToken, token);
    EXPECT_EQ(s.webSocketTimestamp, 1700000001);
    EXPECT_FALSE(capture->Contains("webSocket.token"));

    rztest::WriteFile(Package() / "build-settings.json", R"({"webSocket": {"token": "12345_secret"}})");
    Redizad::BuildSettings::ResetForTests();
    // A token of another form is still used as it is; it only brings a warning, and that warning
    // names the setting without its value.
    EXPECT_EQ(Redizad::BuildSettings::Get().webSocketToken, "12345_secret");
    EXPECT_TRUE(capture->Contains("webSocket.token is not"));
    EXPECT_FALSE(capture->Contains("secret")) << "the token itself is never logged";
    Redizad::BuildSettings::ResetForTests();
}

}  // namespace
