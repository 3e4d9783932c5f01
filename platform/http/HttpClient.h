#pragma once
// The HTTP client: many requests at once over pooled connections. Transfers advance on the client's own
// transfer thread, at the network's pace whatever the frame rate (download files are written and hashed
// there too); Poll() on the polling thread only collects what arrived and runs the fragment and
// completion handlers. Settings are fixed at construction. Failures end requests with a state; nothing
// is thrown out of the client. One thread sends and polls; the certificate check alone runs elsewhere.
#include <chrono>
#include <cstddef>
#include <cstdint>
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
    // Off: every request asks the server to close ("Connection: close") and its connection is never
    // reused. On: connections are kept for the next request to the same server (HTTP/1.1 keep-alive),
    // and over https requests share one connection where the server offers HTTP/2.
    bool keepAliveByDefault = false;
    long maxIdleSeconds = 20;         // a pooled connection idle longer is not reused
    double connectTimeoutSeconds = 30;
    double defaultTimeoutSeconds = 0;  // whole-request limit for requests that set none; 0: none
    // A transfer that averages less than this many bytes a second over lowSpeedSeconds (a stalled or a
    // trickling server) ends as Timeout. A transfer paused for a slow poller is not counted. 0 seconds:
    // no such limit.
    long lowSpeedBytesPerSecond = 1024;
    long lowSpeedSeconds = 30;
    // The body cap of a request whose maxBodyBytes is 0: in memory or streamed to a fragment handler,
    // and downloaded to a file. 0: no cap.
    std::uint64_t defaultMaxBodyBytes = 16 * 1024 * 1024;
    std::uint64_t defaultMaxDownloadBytes = 4ull * 1024 * 1024 * 1024;
    // The whole-request limit of a download to a file that sets no timeout of its own: this many
    // seconds, plus its body cap at the floor rate below (so a 4 KiB file has about two minutes and a
    // 200 MiB one about seven hours). The low-speed limit ends a stalled download long before.
    double downloadDeadlineBaseSeconds = 120;
    double downloadDeadlineFloorBytesPerSecond = 8 * 1024;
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

    // Waits up to `maxWait` until the next Poll has something to deliver; delivers nothing itself. For
    // a loop that waits between frames (the host's idle wait, tests on a virtual clock): an answer ends
    // the wait as soon as it has arrived.
    void WaitForDelivery(std::chrono::microseconds maxWait);

    std::size_t ActiveCount() const;
    const HttpClientSettings& Settings() const { return settings; }

private:
    struct Impl;
    HttpClientSettings settings;
    std::unique_ptr<Impl> impl;
};

}  // namespace platform
