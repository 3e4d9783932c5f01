// AppWebSocket when the peer or the module misbehaves: peers that go silent after a close frame or a
// bad frame, or never answer a ping; a close or a destruction that must end whatever the peer does;
// reconnections spaced on the frame loop's clock; received messages that wait for the module a whole
// frame whatever the component order, in a bounded list. Time-outs run on real sockets and real time:
// they are short here, and the tests wait for the state they lead to, not for a duration.
#include <gtest/gtest.h>

#include "tests/websocket/AppWebSocketFixture.h"

namespace {

using Hotfix::NetWork::AppWebSocket;
using platform::WebSocketState;
using rztest::AppWebSocketTest;
using rztest::Hex;
using rztest::Json;
using rztest::ServerFrame;
using rztest::WaitFor;

const std::string kCloseFrame1001 = ServerFrame(true, 8, std::string("\x03\xE9", 2) + "going away");

TEST_F(AppWebSocketTest, PeerSilentAfterItsCloseFrameEndsClosedAndConnectWorksAgain) {
    AppWebSocket::settings.closeTimeoutSeconds = 0.3;
    rztest::PythonPeer peer(dir.Path(), "[[\"text\", \"before\"], [\"raw\", " + Json(Hex(kCloseFrame1001)) +
                                            "], [\"silent\"]]");
    auto* ws = Open(Url(peer.Port()));
    EXPECT_EQ(Take(ws, 1), std::vector<std::string>{"before"});
    EXPECT_TRUE(WaitFor([&] { return ws->State() == WebSocketState::Closed; }));
    ws->Send(std::string_view("lost"));
    EXPECT_EQ(console->Count("SendAsync Msg 尚未连接服务器！"), 1);
    Frames(60);
    EXPECT_EQ(Attempts(), 1) << "a close from the server is no failure: no reconnection";
    EXPECT_EQ(console->Count("Exception="), 0);

    ws->Connect();  // a client that is closed is replaced by a new one
    EXPECT_EQ(Take(ws, 1), std::vector<std::string>{"before"});
    EXPECT_EQ(console->Count("WS连接成功"), 2);
    EXPECT_TRUE(WaitFor([&] { return ws->State() == WebSocketState::Closed; }));
}

TEST_F(AppWebSocketTest, BadFrameFromASilentPeerFailsTheConnectionAndReconnects) {
    AppWebSocket::settings.closeTimeoutSeconds = 0.3;
    struct Case {
        const char* name;
        std::string frame;
    };
    const Case cases[] = {
        {"reserved opcode", ServerFrame(true, 0xB, "")},
        {"masked server frame", std::string("\x81\x81\x01\x02\x03\x04\x60", 7)},
        {"invalid UTF-8 in a text frame", ServerFrame(true, 1, "\xC0\xAF")},
        {"fragmented ping", ServerFrame(false, 9, "")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rztest::PythonPeer peer(dir.Path(), "[[\"raw\", " + Json(Hex(c.frame)) + "], [\"silent\"]]");
        const int before = Attempts();
        auto* ws = Open(Url(peer.Port()));
        // It fails within the close time-out, though the peer never ends TCP, and is retried at
        // once; the same failure again waits for its turn on the frame loop.
        EXPECT_TRUE(WaitFor([&] { return Attempts() == before + 2 && ws->ReconnectScheduled(); }));
        EXPECT_TRUE(StepUntil([&] { return Attempts() == before + 3; }));
        EXPECT_TRUE(WaitFor([&] { return ws->ReconnectScheduled(); })) << "the third failure";
        engine->Destroy(&ws->Owner());
        Frames(1);
        ASSERT_TRUE(WaitFor([] { return platform::WebSocketClient::LiveCount() == 0; }));
    }
    // One line per component, its repeats folded and summed up when it goes.
    EXPECT_EQ(console->Count("ReceiveAsync Msg Exception=WebSocket receive: the connection failed and the peer "
                             "did not end it within 0.3 s"),
              8);
    EXPECT_EQ(console->Count("ReceiveAsync Msg Exception="), 8);
    EXPECT_EQ(console->Count("within 0.3 s … 2 more times"), 4);
}

TEST_F(AppWebSocketTest, CloseAndDestructionEndAgainstAPeerThatReadsNothing) {
    AppWebSocket::settings.closeTimeoutSeconds = 0.3;
    rztest::PythonPeer peer(dir.Path(), "[[\"text\", \"hi\"], [\"silent\"]]");
    auto* ws = Open(Url(peer.Port()));
    EXPECT_EQ(Take(ws, 1), std::vector<std::string>{"hi"});

    ws->Close();
    EXPECT_TRUE(WaitFor([&] { return console->Count("Close Msg Exception=") == 1; }));
    EXPECT_EQ(console->Count("Close Msg Exception=WebSocket close: the peer did not end the connection within 0.3 s"), 1);
    EXPECT_EQ(ws->State(), WebSocketState::None);
    EXPECT_TRUE(WaitFor([] { return platform::WebSocketClient::LiveCount() == 0; }));

    ws->Connect();
    EXPECT_EQ(Take(ws, 1), std::vector<std::string>{"hi"});
    engine->Destroy(&ws->Owner());
    Frames(1);
    EXPECT_TRUE(WaitFor([] { return platform::WebSocketClient::LiveCount() == 0; }))
        << "the I/O thread ends within the close time-out";
    EXPECT_EQ(Attempts(), 2);
}

TEST_F(AppWebSocketTest, KeepAlivePingsHoldAnAnsweringPeerAndDropASilentOne) {
    AppWebSocket::settings.pingIntervalSeconds = 0.1;
    AppWebSocket::settings.idleTimeoutSeconds = 1.5;
    {
        // Says nothing, but answers every ping.
        rztest::PythonPeer peer(dir.Path(), "[]");
        auto* ws = Open(Url(peer.Port()));
        EXPECT_TRUE(WaitFor([&] { return PeerCount(peer, "PING") >= 4; }));
        EXPECT_EQ(ws->State(), WebSocketState::Open);
        EXPECT_EQ(console->Count("Exception="), 0);
        engine->Destroy(&ws->Owner());
        Frames(1);
        ASSERT_TRUE(WaitFor([] { return platform::WebSocketClient::LiveCount() == 0; }));
    }
    AppWebSocket::settings.idleTimeoutSeconds = 0.3;
    rztest::PythonPeer peer(dir.Path(), "[[\"silent\"]]");
    const int before = Attempts();
    auto* ws = Open(Url(peer.Port()));
    EXPECT_TRUE(WaitFor([&] { return Attempts() == before + 2; })) << "a failure, retried at once";
    EXPECT_EQ(console->Count("ReceiveAsync Msg Exception=WebSocket receive: no word from the peer for 0.3 s"), 1);
    EXPECT_EQ(PeerCount(peer, "PING"), 0);
    EXPECT_TRUE(WaitFor([&] { return ws->ReconnectScheduled(); }));
}

TEST_F(AppWebSocketTest, RefusedConnectionRetriesAtOnceThenSpacedOnTheFrameLoop) {
    const int port = rztest::UnusedPort();
    auto* ws = Open(Url(port));
    // The first retry needs no frame.
    ASSERT_TRUE(WaitFor([&] { return Attempts() == 2 && ws->ReconnectScheduled(); }));
    ws->Send(std::string_view("dropped"));
    EXPECT_EQ(console->Count("SendAsync Msg 尚未连接服务器！"), 1);

    // Then each retry waits its turn, counted on the frame loop's clock: 0.5, 1, 2, 2 seconds.
    const float dt = 0.05f;
    for (float expected : {0.5f, 1.0f, 2.0f, 2.0f}) {
        SCOPED_TRACE(expected);
        const int before = Attempts();
        ASSERT_TRUE(WaitFor([&] { return ws->ReconnectScheduled(); }));
        float waited = 0;
        while (Attempts() == before && waited < 10) {
            engine->Step(dt);
            waited += dt;
        }
        EXPECT_GE(waited, expected - 1e-3f);
        EXPECT_LE(waited, expected + dt + 1e-3f);
    }
    ASSERT_TRUE(WaitFor([&] { return ws->ReconnectScheduled(); })) << "the last attempt has failed";
    EXPECT_EQ(console->Count("ReceiveAsync Msg Exception="), 1) << "the same failure, folded";

    // The server comes. A connection that stays open for the longest wait ends the run of failures:
    // they are summed up, and the failure that follows is retried at once again.
    auto peer = std::make_unique<rztest::PythonPeer>(dir.Path(), "[[\"text\", \"up\"]]", "", "", port);
    ASSERT_EQ(peer->Port(), port);
    const int before = Attempts();
    ASSERT_TRUE(StepUntil([&] { return ws->State() == WebSocketState::Open; }, 20, 0.05f));
    EXPECT_EQ(Take(ws, 1), std::vector<std::string>{"up"});
    const std::string summary = "ReceiveAsync Msg Exception=WebSocket connect: Connection refused … 5 more times";
    EXPECT_EQ(console->Count(summary), 0);
    Frames(50, 0.05f);
    EXPECT_EQ(console->Count(summary), 1);
    peer.reset();  // the server goes away: the connection fails
    EXPECT_TRUE(WaitFor([&] { return Attempts() == before + 2; })) << "retried without a frame";
    EXPECT_TRUE(WaitFor([&] { return ws->ReconnectScheduled(); }));
}

// Adds "m" to the list from the given place, with a poller before or after the connection's own
// frame step: the poller gets it, whatever the order.
TEST_F(AppWebSocketTest, ReceivedMessageStaysAWholeFrameWhateverTheComponentOrder) {
    AppWebSocket::settings.WSUrl = Url(rztest::UnusedPort());
    enum class From { BetweenFrames, ComponentAhead, ComponentBehind };
    struct Case {
        const char* name;
        bool pollerFirst;
        From from;
    };
    const Case cases[] = {
        {"poller first, added between frames", true, From::BetweenFrames},
        {"poller last, added between frames", false, From::BetweenFrames},
        {"poller first, added ahead of both", true, From::ComponentAhead},
        {"poller last, added ahead of both", false, From::ComponentAhead},
        {"poller first, added behind both", true, From::ComponentBehind},
        {"poller last, added behind both", false, From::ComponentBehind},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppWebSocket* ws = nullptr;
        bool addNow = false;
        std::vector<std::string> got;
        auto add = [&] {
            if (addNow) ws->AddMsg("m");
            addNow = false;
        };
        auto poll = [&] {
            if (auto msgs = ws->GetMsgs()) got.insert(got.end(), msgs->begin(), msgs->end());
        };
        std::vector<platform::SceneObject*> objects;
        if (c.from == From::ComponentAhead) objects.push_back(&Hook(add)->Owner());
        if (c.pollerFirst) objects.push_back(&Hook(poll)->Owner());
        ws = AppWebSocket::Initialize();
        objects.push_back(&ws->Owner());
        if (!c.pollerFirst) objects.push_back(&Hook(poll)->Owner());
        if (c.from == From::ComponentBehind) objects.push_back(&Hook(add)->Owner());
        Frames(2);
        if (c.from == From::BetweenFrames) ws->AddMsg("m");
        else addNow = true;
        Frames(2);
        EXPECT_EQ(got, std::vector<std::string>{"m"});
        for (auto* o : objects) engine->Destroy(o);
        Frames(1);
    }
}

TEST_F(AppWebSocketTest, UntakenMessagesGoAfterAWholeFrame) {
    AppWebSocket::settings.WSUrl = Url(rztest::UnusedPort());
    auto* ws = AppWebSocket::Initialize();
    Frames(1);
    ws->AddMsg("a");
    Frames(1);
    ws->AddMsg("b");
    EXPECT_EQ(ws->GetMsgs(), (std::vector<std::string>{"a", "b"})) << "oldest first, both still there";
    ws->AddMsg("c");
    Frames(1);
    ws->AddMsg("d");
    Frames(1);
    EXPECT_EQ(ws->GetMsgs(), std::vector<std::string>{"d"}) << "c was there a whole frame before";
    ws->AddMsg("e");
    ws->ClearMsg();
    EXPECT_FALSE(ws->GetMsgs().has_value());
}

TEST_F(AppWebSocketTest, PollerAddedAfterInitializeGetsEveryMessage) {
    rztest::PythonPeer peer(dir.Path(), "[[\"flood\", 300, \"" + std::string(100, 'f') + "\"], [\"echo\"]]");
    auto* ws = Open(Url(peer.Port()));
    std::vector<std::string> got;
    Hook([&] {
        if (auto msgs = ws->GetMsgs()) got.insert(got.end(), msgs->begin(), msgs->end());
    });
    EXPECT_TRUE(StepUntil([&] { return got.size() >= 300; }));
    ASSERT_EQ(got.size(), 300u);
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (got[i] != std::string(100, 'f') + std::to_string(i)) {
            ADD_FAILURE() << "message " << i << " is " << got[i];
            break;
        }
    }
}

TEST_F(AppWebSocketTest, FullListHoldsTheConnectionBackAndLosesNothing) {
    struct Case {
        const char* name;
        std::size_t maxMessages, maxBytes, messageBytes, mostAtOnce;
    };
    const Case cases[] = {
        {"8 messages", 8, 64u << 20, 10, 8},
        {"1000 bytes", 1000, 1000, 300, 4},  // the message that reaches the cap is still listed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppWebSocket::settings.maxListedMessages = c.maxMessages;
        AppWebSocket::settings.maxListedBytes = c.maxBytes;
        const std::string stem(c.messageBytes - 3, 'x');
        rztest::PythonPeer peer(dir.Path(), "[[\"flood\", 200, \"" + stem + "\"], [\"echo\"]]");
        auto* ws = Open(Url(peer.Port()));
        // Full: reading stops, and the module's own AddMsg is refused.
        EXPECT_TRUE(WaitFor([&] { return console->Count(stem) == static_cast<int>(c.mostAtOnce); }));
        ws->AddMsg("extra");
        EXPECT_EQ(console->Count("AddMsg: the message list is full (" + std::to_string(c.mostAtOnce) +
                                 " messages), a message of 5 bytes is dropped"),
                  1);
        std::vector<std::string> got;
        std::size_t mostAtOnce = 0;
        EXPECT_TRUE(WaitFor([&] {
            if (auto msgs = ws->GetMsgs()) {
                mostAtOnce = std::max(mostAtOnce, msgs->size());
                got.insert(got.end(), msgs->begin(), msgs->end());
            }
            return got.size() >= 200;
        }));
        EXPECT_EQ(mostAtOnce, c.mostAtOnce);
        ASSERT_EQ(got.size(), 200u);
        for (std::size_t i = 0; i < got.size(); ++i) {
            if (got[i] != stem + std::to_string(i)) {
                ADD_FAILURE() << "message " << i << " is " << got[i];
                break;
            }
        }
        EXPECT_EQ(console->Count("extra"), 0) << "a refused message never reaches the console";
        engine->Destroy(&ws->Owner());
        Frames(1);
        ASSERT_TRUE(WaitFor([] { return platform::WebSocketClient::LiveCount() == 0; }));
    }
}

}  // namespace
