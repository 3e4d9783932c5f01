// Receive throughput of the module's WebSocket client (AppWebSocket: receives, text assembly, the
// locked list taken with GetMsgs) against reference clients on the same local server, which sends a
// burst of text messages on every connection: a plain Boost.Beast client reading whole messages, and
// the npm `ws` client under Node (bench/node; `npm ci --prefix bench/node` installs it).
//
// Rows take {messages, bytes per message}. BM_AppWebSocketVsWs runs both clients in every iteration,
// one after the other, and reports the shell's time with the `ws` client's beside it ("ws_ms") and
// their ratio ("ratio"): the figure of merit, robust to the machine's load drifting during the run.
#include <benchmark/benchmark.h>

#include <boost/asio.hpp>
#include <boost/beast.hpp>
#include <boost/beast/websocket.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <thread>

#include <unistd.h>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/websocket/WebSocketClient.h"
#include "shell/net/AppWebSocket.h"
#include "tests/websocket/ServerFrame.h"

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

// Accepts connections one after another; sends each `messages` text messages of `messageBytes`, then
// closes. The frames are encoded once and written in large blocks, so the server costs little beside
// the client it feeds.
class BurstServer {
public:
    BurstServer() : acceptor(ioc, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0)) {
        thread = std::thread([this] { Serve(); });
    }
    ~BurstServer() {
        stopping = true;
        beast::error_code ec;
        tcp::socket poke(ioc);
        poke.connect(acceptor.local_endpoint(), ec);
        thread.join();
    }
    int Port() const { return acceptor.local_endpoint().port(); }
    void Set(int count, std::size_t bytes) {
        messages = count;
        messageBytes = bytes;
    }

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
            const int count = messages.load();
            const std::string message(messageBytes.load(), 'm');
            std::string block;
            constexpr std::size_t kBlock = 1u << 20;
            for (int i = 0; i < count && !ec; ++i) {
                block += rztest::ServerFrame(true, 1, message);
                if (block.size() >= kBlock || i + 1 == count) {
                    net::write(ws.next_layer(), net::buffer(block), ec);
                    block.clear();
                }
            }
            ws.close(websocket::close_code::normal, ec);
            beast::flat_buffer drain;
            while (!ec) ws.read(drain, ec);
        }
    }
    net::io_context ioc;
    tcp::acceptor acceptor;
    std::thread thread;
    std::atomic<bool> stopping{false};
    std::atomic<int> messages{2000};
    std::atomic<std::size_t> messageBytes{64};
};

// One server for both benchmarks, started on first use; its destructor joins the thread at exit.
BurstServer& Server() {
    static BurstServer server;
    return server;
}

// An engine for the component, console lines swallowed, for the length of one benchmark.
class QuietEngine {
public:
    QuietEngine() : dir(std::filesystem::temp_directory_path() / ("rz-bench-ws-" + std::to_string(::getpid()))) {
        platform::Log::SetEnabled(false);
        platform::EngineOptions options;
        options.packageDir = dir / "package";
        options.homeDir = dir / "home";
        options.workerThreads = 1;
        engine = std::make_unique<platform::Engine>(options);
        Hotfix::NetWork::AppWebSocket::consoleSink = [](std::string_view) {};
        Hotfix::NetWork::AppWebSocket::settings.WSUrl = "ws://127.0.0.1:" + std::to_string(Server().Port()) + "/ws";
    }
    ~QuietEngine() {
        engine.reset();
        Hotfix::NetWork::AppWebSocket::consoleSink = nullptr;
        std::filesystem::remove_all(dir);
        platform::Log::SetEnabled(true);
    }
    platform::Engine& Get() { return *engine; }

private:
    std::filesystem::path dir;
    std::unique_ptr<platform::Engine> engine;
};

// Seconds from Initialize() to the last of `count` messages taken with GetMsgs. The module takes its
// messages once a frame; this poller looks every 100 microseconds, fine enough for the measure and
// without a spinning thread that takes a core from the connection's own.
double AppWebSocketRun(platform::Engine& engine, int count) {
    using Hotfix::NetWork::AppWebSocket;
    const auto start = Clock::now();
    auto* ws = AppWebSocket::Initialize();
    int received = 0;
    std::size_t bytes = 0;
    while (received < count) {
        if (auto msgs = ws->GetMsgs()) {
            received += static_cast<int>(msgs->size());
            for (const auto& m : *msgs) bytes += m.size();
        } else {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    benchmark::DoNotOptimize(bytes);
    engine.Destroy(&ws->Owner());
    engine.Step(1.0f / 60);
    while (platform::WebSocketClient::LiveCount() != 0) std::this_thread::yield();
    return seconds;
}

// Seconds the `ws` client took for `count` messages, as it measured them; nullopt when it cannot run.
std::optional<double> WsClientRun(int count) {
    const std::string command = "node " RZ_SOURCE_DIR "/bench/node/ws-receive.js " + std::to_string(Server().Port()) +
                                " " + std::to_string(count) + " 2>&1";
    FILE* out = ::popen(command.c_str(), "r");
    if (!out) return std::nullopt;
    char line[256] = {};
    const bool got = std::fgets(line, sizeof line, out) != nullptr;
    const int status = ::pclose(out);
    if (!got || status != 0) return std::nullopt;
    char* end = nullptr;
    const double ms = std::strtod(line, &end);
    if (end == line) return std::nullopt;
    return ms / 1000.0;
}

void SetUp(const benchmark::State& state) {
    Server().Set(static_cast<int>(state.range(0)), static_cast<std::size_t>(state.range(1)));
}

void BM_AppWebSocketReceive(benchmark::State& state) {
    SetUp(state);
    QuietEngine engine;
    for (auto _ : state) state.SetIterationTime(AppWebSocketRun(engine.Get(), static_cast<int>(state.range(0))));
    state.SetBytesProcessed(state.iterations() * state.range(0) * state.range(1));
}

void BM_BeastReceive(benchmark::State& state) {
    SetUp(state);
    net::io_context ioc;
    for (auto _ : state) {
        const auto start = Clock::now();
        websocket::stream<tcp::socket> ws(ioc);
        const auto port = static_cast<unsigned short>(Server().Port());
        ws.next_layer().connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
        ws.handshake("127.0.0.1", "/ws");
        beast::flat_buffer buffer;
        beast::error_code ec;
        int received = 0;
        while (received < state.range(0) && !ec) {
            ws.read(buffer, ec);
            if (!ec) ++received;
            buffer.consume(buffer.size());
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        benchmark::DoNotOptimize(received);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) * state.range(1));
}

void BM_AppWebSocketVsWs(benchmark::State& state) {
    SetUp(state);
    QuietEngine engine;
    const int count = static_cast<int>(state.range(0));
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        const auto ws = WsClientRun(count);
        if (!ws) {
            state.SkipWithError("node with the ws package is missing (npm ci --prefix bench/node)");
            return;
        }
        const double own = AppWebSocketRun(engine.Get(), count);
        state.SetIterationTime(own);
        ours += own;
        theirs += *ws;
    }
    state.counters["ws_ms"] = benchmark::Counter(theirs * 1000.0 / static_cast<double>(state.iterations()));
    state.counters["ratio"] = benchmark::Counter(theirs > 0 ? ours / theirs : 0.0);
    state.SetBytesProcessed(state.iterations() * state.range(0) * state.range(1));
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Args({2000, 64})->Args({2000, 1024})->Args({2000, 16384})->Args({100000, 32});
    b->Unit(benchmark::kMillisecond)->UseManualTime();
}

BENCHMARK(BM_AppWebSocketReceive)->Apply(Sizes);
BENCHMARK(BM_BeastReceive)->Apply(Sizes);
BENCHMARK(BM_AppWebSocketVsWs)
    ->Args({1000, 65536})
    ->Args({100000, 32})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
