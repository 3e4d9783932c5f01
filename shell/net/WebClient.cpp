#include "shell/net/WebClient.h"

#include <memory>

#include "platform/engine/Engine.h"
#include "shell/net/HttpCertificateHandler.h"

namespace Redizad::NetWork {

namespace {
struct State {
    platform::HttpClientSettings settings;
    std::shared_ptr<platform::HttpClient> client;
    platform::Engine* engine = nullptr;
    long long engineFrame = -1;
    int pumpId = -1;
};
State& Shared() {
    static State state;
    return state;
}
}  // namespace

platform::HttpClient& WebClient::Get() {
    State& s = Shared();
    platform::Engine& engine = platform::Engine::Get();
    // A new engine at the same address would have started its frame count afresh.
    const bool sameEngine = s.client && s.engine == &engine && engine.FrameCount() >= s.engineFrame;
    if (!sameEngine) {
        s.client = std::make_shared<platform::HttpClient>(s.settings);
        s.engine = &engine;
        std::weak_ptr<platform::HttpClient> weak = s.client;
        s.pumpId = engine.AddFramePump([weak] {
            if (auto client = weak.lock()) client->Poll();
        });
    }
    s.engineFrame = engine.FrameCount();
    return *s.client;
}

platform::WebRequestOptions WebClient::GetOptions(std::string url, double timeoutSeconds) {
    platform::WebRequestOptions options;
    options.url = std::move(url);
    options.timeoutSeconds = timeoutSeconds;
    options.onCertificate = [](std::span<const std::byte> der) { return HttpCertificateHandler().ValidateCertificate(der); };
    return options;
}

std::shared_ptr<platform::WebRequest> WebClient::Request(std::string url, double timeoutSeconds) {
    return Get().Send(GetOptions(std::move(url), timeoutSeconds));
}

void WebClient::Configure(platform::HttpClientSettings settings) { Shared().settings = std::move(settings); }

void WebClient::Reset() {
    State& s = Shared();
    if (s.client && platform::Engine::Current() == s.engine && s.engine) s.engine->RemoveFramePump(s.pumpId);
    s.client.reset();
    s.engine = nullptr;
    s.engineFrame = -1;
}

}  // namespace Redizad::NetWork
