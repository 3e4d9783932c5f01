/*
 * Looks up the device's public addresses in two coroutines, one per family, that run side by side
 * across frames. Each Lookup sends one request and hands a successful answer to TryStore; after a
 * failure it starts a fresh Lookup with the pause its RequestRetry drew. Results, endpoints and
 * the retry budget sit in the static state, so the endpoints must be set before the lookups run.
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
    in_addr address{};
    // The copy supplies the terminating NUL that inet_pton needs and a string_view does not
    // promise. Only 1 means parsed; 0 and -1 both count as no.
    return ::inet_pton(AF_INET, std::string(text).c_str(), &address) == 1;
}

bool ClientIPs::IsIPv6(std::string_view text) {
    in6_addr address{};
    return ::inet_pton(AF_INET6, std::string(text).c_str(), &address) == 1;
}

void ClientIPs::Initialize() {
    platform::Engine::Get().CreateObject("ClientIPs")->AddComponent<ClientIPs>();
}

// Assigns into the existing object, so the reference members bound to its fields stay valid. The
// endpoints are emptied too.
void ClientIPs::ResetForTests() { state = State{}; }

void ClientIPs::OnStart() {
    platform::Log::Info("=========================ClientIPs=========================");
    StartTask(Lookup(true, 0));
    StartTask(Lookup(false, 0));
}

std::string ClientIPs::TryStore(bool v6, const std::string& body) {
    const auto json = platform::TryParseJson(body);
    if (!json || !json->is_object()) return "the answer is not a JSON object";
    const auto ip = json->find("ip");
    if (ip == json->end() || !ip->is_string()) return "the answer has no \"ip\" text";
    const std::string text = ip->get<std::string>();
    if (!(v6 ? (IsIPv6(text) || IsIPv4(text)) : IsIPv4(text))) {
        return "refused an answer that is not an address of its family: " + text;
    }
    (v6 ? IPv6 : IPv4) = text;
    // Rebuilt from both fields on each store, since either family may finish first: with only IPv4
    // known the result is that address and a trailing comma.
    IPv4v6 = IPv4;
    IPv4v6.append(",").append(IPv6);
    std::string line(v6 ? "IPv6=" : "IPv4=");
    line.append(text);
    platform::Log::Info(line);
    return {};
}

platform::FrameTask ClientIPs::Lookup(bool v6, double delay) {
    if (delay > 0) co_await platform::WaitRealSeconds(delay);
    platform::Log::Info("=========================PreGetIpv4=========================");
    auto& engine = platform::Engine::Get();
    // Being offline ends this family's lookup without counting a failure or starting a retry.
    if (engine.Reachability() == platform::NetworkReachability::NotReachable) co_return;
    const std::string family = v6 ? "dual-stack" : "IPv4";
    const std::string& url = v6 ? ipv6Url : ipv4Url;
    if (url.empty()) {
        platform::Log::Warning("ClientIPs: no " + family + " echo address is set; that lookup is skipped");
        co_return;
    }
    platform::WebRequestOptions options = NetWork::WebClient::GetOptions(url, 30);
    options.maxBodyBytes = kMaxAnswerBytes;
    auto request = NetWork::WebClient::Get().Send(std::move(options));
    co_await platform::WaitFor(request);
    // Taken by reference from the static state, so the run of failures and its spacing carry over
    // from one Lookup to the next.
    NetWork::RequestRetry& retry = v6 ? state.ipv6Retry : state.ipv4Retry;
    std::string failure;
    if (request->Succeeded()) {
        failure = TryStore(v6, request->Body());
        if (failure.empty()) {
            retry.Succeeded();
            co_return;
        }
    } else if (request->State() == platform::WebRequestResult::ProtocolError) {
        failure = "status " + std::to_string(request->StatusCode());
    } else {
        failure = std::string(platform::ToString(request->State())) + ": " + request->ErrorMessage();
    }
    const std::string line = "ClientIPs: the " + family + " lookup failed: " + failure;
    if (retry.Failed(line)) platform::Log::Warning(line);
    // The budget is checked before it is reduced, and the first two requests are free: 10 retries
    // shared by both families make at most 12 requests.
    if (requestTimes < 1) {
        // Writes the count of repeated failures still held back, before the closing warning.
        retry.Flush();
        platform::Log::Warning("ClientIPs: no retry is left; the " + family + " address stays unknown");
        co_return;
    }
    --requestTimes;
    StartTask(Lookup(v6, retry.DelaySeconds()));
}

}  // namespace Redizad
