// AppWebSocket against real servers on loopback: python3-websockets (a peer none of our code wrote)
// and the devserver's endpoint: what arrives, what goes out, TLS, the closing handshake.
#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>

#include "tests/tools/DevServerProcess.h"
#include "tests/websocket/AppWebSocketFixture.h"

namespace {

using Hotfix::NetWork::AppWebSocket;
using platform::WebSocketState;
using rztest::AppWebSocketTest;
using rztest::Hex;
using rztest::Json;
using rztest::kWsTimestamp;
using rztest::kWsToken;
using rztest::ServerFrame;
using rztest::WaitFor;

// The script and the expected list run in parallel: the peer plays the JSON actions in order, and
// the client must hand back one string for each complete text message. The plain binary message
// and the one sent in two frames are in the script but have no entry in the expected list. A new
// text action needs its entry there and a higher count in Take.
TEST_F(AppWebSocketTest, AssemblesTextAcrossFramesAndIgnoresBinary) {
    // A 3-byte character cut by a frame boundary, a binary message between texts, a message in three
    // small frames, a 4-byte character cut across two frames, a ping between the frames of a message,
    // empty frames and an empty message, and a message longer than one receive (64 KiB) with a
    // character on that boundary.
    const std::string first = std::string(127, 'a') + "\xE4\xB8\xAD" + std::string(200, 'b') + "c";
    // The L's fill offsets 0 to 65534, so E4 is the last byte of the first 65536 and B8 AD open
    // the next part. A client that decoded each receive on its own would break that character. The
    // whole message is 65535 + 3 + 196608 + 4 = 262150 bytes.
    const std::string large = std::string(AppWebSocket::kReceiveBufferBytes - 1, 'L') + "\xE4\xB8\xAD" +
                              std::string(3 * AppWebSocket::kReceiveBufferBytes, 'l') + "\xF0\x9F\x98\x80";
    // A frame entry gives the FIN flag, the opcode and the payload in hex. The 331 bytes of the
    // first message are cut at 128 and 258: frame one ends with E4, frame two holds B8 AD and 128
    // b's, and frame three holds the last 72 b's and the c.
    const std::string script = "[" +
        std::string("[\"frame\", false, 1, ") + Json(Hex(first.substr(0, 128))) + "]," +
        "[\"frame\", false, 0, " + Json(Hex(first.substr(128, 130))) + "]," +
        "[\"frame\", true, 0, " + Json(Hex(first.substr(258))) + "]," +
        "[\"binary\", \"00ff00ff\"]," +
        "[\"text\", \"second\"]," +
        "[\"frame\", false, 1, \"78\"], [\"frame\", false, 0, \"79\"], [\"frame\", true, 0, \"7a\"]," +
        "[\"frame\", false, 2, \"0102\"], [\"frame\", true, 0, \"0304\"]," +
        "[\"text\", \"\xE4\xB8\xAD\xE6\x96\x87\"]," +
        "[\"frame\", false, 1, \"78f09f\"], [\"frame\", true, 0, \"988079\"]," +
        "[\"frame\", false, 1, \"6162\"], [\"raw\", " + Json(Hex(ServerFrame(true, 9, "hi"))) + "]," +
        "[\"frame\", true, 0, \"6364\"]," +
        "[\"frame\", false, 1, \"\"], [\"frame\", false, 0, \"\"], [\"frame\", true, 0, \"6f6b\"]," +
        "[\"text\", \"\"]," +
        "[\"frame\", true, 1, " + Json(Hex(large)) + "]," +
        "[\"echo\"]]";
    rztest::PythonPeer peer(dir.Path(), script);
    ASSERT_GT(peer.Port(), 0);
    auto* ws = Open(Url(peer.Port()));

    const auto got = Take(ws, 9);
    const std::vector<std::string> expected = {first, "second", "xyz", "\xE4\xB8\xAD\xE6\x96\x87",
                                               "x\xF0\x9F\x98\x80y", "abcd", "ok", "", large};
    // This must stop the test on a mismatch, because the loop below indexes the expected list by
    // the size of what arrived.
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].size(), expected[i].size());
        // Comparing inside EXPECT_TRUE keeps a failure readable, since EXPECT_EQ would print both
        // strings and the last one is 262150 bytes long.
        EXPECT_TRUE(got[i] == expected[i]);
    }
    EXPECT_FALSE(ws->GetMsgs().has_value()) << "an empty list gives none";
    // The newline in the expected text pins the end of the request target, so nothing may follow
    // the timestamp.
    EXPECT_TRUE(PeerSaid(peer, "CONNECT /ws?token=" + kWsToken + "&timestamp=1700000000\n"));
    const std::string endpoint = Url(peer.Port());
    // The space after the endpoint matters: if the logged url carried the token query, a question
    // mark would follow instead and the count would be 0.
    EXPECT_EQ(console->Count("开始WS连接：url=" + endpoint + " "), 1);
    EXPECT_EQ(console->Count("WS连接成功：url=" + endpoint + " "), 1);
    EXPECT_EQ(console->Count("second"), 1) << "AddMsg writes the message to the console";

    // Connecting again while open must only log the notice, so the number of connection starts
    // stays at 1.
    ws->Connect();
    EXPECT_EQ(console->Count("已连接至WS：url=" + endpoint + " ，无需重复连接"), 1);
    EXPECT_EQ(console->Count("开始WS连接"), 1);
}

TEST_F(AppWebSocketTest, ManyMessagesInOneReadArriveInOrder) {
    // Written at once, so that one read of the connection holds many messages (and the last ones
    // only part of theirs).
    std::string burst;
    // Every seventh message gets 300 dots, which pushes it past 125 bytes and into the two-byte
    // length form. The others get 0 to 4 dots. So message 0 is 302 bytes long, while message 8 is
    // "m8" and three dots.
    std::vector<std::string> expected;
    for (int i = 0; i < 600; ++i) {
        expected.push_back("m" + std::to_string(i) + std::string(i % 7 == 0 ? 300 : i % 5, '.'));
        burst += ServerFrame(true, 1, expected.back());
        // This happens at 0, 50 and so on up to 550, which puts 12 binary messages into the burst
        // that must not show up among the 600 texts.
        if (i % 50 == 0) burst += ServerFrame(true, 2, "binary between");
    }
    rztest::PythonPeer peer(dir.Path(), "[[\"raw\", " + Json(Hex(burst)) + "], [\"echo\"]]");
    auto* ws = Open(Url(peer.Port()));
    EXPECT_EQ(Take(ws, expected.size()), expected);
    EXPECT_FALSE(ws->GetMsgs().has_value());
}

TEST_F(AppWebSocketTest, SendsTextsAsBinaryUtf8AndClosesWith1000) {
    rztest::PythonPeer peer(dir.Path(), "[[\"echo\"]]");
    auto* ws = Open(Url(peer.Port()));
    // Sending has to wait for the open state, since a Send without a connection only logs a line,
    // as the late one below shows.
    ASSERT_TRUE(WaitFor([&] { return ws->State() == WebSocketState::Open; }));

    ws->Send(std::string_view("hello \xE4\xB8\xAD"));
    ws->Send(std::string_view(""));
    ws->Send(std::vector<std::uint8_t>{0x00, 0xFF});
    // Texts go out as binary messages, and the empty text still goes out as a message of its own.
    // The first payload is 5 letters, a space and a 3-byte character, so the logged length is 9
    // bytes, not 7 characters.
    EXPECT_TRUE(PeerSaid(peer, "RECV binary 68656c6c6f20e4b8ad\nRECV binary \nRECV binary 00ff\n"));
    EXPECT_TRUE(WaitFor([&] { return console->Count("SendAsync Msg Len =0") == 1; }));
    EXPECT_EQ(console->Count("SendAsync Msg Len =9"), 1);
    EXPECT_EQ(Take(ws, 2).front(), "hello \xE4\xB8\xAD");

    ws->Close();
    EXPECT_TRUE(PeerSaid(peer, "CLOSED 1000 主动关闭"));
    EXPECT_TRUE(WaitFor([&] { return console->Count("已断开连接！") == 1; }));
    // A close started on this side ends in None, whereas one started by the server ends in Closed,
    // which the next test waits for.
    EXPECT_EQ(ws->State(), WebSocketState::None);
    ws->Send(std::string_view("late"));
    EXPECT_EQ(console->Count("SendAsync Msg 尚未连接服务器！"), 1);
    // The absence of a reconnect can only be seen after giving one time to happen, so the frame
    // loop runs on before the counts are checked.
    Frames(30);
    EXPECT_EQ(console->Count("开始WS连接"), 1) << "a close asked for is not a failure";
    EXPECT_EQ(console->Count("Exception="), 0);
}

TEST_F(AppWebSocketTest, ServerCloseEndsTheRoutineWithoutReconnecting) {
    rztest::PythonPeer peer(dir.Path(), "[[\"text\", \"last words\"], [\"close\", 1001, \"going away\"]]");
    auto* ws = Open(Url(peer.Port()));
    // The text sent just before the close frame must still be delivered.
    EXPECT_EQ(Take(ws, 1), std::vector<std::string>{"last words"});
    EXPECT_TRUE(PeerSaid(peer, "CLOSED 1001"));
    EXPECT_TRUE(WaitFor([&] { return ws->State() == WebSocketState::Closed; }));
    // A reconnect could come from the I/O threads or from the frame loop, so both wall-clock time
    // and frames pass before the count is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Frames(30);
    EXPECT_EQ(console->Count("开始WS连接"), 1);
    EXPECT_EQ(console->Count("Exception="), 0);
    ws->ReConnect();  // a new start is the module's call
    EXPECT_TRUE(WaitFor([&] { return console->Count("WS连接成功") == 2; }));
}

TEST_F(AppWebSocketTest, OversizedTextMessageClosesWith1009) {
    // The limit is set before Open, and the 1500-byte text exceeds it. The message must be dropped
    // whole: no shortened text may reach GetMsgs.
    AppWebSocket::settings.maxMessageBytes = 1000;
    rztest::PythonPeer peer(dir.Path(), "[[\"text\", \"" + std::string(1500, 'x') + "\"]]");
    auto* ws = Open(Url(peer.Port()));
    EXPECT_TRUE(PeerSaid(peer, "CLOSED 1009 message too big"));
    EXPECT_TRUE(WaitFor([&] { return console->Count("longer than 1000 bytes") >= 1; }));
    EXPECT_FALSE(ws->GetMsgs().has_value());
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
    // The server certificate names only the address 127.0.0.1. In the last case the chain is
    // therefore good and only the name check can refuse localhost.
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
        // The setting is static and outlives one pass of the loop, so it is written for each case;
        // otherwise the CA of the previous case would still be trusted.
        AppWebSocket::settings.caFile = c.trustTestCa ? certs.caCert.string() : std::string();
        // The console collects lines over all cases, so a new failure shows only as a rise above
        // this count.
        const int before = console->Count("ReceiveAsync Msg Exception=");
        auto* ws = Open("wss://" + std::string(c.host) + ":" + std::to_string(peer.Port()) + "/ws");
        if (c.accepted) {
            EXPECT_EQ(Take(ws, 1), std::vector<std::string>{"secure hello"});
        } else {
            EXPECT_TRUE(WaitFor([&] { return console->Count("ReceiveAsync Msg Exception=") > before; }));
            EXPECT_FALSE(ws->GetMsgs().has_value());
            // The peer prints CONNECT for a request it has received. Its absence shows that the
            // client gave up during the TLS handshake, before the token was sent.
            EXPECT_EQ(peer.Output().find("CONNECT"), std::string::npos);
        }
        engine->Destroy(&ws->Owner());
        Frames(1);
        // The next case may start only once the old client is gone, or its late failure lines
        // could be counted there.
        ASSERT_TRUE(WaitFor([] { return platform::WebSocketClient::LiveCount() == 0; }));
    }
    // The self-signed case and the untrusted CA case each fail on the chain, hence at least two.
    EXPECT_GE(console->Count("certificate verify failed"), 2);
}

TEST_F(AppWebSocketTest, DestroyedWhileMessagesArriveClosesAndStops) {
    rztest::PythonPeer peer(dir.Path(), "[[\"flood\", 20000, \"" + std::string(300, 'm') + "\"]]");
    auto* ws = Open(Url(peer.Port()));
    // Having taken some messages proves that the flood is under way when the owner is destroyed.
    ASSERT_FALSE(Take(ws, 20).empty());
    engine->Destroy(&ws->Owner());
    Frames(1);  // the sweep deletes the component while its I/O thread is still receiving
    EXPECT_TRUE(PeerSaid(peer, "CLOSED 1000 主动关闭"));
    EXPECT_TRUE(WaitFor([] { return platform::WebSocketClient::LiveCount() == 0; }));
    // Once no client is alive, no thread may still write to the console, so the number of lines
    // must hold still.
    const int lines = static_cast<int>(console->All().size());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(static_cast<int>(console->All().size()), lines);
    EXPECT_EQ(console->Count("开始WS连接"), 1);
}

// The devserver's endpoint: the handshake's token check, echo as text, pushes in 128-byte frames.
class AppWebSocketDevServerTest : public AppWebSocketTest {
protected:
    void SetUp() override {
        AppWebSocketTest::SetUp();
        const auto settings = dir / "devserver.json";
        // The devserver refuses settings without entries, so a dummy one is given. The temporary
        // stream closes at the end of the statement, which puts the whole file on disk before the
        // process starts.
        std::ofstream(settings) << R"({"entries": [{"name": "t", "signIdentifier": "t", "signingKey": "k"}],
            "websocket": {"path": "/ws", "token": ")" << kWsToken << R"(", "timestamp": )" << kWsTimestamp << R"(},
            "upgrade": {"code": 0}})";
        std::filesystem::create_directories(dir / "root");
        server = std::make_unique<DevServerProcess>(dir / "root", settings, dir / "devserver.log");
    }
    // True means only that the server answered 200. It gives that answer even when no session
    // received the push.
    bool Push(const std::string& body, const std::string& query) {
        httplib::Client control("127.0.0.1", server->Port());
        auto res = control.Post(("/_control/ws/push?" + query).c_str(), body, "application/octet-stream");
        return res && res->status == 200;
    }
    std::unique_ptr<DevServerProcess> server;
};

TEST_F(AppWebSocketDevServerTest, EchoesAndPushesInFrames) {
    ASSERT_TRUE(server->Running());
    auto* ws = Open(Url(server->Port()));
    ASSERT_TRUE(WaitFor([&] { return ws->State() == WebSocketState::Open; }));
    ws->Send(std::string_view("ping \xE4\xB8\xAD"));
    EXPECT_EQ(Take(ws, 1), std::vector<std::string>{"ping \xE4\xB8\xAD"});

    // With 128-byte frames the 430 bytes go out as 128, 128, 128 and 46, and the first cut falls
    // after E4, inside the character.
    const std::string pushed = std::string(127, 'p') + "\xE4\xB8\xAD" + std::string(300, 'q');
    ASSERT_TRUE(Push("binary", "binary=1"));
    ASSERT_TRUE(Push(pushed, "fragment=128"));
    EXPECT_EQ(Take(ws, 1), std::vector<std::string>{pushed});
    EXPECT_FALSE(ws->GetMsgs().has_value());
    // The token travels in the query of the request, so this catches a log line that writes the
    // query out.
    EXPECT_EQ(server->LogText().find(kWsToken), std::string::npos);
}

TEST_F(AppWebSocketDevServerTest, RefusedTokenIsAFailureThatRetries) {
    ASSERT_TRUE(server->Running());
    // The changed token keeps its length, so the server has to refuse it on its content, not its
    // size.
    AppWebSocket::settings.token = kWsToken.substr(1) + "0";
    auto* ws = Open(Url(server->Port()));
    // The first retry at once; the second waits for its turn on the frame loop.
    EXPECT_TRUE(WaitFor([&] { return Attempts() == 2 && ws->ReconnectScheduled(); }));
    EXPECT_EQ(console->Count("ReceiveAsync Msg Exception=WebSocket handshake: "), 1) << "the same failure, folded";
    EXPECT_EQ(console->Count("WS连接成功"), 0);
    Frames(5);
    EXPECT_EQ(Attempts(), 2);
}

}  // namespace
