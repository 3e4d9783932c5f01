/*
 * Answers the requests of a local development server for hot updates, apart from the network
 * layer, which passes in a Request and gets a Reply. Handle routes by path to the signed upgrade
 * check, the update files or the control endpoints, which change the upgrade answer, the fault
 * rules and the request log while the server runs. Those three are shared between requests and are
 * read and written under one mutex. Settings are loaded once and stay as they are, while the
 * current release is read from disk whenever an answer needs its address.
 */
#include "Server.h"

#include "Signature.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>

#include "platform/files/FileRead.h"
#include "platform/json/Json.h"
#include "tools/pack/ReleaseFolders.h"

namespace Redizad::DevServer {

namespace fs = std::filesystem;

namespace {

std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

Reply JsonReply(int status, const Json& body) {
    Reply r;
    r.status = status;
    r.body = body.dump();
    return r;
}

// The answer of a refused upgrade check: a failure code the client does not act on.
Reply Refusal(int code, const std::string& error, const std::string& message) {
    // The HTTP status stays 200; the refusal is carried by the code in the body.
    return JsonReply(200, {{"code", code}, {"time", Now()}, {"message", message}, {"error", error}});
}

// Compares without an early exit, so timing tells nothing about how much of a signature matched.
bool SameText(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// A hot-update file name is one plain file name: nothing that could leave the folder.
bool PlainFileName(const std::string& name) {
    // Refusing a leading dot rules out "." and "..", and the character set below has no slash, so
    // a name that passes cannot climb to another folder.
    if (name.empty() || name[0] == '.' || name.size() > 255) return false;
    for (char ch : name) {
        const bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
                        ch == '_' || ch == '-' || ch == '.';
        if (!ok) return false;
    }
    return true;
}

// Unknown text becomes None, which the fault endpoint answers with 400.
FaultMode ParseMode(const std::string& text) {
    if (text == "status") return FaultMode::Status;
    if (text == "drop") return FaultMode::Drop;
    if (text == "close") return FaultMode::Close;
    if (text == "corrupt") return FaultMode::Corrupt;
    if (text == "delay") return FaultMode::Delay;
    return FaultMode::None;
}

// The whole text must be a number. For "12x" the parser stops after 2 of 3 characters and the
// result is false, yet out already holds 12, so callers should use out only on true. Overflow
// throws inside and also gives false.
bool ParseInt(const std::string& text, std::int64_t& out) {
    if (text.empty()) return false;
    try {
        std::size_t used = 0;
        out = std::stoll(text, &used);
        return used == text.size();
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

const char* FaultModeName(FaultMode mode) {
    switch (mode) {
        case FaultMode::None: return "none";
        case FaultMode::Status: return "status";
        case FaultMode::Drop: return "drop";
        case FaultMode::Close: return "close";
        case FaultMode::Corrupt: return "corrupt";
        case FaultMode::Delay: return "delay";
    }
    return "none";
}

// Every failure becomes a runtime_error that names the file, be it unreadable or not JSON.
Json ReadJsonFile(const fs::path& file) {
    constexpr std::uint64_t kMaxSettingsBytes = 16 * 1024 * 1024;
    const auto text = platform::TryReadFile(file, kMaxSettingsBytes);
    if (!text) throw std::runtime_error("cannot read " + file.string() + ": " + text.error().message);
    auto json = platform::TryParseJson(*text);
    if (!json) throw std::runtime_error(file.string() + ": " + json.error().message);
    return std::move(json).value();
}

Settings LoadSettings(const fs::path& file) {
    const Json json = ReadJsonFile(file);
    Settings s;
    try {
        // A missing entries list falls back to an empty one and is refused below, whereas an entry
        // without signIdentifier or signingKey throws here. The catch adds the file name to such
        // errors.
        for (const Json& e : json.value("entries", Json::array())) {
            s.entries.push_back({e.value("name", ""), e.at("signIdentifier").get<std::string>(),
                                 e.at("signingKey").get<std::string>()});
        }
        s.timestampToleranceSeconds = json.value("timestampToleranceSeconds", std::int64_t{300});
        const Json ws = json.value("websocket", Json::object());
        s.webSocketPath = ws.value("path", std::string("/ws"));
        s.webSocketToken = ws.value("token", std::string());
        s.webSocketTimestamp = ws.value("timestamp", std::int64_t{0});
        s.upgrade = json.value("upgrade", Json::object());
    } catch (const nlohmann::json::exception& e) {
        throw std::runtime_error(file.string() + ": " + e.what());
    }
    if (s.entries.empty()) throw std::runtime_error(file.string() + ": no \"entries\" with signing keys");
    // CurrentAnswer sets members such as time on this value, which works only on an object.
    if (!s.upgrade.is_object()) throw std::runtime_error(file.string() + ": \"upgrade\" must be an object");
    return s;
}

// Both answers start as copies of the same settings: one is changed by the control endpoint, the
// other is kept for the reset. They are copied from the member, not from the moved parameter, so
// settings must be declared before them in the class.
Server::Server(Settings s, fs::path hotupdateRoot)
    : settings(std::move(s)), root(std::move(hotupdateRoot)), startupAnswer(settings.upgrade), answer(settings.upgrade) {}

void Server::SetSelfUrl(std::string url) { selfUrl = std::move(url); }

void Server::SetHotUpdateUrl(std::string url) {
    // Folder and file names are appended directly to this address, so it has to end in a slash.
    if (!url.empty() && url.back() != '/') url += '/';
    hotUpdateUrl = std::move(url);
}

std::string Server::HotUpdateAddress(std::string& problem) const {
    // The default address points back at this server, at the same prefix that Handle serves. The
    // self URL is joined as it stands and should have no slash at its end.
    const std::string base = hotUpdateUrl.empty() ? selfUrl + "/hotupdate/" : hotUpdateUrl;
    // Read at every check, so a release switch takes effect with the next one.
    const Pack::CurrentRelease current = Pack::ReadCurrentRelease(root);
    problem = current.problem;
    // A broken release pointer gives an empty address and a filled problem; the caller must look
    // at the problem before using the address.
    if (!current.problem.empty()) return {};
    // No pointer: the flat layout, whose files lie in the folder itself.
    return current.sequence ? base + Pack::ReleaseFolderName(*current.sequence) + "/" : base;
}

void Server::Log(const std::string& line) {
    static std::mutex outMutex;
    // The lock keeps a line and its newline together when several threads log, and the flush lets
    // a reader of the output see each line at once.
    std::lock_guard lock(outMutex);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void Server::Record(const std::string& method, const std::string& target, int status, std::uint64_t bytes,
                    FaultMode fault, std::uint64_t connection) {
    std::string line = method + " " + target + " -> " + std::to_string(status) + " " + std::to_string(bytes) + "B";
    if (fault != FaultMode::None) line += std::string(" fault=") + FaultModeName(fault);
    // The text line is written before the mutex is taken, so slow output does not hold up other
    // requests. It keeps the target as given, while the JSON log below cuts it at the question
    // mark.
    Log(line);
    const auto q = target.find('?');
    std::lock_guard lock(mutex);
    requestLog.push_back({{"method", method}, {"path", target.substr(0, q)}, {"status", status},
                          {"bytes", bytes}, {"fault", FaultModeName(fault)}, {"connection", connection}});
}

Fault Server::TakeFault(const std::string& path) {
    // Control requests are exempt, so that a fault on "*" can still be cleared.
    if (path.rfind("/_control/", 0) == 0) return {};
    std::lock_guard lock(mutex);
    for (auto it = faults.begin(); it != faults.end(); ++it) {
        if (it->first != path && it->first != "*") continue;
        // The fault is copied first because erasing the rule invalidates the iterator. A rule with
        // count 2 goes to 1, then to 0, and is removed as its second fault is handed out. A rule
        // that starts at 0 is not counted down and stays until it is cleared or replaced.
        const Fault fault = it->second.fault;
        if (it->second.remaining > 0 && --it->second.remaining == 0) faults.erase(it);
        return fault;
    }
    return {};
}

Reply Server::Handle(const Request& request) {
    // Control comes before the method check because its endpoints take POST, which is refused for
    // the rest.
    if (request.path.rfind("/_control/", 0) == 0) return Control(request);
    if (request.method != "GET" && request.method != "HEAD") return JsonReply(405, {{"error", "method not allowed"}});
    if (request.path == "/api/upgrade/check") return UpgradeCheck(request);
    if (request.path == "/ip") return JsonReply(200, {{"ip", request.remoteIp}});
    // 11 is the length of "/hotupdate/", so only the part after the prefix is passed on.
    if (request.path.rfind("/hotupdate/", 0) == 0) return HotUpdateFile(request.path.substr(11));
    return JsonReply(404, {{"error", "not found"}});
}

Reply Server::CurrentAnswer() {
    Json out;
    {
        // The answer is copied under the lock and completed outside it, since finding the address
        // reads from disk.
        std::lock_guard lock(mutex);
        out = answer;
    }
    // A missing, non-numeric or zero time is replaced by the current one; any other number set
    // through the control endpoint is sent as it is.
    if (!out.contains("time") || !out["time"].is_number() || out["time"].get<std::int64_t>() == 0) out["time"] = Now();
    if (out.contains("data") && out["data"].is_object()) {
        Json& data = out["data"];
        // A url that was set by hand wins. Only a missing, empty or non-text one is filled from
        // the current release.
        if (!data.contains("url") || !data["url"].is_string() || data["url"].get<std::string>().empty()) {
            std::string problem;
            data["url"] = HotUpdateAddress(problem);
            // No answer rather than one naming a folder that is not there; the client asks again.
            if (!problem.empty()) return JsonReply(503, {{"error", "no_current_release"}, {"message", problem}});
        }
    }
    return JsonReply(200, out);
}

Reply Server::UpgradeCheck(const Request& request) {
    const auto pairs = SplitQuery(request.query);
    std::string signature, bundleId, timestamp;
    // If a parameter is repeated, the last value counts.
    for (const auto& [k, v] : pairs) {
        if (k == "signature") signature = v;
        else if (k == "bundle_id") bundleId = v;
        else if (k == "timestamp") timestamp = v;
    }
    if (signature.empty() || bundleId.empty() || timestamp.empty()) {
        return Refusal(4000, "missing_parameter", "signature, bundle_id and timestamp are required");
    }
    bool known = false;
    bool signedOk = false;
    for (const Entry& e : settings.entries) {
        // The identifier is decoded only for this lookup; the signature is computed over the pairs
        // as they were split. The loop runs through all entries because several may share an
        // identifier, and a match with the key of any one of them is enough.
        if (e.signIdentifier != PercentDecode(bundleId)) continue;
        known = true;
        if (SameText(ExpectedSignature(pairs, e.signingKey), signature)) signedOk = true;
    }
    if (!known) return Refusal(4003, "unknown_bundle_id", "no signing key for this bundle_id");
    if (!signedOk) return Refusal(4001, "bad_signature", "the signature does not match");
    std::int64_t seconds = 0;
    const bool checkFreshness = settings.timestampToleranceSeconds > 0;
    // The timestamp is judged only after the signature, so code 4002 goes to correctly signed
    // requests. With a tolerance of 300, a difference of 300 seconds passes and 301 fails, in
    // either direction. A tolerance of 0 or less turns the age check off, but the text must still
    // be a whole number.
    if (!ParseInt(timestamp, seconds) ||
        (checkFreshness && std::llabs(Now() - seconds) > settings.timestampToleranceSeconds)) {
        return Refusal(4002, "stale_timestamp", "the timestamp is too far from the server time");
    }
    return CurrentAnswer();
}

// NAME (the flat layout) or SEQ/NAME (a release folder); each part a plain name.
Reply Server::HotUpdateFile(const std::string& path) const {
    // The split is at the first slash, so "7/a/b" becomes folder "7" and name "a/b", which the
    // name check refuses. A path that starts with a slash has an empty folder and is refused too.
    const auto slash = path.find('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (!PlainFileName(name) || (slash != std::string::npos && !PlainFileName(folder))) {
        return JsonReply(404, {{"error", "not found"}});
    }
    const fs::path file = folder.empty() ? root / name : root / folder / name;
    std::error_code ec;
    // The error_code form reports a failed lookup as false instead of throwing, so it also ends in
    // a 404.
    if (!fs::is_regular_file(file, ec)) return JsonReply(404, {{"error", "not found"}});
    Reply r;
    // The resource list and its signature file are texts; everything else is served as bytes.
    const auto endsWith = [&](std::string_view suffix) {
        return name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    r.contentType = endsWith(".txt") || endsWith(".sig") ? "text/plain; charset=utf-8" : "application/octet-stream";
    r.file = file;
    return r;
}

std::optional<Reply> Server::CheckWebSocket(const Request& request) const {
    const std::string token = QueryValue(request.query, "token");
    const std::string timestamp = QueryValue(request.query, "timestamp");
    // The timestamp is compared as text, so it must be the exact decimal form: a leading zero is
    // refused although the number is equal. An empty optional means the handshake may go on.
    if (!SameText(token, settings.webSocketToken) || timestamp != std::to_string(settings.webSocketTimestamp)) {
        return JsonReply(401, {{"error", "bad token or timestamp"}});
    }
    return std::nullopt;
}

// Each branch that changes something requires POST, and a GET on such a path falls through. On
// /_control/upgrade it reaches the later branch that shows the answer; on the fault path it ends
// in the 404.
Reply Server::Control(const Request& request) {
    const std::string& p = request.path;
    const std::string& q = request.query;
    const bool post = request.method == "POST";
    if (p == "/_control/fault" && post) {
        const std::string path = QueryValue(q, "path");
        const FaultMode mode = ParseMode(QueryValue(q, "mode"));
        if (path.empty() || mode == FaultMode::None) {
            return JsonReply(400, {{"error", "need path and mode (status, drop, close, corrupt, delay)"}});
        }
        FaultRule rule;
        rule.fault.mode = mode;
        std::int64_t n = 0;
        // A negative count becomes 0, which TakeFault treats as having no limit.
        if (ParseInt(QueryValue(q, "count"), n)) rule.remaining = static_cast<int>(std::max<std::int64_t>(n, 0));
        if (ParseInt(QueryValue(q, "code"), n)) rule.fault.status = static_cast<int>(n);
        if (ParseInt(QueryValue(q, "bytes"), n)) rule.fault.bytes = n;
        if (ParseInt(QueryValue(q, "ms"), n)) rule.fault.delayMs = static_cast<int>(n);
        std::lock_guard lock(mutex);
        // A path has at most one rule: the old one is dropped and the new one goes to the end.
        // TakeFault takes the first match, so a "*" rule set earlier wins over a later rule for a
        // single path.
        std::erase_if(faults, [&](const auto& f) { return f.first == path; });
        faults.emplace_back(path, rule);
        return JsonReply(200, {{"ok", true}});
    }
    if (p == "/_control/clear" && post) {
        const std::string path = QueryValue(q, "path");
        std::lock_guard lock(mutex);
        if (path.empty()) faults.clear();
        else std::erase_if(faults, [&](const auto& f) { return f.first == path; });
        return JsonReply(200, {{"ok", true}});
    }
    if (p == "/_control/faults") {
        Json list = Json::array();
        std::lock_guard lock(mutex);
        for (const auto& [path, rule] : faults) {
            list.push_back({{"path", path}, {"mode", FaultModeName(rule.fault.mode)}, {"remaining", rule.remaining},
                            {"code", rule.fault.status}, {"bytes", rule.fault.bytes}, {"ms", rule.fault.delayMs}});
        }
        return JsonReply(200, list);
    }
    if (p == "/_control/upgrade" && post) {
        // Changes are made on a copy that replaces the answer only at the end, so a bad body
        // returns 400 and leaves the current answer alone. A body replaces the whole answer, and
        // the query parameters are then applied on top.
        Json next;
        {
            std::lock_guard lock(mutex);
            next = answer;
        }
        if (!request.body.empty()) {
            auto parsed = platform::TryParseJson(request.body);
            if (!parsed) return JsonReply(400, {{"error", "body is not JSON: " + parsed.error().message}});
            next = std::move(parsed).value();
            if (!next.is_object()) return JsonReply(400, {{"error", "the answer must be a JSON object"}});
        }
        std::int64_t n = 0;
        if (ParseInt(QueryValue(q, "code"), n)) next["code"] = n;
        if (ParseInt(QueryValue(q, "upgrade"), n)) {
            if (!next.contains("data") || !next["data"].is_object()) next["data"] = Json::object();
            next["data"]["upgrade"] = n;
        }
        // The pairs are walked here because an empty value has a meaning: "notice=" removes the
        // notice, and "url=" lets CurrentAnswer fill in the address again.
        for (const auto& [k, v] : SplitQuery(q)) {
            if (k == "url") {
                if (!next.contains("data") || !next["data"].is_object()) next["data"] = Json::object();
                next["data"]["url"] = PercentDecode(v);
            } else if (k == "notice") {
                const std::string text = PercentDecode(v);
                next["popup_notice"] = text.empty() ? Json(nullptr)
                                                    : Json{{"id", 1}, {"type", 1}, {"start_time", 0}, {"end_time", 0},
                                                           {"title", "Notice"}, {"describe", text}};
            }
        }
        std::lock_guard lock(mutex);
        answer = next;
        return JsonReply(200, {{"ok", true}});
    }
    if (p == "/_control/upgrade/reset" && post) {
        std::lock_guard lock(mutex);
        answer = startupAnswer;
        return JsonReply(200, {{"ok", true}});
    }
    // The mutex is not held here, since CurrentAnswer takes it itself.
    if (p == "/_control/upgrade") return CurrentAnswer();
    if (p == "/_control/ws/push" && post) {
        std::int64_t fragment = 0;
        ParseInt(QueryValue(q, "fragment"), fragment);
        const bool binary = QueryValue(q, "binary") == "1";
        // Negative sizes are raised to 0 before the cast, which would otherwise turn -1 into a
        // huge number. Without a push handler the reply reports 0 sessions.
        const int sent = onPush ? onPush(request.body, binary, static_cast<std::size_t>(std::max<std::int64_t>(fragment, 0))) : 0;
        return JsonReply(200, {{"sessions", sent}});
    }
    if (p == "/_control/log/clear" && post) {
        std::lock_guard lock(mutex);
        // An empty array is set, not a null value, so that reading the log right afterwards gives
        // a list.
        requestLog = Json::array();
        return JsonReply(200, {{"ok", true}});
    }
    if (p == "/_control/log") {
        std::lock_guard lock(mutex);
        // The log is turned into text before the lock is released, so no request can add to it
        // meanwhile.
        return JsonReply(200, requestLog);
    }
    return JsonReply(404, {{"error", "unknown control endpoint"}});
}

}  // namespace Redizad::DevServer
