#include "shell/net/AppWebSocket.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <iostream>
#include <iterator>
#include <mutex>

#include "platform/core/RepeatedLines.h"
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

// The failure lines whose runs are folded, each kind on its own (they interleave).
enum class Failure { Receive, Send, NotConnected, Close, ListFull, Count };

}  // namespace

// Everything the I/O threads touch. `_lock` guards the message lists; `clientLock` the connection
// and the reconnection waits; `logLock` the folding of failure lines.
struct AppWebSocket::Shared : std::enable_shared_from_this<Shared> {
    // Filled in OnWake before the first Connect and only read after that, which is why the threads
    // use them without a lock.
    AppWebSocketSettings settings;
    ConsoleSink console;

    std::mutex _lock;
    std::vector<std::string> msgls;    // arrived since the last frame step
    std::vector<std::string> earlier;  // arrived before it: the next frame step discards them
    std::size_t listedBytes = 0;       // text bytes in both lists
    std::atomic<std::size_t> listed{0};  // messages in both lists (read without the lock to see none)
    std::function<void()> resume;      // a receive held back while the lists are full

    std::mutex clientLock;
    std::shared_ptr<Connection> clientWebSocket;
    std::uint64_t nextConnectionId = 0;
    std::atomic<bool> stopped{false};  // destroyed: no more connections, nothing delivered
    platform::RetrySpacing spacing;
    bool retryPending = false;  // a delayed retry for the frame loop to schedule
    double retryDelaySeconds = 0;

    std::mutex logLock;
    std::array<platform::RepeatedLines, static_cast<std::size_t>(Failure::Count)> folded;

    explicit Shared(const AppWebSocketSettings& s) : settings(s), spacing(s.reconnectSpacing) {
        // A list that can never take a message would hold the receive back for good.
        settings.maxListedMessages = std::max<std::size_t>(settings.maxListedMessages, 1);
        settings.maxListedBytes = std::max<std::size_t>(settings.maxListedBytes, 1);
    }

    void Log(std::string_view line) const {
        if (console) console(line);
        else StandardOutput(line);
    }
    // A failure line: the first of a run of identical ones is written, the rest only counted.
    void LogFailure(Failure kind, std::string_view line) {
        std::lock_guard lock(logLock);
        auto out = folded[static_cast<std::size_t>(kind)].Add(line);
        if (out.summary) Log(*out.summary);
        if (out.line) Log(*out.line);
    }
    // The run of `kind` is over (the operation worked, or the component goes): its count, if any.
    void EndFailures(Failure kind) {
        std::lock_guard lock(logLock);
        if (auto summary = folded[static_cast<std::size_t>(kind)].Flush()) Log(*summary);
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

    // A message for the list; one the module adds is refused while the list is full (received ones
    // never meet a full list: the receive waits for room before it reads them).
    void AddMsg(std::string text, bool received);
    // After a received message: true while the lists have room; otherwise the routine's next receive
    // is held until messages have been taken.
    template <class Routine>
    bool HasRoomOrHold(Routine& routine) {
        std::lock_guard lock(_lock);
        if (HasRoom()) return true;
        resume = [self = routine.shared_from_this()] { self->ReceiveNext(); };
        return false;
    }
    std::optional<std::vector<std::string>> TakeAll();
    void DiscardEarlier();
    void Clear();
    // Under `_lock`: the held receive, when the lists have room again (run it outside the lock).
    std::function<void()> TakeResumeIfRoom();
    bool HasRoom() const { return listed.load() < settings.maxListedMessages && listedBytes < settings.maxListedBytes; }
};

namespace {

// The connect-and-receive routine of one connection: it owns the receive buffer and the message in
// assembly, and lives as long as a handler of its client (or a receive held back) holds it.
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
        if (r.closeStatus || r.messageType == WebSocketMessageType::Close) return;  // the routine ends here
        const auto bytes = std::span<const std::byte>(buffer.data(), std::min(r.count, buffer.size()));
        switch (assembler.Add(r.messageType == WebSocketMessageType::Text, bytes, r.endOfMessage)) {
            case WebSocketMessageAssembler::Outcome::Message:
                owner->AddMsg(assembler.TakeMessage(), true);
                if (!owner->HasRoomOrHold(*this)) return;
                break;
            case WebSocketMessageAssembler::Outcome::TooBig:
                return TooBig();
            case WebSocketMessageAssembler::Outcome::Partial:
            case WebSocketMessageAssembler::Outcome::Ignored:
                break;
        }
        ReceiveNext();
    }

    void TooBig() {
        owner->LogFailure(Failure::Receive, "ReceiveAsync Msg Exception=a text message is longer than " +
                                                std::to_string(owner->settings.maxMessageBytes) + " bytes");
        connection->client->CloseAsync(AppWebSocket::kCloseTooBig, "message too big",
                                       [self = shared_from_this()](platform::Status<>) {
                                           self->connection->client->Abort();
                                           self->owner->Retry(self->connection);
                                       });
    }

    void Failed(const std::string& message) {
        if (owner->stopped) return;  // the component's own end
        owner->LogFailure(Failure::Receive, "ReceiveAsync Msg Exception=" + message);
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
        options.pingIntervalSeconds = settings.pingIntervalSeconds;
        options.idleTimeoutSeconds = settings.idleTimeoutSeconds;
        // Beast's own limit stays above ours, so an oversized text message is ours to refuse.
        options.maxMessageBytes = std::max<std::size_t>(settings.maxMessageBytes + 1, 16u << 20);
        connection = std::make_shared<Connection>();
        connection->id = ++nextConnectionId;
        connection->client = std::make_shared<WebSocketClient>(options);
        replaced = std::exchange(clientWebSocket, connection);
    }
    // A receive held back belongs to the connection replaced.
    std::function<void()> held;
    {
        std::lock_guard lock(_lock);
        held = std::exchange(resume, nullptr);
    }
    // NOTE: `replaced` and `held` may hold the last reference to a finished client; they are dropped
    // outside the locks (its destruction waits for its I/O thread).
    held = nullptr;
    replaced.reset();
    auto routine = std::make_shared<ReceiveRoutine>(shared_from_this(), connection);
    routine->Start(ConnectionUrl(settings));
}

void AppWebSocket::Shared::Retry(const std::shared_ptr<Connection>& connection) {
    if (connection->closedOnPurpose || connection->retried.exchange(true)) return;
    double delay = 0;
    {
        std::lock_guard lock(clientLock);
        if (stopped) return;
        delay = spacing.NextDelaySeconds();
        if (delay > 0) {
            retryDelaySeconds = delay;
            retryPending = true;
        }
    }
    if (delay <= 0) Connect();
}

void AppWebSocket::Shared::Send(std::vector<std::uint8_t> bytes) {
    auto connection = Current();
    if (!connection || connection->client->State() != WebSocketState::Open) {
        LogFailure(Failure::NotConnected, "SendAsync Msg 尚未连接服务器！");
        return;
    }
    EndFailures(Failure::NotConnected);
    const std::size_t count = bytes.size();
    connection->client->SendAsync(std::move(bytes), WebSocketMessageType::Binary, true,
                                  [self = shared_from_this(), connection, count](platform::Status<> status) {
                                      if (status) {
                                          self->EndFailures(Failure::Send);
                                          self->Log(platform::Log::Format("SendAsync Msg Len ={0}", count));
                                          return;
                                      }
                                      self->LogFailure(Failure::Send, "Send Msg Exception=" + status.error().message);
                                      self->Retry(connection);
                                  });
}

void AppWebSocket::Shared::Close(bool quietWhenEnded) {
    std::shared_ptr<Connection> connection;
    std::function<void()> held;
    {
        std::lock_guard lock(clientLock);
        connection = std::exchange(clientWebSocket, nullptr);
        retryPending = false;
    }
    {
        std::lock_guard lock(_lock);
        held = std::exchange(resume, nullptr);
    }
    held = nullptr;
    if (!connection) return;
    connection->closedOnPurpose = true;
    const WebSocketState state = connection->client->State();
    if (quietWhenEnded && state != WebSocketState::Open) {
        connection->client->Abort();
        return;
    }
    auto done = [self = shared_from_this(), connection](platform::Status<> status) {
        connection->client->Abort();
        if (status) {
            self->EndFailures(Failure::Close);
            self->Log("已断开连接！");
        } else {
            self->LogFailure(Failure::Close, "Close Msg Exception=" + status.error().message);
        }
    };
    connection->client->CloseAsync(kCloseNormal, "主动关闭", std::move(done));
}

void AppWebSocket::Shared::Stop() {
    {
        std::lock_guard lock(clientLock);
        stopped = true;
    }
    Close(true);
    for (std::size_t k = 0; k < folded.size(); ++k) EndFailures(static_cast<Failure>(k));
}

void AppWebSocket::Shared::AddMsg(std::string text, bool received) {
    if (stopped) return;
    bool full = false;
    std::size_t count = 0;
    {
        std::lock_guard lock(_lock);
        full = !received && !HasRoom();
        if (!full) {
            listedBytes += text.size();
            msgls.push_back(text);
            listed.store(listed.load() + 1);
        }
        count = listed.load();
    }
    if (full) {
        LogFailure(Failure::ListFull, "AddMsg: the message list is full (" + std::to_string(count) +
                                          " messages), a message of " + std::to_string(text.size()) +
                                          " bytes is dropped");
        return;
    }
    EndFailures(Failure::ListFull);
    Log(text);
}

std::function<void()> AppWebSocket::Shared::TakeResumeIfRoom() {
    if (!resume || !HasRoom()) return nullptr;
    return std::exchange(resume, nullptr);
}

std::optional<std::vector<std::string>> AppWebSocket::Shared::TakeAll() {
    // The emptiness check needs no lock: only this thread takes messages out.
    if (listed.load() == 0) return std::nullopt;
    std::vector<std::string> out;
    std::function<void()> again;
    {
        std::lock_guard lock(_lock);
        out = std::exchange(earlier, {});
        if (out.empty()) {
            out = std::exchange(msgls, {});
        } else {
            out.insert(out.end(), std::make_move_iterator(msgls.begin()), std::make_move_iterator(msgls.end()));
            msgls.clear();
        }
        listed.store(0);
        listedBytes = 0;
        again = TakeResumeIfRoom();
    }
    if (again) again();
    if (out.empty()) return std::nullopt;
    return out;
}

void AppWebSocket::Shared::DiscardEarlier() {
    if (listed.load() == 0) return;
    std::vector<std::string> discarded;
    std::function<void()> again;
    {
        std::lock_guard lock(_lock);
        for (const auto& m : earlier) listedBytes -= m.size();
        listed.store(listed.load() - earlier.size());
        discarded = std::exchange(earlier, std::exchange(msgls, {}));
        again = TakeResumeIfRoom();
    }
    if (again) again();
}

void AppWebSocket::Shared::Clear() {
    std::vector<std::string> cleared, clearedEarlier;
    std::function<void()> again;
    {
        std::lock_guard lock(_lock);
        cleared = std::exchange(msgls, {});
        clearedEarlier = std::exchange(earlier, {});
        listed.store(0);
        listedBytes = 0;
        again = TakeResumeIfRoom();
    }
    if (again) again();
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
    shared = std::make_shared<Shared>(settings);
    shared->console = consoleSink;
    Connect();
}

void AppWebSocket::OnFrame() {
    if (!shared) return;
    // Messages that were in the list at the previous frame step have been there for a whole frame:
    // every component had its turn to take them. They go; the newer ones wait for the next frame.
    shared->DiscardEarlier();
    const double now = platform::Engine::Get().RealtimeSinceStartup();
    bool proven = false;
    {
        std::lock_guard lock(shared->clientLock);
        if (shared->retryPending) {
            shared->retryPending = false;
            if (!retryScheduled) {
                retryScheduled = true;
                retryAt = now + shared->retryDelaySeconds;
            }
        }
        // A connection that has stayed open for the longest wait has proven itself: the failures
        // before it are over (their waits start again from the first, their folded lines are summed).
        const auto& current = shared->clientWebSocket;
        if (current && current->client->State() == WebSocketState::Open) {
            if (openConnection != current->id) {
                openConnection = current->id;
                openSince = now;
            } else if (provenConnection != current->id && now - openSince >= shared->spacing.GetSettings().maxSeconds) {
                provenConnection = current->id;
                proven = true;
                shared->spacing.Reset();
            }
        } else {
            openConnection = 0;
        }
        if (shared->stopped) retryScheduled = false;
    }
    if (proven) shared->EndFailures(Failure::Receive);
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
    return shared->TakeAll();
}

void AppWebSocket::ClearMsg() {
    if (shared) shared->Clear();
}

void AppWebSocket::AddMsg(std::string text) {
    if (shared) shared->AddMsg(std::move(text), false);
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

bool AppWebSocket::ReconnectScheduled() const {
    if (!shared) return false;
    std::lock_guard lock(shared->clientLock);
    return shared->retryPending || retryScheduled;
}

}  // namespace Hotfix::NetWork
