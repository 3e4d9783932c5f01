#pragma once
// A cpp-httplib server on 127.0.0.1 with a free port, serving on its own thread for one test.
#include <httplib.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/http/HttpClient.h"

namespace rztest {

template <class Server>
class Loopback {
public:
    explicit Loopback(std::unique_ptr<Server> s) : server(std::move(s)) {}
    ~Loopback() { Stop(); }
    void Start() {
        port = server->bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server->listen_after_bind(); });
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!server->is_running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void Stop() {
        if (!thread.joinable()) return;
        server->stop();
        thread.join();
    }
    std::string Url(const std::string& scheme, const std::string& path) const {
        return scheme + "://127.0.0.1:" + std::to_string(port) + path;
    }
    Server& operator*() { return *server; }
    Server* operator->() { return server.get(); }

private:
    std::unique_ptr<Server> server;
    std::thread thread;
    int port = 0;
};

// Polls with a short wait until the request ends or a generous deadline passes (real network).
inline bool Drain(platform::HttpClient& client, const platform::WebRequest& request,
                  std::chrono::seconds limit = std::chrono::seconds(10)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!request.IsDone() && std::chrono::steady_clock::now() < deadline)
        client.Poll(std::chrono::milliseconds(10));
    return request.IsDone();
}

}  // namespace rztest
