#pragma once
// What the development server answers, without any transport: the upgrade check with its signature
// check, the hot-update folder, the IP echo, the WebSocket handshake check, the fault table and the
// control endpoints. The transport (Transport.h) feeds it requests and applies the faults it hands out.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/json/Json.h"

namespace Redizad::DevServer {

using Json = platform::Json;

// One signing key the server accepts, for requests whose "bundle_id" is `signIdentifier`.
struct Entry {
    std::string name;
    std::string signIdentifier;
    std::string signingKey;
};

struct Settings {
    std::vector<Entry> entries;
    std::int64_t timestampToleranceSeconds = 300;  // 0 or less: any timestamp is fresh
    std::string webSocketPath = "/ws";
    std::string webSocketToken;
    std::int64_t webSocketTimestamp = 0;
    Json upgrade = Json::object();  // the answer of the upgrade check
};

// Throws std::runtime_error naming the file and the problem.
Settings LoadSettings(const std::filesystem::path& file);
// A JSON file of the server's own settings; throws std::runtime_error naming the file.
Json ReadJsonFile(const std::filesystem::path& file);

struct Request {
    std::string method;
    std::string path;   // without the query, as sent
    std::string query;  // raw, without "?"
    std::string body;
    std::string remoteIp;
};

struct Reply {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::optional<std::filesystem::path> file;  // when set, the body is this file's content
};

enum class FaultMode { None, Status, Drop, Close, Corrupt, Delay };

// A fault handed out for one request. `bytes` (Close): body bytes sent before closing, -1 = half.
struct Fault {
    FaultMode mode = FaultMode::None;
    int status = 500;
    std::int64_t bytes = -1;
    int delayMs = 1000;
};

const char* FaultModeName(FaultMode mode);

class Server final {
public:
    Server(Settings settings, std::filesystem::path hotupdateRoot);

    // The server's own base URL ("http://127.0.0.1:PORT"), known once it listens.
    void SetSelfUrl(std::string url);
    // The address clients fetch the hot-update folder from (ending in "/"), when not this server's
    // own "/hotupdate/": a caching proxy or CDN in front of it.
    void SetHotUpdateUrl(std::string url);
    const Settings& GetSettings() const { return settings; }

    // Answers a request (control endpoints included). Thread-safe.
    Reply Handle(const Request& request);

    // The fault for the next request to `path`, counted down. Control paths never get one.
    Fault TakeFault(const std::string& path);

    bool IsWebSocketPath(const std::string& path) const { return path == settings.webSocketPath; }
    // Whether a WebSocket handshake may proceed: the token and timestamp of the query must be the
    // configured ones. On refusal, the reply to send instead.
    std::optional<Reply> CheckWebSocket(const Request& request) const;

    // Appends one line to the request log (stdout) and to the log the control endpoint reports.
    // `connection` numbers the connection the request came on (1, 2, ... in the order they were
    // accepted), so a client's reuse of kept connections shows.
    void Record(const std::string& method, const std::string& target, int status, std::uint64_t bytes,
                FaultMode fault, std::uint64_t connection = 0);
    void Log(const std::string& line);

    // Set by the transport: sends a message to every open WebSocket; returns how many got it.
    std::function<int(const std::string& data, bool binary, std::size_t fragment)> onPush;

private:
    Reply UpgradeCheck(const Request& request);
    Reply HotUpdateFile(const std::string& path) const;
    // The hot-update address the upgrade answer names: the current release's folder, or the folder
    // itself for the flat layout. Empty, with `problem` set, when the pointer is broken.
    std::string HotUpdateAddress(std::string& problem) const;
    Reply Control(const Request& request);
    // The upgrade answer as served now (HTTP 503 when the current release's folder is missing).
    Reply CurrentAnswer();

    Settings settings;
    std::filesystem::path root;
    std::string selfUrl;
    std::string hotUpdateUrl;
    Json startupAnswer;

    struct FaultRule {
        Fault fault;
        int remaining = 0;  // 0 = until cleared
    };
    std::mutex mutex;  // guards everything below and the answer
    std::vector<std::pair<std::string, FaultRule>> faults;
    Json answer;
    Json requestLog = Json::array();
};

}  // namespace Redizad::DevServer
