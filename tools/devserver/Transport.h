#pragma once
// The development server's network side: one listening socket on 127.0.0.1 for HTTP/1.1 and the
// WebSocket endpoint. HTTP connections are served one thread each (so a delay fault holds only its
// own connection); WebSocket sessions run on the event loop of Run(). Faults handed out by the
// Server are applied here, on the wire.
#include <cstdint>
#include <memory>

namespace Redizad::DevServer {

class Server;

class Transport final {
public:
    explicit Transport(Server& server);
    ~Transport();
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;

    // Binds 127.0.0.1:port (0 = any free port) and returns the bound port. Throws on failure.
    std::uint16_t Listen(std::uint16_t port);
    // Serves until SIGTERM or SIGINT arrives (or Stop() is called), then closes every connection and
    // returns once their threads have ended.
    void Run();
    void Stop();

    struct Impl;  // defined in Transport.cpp

private:
    std::unique_ptr<Impl> impl;
};

}  // namespace Redizad::DevServer
