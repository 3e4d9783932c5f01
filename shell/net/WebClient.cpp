/*
 * Gives the shell one way to issue web requests through the engine's HTTP client. Request builds
 * its options with GetOptions, which attaches the certificate check, so a request sent directly
 * through Get has to bring its own.
 */
#include "shell/net/WebClient.h"

#include "platform/engine/Engine.h"
#include "shell/net/HttpCertificateHandler.h"

namespace Redizad::NetWork {

platform::HttpClient& WebClient::Get() { return platform::Engine::Get().Http(); }

void WebClient::Configure(platform::HttpClientSettings settings) {
    platform::Engine::Get().ConfigureHttp(std::move(settings));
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

void WebClient::Reset() {
    // Uses Current, which may be null, so a reset without an engine does nothing.
    if (auto* engine = platform::Engine::Current()) engine->ConfigureHttp({});
}

}  // namespace Redizad::NetWork
