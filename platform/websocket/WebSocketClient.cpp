// The only translation unit of the shell that includes Boost.Beast (slow to compile): keep it that way.
// One io_context and one thread per client; every stream operation runs on that thread, so the stream
// needs no lock. Writes (sends and the close) are queued, one in flight at a time.
#include "platform/websocket/WebSocketClient.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <atomic>
#include <chrono>
#include <deque>
#include <thread>

namespace platform {

namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

namespace {

// Set by each client's own thread as it starts; the destructor reads it to choose between joining
// and detaching.
thread_local bool tOnIoThread = false;
// Counts clients whose I/O thread has not yet left its loop, so a detached thread still counts
// after its client object is gone.
std::atomic<int> gLiveClients{0};

// Turns fractional seconds into clock ticks, for example 0.25 into 250 ms; a plain duration of
// double would not convert implicitly.
std::chrono::steady_clock::duration Seconds(double s) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(s));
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

// All the state of one connection, shared between the client object and the I/O thread.
// Asynchronous handlers capture a shared pointer to it, so it outlives the client while operations
// are still finishing. Connect() creates either `plain` or `secure`, and the rest reaches the
// stream through WithStream().
struct WebSocketClient::Impl : std::enable_shared_from_this<Impl> {
    using Plain = websocket::stream<beast::tcp_stream>;
    using Secure = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

    explicit Impl(WebSocketClientOptions o) : options(std::move(o)) {}

    WebSocketClientOptions options;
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
    // Never reset, so a client makes one connection attempt in its life, even if that attempt
    // fails.
    bool connectStarted = false;
    bool receiving = false;
    bool writing = false;
    // Set just before the close frame goes out; Receive() uses it to tell an orderly close from an
    // aborted read.
    std::optional<int> sentCloseStatus;  // the closing handshake this side started
    // Holds the writes still waiting; the one in flight has already been taken out.
    std::deque<std::function<void()>> writes;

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

    void Shutdown() {
        SetState(WebSocketState::Aborted);
        beast::error_code ignored;
        // Cancelling the look-up and closing the socket makes pending operations complete with an
        // error, so their callbacks still run and the loop can drain. Must run on the I/O thread.
        // It may run twice, by Abort() and then the destructor, which is why the close error is
        // ignored.
        resolver.cancel();
        WithStream([&](auto& ws) { beast::get_lowest_layer(ws).socket().close(ignored); });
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
    // An Abort() made before this point has already replaced None with Aborted; the exchange then
    // fails and no connection is started.
    WebSocketState fresh = WebSocketState::None;
    if (!state.compare_exchange_strong(fresh, WebSocketState::Connecting)) {
        return done(Error{"WebSocket connect: aborted"});
    }
    // Creating the TLS context or a stream can throw; an exception escaping here would leave run()
    // and end the process, so it becomes an error for `done`.
    try {
        if (parsed->secure) {
            tls = std::make_unique<ssl::context>(ssl::context::tls_client);
            tls->set_verify_mode(ssl::verify_peer);
            SSL_CTX_set_min_proto_version(tls->native_handle(), TLS1_2_VERSION);
            beast::error_code ec;
            // A configured CA file is used instead of the system's trust store, not in addition to
            // it.
            if (!options.caFile.empty()) tls->load_verify_file(options.caFile, ec);
            else tls->set_default_verify_paths(ec);
            if (ec) {
                SetState(WebSocketState::Aborted);
                return done(Failure("trust store", ec));
            }
            secure = std::make_unique<Secure>(ioc, *tls);
            // The TLS server name extension carries host names, not IP addresses. If the host
            // parses as an address, `notAddress` is clear and the step is skipped.
            beast::error_code notAddress;
            net::ip::make_address(parsed->host, notAddress);
            if (notAddress && !SSL_set_tlsext_host_name(secure->next_layer().native_handle(), parsed->host.c_str())) {
                SetState(WebSocketState::Aborted);
                return done(Error{"WebSocket connect: cannot set the TLS server name"});
            }
            // Peer verification alone accepts a trusted certificate issued for another host; this
            // callback also matches the certificate against the host in the URL.
            secure->next_layer().set_verify_callback(ssl::host_name_verification(parsed->host));
        } else {
            plain = std::make_unique<Plain>(ioc);
        }
    } catch (const std::exception& e) {
        SetState(WebSocketState::Aborted);
        return done(Error{std::string("WebSocket connect: ") + e.what()});
    }
    // One deadline spans the TCP connect, the TLS handshake and the upgrade, until Upgrade() lifts
    // it. Time spent on the look-up counts towards it, though its expiry does not interrupt the
    // resolver.
    WithStream([&](auto& ws) { beast::get_lowest_layer(ws).expires_after(Seconds(options.connectTimeoutSeconds)); });
    resolver.async_resolve(
        parsed->host, std::to_string(parsed->port),
        [self = shared_from_this(), parsed = *parsed, done](beast::error_code ec, tcp::resolver::results_type results) {
            // A successful result may already be queued when Abort() cancels the resolver, so the
            // state is checked as well; in that case `ec` is clear and operation_aborted is
            // reported instead.
            if (ec || self->state.load() == WebSocketState::Aborted) {
                self->SetState(WebSocketState::Aborted);
                return done(Failure("name look-up", ec ? ec : net::error::operation_aborted));
            }
            self->WithStream([&](auto& ws) {
                beast::get_lowest_layer(ws).async_connect(
                    results, [self, parsed, done](beast::error_code ec, const tcp::endpoint&) {
                        if (ec) {
                            self->SetState(WebSocketState::Aborted);
                            return done(Failure("connect", ec));
                        }
                        if (!self->secure) return self->Upgrade(parsed, done);
                        self->secure->next_layer().async_handshake(
                            ssl::stream_base::client, [self, parsed, done](beast::error_code ec) {
                                if (ec) {
                                    self->SetState(WebSocketState::Aborted);
                                    return done(Failure("TLS handshake", ec));
                                }
                                self->Upgrade(parsed, done);
                            });
                    });
            });
        });
}

void WebSocketClient::Impl::Upgrade(const WebSocketUrl& parsed, Done done) {
    // The Host header names the port only when it differs from the scheme's default, and an IPv6
    // address needs brackets to keep its colons apart from the port. Host "::1" with port 9000
    // gives "[::1]:9000"; a wss URL on 443 gives the bare host.
    const bool defaultPort = parsed.port == (parsed.secure ? 443 : 80);
    std::string host = parsed.host.find(':') != std::string::npos ? "[" + parsed.host + "]" : parsed.host;
    if (!defaultPort) host += ":" + std::to_string(parsed.port);
    WithStream([&](auto& ws) {
        // NOTE: time-outs are the TCP stream's alone (the connect's expiry still runs here). Beast's
        // WebSocket time-outs stay off: their timer outlives a failed handshake and holds the thread.
        websocket::stream_base::timeout timeouts{};
        timeouts.handshake_timeout = websocket::stream_base::none();
        timeouts.idle_timeout = websocket::stream_base::none();
        timeouts.keep_alive_pings = false;
        ws.set_option(timeouts);
        ws.set_option(websocket::stream_base::decorator([agent = options.userAgent](websocket::request_type& req) {
            req.set(beast::http::field::user_agent, agent);
        }));
        // The limit applies to a whole message, however many receives it is spread over; exceeding
        // it fails the read, and Receive() then marks the connection Aborted.
        ws.read_message_max(options.maxMessageBytes);
        ws.async_handshake(host, parsed.target, [self = shared_from_this(), done](beast::error_code ec) {
            if (ec) {
                self->SetState(WebSocketState::Aborted);
                return done(Failure("handshake", ec));
            }
            // Without this the connect deadline would stay in force and end an open connection
            // that is merely waiting for data.
            self->WithStream([&](auto& s) { beast::get_lowest_layer(s).expires_never(); });
            // If Abort() ran during the handshake the state is no longer Connecting, so the caller
            // gets an error rather than news of an open connection.
            WebSocketState expected = WebSocketState::Connecting;
            if (!self->state.compare_exchange_strong(expected, WebSocketState::Open)) {
                return done(Error{"WebSocket handshake: aborted"});
            }
            done({});
        });
    });
}

void WebSocketClient::Impl::Receive(std::span<std::byte> buffer, Received done) {
    // Reading stays allowed after CloseSent, so that data still under way from the peer and its
    // answering close can be received.
    const WebSocketState s = state.load();
    if (s != WebSocketState::Open && s != WebSocketState::CloseSent) {
        return done(Error{std::string("WebSocket receive: the connection is ") + std::string(ToString(s))});
    }
    // Beast permits one outstanding read per stream; a second is refused here rather than queued.
    if (receiving) return done(Error{"WebSocket receive: a receive is already in progress"});
    receiving = true;
    WithStream([&](auto& ws) {
        // Delivers whatever part of a message is available, up to the buffer's size. A 10-byte
        // message read into a 4-byte buffer can arrive as 4, 4 and 2 bytes, with endOfMessage set
        // on the last.
        ws.async_read_some(net::buffer(buffer.data(), buffer.size()),
                           [self = shared_from_this(), done](beast::error_code ec, std::size_t n) {
                               self->receiving = false;
                               WebSocketReceiveResult result;
                               // A receive waiting when this side closes ends with the close, as
                               // one ended by the peer's close does.
                               const bool ownClose =
                                   ec == net::error::operation_aborted && self->sentCloseStatus.has_value();
                               // An aborted read with no close sent by this side falls through to
                               // the error branch below.
                               if (ec == websocket::error::closed || ownClose) {
                                   self->SetState(WebSocketState::Closed);
                                   result.messageType = WebSocketMessageType::Close;
                                   result.endOfMessage = true;
                                   self->WithStream([&](auto& s) {
                                       result.closeStatus = static_cast<int>(s.reason().code);
                                       result.closeStatusDescription = std::string(s.reason().reason.c_str());
                                   });
                                   // The peer's close frame may not have been read in this case,
                                   // so the status reported is the one this side sent.
                                   if (ownClose) result.closeStatus = *self->sentCloseStatus;
                                   return done(std::move(result));
                               }
                               if (ec) {
                                   self->SetState(WebSocketState::Aborted);
                                   return done(Failure("receive", ec));
                               }
                               self->WithStream([&](auto& s) {
                                   // Both answers describe the message just read, so they are
                                   // taken before another read can start.
                                   result.messageType =
                                       s.got_text() ? WebSocketMessageType::Text : WebSocketMessageType::Binary;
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
    // Raised before the thread starts, so the thread's decrement cannot come first.
    ++gLiveClients;
    impl->thread = std::thread([self = impl] {
        tOnIoThread = true;
        // Returns once the guard is released and no work is left.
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

// Just the view is captured, not the bytes: the caller must keep the buffer alive and untouched
// until `done` runs.
void WebSocketClient::ReceiveAsync(std::span<std::byte> buffer, Received done) {
    net::post(impl->ioc, [self = impl, buffer, done = std::move(done)] { self->Receive(buffer, done); });
}

void WebSocketClient::SendAsync(std::vector<std::uint8_t> data, WebSocketMessageType type, bool endOfMessage,
                                Done done) {
    net::post(impl->ioc, [self = impl, data = std::move(data), type, endOfMessage, done = std::move(done)]() mutable {
        // Beast needs the bytes to stay in place until the write completes; shared ownership keeps
        // one block alive however often the closures are copied.
        auto bytes = std::make_shared<std::vector<std::uint8_t>>(std::move(data));
        self->QueueWrite([self, bytes, type, endOfMessage, done] {
            // Checked when the write's turn comes, not when it was queued, so a send waiting
            // behind a close is refused.
            const WebSocketState s = self->state.load();
            if (s != WebSocketState::Open || type == WebSocketMessageType::Close) {
                done(Error{s != WebSocketState::Open
                               ? std::string("WebSocket send: the connection is ") + std::string(ToString(s))
                               : std::string("WebSocket send: a close is sent with CloseAsync")});
                return self->WriteDone();
            }
            self->WithStream([&](auto& ws) {
                ws.binary(type == WebSocketMessageType::Binary);
                // With endOfMessage false the message stays open and the next send continues it.
                ws.async_write_some(endOfMessage, net::buffer(*bytes),
                                    [self, bytes, done](beast::error_code ec, std::size_t) {
                                        if (ec) {
                                            self->SetState(WebSocketState::Aborted);
                                            done(Failure("send", ec));
                                        } else {
                                            done({});
                                        }
                                        // Comes after `done`, so a send's result is reported
                                        // before the next queued write begins.
                                        self->WriteDone();
                                    });
            });
        });
    });
}

void WebSocketClient::CloseAsync(int status, std::string description, Done done) {
    net::post(impl->ioc, [self = impl, status, description = std::move(description), done = std::move(done)] {
        self->QueueWrite([self, status, description, done] {
            const WebSocketState s = self->state.load();
            // A second CloseAsync() finds CloseSent or Closed here and gets an error; no second
            // close frame is sent.
            if (s != WebSocketState::Open && s != WebSocketState::CloseReceived) {
                done(Error{std::string("WebSocket close: the connection is ") + std::string(ToString(s))});
                return self->WriteDone();
            }
            if (!IsSendableCloseStatus(status)) {
                done(Error{"WebSocket close: status " + std::to_string(status) + " cannot be sent"});
                return self->WriteDone();
            }
            // State and status are set before the close starts, so that a receive it interrupts
            // can recognise this side's close.
            self->SetState(WebSocketState::CloseSent);
            self->sentCloseStatus = status;
            self->WithStream([&](auto& ws) {
                // Limits how long the closing handshake may wait for a peer that does not answer.
                beast::get_lowest_layer(ws).expires_after(Seconds(self->options.closeTimeoutSeconds));
                const websocket::close_reason reason(static_cast<websocket::close_code>(status),
                                                     FitCloseReason(description));
                ws.async_close(reason,
                               [self, done](beast::error_code ec) {
                                   if (ec) {
                                       self->SetState(WebSocketState::Aborted);
                                       done(Failure("close", ec));
                                   } else {
                                       // Receive() may have set Closed already; setting it again
                                       // changes nothing.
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
