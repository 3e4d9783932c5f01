// The devserver's WebSocket endpoint: the handshake checks token and timestamp, messages are echoed
// as text, and the control endpoint pushes text (also in fragments) and binary messages.
#include "DevServerFixture.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <boost/asio.hpp>
#include <boost/beast.hpp>
#include <boost/beast/websocket.hpp>

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

namespace {

// A blocking client for one connection; its calls finish without running the io_context. The
// context has to be declared before the stream, which refers to it and must be destroyed first.
struct WsClient {
    net::io_context ioc;
    websocket::stream<tcp::socket> ws{ioc};

    // Returns false when the server refuses the handshake.
    bool Connect(int port, const std::string& target) {
        beast::error_code ec;
        ws.next_layer().connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)), ec);
        if (ec) return false;
        ws.handshake("127.0.0.1", target, ec);
        return !ec;
    }
    // Returns one whole message and whether it came as text. Beast joins the fragments, and a
    // failed read throws, which fails the test.
    std::pair<std::string, bool> Read() {
        beast::flat_buffer buffer;
        ws.read(buffer);
        return {beast::buffers_to_string(buffer.data()), ws.got_text()};
    }
};

// The token is put in as it is, so it may hold only characters that need no escaping in a query.
std::string Target(const nlohmann::json& settings, const std::string& token, std::int64_t timestamp) {
    return settings["websocket"]["path"].get<std::string>() + "?token=" + token + "&timestamp=" + std::to_string(timestamp);
}

}  // namespace

TEST_F(DevServerTest, WebSocketChecksTheTokenEchoesAndPushes) {
    std::ifstream in(Out() / "devserver.json");
    const nlohmann::json settings = nlohmann::json::parse(in);
    const std::string token = settings["websocket"]["token"];
    const std::int64_t timestamp = settings["websocket"]["timestamp"];
    ASSERT_EQ(token.size(), 107u);

    // The first two targets spoil one value each and the third sends neither, so a session needs
    // both to be right.
    for (const auto& target : {Target(settings, token + "x", timestamp), Target(settings, token, timestamp + 1),
                               std::string("/ws")}) {
        SCOPED_TRACE(target);
        WsClient refused;
        EXPECT_FALSE(refused.Connect(server->Port(), target));
    }

    WsClient client;
    ASSERT_TRUE(client.Connect(server->Port(), Target(settings, token, timestamp)));
    // The shell sends texts as binary messages; they come back as text.
    client.ws.binary(true);
    // The last three bytes are one UTF-8 character. The reply comes as text, which Beast accepts
    // only when it is valid UTF-8.
    client.ws.write(net::buffer(std::string("hello \xE4\xB8\xAD")));
    EXPECT_EQ(client.Read(), std::make_pair(std::string("hello \xE4\xB8\xAD"), true));

    httplib::Client control("127.0.0.1", server->Port());
    const std::string pushed(300, 'p');
    // 300 bytes in pieces of at most 128 need three frames, for example 128, 128 and 44, yet the
    // client has to read one message.
    auto res = control.Post("/_control/ws/push?fragment=128", pushed, "text/plain");
    ASSERT_TRUE(res);
    // The refused handshakes above may not count as sessions.
    EXPECT_EQ(nlohmann::json::parse(res->body)["sessions"], 1);
    EXPECT_EQ(client.Read(), std::make_pair(pushed, true));

    ASSERT_TRUE(control.Post("/_control/ws/push?binary=1", "bin", "application/octet-stream"));
    EXPECT_EQ(client.Read(), std::make_pair(std::string("bin"), false));

    client.ws.close(websocket::close_code::normal);
    // Searched after every handshake, including the refused one whose target holds the whole token
    // followed by "x".
    EXPECT_EQ(server->LogText().find(token), std::string::npos) << "the access token must not reach the log";
}
