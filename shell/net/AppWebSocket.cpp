/*
 * Runs a WebSocket connection whose callbacks may come on I/O threads while the component lives on
 * the frame loop. Connect makes a numbered Connection and a ReceiveRoutine, which reads piece by
 * piece, joins the pieces and appends full texts to msgls, from where GetMsgs takes them. A failed
 * connect, receive or send goes to Retry: the first failure reconnects on the spot, later ones
 * leave a delay that OnFrame turns into a timed Connect. Shared holds the common state behind two
 * mutexes, and OnWake has to create it before Connect, Send or Close have an effect.
 */
#include "shell/net/AppWebSocket.h"

#include <array>
#include <atomic>
#include <cmath>
#include <iostream>
#include <mutex>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "shell/net/WebSocketMessageAssembler.h"

namespace Hotfix::NetWork {
namespace {

using platform::WebSocketClient;
using platform::WebSocketMessageType;
using platform::WebSocketState;

void StandardOutput(std::string_view line) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::cout << line << '\n' << std::flush;
}

// One client and what its routines need to know about it.
struct Connection {
    std::uint64_t id = 0;
    std::shared_ptr<WebSocketClient> client;
    std::atomic<bool> closedOnPurpose{false};  // Close() or destruction: its end is not a failure
    std::atomic<bool> retried{false};          // one reconnection per failed connection
};

}  // namespace

// Everything the I/O threads touch. `_lock` guards msgls; `clientLock` the rest of the mutable part.
struct AppWebSocket::Shared : std::enable_shared_from_this<Shared> {
    // Filled in OnWake before the first Connect and only read after that, which is why the threads
    // use them without a lock.
    AppWebSocketSettings settings;
    ConsoleSink console;

    std::mutex _lock;
    std::vector<std::string> msgls;

    std::mutex clientLock;
    std::shared_ptr<Connection> clientWebSocket;
    std::uint64_t nextConnectionId = 0;
    std::atomic<bool> stopped{false};  // destroyed: no more connections, nothing delivered
    int failures = 0;          // failed connections since the last one that stayed open
    bool retryPending = false;  // a delayed retry for the frame loop to schedule
    float retryDelaySeconds = 0;

    void Log(std::string_view line) const {
        if (console) console(line);
        else StandardOutput(line);
    }

    // Hands out a shared copy, so the caller can use the client after the lock is released even if
    // Connect or Close replaces the connection meanwhile.
    std::shared_ptr<Connection> Current() {
        std::lock_guard lock(clientLock);
        return clientWebSocket;
    }

    void Connect();
    void Retry(const std::shared_ptr<Connection>& connection);
    void Send(std::vector<std::uint8_t> bytes);
    // Closes the current connection (1000). `quietWhenEnded`: one that is not open (still connecting,
    // or already ended) is only aborted, without the failure line.
    void Close(bool quietWhenEnded = false);
    void Stop();
    void AddMsg(std::string text);
};

namespace {

// The connect-and-receive routine of one connection: it owns the receive buffer and the message in
// assembly, and lives as long as a handler of its client holds it.
struct ReceiveRoutine : std::enable_shared_from_this<ReceiveRoutine> {
    ReceiveRoutine(std::shared_ptr<AppWebSocket::Shared> o, std::shared_ptr<Connection> c)
        : owner(std::move(o)), connection(std::move(c)), assembler(owner->settings.maxMessageBytes) {}

    std::shared_ptr<AppWebSocket::Shared> owner;
    std::shared_ptr<Connection> connection;
    // Each receive fills this same buffer, so the next one starts only after the assembler has
    // been given the bytes; a 300-byte text needs at least three receives.
    std::array<std::byte, AppWebSocket::kReceiveBufferBytes> buffer{};
    WebSocketMessageAssembler assembler;

    void Start(std::string url) {
        connection->client->ConnectAsync(std::move(url), [self = shared_from_this()](platform::Status<> status) {
            if (!status) return self->Failed(status.error().message);
            // Logs the plain endpoint, since `url` carries the token.
            self->owner->Log("WS连接成功：url=" + self->owner->settings.WSUrl + " ");
            self->ReceiveNext();
        });
    }

    void ReceiveNext() {
        connection->client->ReceiveAsync(buffer, [self = shared_from_this()](
                                                     platform::Result<platform::WebSocketReceiveResult> result) {
            if (!result) return self->Failed(result.error().message);
            self->Received(*result);
        });
    }

    void Received(const platform::WebSocketReceiveResult& r) {
        // A close from the peer does not go to Retry, so it leads to no reconnect by itself.
        if (r.closeStatus || r.messageType == WebSocketMessageType::Close) return;  // the routine ends here
        const auto bytes = std::span<const std::byte>(buffer.data(), std::min(r.count, buffer.size()));
        switch (assembler.Add(r.messageType == WebSocketMessageType::Text, bytes, r.endOfMessage)) {
            case WebSocketMessageAssembler::Outcome::Message:
                owner->AddMsg(assembler.TakeMessage());
                break;
            case WebSocketMessageAssembler::Outcome::TooBig:
                return TooBig();
            case WebSocketMessageAssembler::Outcome::Partial:
            case WebSocketMessageAssembler::Outcome::Ignored:
                break;
        }
        ReceiveNext();
    }

    // Returns without asking for more data. The connection counts as failed once the close
    // finishes, whatever its status, and so gets a retry like a network error.
    void TooBig() {
        owner->Log("ReceiveAsync Msg Exception=a text message is longer than " +
                   std::to_string(owner->settings.maxMessageBytes) + " bytes");
        connection->client->CloseAsync(AppWebSocket::kCloseTooBig, "message too big",
                                       [self = shared_from_this()](platform::Status<>) {
                                           self->connection->client->Abort();
                                           self->owner->Retry(self->connection);
                                       });
    }

    void Failed(const std::string& message) {
        owner->Log("ReceiveAsync Msg Exception=" + message);
        owner->Retry(connection);
    }
};

}  // namespace

void AppWebSocket::Shared::Connect() {
    const std::string& endpoint = settings.WSUrl;
    std::shared_ptr<Connection> replaced;
    std::shared_ptr<Connection> connection;
    {
        // The check and the replacement are one step, so two callers never both connect.
        std::lock_guard lock(clientLock);
        if (stopped) return;
        if (clientWebSocket) {
            const WebSocketState s = clientWebSocket->client->State();
            if (s == WebSocketState::Connecting || s == WebSocketState::Open) {
                Log("已连接至WS：url=" + endpoint + " ，无需重复连接");
                return;
            }
        }
        Log("开始WS连接：url=" + endpoint + " ");
        platform::WebSocketClientOptions options;
        options.caFile = settings.caFile;
        options.connectTimeoutSeconds = settings.connectTimeoutSeconds;
        options.closeTimeoutSeconds = settings.closeTimeoutSeconds;
        // Beast's own limit stays above ours, so an oversized text message is ours to refuse.
        options.maxMessageBytes = std::max<std::size_t>(settings.maxMessageBytes + 1, 16u << 20);
        connection = std::make_shared<Connection>();
        connection->id = ++nextConnectionId;
        connection->client = std::make_shared<WebSocketClient>(options);
        replaced = std::exchange(clientWebSocket, connection);
    }
    // NOTE: `replaced` may be the last reference to a finished client; it is dropped outside the lock.
    replaced.reset();
    // Must be held by a shared pointer before Start, which calls shared_from_this; after this
    // function returns, its pending handlers alone keep it alive.
    auto routine = std::make_shared<ReceiveRoutine>(shared_from_this(), connection);
    routine->Start(ConnectionUrl(settings));
}

// A broken connection can fail both its pending receive and a send; the exchange lets only the
// first of them through, so one loss counts as one failure.
void AppWebSocket::Shared::Retry(const std::shared_ptr<Connection>& connection) {
    if (connection->closedOnPurpose || connection->retried.exchange(true)) return;
    bool now = false;
    {
        std::lock_guard lock(clientLock);
        if (stopped) return;
        ++failures;
        if (failures == 1) {
            now = true;
        } else {
            // With the default 1 s delay and 30 s cap, the second failure in a row waits 1 * 2^0 =
            // 1 s, the third 2 s, the sixth 16 s, and the seventh 32 s cut to 30 s. The exponent
            // stops at 20, so the power stays finite however long the outage.
            const float doubling = std::pow(2.0f, static_cast<float>(std::min(failures - 2, 20)));
            retryDelaySeconds = std::min(settings.reconnectDelaySeconds * doubling, settings.reconnectMaxDelaySeconds);
            retryPending = true;
        }
    }
    // Connect locks clientLock itself and the mutex is not recursive, so the call waits until the
    // block above has released it.
    if (now) Connect();
}

void AppWebSocket::Shared::Send(std::vector<std::uint8_t> bytes) {
    auto connection = Current();
    if (!connection || connection->client->State() != WebSocketState::Open) {
        Log("SendAsync Msg 尚未连接服务器！");
        return;
    }
    const std::size_t count = bytes.size();
    connection->client->SendAsync(std::move(bytes), WebSocketMessageType::Binary, true,
                                  [self = shared_from_this(), connection, count](platform::Status<> status) {
                                      if (status) {
                                          self->Log(platform::Log::Format("SendAsync Msg Len ={0}", count));
                                          return;
                                      }
                                      self->Log("Send Msg Exception=" + status.error().message);
                                      self->Retry(connection);
                                  });
}

void AppWebSocket::Shared::Close(bool quietWhenEnded) {
    std::shared_ptr<Connection> connection;
    {
        std::lock_guard lock(clientLock);
        // Detached first, so State reports None at once and a new Connect does not find the
        // connection that is closing.
        connection = std::exchange(clientWebSocket, nullptr);
        retryPending = false;
    }
    if (!connection) return;
    // Set before the Abort or CloseAsync below, so a receive that fails because of them does not
    // start a reconnect.
    connection->closedOnPurpose = true;
    const WebSocketState state = connection->client->State();
    if (quietWhenEnded && state != WebSocketState::Open) {
        connection->client->Abort();
        return;
    }
    // The handler holds the connection, which Shared no longer refers to, until the close has
    // finished; the client is aborted even when the close failed.
    auto done = [self = shared_from_this(), connection](platform::Status<> status) {
        connection->client->Abort();
        if (status) self->Log("已断开连接！");
        else self->Log("Close Msg Exception=" + status.error().message);
    };
    connection->client->CloseAsync(kCloseNormal, "主动关闭", std::move(done));
}

// Runs from OnDestroyed and again from the destructor; the second call finds no connection and
// does nothing more. Since Connect tests `stopped` under the same lock, it either sees the flag or
// has already stored a connection that Close then ends.
void AppWebSocket::Shared::Stop() {
    {
        std::lock_guard lock(clientLock);
        stopped = true;
    }
    Close(true);
}

void AppWebSocket::Shared::AddMsg(std::string text) {
    if (stopped) return;
    {
        std::lock_guard lock(_lock);
        // Stored as a copy because the text is still logged below, after the lock is released; a
        // console sink may then call GetMsgs without a deadlock.
        msgls.push_back(text);
    }
    Log(text);
}

// ---- The component ----------------------------------------------------------------------------------

AppWebSocket* AppWebSocket::Initialize() {
    auto* object = platform::Engine::Get().CreateObject("AppWebSocket");
    return object->AddComponent<AppWebSocket>();
}

std::string AppWebSocket::ConnectionUrl(const AppWebSocketSettings& s) {
    // "{0}?token={1}&timestamp={2}", put together by hand: a brace in a setting cannot upset a pattern.
    return s.WSUrl + "?token=" + s.token + "&timestamp=" + std::to_string(s.timestamp);
}

AppWebSocket::AppWebSocket() = default;

AppWebSocket::~AppWebSocket() {
    if (shared) shared->Stop();
}

void AppWebSocket::OnWake() {
    // The shared_from_this calls in Connect, Send and Close need this shared ownership. Settings
    // and sink are copied, so later changes to the static ones reach only components that wake
    // afterwards.
    shared = std::make_shared<Shared>();
    shared->settings = settings;
    shared->console = consoleSink;
    Connect();
}

void AppWebSocket::OnFrame() {
    if (!shared) return;
    GetMsgs();  // drained and discarded: see the class comment
    const double now = platform::Engine::Get().RealtimeSinceStartup();
    {
        std::lock_guard lock(shared->clientLock);
        // Retry may run on an I/O thread, while the timer belongs to this loop. If a retry is
        // already scheduled, it keeps its time and the new delay is dropped.
        if (shared->retryPending) {
            shared->retryPending = false;
            if (!retryScheduled) {
                retryScheduled = true;
                retryAt = now + shared->retryDelaySeconds;
            }
        }
        // A connection that has stayed open for the longest delay has proven itself.
        const auto& current = shared->clientWebSocket;
        if (current && current->client->State() == WebSocketState::Open) {
            // A new id restarts the clock. With the default cap, a connection first seen open at
            // 100 s clears the failure count at 130 s, while one lost at 110 s leaves it in place,
            // so short-lived connections still back off.
            if (openConnection != current->id) {
                openConnection = current->id;
                openSince = now;
            } else if (now - openSince >= shared->settings.reconnectMaxDelaySeconds) {
                shared->failures = 0;
            }
        } else {
            openConnection = 0;
        }
        if (shared->stopped) retryScheduled = false;
    }
    if (retryScheduled && now >= retryAt) {
        retryScheduled = false;
        Connect();
    }
}

void AppWebSocket::OnDestroyed() {
    if (shared) shared->Stop();
}

void AppWebSocket::Connect() {
    if (shared) shared->Connect();
}

void AppWebSocket::Send(std::string_view msg) { Send(std::vector<std::uint8_t>(msg.begin(), msg.end())); }

void AppWebSocket::Send(std::vector<std::uint8_t> msg) {
    if (shared) shared->Send(std::move(msg));
}

void AppWebSocket::Close() {
    if (!shared) return;
    // The shared part can only cancel a retry that OnFrame has not picked up yet; one already
    // timed is cancelled here.
    retryScheduled = false;
    shared->Close();
}

std::optional<std::vector<std::string>> AppWebSocket::GetMsgs() {
    if (!shared) return std::nullopt;
    std::lock_guard lock(shared->_lock);
    if (shared->msgls.empty()) return std::nullopt;
    // The exchange empties the list in the same locked step, so no message is lost or handed out
    // twice.
    return std::exchange(shared->msgls, {});
}

void AppWebSocket::ClearMsg() {
    if (!shared) return;
    std::lock_guard lock(shared->_lock);
    shared->msgls.clear();
}

void AppWebSocket::AddMsg(std::string text) {
    if (shared) shared->AddMsg(std::move(text));
}

void AppWebSocket::DebugLog(std::string_view _log) {
    // Asks the static sink at each call, unlike Shared::Log, which keeps the one copied at wake.
    if (consoleSink) consoleSink(_log);
    else StandardOutput(_log);
}

platform::WebSocketState AppWebSocket::State() const {
    if (!shared) return WebSocketState::None;
    auto connection = shared->Current();
    return connection ? connection->client->State() : WebSocketState::None;
}

}  // namespace Hotfix::NetWork
