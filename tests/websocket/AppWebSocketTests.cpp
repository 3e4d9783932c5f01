// AppWebSocket against real servers on loopback: python3-websockets (a peer none of our code wrote)
// and the devserver's endpoint. Reconnection delays are counted on the frame loop's virtual clock.
#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>

#include "platform/websocket/WebSocketClient.h"
#include "shell/net/AppWebSocket.h"
#include "tests/support/EngineFixture.h"
#include "tests/tools/DevServerProcess.h"
#include "tests/websocket/Peers.h"

namespace {

using Hotfix::NetWork::AppWebSocket;
using platform::WebSocketState;
using rztest::WaitFor;

// One recognisable value serves all tests, so the teardown can search the console for it.
const std::string kToken = "123456_" + std::string(50, 'A') + std::string(50, '7');
constexpr std::int64_t kTimestamp = 1700000000;

// Gives two lowercase digits per byte, so 0xE4 becomes "e4". The loop takes unsigned bytes because
// a negative char would index outside the digit table.
std::string Hex(std::string_view bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Only adds the quotes and escapes nothing, so the text must not contain quotes, backslashes or
// control characters.
std::string Json(const std::string& text) { return "\"" + text + "\""; }

// Gives each test fresh static settings with short delays and, in the teardown, checks that the
// token never reached the console and that no connection is left.
class AppWebSocketTest : public rztest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        console = std::make_shared<rztest::ConsoleLines>();
        AppWebSocket::consoleSink = [c = console](std::string_view line) { c->Add(line); };
        AppWebSocket::settings = {};
        auto& s = AppWebSocket::settings;
        s.token = kToken;
        s.timestamp = kTimestamp;
        // With a first delay of 0.5 s and a limit of 2 s the doubling reaches its limit on the
        // third delayed retry, which keeps the backoff test short.
        s.reconnectDelaySeconds = 0.5f;
        s.reconnectMaxDelaySeconds = 2;
        s.connectTimeoutSeconds = 5;
        s.closeTimeoutSeconds = 2;
    }
    void TearDown() override {
        engine.reset();  // destroys the component, which closes its connection
        // Connections end on their own threads. The sink and settings may only be reset once none
        // is alive.
        EXPECT_TRUE(WaitFor([] { return platform::WebSocketClient::LiveCount() == 0; }, 15));
        for (const auto& line : console->All()) {
            EXPECT_EQ(line.find(kToken), std::string::npos) << "the access token reached the console: " << line;
        }
        // A failed test prints what the console received, cut to 200 bytes a line so that long
        // messages don't bury the rest.
        if (HasFailure()) {
            for (const auto& line : console->All()) std::cerr << "console: " << line.substr(0, 200) << "\n";
        }
        AppWebSocket::consoleSink = nullptr;
        AppWebSocket::settings = {};
        EngineTest::TearDown();
    }

    // The address goes through the static settings, so anything else a test wants to change there
    // must be set before this call.
    AppWebSocket* Open(const std::string& url) {
        AppWebSocket::settings.WSUrl = url;
        return AppWebSocket::Initialize();
    }
    static std::string Url(int port) { return "ws://127.0.0.1:" + std::to_string(port) + "/ws"; }
    // Collects messages with GetMsgs (without stepping the frame loop, which would discard them).
    std::vector<std::string> Take(AppWebSocket* ws, std::size_t count, double seconds = 10) {
        std::vector<std::string> got;
        // GetMsgs empties the list, so each poll appends what is new. On a timeout the result is
        // simply shorter than asked for, and the caller's comparison reports it; it can also be
        // longer if several messages arrive together.
        WaitFor(
            [&] {
                if (auto msgs = ws->GetMsgs()) got.insert(got.end(), msgs->begin(), msgs->end());
                return got.size() >= count;
            },
            seconds);
        return got;
    }
    // Polls the peer's whole output so far, so a line printed before the call is found too.
    bool PeerSaid(const rztest::PythonPeer& peer, const std::string& line, double seconds = 10) {
        return WaitFor([&] { return peer.Output().find(line) != std::string::npos; }, seconds);
    }

    std::shared_ptr<rztest::ConsoleLines> console;
};

TEST_F(AppWebSocketTest, AssemblesTextAcrossFramesAndIgnoresBinary) {
    // A 3-byte character cut by a frame boundary and by the 128-byte buffer, a binary message between
    // texts, a message in three small frames.
    const std::string first = std::string(127, 'a') + "\xE4\xB8\xAD" + std::string(200, 'b') + "c";
    // A frame entry holds the final flag, the opcode (1 text, 2 binary, 0 continuation) and the
    // payload in hex. The first text has 127 + 3 + 200 + 1 = 331 bytes, cut into 128, 130 and 73.
    // The first frame therefore ends after E4, and B8 AD begin the second.
    const std::string script = "[" +
        std::string("[\"frame\", false, 1, ") + Json(Hex(first.substr(0, 128))) + "]," +
        "[\"frame\", false, 0, " + Json(Hex(first.substr(128, 130))) + "]," +
        "[\"frame\", true, 0, " + Json(Hex(first.substr(258))) + "]," +
        "[\"binary\", \"00ff00ff\"]," +
        "[\"text\", \"second\"]," +
        "[\"frame\", false, 1, \"78\"], [\"frame\", false, 0, \"79\"], [\"frame\", true, 0, \"7a\"]," +
        "[\"frame\", false, 2, \"0102\"], [\"frame\", true, 0, \"0304\"]," +
        "[\"text\", \"\xE4\xB8\xAD\xE6\x96\x87\"], [\"echo\"]]";
    rztest::PythonPeer peer(dir.Path(), script);
    ASSERT_GT(peer.Port(), 0);
    auto* ws = Open(Url(peer.Port()));

    const auto got = Take(ws, 4);
    // Of the binary messages, one whole and one in two frames, neither leaves an entry, and the
    // texts around them keep their order. The frames 78, 79 and 7a join to "xyz".
    EXPECT_EQ(got, (std::vector<std::string>{first, "second", "xyz", "\xE4\xB8\xAD\xE6\x96\x87"}));
    EXPECT_FALSE(ws->GetMsgs().has_value()) << "an empty list gives none";
    EXPECT_TRUE(PeerSaid(peer, "CONNECT /ws?token=" + kToken + "&timestamp=1700000000\n"));
    const std::string endpoint = Url(peer.Port());
    // The space straight after the endpoint shows that the console gets the address without its
    // query, where the token is.
    EXPECT_EQ(console->Count("开始WS连接：url=" + endpoint + " "), 1);
    EXPECT_EQ(console->Count("WS连接成功：url=" + endpoint + " "), 1);
    EXPECT_EQ(console->Count("second"), 1) << "AddMsg writes the message to the console";

    // Connecting while already open only logs a line; the number of started connections stays at
    // one.
    ws->Connect();
    EXPECT_EQ(console->Count("已连接至WS：url=" + endpoint + " ，无需重复连接"), 1);
    EXPECT_EQ(console->Count("开始WS连接"), 1);
}

TEST_F(AppWebSocketTest, SendsTextsAsBinaryUtf8AndClosesWith1000) {
    rztest::PythonPeer peer(dir.Path(), "[[\"echo\"]]");
    auto* ws = Open(Url(peer.Port()));
    // Sends before the connection is open are dropped, so the test has to wait here.
    ASSERT_TRUE(WaitFor([&] { return ws->State() == WebSocketState::Open; }));

    ws->Send(std::string_view("hello \xE4\xB8\xAD"));
    ws->Send(std::string_view(""));
    ws->Send(std::vector<std::uint8_t>{0x00, 0xFF});
    // The messages arrive in the order they were sent. The empty text still goes out as a message
    // of its own, with nothing after "binary ".
    EXPECT_TRUE(PeerSaid(peer, "RECV binary 68656c6c6f20e4b8ad\nRECV binary \nRECV binary 00ff\n"));
    EXPECT_TRUE(WaitFor([&] { return console->Count("SendAsync Msg Len =0") == 1; }));
    // The length counts bytes: six for "hello " and three for the one character after it.
    EXPECT_EQ(console->Count("SendAsync Msg Len =9"), 1);
    EXPECT_EQ(Take(ws, 2).front(), "hello \xE4\xB8\xAD");

    ws->Close();
    EXPECT_TRUE(PeerSaid(peer, "CLOSED 1000 主动关闭"));
    EXPECT_TRUE(WaitFor([&] { return console->Count("已断开连接！") == 1; }));
    // A close asked for by this side ends in None, whereas a close by the server ends in Closed.
    EXPECT_EQ(ws->State(), WebSocketState::None);
    ws->Send(std::string_view("late"));
    EXPECT_EQ(console->Count("SendAsync Msg 尚未连接服务器！"), 1);
    // Half a second of frames would bring out a reconnect that had been handed to the frame loop.
    Frames(30);
    EXPECT_EQ(console->Count("开始WS连接"), 1) << "a close asked for is not a failure";
    EXPECT_EQ(console->Count("Exception="), 0);
}

TEST_F(AppWebSocketTest, ServerCloseEndsTheRoutineWithoutReconnecting) {
    rztest::PythonPeer peer(dir.Path(), "[[\"text\", \"last words\"], [\"close\", 1001, \"going away\"]]");
    auto* ws = Open(Url(peer.Port()));
    EXPECT_EQ(Take(ws, 1), std::vector<std::string>{"last words"});
    EXPECT_TRUE(PeerSaid(peer, "CLOSED 1001"));
    EXPECT_TRUE(WaitFor([&] { return ws->State() == WebSocketState::Closed; }));
    // The first retry after a failure needs no frame, so the pause gives it time to show on the
    // other thread; the frames after it would run a delayed one. Neither may happen after an
    // orderly close.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Frames(30);
    EXPECT_EQ(console->Count("开始WS连接"), 1);
    EXPECT_EQ(console->Count("Exception="), 0);
    ws->ReConnect();  // a new start is the module's call
    EXPECT_TRUE(WaitFor([&] { return console->Count("WS连接成功") == 2; }));
}

TEST_F(AppWebSocketTest, OversizedTextMessageClosesWith1009) {
    // The limit must be set before the connection opens. The 1500-byte text exceeds it, the
    // connection closes with 1009, and no part of the message is delivered.
    AppWebSocket::settings.maxMessageBytes = 1000;
    rztest::PythonPeer peer(dir.Path(), "[[\"text\", \"" + std::string(1500, 'x') + "\"]]");
    auto* ws = Open(Url(peer.Port()));
    EXPECT_TRUE(PeerSaid(peer, "CLOSED 1009 message too big"));
    EXPECT_TRUE(WaitFor([&] { return console->Count("longer than 1000 bytes") >= 1; }));
    EXPECT_FALSE(ws->GetMsgs().has_value());
}

TEST_F(AppWebSocketTest, RefusedConnectionRetriesAtOnceThenWithCappedBackoff) {
    // Nothing listens on this port, so each attempt fails quickly and the test sees only the retry
    // timing.
    auto* ws = Open(Url(rztest::UnusedPort()));
    auto attempts = [&] { return console->Count("开始WS连接"); };
    auto failures = [&] { return console->Count("ReceiveAsync Msg Exception="); };
    // The first retry needs no frame.
    ASSERT_TRUE(WaitFor([&] { return failures() >= 2 && attempts() >= 2; }));
    // Two attempts have failed, but the third is waiting on the frame loop, which has not been
    // stepped yet.
    EXPECT_EQ(attempts(), 2);
    ws->Send(std::string_view("dropped"));
    EXPECT_EQ(console->Count("SendAsync Msg 尚未连接服务器！"), 1);

    // Then each retry waits for its delay on the frame loop: 0.5, 1, 2, 2 seconds.
    const float dt = 0.05f;
    // The delay doubles from 0.5 to 1 and 2 seconds; the next doubling would give 4 and is held at
    // the limit of 2.
    for (float expected : {0.5f, 1.0f, 2.0f, 2.0f}) {
        SCOPED_TRACE(expected);
        const int before = attempts();
        // Each attempt ends in one failure line, so equal counts mean that the latest attempt is
        // over and its retry is due to be scheduled.
        ASSERT_TRUE(WaitFor([&] { return failures() == before; }));
        // The failure line comes just before the retry is handed to the frame loop.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        float waited = 0;
        // Time passes only through these steps, so the sum of their lengths is the delay measured.
        // The bound of 10 seconds ends the loop if no retry comes.
        while (attempts() == before && waited < 10) {
            engine->Step(dt);
            waited += dt;
        }
        EXPECT_GE(waited, expected - 1e-3f);
        // The lower bound allows only for rounding; the upper one allows five steps of 0.05 s,
        // because a retry can start only on a step and shows up from another thread.
        EXPECT_LE(waited, expected + 0.25f);
    }
}

TEST_F(AppWebSocketTest, WssVerifiesTheChainAndTheHostName) {
    const auto certs = rztest::TestCertificates::Make(dir.Path());
    ASSERT_TRUE(certs.ok) << "openssl could not make the test certificates";
    struct Case {
        const char* name;
        bool selfSigned;
        bool trustTestCa;
        const char* host;
        bool accepted;
    };
    // Only a chain to a trusted CA together with the right host name is accepted. The last case
    // differs from the accepted one in the host name alone.
    const Case cases[] = {
        {"self-signed, system trust", true, false, "127.0.0.1", false},
        {"test CA not trusted", false, false, "127.0.0.1", false},
        {"test CA trusted", false, true, "127.0.0.1", true},
        {"test CA trusted, other host name", false, true, "localhost", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rztest::PythonPeer peer(dir.Path(), "[[\"text\", \"secure hello\"], [\"echo\"]]",
                                (c.selfSigned ? certs.selfCert : certs.serverCert).string(),
                                (c.selfSigned ? certs.selfKey : certs.serverKey).string());
        ASSERT_GT(peer.Port(), 0);
        AppWebSocket::settings.caFile = c.trustTestCa ? certs.caCert.string() : std::string();
        // The console keeps lines from earlier rounds, so a new failure is recognised by growth
        // over this count.
        const int before = console->Count("ReceiveAsync Msg Exception=");
        auto* ws = Open("wss://" + std::string(c.host) + ":" + std::to_string(peer.Port()) + "/ws");
        if (c.accepted) {
            EXPECT_EQ(Take(ws, 1), std::vector<std::string>{"secure hello"});
        } else {
            EXPECT_TRUE(WaitFor([&] { return console->Count("ReceiveAsync Msg Exception=") > before; }));
            EXPECT_FALSE(ws->GetMsgs().has_value());
            // A refused certificate stops the connection before the WebSocket request, so the peer
            // never sees the address that carries the token.
            EXPECT_EQ(peer.Output().find("CONNECT"), std::string::npos);
        }
        // A refused connection would go on retrying into the next round. Destroying its owner,
        // stepping a frame and waiting for the client to end keeps the rounds apart.
        engine->Destroy(&ws->Owner());
        Frames(1);
        ASSERT_TRUE(WaitFor([] { return platform::WebSocketClient::LiveCount() == 0; }));
    }
    EXPECT_GE(console->Count("certificate verify failed"), 2);
}

TEST_F(AppWebSocketTest, DestroyedWhileMessagesArriveClosesAndStops) {
    rztest::PythonPeer peer(dir.Path(), "[[\"flood\", 20000, \"" + std::string(300, 'm') + "\"]]");
    auto* ws = Open(Url(peer.Port()));
    // Messages must already be arriving when the owner is destroyed, or the test would not cover a
    // busy connection.
    ASSERT_FALSE(Take(ws, 20).empty());
    engine->Destroy(&ws->Owner());
    Frames(1);  // the sweep deletes the component while its I/O thread is still receiving
    EXPECT_TRUE(PeerSaid(peer, "CLOSED 1000 主动关闭"));
    EXPECT_TRUE(WaitFor([] { return platform::WebSocketClient::LiveCount() == 0; }));
    // With no client left alive nothing may write to the console any more, so the number of lines
    // has to stand still.
    const int lines = static_cast<int>(console->All().size());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(static_cast<int>(console->All().size()), lines);
    EXPECT_EQ(console->Count("开始WS连接"), 1);
}

// The devserver's endpoint: the handshake's token check, echo as text, pushes in 128-byte frames.
class AppWebSocketDevServerTest : public AppWebSocketTest {
protected:
    // The settings file must exist before the server process starts. It gets the same token and
    // timestamp that the base fixture gave the client, so the handshake passes unless a test
    // changes one of them.
    void SetUp() override {
        AppWebSocketTest::SetUp();
        const auto settings = dir / "devserver.json";
        std::ofstream(settings) << R"({"entries": [{"name": "t", "signIdentifier": "t", "signingKey": "k"}],
            "websocket": {"path": "/ws", "token": ")" << kToken << R"(", "timestamp": )" << kTimestamp << R"(},
            "upgrade": {"code": 0}})";
        std::filesystem::create_directories(dir / "root");
        server = std::make_unique<DevServerProcess>(dir / "root", settings, dir / "devserver.log");
    }
    // Asks the server's control address to send the body to its WebSocket clients; the query
    // chooses a binary message or the size of the frames.
    bool Push(const std::string& body, const std::string& query) {
        httplib::Client control("127.0.0.1", server->Port());
        auto res = control.Post(("/_control/ws/push?" + query).c_str(), body, "application/octet-stream");
        return res && res->status == 200;
    }
    // Lives until the fixture itself is destroyed, after the base teardown, so connections are
    // closed while the server is still running.
    std::unique_ptr<DevServerProcess> server;
};

TEST_F(AppWebSocketDevServerTest, EchoesAndPushesInFrames) {
    ASSERT_TRUE(server->Running());
    auto* ws = Open(Url(server->Port()));
    ASSERT_TRUE(WaitFor([&] { return ws->State() == WebSocketState::Open; }));
    ws->Send(std::string_view("ping \xE4\xB8\xAD"));
    EXPECT_EQ(Take(ws, 1), std::vector<std::string>{"ping \xE4\xB8\xAD"});

    // The three-byte character starts at byte 127, so frames of 128 bytes cut it after its first
    // byte.
    const std::string pushed = std::string(127, 'p') + "\xE4\xB8\xAD" + std::string(300, 'q');
    // The binary push goes first: if it were delivered, it would stand in front of the text in the
    // result.
    ASSERT_TRUE(Push("binary", "binary=1"));
    ASSERT_TRUE(Push(pushed, "fragment=128"));
    EXPECT_EQ(Take(ws, 1), std::vector<std::string>{pushed});
    EXPECT_FALSE(ws->GetMsgs().has_value());
    EXPECT_EQ(server->LogText().find(kToken), std::string::npos);
}

TEST_F(AppWebSocketDevServerTest, RefusedTokenIsAFailureThatRetries) {
    ASSERT_TRUE(server->Running());
    // Dropping the first digit and adding one at the end keeps the length but gives a token the
    // server does not know.
    AppWebSocket::settings.token = kToken.substr(1) + "0";
    Open(Url(server->Port()));
    EXPECT_TRUE(WaitFor([&] { return console->Count("ReceiveAsync Msg Exception=") >= 2; }));
    EXPECT_EQ(console->Count("WS连接成功"), 0);
    // Five frames are about 0.08 s, well under the first delay of 0.5 s, so no third attempt may
    // have started.
    Frames(5);
    EXPECT_EQ(console->Count("开始WS连接"), 2) << "the second retry waits for its delay";
}

}  // namespace
