#pragma once
// The process's HTTP client for the game server, the hot-update server and the IP echo services: the
// running engine's client, polled by its frame loop, so every completion arrives on the main thread
// inside a frame.
#include "platform/http/HttpClient.h"

namespace Redizad::NetWork {

class WebClient final {
public:
    static platform::HttpClient& Get();
    // Replaces the client with one of these settings (the boot sequence's HTTP client settings).
    static void Configure(platform::HttpClientSettings settings);
    // A GET with the shell's certificate check attached (on top of the client's standard checks).
    static platform::WebRequestOptions GetOptions(std::string url, double timeoutSeconds = 0);
    static std::shared_ptr<platform::WebRequest> Request(std::string url, double timeoutSeconds = 0);
    // Replaces the client with a default one; requests in flight end as aborted without their handlers.
    static void Reset();
};

}  // namespace Redizad::NetWork
