// Receive throughput of the module's WebSocket client (AppWebSocket: 128-byte receives, text assembly,
// the locked list) against a plain Boost.Beast client reading whole messages, both from the same local
// server that sends a burst of text messages on every connection.
#include <benchmark/benchmark.h>

#include <boost/asio.hpp>
#include <boost/beast.hpp>
#include <boost/beast/websocket.hpp>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include <unistd.h>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/websocket/WebSocketClient.h"
#include "shell/net/AppWebSocket.h"

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

// Sent per connection by the server and awaited by the AppWebSocket benchmark, which leaves its
// receive loop only once this many messages have arrived.
constexpr int kMessages = 2000;

// Accepts connections one after another; sends each `kMessages` text messages of the current size.
class BurstServer {
public:
    // Port 0 lets the system pick a free port, which Port() reports. The acceptor listens before
    // the thread starts, so a client can connect before Serve reaches its first accept.
    BurstServer() : acceptor(ioc, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0)) {
        thread = std::thread([this] { Serve(); });
    }
    // Serve may be blocked in accept, so the flag is set first and a throwaway connection then
    // wakes it; the reverse order could let it go back to waiting and hang the join.
    ~BurstServer() {
        stopping = true;
        beast::error_code ec;
        tcp::socket poke(ioc);
        poke.connect(acceptor.local_endpoint(), ec);
        thread.join();
    }
    int Port() const { return acceptor.local_endpoint().port(); }
    std::atomic<std::size_t> messageBytes{64};

private:
    void Serve() {
        while (!stopping) {
            tcp::socket socket(ioc);
            beast::error_code ec;
            acceptor.accept(socket, ec);
            if (ec || stopping) return;
            websocket::stream<tcp::socket> ws(std::move(socket));
            ws.accept(ec);
            if (ec) continue;
            ws.text(true);
            // The size is read once per connection, so a benchmark has to set messageBytes before
            // it connects.
            const std::string message(messageBytes.load(), 'm');
            for (int i = 0; i < kMessages && !ec; ++i) ws.write(net::buffer(message), ec);
            ws.close(websocket::close_code::normal, ec);
            beast::flat_buffer drain;
            while (!ec) ws.read(drain, ec);
        }
    }
    // Declared ahead of the acceptor, which is built on it and must be destroyed first.
    net::io_context ioc;
    tcp::acceptor acceptor;
    std::thread thread;
    std::atomic<bool> stopping{false};
};

// One server for both benchmarks, started on first use; its destructor joins the thread at exit.
BurstServer& Server() {
    static BurstServer server;
    return server;
}

// The engine is built outside the timed loop, but every iteration pays for connecting, receiving
// and tearing down one client.
void BM_AppWebSocketReceive(benchmark::State& state) {
    Server().messageBytes = static_cast<std::size_t>(state.range(0));
    platform::Log::SetEnabled(false);
    const auto dir = std::filesystem::temp_directory_path() / ("rz-bench-ws-" + std::to_string(::getpid()));
    platform::EngineOptions options;
    options.packageDir = dir / "package";
    options.homeDir = dir / "home";
    options.workerThreads = 1;
    auto engine = std::make_unique<platform::Engine>(options);
    using Hotfix::NetWork::AppWebSocket;
    AppWebSocket::consoleSink = [](std::string_view) {};
    AppWebSocket::settings.WSUrl = "ws://127.0.0.1:" + std::to_string(Server().Port()) + "/ws";
    for (auto _ : state) {
        auto* ws = AppWebSocket::Initialize();
        int received = 0;
        while (received < kMessages) {
            if (auto msgs = ws->GetMsgs()) received += static_cast<int>(msgs->size());
            else std::this_thread::yield();
        }
        // Destroying only marks the owner; the frame after it sweeps it. Waiting for the live
        // count to reach zero keeps one iteration's client from overlapping the next, which the
        // server could not serve at the same time.
        engine->Destroy(&ws->Owner());
        engine->Step(1.0f / 60);
        while (platform::WebSocketClient::LiveCount() != 0) std::this_thread::yield();
    }
    // Payload only, without frame headers: at 64 bytes an iteration counts 2000 * 64 = 128,000
    // bytes.
    state.SetBytesProcessed(state.iterations() * kMessages * state.range(0));
    // The engine goes before its folders are removed.
    engine.reset();
    AppWebSocket::consoleSink = nullptr;
    std::filesystem::remove_all(dir);
    platform::Log::SetEnabled(true);
}

void BM_BeastReceive(benchmark::State& state) {
    Server().messageBytes = static_cast<std::size_t>(state.range(0));
    net::io_context ioc;
    for (auto _ : state) {
        websocket::stream<tcp::socket> ws(ioc);
        const auto port = static_cast<unsigned short>(Server().Port());
        ws.next_layer().connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
        ws.handshake("127.0.0.1", "/ws");
        beast::flat_buffer buffer;
        beast::error_code ec;
        int received = 0;
        while (!ec) {
            ws.read(buffer, ec);
            if (!ec) ++received;
            // Each read appends to the buffer, so without this the messages would pile up in it.
            buffer.consume(buffer.size());
        }
        benchmark::DoNotOptimize(received);
    }
    state.SetBytesProcessed(state.iterations() * kMessages * state.range(0));
}

// Wall time, because much of the work and waiting happens off the benchmark's own thread, where
// its CPU time would not show it.
BENCHMARK(BM_AppWebSocketReceive)->Arg(64)->Arg(1024)->Arg(16384)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BeastReceive)->Arg(64)->Arg(1024)->Arg(16384)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
