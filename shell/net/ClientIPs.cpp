/*
 * Runs two lookups as frame tasks, each waiting for its HTTP answer without blocking the frame
 * loop. An answer that passes the address check is stored and the joined value rebuilt. An HTTP
 * error, unreadable JSON or a wrong address starts a fresh Lookup with a delay, as long as the
 * common budget lasts; no network or no URL ends a lookup without a retry.
 */
#include "shell/net/ClientIPs.h"

#include <arpa/inet.h>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/http/WebRequest.h"
#include "platform/json/Json.h"
#include "shell/net/WebClient.h"

namespace Redizad {

bool ClientIPs::IsIPv4(std::string_view text) {
    // inet_pton needs a terminated string, hence the copy; it returns 1 only for a complete
    // numeric address, so a host name is refused.
    in_addr address{};
    return ::inet_pton(AF_INET, std::string(text).c_str(), &address) == 1;
}

bool ClientIPs::IsIPv6(std::string_view text) {
    in6_addr address{};
    return ::inet_pton(AF_INET6, std::string(text).c_str(), &address) == 1;
}

void ClientIPs::Initialize() {
    platform::Engine::Get().CreateObject("ClientIPs")->AddComponent<ClientIPs>();
}

void ClientIPs::ResetForTests() { state = State{}; }

void ClientIPs::OnStart() {
    platform::Log::Info("=========================ClientIPs=========================");
    StartTask(Lookup(true, 0));
    StartTask(Lookup(false, 0));
}

platform::FrameTask ClientIPs::Lookup(bool v6, float delay) {
    if (delay > 0) co_await platform::WaitSeconds(delay);
    platform::Log::Info("=========================PreGetIpv4=========================");
    auto& engine = platform::Engine::Get();
    if (engine.Reachability() == platform::NetworkReachability::NotReachable) co_return;
    const std::string& url = v6 ? ipv6Url : ipv4Url;
    if (url.empty()) {
        platform::Log::Warning(std::string("ClientIPs: no ") + (v6 ? "dual-stack" : "IPv4") +
                               " echo address is set; that lookup is skipped");
        co_return;
    }
    auto request = NetWork::WebClient::Request(url, 30);
    co_await platform::WaitFor(request);
    if (request->Succeeded()) {
        const auto json = platform::TryParseJson(request->Body());
        if (json && json->is_object()) {
            const auto ip = json->find("ip");
            if (ip != json->end() && ip->is_string()) {
                const std::string text = ip->get<std::string>();
                if (v6 ? (IsIPv6(text) || IsIPv4(text)) : IsIPv4(text)) {
                    (v6 ? IPv6 : IPv4) = text;
                    // Rebuilt from both parts because either lookup may finish first; until the
                    // other one succeeds, its side of the comma stays empty.
                    IPv4v6 = IPv4;
                    IPv4v6.append(",").append(IPv6);
                    std::string line(v6 ? "IPv6=" : "IPv4=");
                    line.append(text);
                    platform::Log::Info(line);
                    co_return;
                }
                platform::Log::Warning(platform::Log::Format("ClientIPs: refused an answer that is not an address of its family: {0}", text));
            }
        }
    }
    if (requestTimes < 1) co_return;
    --requestTimes;
    // The delay is computed after the count went down: 10 to 9 gives 1 s, 1 to 0 gives 10 s. If
    // both families fail in turn, one waits 1 s and the other 2 s.
    StartTask(Lookup(v6, static_cast<float>(maxRequestTimes - requestTimes)));
}

}  // namespace Redizad
