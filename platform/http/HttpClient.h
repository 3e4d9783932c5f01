#pragma once
// The HTTP client: many requests at once over pooled connections. Transfers advance on the client's own
// transfer thread, at the network's pace whatever the frame rate (download files are written and hashed
// there too); Poll() on the polling thread only collects what arrived and runs the fragment and
// completion handlers. Settings are fixed at construction. Failures end requests with a state; nothing
// is thrown out of the client. One thread sends and polls; the certificate check alone runs elsewhere.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/http/WebRequest.h"

namespace platform {

struct HttpClientSettings {
    long maxConnectionsPerHost = 8;
    bool keepAliveByDefault = false;  // off: every request asks the server to close ("Connection: close")
    long maxIdleSeconds = 20;         // a pooled connection idle longer is not reused
    double connectTimeoutSeconds = 30;
    double defaultTimeoutSeconds = 0;  // whole-request limit for requests that set none; 0: none
    long stallTimeoutSeconds = 60;     // a transfer that receives nothing this long ends as Timeout
    std::string userAgent = "Redizad";
    // The client reports only exceptions and internal failures, here; unset: standard error.
    std::function<void(std::string_view)> onException;
    // Nothing persists: no cookies, no response cache, no session or HSTS files are ever kept.
};

class HttpClient final {
public:
    explicit HttpClient(HttpClientSettings settings = {});
    // Requests still in flight end as Aborted, without their completion handlers.
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Starts the request on the transfer thread; its outcome is delivered only by Poll. A request that
    // cannot even start (bad URL, unsupported scheme) ends on the next Poll like any other.
    std::shared_ptr<WebRequest> Send(WebRequestOptions options);
    std::shared_ptr<WebRequest> Get(std::string url, double timeoutSeconds = 0);
    // A file:// read of one of our own files (the package, the data folder); never for an address
    // that came from a server or a list.
    std::shared_ptr<WebRequest> GetLocalFile(std::string fileUrl);
    std::shared_ptr<WebRequest> PostForm(std::string url, std::vector<std::pair<std::string, std::string>> fields,
                                         double timeoutSeconds = 0);

    // Delivers what the transfer thread has for the caller (fragments, then outcomes) and runs their
    // handlers. Waits up to `maxWait` for something to deliver first; the frame loop passes zero, which
    // never blocks.
    void Poll(std::chrono::milliseconds maxWait = std::chrono::milliseconds(0));

    std::size_t ActiveCount() const;
    const HttpClientSettings& Settings() const { return settings; }

private:
    struct Impl;
    HttpClientSettings settings;
    std::unique_ptr<Impl> impl;
};

}  // namespace platform
