// The only translation unit of the shell that includes Boost.Beast (slow to compile): keep it that way.
// One io_context and one thread per client; every stream operation runs on that thread, so the stream
// needs no lock. Writes (sends and the close) are queued, one in flight at a time. Beast's own
// time-outs stay off (in this Boost they restart a timer on every read, and their timer outlives a
// failed handshake): a watchdog of ours ticks on the I/O thread and enforces every time-out by
// closing the socket, which ends whatever operation is pending.
#include "platform/websocket/WebSocketClient.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <optional>
#include <thread>

namespace platform {

namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

namespace {

using Clock = std::chrono::steady_clock;

thread_local bool tOnIoThread = false;
thread_local const void* tIoClient = nullptr;  // the client whose I/O thread this is
// Counts clients whose I/O thread has not yet left its loop, so a detached thread still counts
// after its client object is gone.
std::atomic<int> gLiveClients{0};

Clock::duration Seconds(double s) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
}

// A time-out as given, or its default when it is not a positive number; at most a day.
double TimeOutSeconds(double given, double fallback) {
    if (!(given > 0)) return fallback;
    return std::min(given, 86400.0);
}

std::string SecondsText(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", s);
    return text;
}

Error Failure(const char* stage, const beast::error_code& ec) {
    return Error{std::string("WebSocket ") + stage + ": " + ec.message()};
}

// Follows the WebSocket protocol's ranges: 3000 to 4999 belong to libraries and applications, and
// 1004, 1005 and 1006 are reserved and may not appear in a close frame. So 1000 and 4999 pass,
// while 1005 and 1012 are refused.
bool IsSendableCloseStatus(int status) {
    if (status >= 3000 && status <= 4999) return true;
    return status >= 1000 && status <= 1011 && status != 1004 && status != 1005 && status != 1006;
}

// A close reason fits a control frame: at most 123 bytes, cut at a UTF-8 character boundary.
std::string FitCloseReason(std::string text) {
    if (text.size() <= 123) return text;
    // Here text[cut] is the first byte to be dropped; while it is a continuation byte, the cut
    // would split a character, so it moves back. With a two-byte character at positions 122 and
    // 123, the cut goes from 123 to 122 and the whole character is left out.
    std::size_t cut = 123;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
    return text;
}

}  // namespace

struct WebSocketClient::Impl : std::enable_shared_from_this<Impl> {
    // The TCP stream on the io_context's own executor type, not the type-erased default: a receive
    // copies its executor several times, and the erased one costs an allocation-like copy each time.
    using TcpStream = beast::basic_stream<tcp, net::io_context::executor_type>;
    using Plain = websocket::stream<TcpStream>;
    using Secure = websocket::stream<beast::ssl_stream<TcpStream>>;

    explicit Impl(WebSocketClientOptions o) : options(std::move(o)) {
        const WebSocketClientOptions defaults;
        options.connectTimeoutSeconds = TimeOutSeconds(options.connectTimeoutSeconds, defaults.connectTimeoutSeconds);
        options.closeTimeoutSeconds = TimeOutSeconds(options.closeTimeoutSeconds, defaults.closeTimeoutSeconds);
        options.pingIntervalSeconds = TimeOutSeconds(options.pingIntervalSeconds, defaults.pingIntervalSeconds);
        options.idleTimeoutSeconds = TimeOutSeconds(options.idleTimeoutSeconds, defaults.idleTimeoutSeconds);
        // The watchdog ticks at a tenth of the shortest time-out (5 to 100 ms): none fires more than
        // one tick late.
        const double shortest = std::min({options.connectTimeoutSeconds, options.closeTimeoutSeconds,
                                          options.pingIntervalSeconds, options.idleTimeoutSeconds});
        tick = Seconds(std::clamp(shortest / 10, 0.005, 0.1));
    }

    WebSocketClientOptions options;
    Clock::duration tick;
    net::io_context ioc{1};
    // Keeps run() from returning while no operation is pending, for instance before the first
    // connect; the destructor releases it.
    net::executor_work_guard<net::io_context::executor_type> guard{ioc.get_executor()};
    std::thread thread;
    // Atomic because Abort() writes it and State() reads it from the caller's thread, while the
    // other changes happen on the I/O thread.
    std::atomic<WebSocketState> state{WebSocketState::None};

    // I/O thread only.
    tcp::resolver resolver{ioc};
    std::unique_ptr<ssl::context> tls;
    std::unique_ptr<Plain> plain;
    std::unique_ptr<Secure> secure;
    bool connectStarted = false;
    bool receiving = false;
    bool writing = false;
    std::optional<int> sentCloseStatus;  // the closing handshake this side started
    std::deque<std::function<void()>> writes;
    std::size_t queuedSendBytes = 0;     // sends accepted and not yet written

    // The watchdog (I/O thread only).
    net::steady_timer watchdog{ioc};
    bool watching = false;
    Clock::time_point connectDeadline;
    std::optional<Clock::time_point> closeDeadline;  // a close is under way
    Clock::time_point lastHeard;  // the peer's last bytes (or this side's last reason not to expect any)
    bool heard = false;           // bytes since the last tick (cheaper than reading the clock per receive)
    Clock::time_point lastPing;
    bool pingInFlight = false;
    bool peerClosed = false;  // the peer's close frame has come
    std::string endReason;    // why the watchdog cut the connection: the error its operations report

    template <class F>
    void WithStream(F&& f) {
        // The callable is compiled for both stream types and must suit either. Before Connect()
        // has created a stream, nothing is called.
        if (plain) f(*plain);
        else if (secure) f(*secure);
    }

    // Moves the state on unless the connection has already ended.
    void SetState(WebSocketState next) {
        // A failed exchange reloads `current`, so an Abort() slipping in from another thread is
        // noticed and ends the loop. Closed and Aborted are final: a Shutdown() after an orderly
        // close leaves the state at Closed.
        WebSocketState current = state.load();
        while (current != WebSocketState::Closed && current != WebSocketState::Aborted &&
               !state.compare_exchange_weak(current, next)) {
        }
    }

    // Ends the connection at once: every pending operation completes with an error.
    void Shutdown(WebSocketState final = WebSocketState::Aborted) {
        SetState(final);
        beast::error_code ignored;
        resolver.cancel();
        watchdog.cancel();
        WithStream([&](auto& ws) { beast::get_lowest_layer(ws).socket().close(ignored); });
    }

    // The error an operation ended by `ec` reports: the watchdog's reason when it cut the connection.
    Error Fail(const char* stage, const beast::error_code& ec) const {
        return endReason.empty() ? Failure(stage, ec) : Error{endReason};
    }

    void StartCloseClock(Clock::time_point now) {
        if (!closeDeadline) closeDeadline = now + Seconds(options.closeTimeoutSeconds);
    }
    void Watch();
    void Tick();
    void TimeOut(WebSocketState final, std::string reason) {
        endReason = std::move(reason);
        Shutdown(final);
    }

    void Connect(const std::string& url, Done done);
    void Upgrade(const WebSocketUrl& parsed, Done done);
    void Receive(std::span<std::byte> buffer, Received done);
    void QueueWrite(std::function<void()> start);
    void WriteDone();
};

void WebSocketClient::Impl::Connect(const std::string& url, Done done) {
    if (connectStarted) return done(Error{"WebSocket connect: this client has already connected"});
    connectStarted = true;
    // NOTE: the URL may carry an access token: it never goes into an error message.
    auto parsed = ParseWebSocketUrl(url);
    if (!parsed) {
        SetState(WebSocketState::Aborted);
        return done(Error{"WebSocket connect: not a valid ws:// or wss:// URL"});
    }
    WebSocketState fresh = WebSocketState::None;
    if (!state.compare_exchange_strong(fresh, WebSocketState::Connecting)) {
        return done(Error{"WebSocket connect: aborted"});
    }
    try {
        if (parsed->secure) {
            tls = std::make_unique<ssl::context>(ssl::context::tls_client);
            tls->set_verify_mode(ssl::verify_peer);
            SSL_CTX_set_min_proto_version(tls->native_handle(), TLS1_2_VERSION);
            beast::error_code ec;
            if (!options.caFile.empty()) tls->load_verify_file(options.caFile, ec);
            else tls->set_default_verify_paths(ec);
            if (ec) {
                SetState(WebSocketState::Aborted);
                return done(Failure("trust store", ec));
            }
            secure = std::make_unique<Secure>(ioc.get_executor(), *tls);
            beast::error_code notAddress;
            net::ip::make_address(parsed->host, notAddress);
            if (notAddress && !SSL_set_tlsext_host_name(secure->next_layer().native_handle(), parsed->host.c_str())) {
                SetState(WebSocketState::Aborted);
                return done(Error{"WebSocket connect: cannot set the TLS server name"});
            }
            secure->next_layer().set_verify_callback(ssl::host_name_verification(parsed->host));
        } else {
            plain = std::make_unique<Plain>(ioc.get_executor());
        }
    } catch (const std::exception& e) {
        SetState(WebSocketState::Aborted);
        return done(Error{std::string("WebSocket connect: ") + e.what()});
    }
    connectDeadline = Clock::now() + Seconds(options.connectTimeoutSeconds);
    Watch();
    resolver.async_resolve(
        parsed->host, std::to_string(parsed->port),
        [self = shared_from_this(), parsed = *parsed, done](beast::error_code ec, tcp::resolver::results_type results) {
            if (ec || self->state.load() == WebSocketState::Aborted) {
                self->SetState(WebSocketState::Aborted);
                return done(self->Fail("name look-up", ec ? ec : net::error::operation_aborted));
            }
            self->WithStream([&](auto& ws) {
                beast::get_lowest_layer(ws).async_connect(
                    results, [self, parsed, done](beast::error_code ec, const tcp::endpoint&) {
                        if (ec) {
                            self->SetState(WebSocketState::Aborted);
                            return done(self->Fail("connect", ec));
                        }
                        if (!self->secure) return self->Upgrade(parsed, done);
                        self->secure->next_layer().async_handshake(
                            ssl::stream_base::client, [self, parsed, done](beast::error_code ec) {
                                if (ec) {
                                    self->SetState(WebSocketState::Aborted);
                                    return done(self->Fail("TLS handshake", ec));
                                }
                                self->Upgrade(parsed, done);
                            });
                    });
            });
        });
}

void WebSocketClient::Impl::Upgrade(const WebSocketUrl& parsed, Done done) {
    const bool defaultPort = parsed.port == (parsed.secure ? 443 : 80);
    std::string host = parsed.host.find(':') != std::string::npos ? "[" + parsed.host + "]" : parsed.host;
    if (!defaultPort) host += ":" + std::to_string(parsed.port);
    WithStream([&](auto& ws) {
        websocket::stream_base::timeout timeouts{};
        timeouts.handshake_timeout = websocket::stream_base::none();
        timeouts.idle_timeout = websocket::stream_base::none();
        timeouts.keep_alive_pings = false;
        ws.set_option(timeouts);
        ws.set_option(websocket::stream_base::decorator([agent = options.userAgent](websocket::request_type& req) {
            req.set(beast::http::field::user_agent, agent);
        }));
        ws.read_message_max(options.maxMessageBytes);
        // Every control frame is a word from the peer; its close starts the close clock. The stream
        // lives in this object, so `this` outlives the callback.
        ws.control_callback([this](websocket::frame_type kind, beast::string_view) {
            heard = true;
            if (kind == websocket::frame_type::close) {
                peerClosed = true;
                StartCloseClock(Clock::now());
            }
        });
        ws.async_handshake(host, parsed.target, [self = shared_from_this(), done](beast::error_code ec) {
            if (ec) {
                self->SetState(WebSocketState::Aborted);
                return done(self->Fail("handshake", ec));
            }
            WebSocketState expected = WebSocketState::Connecting;
            if (!self->state.compare_exchange_strong(expected, WebSocketState::Open)) {
                return done(self->Fail("handshake", net::error::operation_aborted));
            }
            self->lastHeard = self->lastPing = Clock::now();
            done({});
        });
    });
}

void WebSocketClient::Impl::Watch() {
    if (watching) return;
    watching = true;
    watchdog.expires_after(tick);
    watchdog.async_wait([self = shared_from_this()](beast::error_code ec) {
        self->watching = false;
        if (!ec) self->Tick();
    });
}

void WebSocketClient::Impl::Tick() {
    const WebSocketState s = state.load();
    if (s == WebSocketState::Closed || s == WebSocketState::Aborted) return;
    const auto now = Clock::now();
    if (s == WebSocketState::Connecting) {
        if (now >= connectDeadline) {
            return TimeOut(WebSocketState::Aborted, "WebSocket connect: no connection within " +
                                                        SecondsText(options.connectTimeoutSeconds) + " s");
        }
        return Watch();
    }
    // A protocol failure shows only as the stream no longer being open: it has sent its close.
    bool streamClosing = false;
    WithStream([&](auto& ws) { streamClosing = !ws.is_open(); });
    if (streamClosing || s == WebSocketState::CloseSent || s == WebSocketState::CloseReceived) StartCloseClock(now);
    if (closeDeadline) {
        if (now >= *closeDeadline) {
            // Both close frames exchanged: only the peer's end of TCP is missing, the close is done.
            // Otherwise the peer never answered this side's close, or the stream failed the
            // connection (a protocol error) and the peer kept it open.
            const bool handshakeDone = peerClosed && (sentCloseStatus || streamClosing);
            const std::string within = " within " + SecondsText(options.closeTimeoutSeconds) + " s";
            return TimeOut(handshakeDone ? WebSocketState::Closed : WebSocketState::Aborted,
                           sentCloseStatus || peerClosed
                               ? "WebSocket close: the peer did not end the connection" + within
                               : "WebSocket receive: the connection failed and the peer did not end it" + within);
        }
        return Watch();
    }
    if (heard || !receiving) {
        // Bytes came, or nobody reads (the silence is then this side's).
        heard = false;
        lastHeard = now;
    } else if (now - lastHeard >= Seconds(options.idleTimeoutSeconds)) {
        return TimeOut(WebSocketState::Aborted, "WebSocket receive: no word from the peer for " +
                                                    SecondsText(options.idleTimeoutSeconds) + " s");
    } else if (!pingInFlight && now - std::max(lastHeard, lastPing) >= Seconds(options.pingIntervalSeconds)) {
        pingInFlight = true;
        lastPing = now;
        WithStream([&](auto& ws) {
            ws.async_ping({}, [self = shared_from_this()](beast::error_code) { self->pingInFlight = false; });
        });
    }
    Watch();
}

void WebSocketClient::Impl::Receive(std::span<std::byte> buffer, Received done) {
    const WebSocketState s = state.load();
    if (s != WebSocketState::Open && s != WebSocketState::CloseSent) {
        return done(Error{std::string("WebSocket receive: the connection is ") + std::string(ToString(s))});
    }
    if (receiving) return done(Error{"WebSocket receive: a receive is already in progress"});
    receiving = true;
    WithStream([&](auto& ws) {
        ws.async_read_some(net::buffer(buffer.data(), buffer.size()), [self = shared_from_this(), done = std::move(done)](
                                                                          beast::error_code ec, std::size_t n) {
            self->receiving = false;
            WebSocketReceiveResult result;
            // A receive ends with a close when the peer's close frame has come (even if the peer then
            // never ended TCP), or when this side's close ended it.
            const bool closed = ec == websocket::error::closed || (ec && self->peerClosed);
            if (closed || (ec && self->sentCloseStatus)) {
                self->SetState(WebSocketState::Closed);
                result.messageType = WebSocketMessageType::Close;
                result.endOfMessage = true;
                if (closed) {
                    self->WithStream([&](auto& s) {
                        result.closeStatus = static_cast<int>(s.reason().code);
                        result.closeStatusDescription = std::string(s.reason().reason.c_str());
                    });
                } else {
                    result.closeStatus = *self->sentCloseStatus;
                }
                return done(std::move(result));
            }
            if (ec) {
                self->SetState(WebSocketState::Aborted);
                return done(self->Fail("receive", ec));
            }
            self->heard = true;
            self->WithStream([&](auto& s) {
                result.messageType = s.got_text() ? WebSocketMessageType::Text : WebSocketMessageType::Binary;
                result.endOfMessage = s.is_message_done();
            });
            result.count = n;
            done(std::move(result));
        });
    });
}

// Starts the write at once when none is in flight, otherwise leaves it in line. Each `start` must
// lead to exactly one WriteDone(), or the queue stalls. With sends A, B and C queued together, A
// starts, and its WriteDone() starts B.
void WebSocketClient::Impl::QueueWrite(std::function<void()> start) {
    writes.push_back(std::move(start));
    if (writing) return;
    // Set before the call, because a refused write calls WriteDone() from within next(), and that
    // must be able to clear the flag again.
    writing = true;
    auto next = std::move(writes.front());
    writes.pop_front();
    next();
}

void WebSocketClient::Impl::WriteDone() {
    if (writes.empty()) {
        writing = false;
        return;
    }
    // `writing` stays true during the hand-over, so a write queued meanwhile joins the end instead
    // of overtaking.
    auto next = std::move(writes.front());
    writes.pop_front();
    next();
}

WebSocketClient::WebSocketClient(WebSocketClientOptions options) : impl(std::make_shared<Impl>(std::move(options))) {
    ++gLiveClients;
    impl->thread = std::thread([self = impl] {
        tOnIoThread = true;
        tIoClient = self.get();
        self->ioc.run();
        --gLiveClients;
    });
}

WebSocketClient::~WebSocketClient() {
    // Shutdown() has to run on the I/O thread because the stream has no lock. When the thread is
    // joined, callbacks of pending operations run before the destructor returns, so what they use
    // must still exist.
    net::post(impl->ioc, [self = impl] {
        self->Shutdown();
        self->guard.reset();
    });
    // NOTE: a handler on an I/O thread may drop the last reference: that thread cannot wait for
    // itself (or for another I/O thread waiting for it). The thread then finishes on its own; it
    // holds the state it works on.
    if (tOnIoThread) impl->thread.detach();
    else impl->thread.join();
}

WebSocketState WebSocketClient::State() const { return impl->state.load(); }

// The work is posted, so even an immediate refusal reaches `done` on the I/O thread and not inside
// this call.
void WebSocketClient::ConnectAsync(std::string url, Done done) {
    net::post(impl->ioc, [self = impl, url = std::move(url), done = std::move(done)] { self->Connect(url, done); });
}

void WebSocketClient::ReceiveAsync(std::span<std::byte> buffer, Received done) {
    // The next receive from a receive's own handler: no trip through the queue (a read of data the
    // stream already holds still completes through it, so this never recurses).
    if (tIoClient == impl.get()) return impl->Receive(buffer, std::move(done));
    net::post(impl->ioc, [self = impl, buffer, done = std::move(done)]() mutable { self->Receive(buffer, std::move(done)); });
}

void WebSocketClient::SendAsync(std::vector<std::uint8_t> data, WebSocketMessageType type, bool endOfMessage,
                                Done done) {
    net::post(impl->ioc, [self = impl, data = std::move(data), type, endOfMessage, done = std::move(done)]() mutable {
        const std::size_t size = data.size();
        if (size > self->options.maxQueuedSendBytes - std::min(self->queuedSendBytes, self->options.maxQueuedSendBytes)) {
            return done(Error{"WebSocket send: more than " + std::to_string(self->options.maxQueuedSendBytes) +
                              " bytes would wait to go out"});
        }
        self->queuedSendBytes += size;
        auto bytes = std::make_shared<std::vector<std::uint8_t>>(std::move(data));
        self->QueueWrite([self, bytes, type, endOfMessage, done] {
            const WebSocketState s = self->state.load();
            if (s != WebSocketState::Open || type == WebSocketMessageType::Close) {
                self->queuedSendBytes -= bytes->size();
                done(Error{s != WebSocketState::Open
                               ? std::string("WebSocket send: the connection is ") + std::string(ToString(s))
                               : std::string("WebSocket send: a close is sent with CloseAsync")});
                return self->WriteDone();
            }
            self->WithStream([&](auto& ws) {
                ws.binary(type == WebSocketMessageType::Binary);
                ws.async_write_some(endOfMessage, net::buffer(*bytes),
                                    [self, bytes, done](beast::error_code ec, std::size_t) {
                                        self->queuedSendBytes -= bytes->size();
                                        if (ec) {
                                            self->SetState(WebSocketState::Aborted);
                                            done(self->Fail("send", ec));
                                        } else {
                                            done({});
                                        }
                                        self->WriteDone();
                                    });
            });
        });
    });
}

void WebSocketClient::CloseAsync(int status, std::string description, Done done) {
    net::post(impl->ioc, [self = impl, status, description = std::move(description), done = std::move(done)] {
        // The close time-out runs from here, even while earlier sends still hold the queue.
        const WebSocketState now = self->state.load();
        if (now == WebSocketState::Open || now == WebSocketState::CloseReceived) self->StartCloseClock(Clock::now());
        self->QueueWrite([self, status, description, done] {
            const WebSocketState s = self->state.load();
            if (s != WebSocketState::Open && s != WebSocketState::CloseReceived) {
                done(Error{std::string("WebSocket close: the connection is ") + std::string(ToString(s))});
                return self->WriteDone();
            }
            if (!IsSendableCloseStatus(status)) {
                done(Error{"WebSocket close: status " + std::to_string(status) + " cannot be sent"});
                return self->WriteDone();
            }
            self->SetState(WebSocketState::CloseSent);
            self->sentCloseStatus = status;
            self->WithStream([&](auto& ws) {
                const websocket::close_reason reason(static_cast<websocket::close_code>(status),
                                                     FitCloseReason(description));
                ws.async_close(reason, [self, done](beast::error_code ec) {
                    // Both close frames exchanged: done, even when the watchdog had to end TCP.
                    if (ec && !self->peerClosed) {
                        self->SetState(WebSocketState::Aborted);
                        done(self->Fail("close", ec));
                    } else {
                        self->SetState(WebSocketState::Closed);
                        done({});
                    }
                    self->WriteDone();
                });
            });
        });
    });
}

void WebSocketClient::Abort() {
    // Changes the state on the caller's thread, so State() reports Aborted at once unless the
    // connection had already closed; the socket itself is closed later, on the I/O thread.
    impl->SetState(WebSocketState::Aborted);
    net::post(impl->ioc, [self = impl] { self->Shutdown(); });
}

int WebSocketClient::LiveCount() { return gLiveClients.load(); }

}  // namespace platform
