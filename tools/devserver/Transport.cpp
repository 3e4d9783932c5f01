// The only file that includes Boost.Beast (slow to compile): keep it that way.
#include "Transport.h"

#include "Server.h"

#include <boost/asio.hpp>
#include <boost/beast.hpp>
#include <boost/beast/websocket.hpp>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <deque>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

namespace Redizad::DevServer {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

namespace {

// A kept connection that brings no next request within this time is closed (clients keep theirs idle
// for less: the shell's HTTP client 20 s).
constexpr int kKeepAliveIdleMs = 30000;
// Body bytes per write; the first piece goes out with the headers.
constexpr std::size_t kWriteChunkBytes = 64 * 1024;

const char* Reason(int status) {
    switch (status) {
        case 200: return "OK";
        case 206: return "Partial Content";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 416: return "Range Not Satisfiable";
        case 500: return "Internal Server Error";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        default: return "Status";
    }
}

// Waits until the connection brings more (or closes); false after kKeepAliveIdleMs of silence.
bool AwaitNextRequest(int fd) {
    pollfd p{fd, POLLIN, 0};
    for (;;) {
        const int ready = ::poll(&p, 1, kKeepAliveIdleMs);
        if (ready < 0 && errno == EINTR) continue;
        return ready > 0;
    }
}

// What a request asks of a file answer: a range, and the validator it must still have.
struct RangeAsk {
    std::string range;    // the Range header, empty when none
    std::string ifRange;  // the If-Range header, empty when none
};

// One range of a file answer: `length` body bytes from `offset`.
struct FileSpan {
    int status = 200;  // 200 (the whole file), 206 or 416
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

// "bytes=A-", "bytes=A-B" or "bytes=-N" over a file of `size` bytes. Several ranges, or anything
// else, are ignored (the whole file is sent, as HTTP allows).
FileSpan SpanOf(const std::string& range, std::uint64_t size) {
    FileSpan whole{200, 0, size};
    if (range.rfind("bytes=", 0) != 0 || range.find(',') != std::string::npos) return whole;
    const std::string bounds = range.substr(6);
    const auto dash = bounds.find('-');
    if (dash == std::string::npos) return whole;
    const auto number = [](const std::string& text, std::uint64_t& out) {
        if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos) return false;
        out = std::stoull(text);
        return true;
    };
    std::uint64_t first = 0, last = 0;
    const std::string a = bounds.substr(0, dash), b = bounds.substr(dash + 1);
    if (a.empty()) {  // the last N bytes
        if (!number(b, last) || last == 0) return whole;
        if (size == 0) return {416, 0, 0};
        first = size - std::min(last, size);
        return {206, first, size - first};
    }
    if (!number(a, first)) return whole;
    if (b.empty()) {
        last = size == 0 ? 0 : size - 1;
    } else if (!number(b, last) || last < first) {
        return whole;
    }
    if (first >= size) return {416, 0, 0};
    last = std::min(last, size - 1);
    return {206, first, last - first + 1};
}

// The validators of a served file: a strong ETag from its size and change time (as nginx makes
// them) and its Last-Modified date.
struct FileValidators {
    std::string etag;
    std::string lastModified;
};

FileValidators ValidatorsOf(const std::filesystem::path& file, std::uint64_t size) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return {};
    char etag[64];
    std::snprintf(etag, sizeof etag, "\"%llx-%llx\"", static_cast<unsigned long long>(size),
                  static_cast<unsigned long long>(info.st_mtim.tv_sec) * 1000000000ull +
                      static_cast<unsigned long long>(info.st_mtim.tv_nsec));
    std::tm utc{};
    gmtime_r(&info.st_mtim.tv_sec, &utc);
    char date[64];
    std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S GMT", &utc);
    return {etag, date};
}

}  // namespace

struct WsSession;

struct Transport::Impl {
    explicit Impl(Server& s) : server(s), acceptor(ioc), signals(ioc, SIGTERM, SIGINT) {}

    Server& server;
    net::io_context ioc;
    tcp::acceptor acceptor;
    net::signal_set signals;
    std::atomic<bool> stopping{false};

    std::mutex connMutex;
    std::condition_variable connDone;
    std::set<int> liveFds;  // HTTP connections, shut down on stop
    int activeThreads = 0;
    std::uint64_t connections = 0;  // accepted so far, numbering them

    // Weak, because a session is kept alive by its own pending handlers; an entry expires when
    // those are gone.
    std::vector<std::weak_ptr<WsSession>> sessions;  // event-loop thread only

    void Accept();
    void Serve(tcp::socket socket, std::uint64_t connection);
    // Writes the answer (a file answer as the range asked for); `record` is called with the status and
    // the body bytes about to be sent before anything goes out, so a client that has its answer always
    // finds it in the log.
    void WriteReply(tcp::socket& socket, const Reply& reply, const RangeAsk& ask, const Fault& fault, bool head,
                    bool keepAlive, bool& broken, const std::function<void(int, std::uint64_t)>& record);
    void SleepMs(int ms) const;
    void Shutdown();
    int Push(const std::string& data, bool binary, std::size_t fragment);
};

// One WebSocket connection on the event loop: echoes every message back as a text message and sends
// what the control endpoint pushes. Writes are queued, one in flight at a time.
struct WsSession : std::enable_shared_from_this<WsSession> {
    struct Out {
        std::string data;
        bool binary = false;
        std::size_t fragment = 0;
    };

    WsSession(tcp::socket socket, Transport::Impl& owner) : ws(std::move(socket)), impl(owner) {}

    websocket::stream<beast::tcp_stream> ws;
    Transport::Impl& impl;
    beast::flat_buffer buffer;
    std::deque<Out> queue;
    std::size_t written = 0;  // bytes of queue.front() already sent as fragments
    std::string target;

    // Runs on the event loop, posted there by Serve. The session joins the push list only after
    // the handshake succeeds, so Push cannot write to a half-open one.
    void Start(http::request<http::string_body> request) {
        target = std::string(request.target().substr(0, request.target().find('?')));
        ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
        ws.async_accept(request, [self = shared_from_this()](beast::error_code ec) {
            if (ec) {
                self->impl.server.Log("WS " + self->target + " handshake failed: " + ec.message());
                return;
            }
            self->impl.sessions.push_back(self);
            self->impl.server.Log("WS " + self->target + " -> open");
            self->Read();
        });
    }

    // Each completed read starts the next, and the handler's shared pointer keeps the session
    // alive meanwhile. After an error no read follows, and the session goes away once no write
    // holds it either.
    void Read() {
        ws.async_read(buffer, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) {
                self->impl.server.Log("WS closed (" + ec.message() + ")");
                return;
            }
            std::string data = beast::buffers_to_string(self->buffer.data());
            // Without this the next message would be appended to the bytes of this one.
            self->buffer.consume(self->buffer.size());
            self->impl.server.Log("WS message " + std::to_string(data.size()) + "B (" +
                                  (self->ws.got_text() ? "text" : "binary") + ") echoed");
            self->Send({std::move(data), false, 0});
            self->Read();
        });
    }

    // Beast allows one write at a time, so a write starts only if the queue was empty; otherwise
    // the handler of the running write goes on to this entry.
    void Send(Out out) {
        queue.push_back(std::move(out));
        if (queue.size() == 1) Write();
    }

    // Sends the front entry, or its next fragment. The entry stays queued until its last byte is
    // out, because the write reads straight from its string, and push_back on a deque leaves
    // existing elements in place.
    void Write() {
        Out& out = queue.front();
        ws.binary(out.binary);
        auto done = [self = shared_from_this()](beast::error_code ec, std::size_t n) {
            if (ec) {
                self->queue.clear();
                return;
            }
            Out& front = self->queue.front();
            self->written += n;
            if (front.fragment > 0 && self->written < front.data.size()) {
                self->Write();
                return;
            }
            self->written = 0;
            self->queue.pop_front();
            if (!self->queue.empty()) self->Write();
        };
        // Ten bytes with a fragment of 4 go out as 4, 4 and 2, with fin set on the third; written
        // carries the position from one call to the next.
        if (out.fragment > 0 && out.data.size() > out.fragment) {
            const std::size_t n = std::min(out.fragment, out.data.size() - written);
            const bool fin = written + n >= out.data.size();
            ws.async_write_some(fin, net::buffer(out.data.data() + written, n), std::move(done));
        } else {
            out.fragment = 0;
            ws.async_write(net::buffer(out.data), std::move(done));
        }
    }

    void Close() {
        beast::error_code ec;
        beast::get_lowest_layer(ws).socket().shutdown(tcp::socket::shutdown_both, ec);
        beast::get_lowest_layer(ws).socket().close(ec);
    }
};

// The hook captures this, so the destructor clears it. The Server is held by reference and must
// outlive the Transport.
Transport::Transport(Server& server) : impl(std::make_unique<Impl>(server)) {
    server.onPush = [this](const std::string& data, bool binary, std::size_t fragment) {
        return impl->Push(data, binary, fragment);
    };
}

Transport::~Transport() { impl->server.onPush = nullptr; }

std::uint16_t Transport::Listen(std::uint16_t port) {
    const tcp::endpoint endpoint(net::ip::make_address("127.0.0.1"), port);
    beast::error_code ec;
    impl->acceptor.open(endpoint.protocol(), ec);
    if (!ec) impl->acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) impl->acceptor.bind(endpoint, ec);
    if (!ec) impl->acceptor.listen(net::socket_base::max_listen_connections, ec);
    // "cannot listen on 127.0.0.1:8181: Address already in use": the port, not only the reason.
    if (ec) throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + ec.message());
    return impl->acceptor.local_endpoint().port();
}

// The loop ends when Shutdown stops it. Connection threads are detached, so the count under
// connMutex is what tells when they are done; the wait for them lasts at most five seconds.
void Transport::Run() {
    impl->signals.async_wait([this](beast::error_code ec, int) {
        if (!ec) impl->Shutdown();
    });
    impl->Accept();
    impl->ioc.run();
    std::unique_lock lock(impl->connMutex);
    impl->connDone.wait_for(lock, std::chrono::seconds(5), [this] { return impl->activeThreads == 0; });
}

// Posted rather than called directly, so that Shutdown touches the sessions on the loop thread
// whichever thread asks.
void Transport::Stop() {
    net::post(impl->ioc, [this] { impl->Shutdown(); });
}

void Transport::Impl::Accept() {
    acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
        if (ec || stopping) return;
        std::uint64_t connection = 0;
        {
            std::lock_guard lock(connMutex);
            ++activeThreads;
            connection = ++connections;
        }
        std::thread([this, s = std::move(socket), connection]() mutable { Serve(std::move(s), connection); }).detach();
        Accept();
    });
}

// Sets stopping before it takes connMutex: a thread that registers its socket too late to be shut
// down here finds the flag set and skips its request loop. The exchange makes a second call do
// nothing.
void Transport::Impl::Shutdown() {
    if (stopping.exchange(true)) return;
    beast::error_code ec;
    acceptor.close(ec);
    signals.cancel(ec);
    {
        std::lock_guard lock(connMutex);
        // Wakes threads blocked in a read or write. Serve removes a descriptor from the set under
        // this mutex before closing it, so the number cannot already belong to another socket.
        for (int fd : liveFds) ::shutdown(fd, SHUT_RDWR);
    }
    for (auto& weak : sessions) {
        if (auto s = weak.lock()) s->Close();
    }
    sessions.clear();
    ioc.stop();
}

// Hands the work to the loop and waits for the count, so a call on the loop thread would block
// until the timeout and return 0. The promise is shared because the posted job may run after the
// caller has given up. The count is of sessions the message was queued for.
int Transport::Impl::Push(const std::string& data, bool binary, std::size_t fragment) {
    auto promise = std::make_shared<std::promise<int>>();
    auto result = promise->get_future();
    net::post(ioc, [this, promise, data, binary, fragment] {
        int n = 0;
        std::erase_if(sessions, [](const auto& w) { return w.expired(); });
        for (auto& weak : sessions) {
            if (auto s = weak.lock(); s && s->ws.is_open()) {
                s->Send({data, binary, fragment});
                ++n;
            }
        }
        promise->set_value(n);
    });
    if (result.wait_for(std::chrono::seconds(5)) != std::future_status::ready) return 0;
    return result.get();
}

// Sleeps in 10 ms slices so that a long delay fault does not hold up shutdown.
void Transport::Impl::SleepMs(int ms) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!stopping && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void Transport::Impl::WriteReply(tcp::socket& socket, const Reply& reply, const RangeAsk& ask, const Fault& fault,
                                 bool head, bool keepAlive, bool& broken,
                                 const std::function<void(int, std::uint64_t)>& record) {
    std::uint64_t length = reply.body.size();
    std::ifstream file;
    int status = reply.status;
    std::string extra;  // headers of a file answer
    FileSpan span{status, 0, length};
    if (reply.file) {
        file.open(*reply.file, std::ios::binary | std::ios::ate);
        if (!file) {
            record(status, 0);
            broken = true;
            return;
        }
        const auto size = static_cast<std::uint64_t>(file.tellg());
        span = {status, 0, size};
        const FileValidators validators = ValidatorsOf(*reply.file, size);
        extra = "Accept-Ranges: bytes\r\n";
        if (!validators.etag.empty()) extra += "ETag: " + validators.etag + "\r\n";
        if (!validators.lastModified.empty()) extra += "Last-Modified: " + validators.lastModified + "\r\n";
        // A range is served only while the file is still what the client's validator names.
        const bool same = ask.ifRange.empty() || ask.ifRange == validators.etag || ask.ifRange == validators.lastModified;
        if (status == 200 && !ask.range.empty() && same) span = SpanOf(ask.range, size);
        status = span.status;
        if (status == 206) {
            extra += "Content-Range: bytes " + std::to_string(span.offset) + "-" +
                     std::to_string(span.offset + span.length - 1) + "/" + std::to_string(size) + "\r\n";
        } else if (status == 416) {
            extra += "Content-Range: bytes */" + std::to_string(size) + "\r\n";
        }
        length = span.length;
        file.seekg(static_cast<std::streamoff>(span.offset));
    }
    std::uint64_t limit = head ? 0 : length;
    if (fault.mode == FaultMode::Close) {
        // A given byte count is a place in the file: a ranged answer is cut at the same place (at once,
        // when it starts past it). Without one, half of this answer's body is sent.
        const auto cut = static_cast<std::uint64_t>(std::max<std::int64_t>(fault.bytes, 0));
        limit = fault.bytes < 0 ? length / 2 : std::min(cut - std::min(cut, span.offset), length);
        broken = true;
    }
    record(status, limit);
    std::string header = "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) + "\r\n";
    header += "Content-Type: " + reply.contentType + "\r\n";
    header += "Content-Length: " + std::to_string(length) + "\r\n";
    header += extra;
    header += std::string("Connection: ") + (keepAlive ? "keep-alive" : "close") + "\r\n\r\n";
    // The headers and the first piece of the body leave in one write: a client on a kept connection
    // never waits for the acknowledgement of the headers before the body comes.
    beast::error_code ec;
    std::uint64_t sent = 0;
    std::string chunk;
    bool first = true;
    do {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kWriteChunkBytes, limit - sent));
        if (reply.file) {
            chunk.resize(n);
            file.read(chunk.data(), static_cast<std::streamsize>(n));
            if (file.gcount() != static_cast<std::streamsize>(n)) {
                broken = true;
                return;
            }
        } else {
            chunk.assign(reply.body, static_cast<std::size_t>(sent), n);
        }
        if (fault.mode == FaultMode::Corrupt) {
            for (char& ch : chunk) ch = static_cast<char>(ch ^ 0x5A);
        }
        if (first) {
            const std::array<net::const_buffer, 2> pieces{net::buffer(header), net::buffer(chunk)};
            net::write(socket, pieces, ec);
        } else {
            net::write(socket, net::buffer(chunk), ec);
        }
        if (ec) {
            broken = true;
            return;
        }
        first = false;
        sent += n;
    } while (sent < limit);
}

void Transport::Impl::Serve(tcp::socket socket, std::uint64_t connection) {
    const int fd = socket.native_handle();
    beast::error_code option;
    // Every write goes out at once (headers and body are written together anyway).
    socket.set_option(tcp::no_delay(true), option);
    {
        std::lock_guard lock(connMutex);
        liveFds.insert(fd);
    }
    auto release = [&](bool closeSocket) {
        {
            std::lock_guard lock(connMutex);
            liveFds.erase(fd);
        }
        if (closeSocket) {
            beast::error_code ec;
            socket.shutdown(tcp::socket::shutdown_both, ec);
            socket.close(ec);
        }
    };
    beast::flat_buffer buffer;
    beast::error_code ec;
    std::string remote = "127.0.0.1";
    if (auto ep = socket.remote_endpoint(ec); !ec) remote = ep.address().to_string();
    bool handedOver = false;
    while (!stopping) {
        // An idle kept connection does not hold its thread for ever.
        if (buffer.size() == 0 && !AwaitNextRequest(fd)) break;
        http::request_parser<http::string_body> parser;
        parser.body_limit(4 * 1024 * 1024);
        http::read(socket, buffer, parser, ec);
        if (ec) break;
        http::request<http::string_body> req = parser.release();
        Request r;
        r.method = std::string(req.method_string());
        const std::string target(req.target());
        const auto q = target.find('?');
        r.path = target.substr(0, q);
        r.query = q == std::string::npos ? "" : target.substr(q + 1);
        r.body = req.body();
        r.remoteIp = remote;
        // A WebSocket query holds the access token: only the path goes to the log.
        const std::string logTarget = server.IsWebSocketPath(r.path) ? r.path : target;

        const Fault fault = server.TakeFault(r.path);
        if (fault.mode == FaultMode::Delay) SleepMs(fault.delayMs);
        if (fault.mode == FaultMode::Drop) {
            server.Record(r.method, logTarget, 0, 0, fault.mode, connection);
            break;
        }
        const bool upgrade = websocket::is_upgrade(req) && server.IsWebSocketPath(r.path);
        Reply reply;
        if (fault.mode == FaultMode::Status) {
            reply.status = fault.status;
            reply.body = R"({"error":"fault"})";
        } else if (upgrade) {
            if (auto refusal = server.CheckWebSocket(r)) {
                reply = *refusal;
            } else {
                server.Record(r.method, logTarget, 101, 0, fault.mode, connection);
                release(false);
                handedOver = true;
                auto session = std::make_shared<WsSession>(std::move(socket), *this);
                net::post(ioc, [session, request = std::move(req)]() mutable { session->Start(std::move(request)); });
                break;
            }
        } else {
            reply = server.Handle(r);
        }
        const bool keepAlive = req.keep_alive() && !upgrade;
        bool broken = false;
        const RangeAsk ask{std::string(req[http::field::range]), std::string(req[http::field::if_range])};
        WriteReply(socket, reply, ask, fault, r.method == "HEAD", keepAlive, broken, [&](int status, std::uint64_t bytes) {
            server.Record(r.method, logTarget, status, bytes, fault.mode, connection);
        });
        if (broken || !keepAlive) break;
    }
    if (!handedOver) release(true);
    std::lock_guard lock(connMutex);
    --activeThreads;
    connDone.notify_all();
}

}  // namespace Redizad::DevServer
