#include "platform/http/HttpClient.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <map>
#include <mutex>

#include "platform/core/Text.h"
#include "platform/core/UniqueFd.h"
#include "platform/files/ExclusiveFile.h"

namespace platform {
namespace {

// Error bodies are kept for messages, but a hostile server cannot make us hold an endless one.
constexpr std::size_t kMaxErrorBodyBytes = 1 << 20;
// Receive buffer per transfer: large bodies arrive in few, large writes.
constexpr long kReceiveBufferBytes = 512 * 1024;
// The share of a frame a poll may spend draining ready transfers.
constexpr std::chrono::milliseconds kDrainBudget{6};

void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool HasScheme(std::string_view url, std::string_view scheme) {
    if (url.size() < scheme.size()) return false;
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
    }
    return true;
}
bool IsHttpsUrl(std::string_view url) { return HasScheme(url, "https://"); }
bool IsHttpUrl(std::string_view url) { return HasScheme(url, "http://") || IsHttpsUrl(url); }
bool IsFileUrl(std::string_view url) { return HasScheme(url, "file://"); }

// curl reads a folder as an empty file; for us that is an error, not an empty success.
bool IsFolderUrl(const std::string& url) {
    CURLU* parsed = curl_url();
    if (!parsed) return false;
    char* path = nullptr;
    bool folder = false;
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_PATH, &path, CURLU_URLDECODE) == CURLUE_OK && path) {
        std::error_code ignored;
        folder = std::filesystem::is_directory(path, ignored);
    }
    curl_free(path);
    curl_url_cleanup(parsed);
    return folder;
}

int CertificateIndex() {
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

}  // namespace

namespace detail {

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

// One request in flight: the curl handle and what its callbacks need. It owns its handle, header list
// and file, so a transfer dropped at any point (never started, never polled) releases them.
struct HttpTransfer {
    std::shared_ptr<WebRequest> request;
    WebRequestOptions options;
    std::unique_ptr<CURL, EasyDeleter> easy;
    std::unique_ptr<curl_slist, HeaderListDeleter> headers;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    bool isHttp = false;
    bool refused = false;  // our side stopped the body (handler or file)
    std::string refusal;
    UniqueFd file;
    std::uint64_t bodyBytes = 0;  // of the current answer, success or error, for maxBodyBytes
    std::string startError;  // set when the request could not even be configured
    const HttpClientSettings* settings = nullptr;

    void Report(std::string_view what) const {
        if (settings->onException) settings->onException(what);
        else std::cerr << what << '\n';
    }

    // Appends "Name: value" to the header list; false when out of memory.
    bool AddHeader(const std::string& line);
    // Closes the file and releases the handle (the transfer has left the multi handle).
    void Release() {
        file.Reset();
        easy.reset();
        headers.reset();
    }

    // curl's callbacks; members so they may fill in the request.
    static bool WriteToTemporaryFile(HttpTransfer& t, const char* data, std::size_t size);
    static std::size_t OnBody(char* data, std::size_t, std::size_t size, void* user);
    static std::size_t OnHeader(char* data, std::size_t, std::size_t size, void* user);
    static int VerifyCertificate(int preverified, X509_STORE_CTX* store);
    // False (with the refusal set) once `more` bytes, or the announced length, would pass maxBodyBytes.
    bool WithinBodyLimit(std::uint64_t more);
};

}  // namespace detail

using detail::HttpTransfer;

namespace {
bool IsSuccessStatus(long code) { return code >= 200 && code < 300; }
}  // namespace

bool HttpTransfer::AddHeader(const std::string& line) {
    // The list keeps its head; only the first append yields a new one. A failed append leaves it whole.
    curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
    if (!grown) return false;
    if (!headers) headers.reset(grown);
    return true;
}

bool HttpTransfer::WriteToTemporaryFile(HttpTransfer& t, const char* data, std::size_t size) {
    WebRequest& r = *t.request;
    if (!t.file) {
        // A fresh, unguessable name created exclusively in the target's folder (so the later rename
        // is atomic and a planted link is never written through).
        auto created = TryCreateTemporaryBeside(t.options.downloadPath, ".part-");
        if (!created) {
            t.refusal = "http: " + created.error().message;
            return false;
        }
        t.file = UniqueFd(created->fd);
        r.temporaryFile = created->path;
    }
    while (size > 0) {
        ssize_t n = ::write(t.file.Get(), data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            t.refusal = "http: cannot write " + r.temporaryFile.string() + ": " + std::strerror(errno);
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool HttpTransfer::WithinBodyLimit(std::uint64_t more) {
    const std::uint64_t limit = options.maxBodyBytes;
    if (limit == 0) return true;
    curl_off_t announced = -1;
    curl_easy_getinfo(easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    if (announced > 0 && static_cast<std::uint64_t>(announced) > limit) {
        refusal = "http: the answer announces " + std::to_string(announced) + " bytes, more than the limit of " +
                  std::to_string(limit);
    } else if (more > limit - std::min(limit, bodyBytes)) {
        refusal = "http: the answer passed the limit of " + std::to_string(limit) + " bytes";
    } else {
        bodyBytes += more;
        return true;
    }
    refused = true;
    return false;
}

std::size_t HttpTransfer::OnBody(char* data, std::size_t, std::size_t size, void* user) {
    auto& t = *static_cast<HttpTransfer*>(user);
    WebRequest& r = *t.request;
    if (r.abortRequested) return 0;
    if (!t.WithinBodyLimit(size)) return 0;
    long code = 0;
    curl_easy_getinfo(t.easy.get(), CURLINFO_RESPONSE_CODE, &code);
    if (t.isHttp && !IsSuccessStatus(code)) {
        if (r.body.size() < kMaxErrorBodyBytes) r.body.append(data, std::min(size, kMaxErrorBodyBytes - r.body.size()));
        return size;
    }
    r.receivedBytes += size;
    bool streamed = false;
    if (t.options.onFragment) {
        streamed = true;
        bool accepted = false;
        try {
            accepted = t.options.onFragment(std::as_bytes(std::span(data, size)));
        } catch (const std::exception& e) {
            t.Report(std::string("http: fragment handler threw for ") + r.url + ": " + e.what());
        } catch (...) {
            t.Report("http: fragment handler threw for " + r.url);
        }
        if (!accepted) {
            if (t.refusal.empty()) t.refusal = "http: fragment handler stopped the transfer";
            t.refused = true;
            return 0;
        }
    }
    if (!t.options.downloadPath.empty()) {
        streamed = true;
        if (!WriteToTemporaryFile(t, data, size)) {
            t.refused = true;
            return 0;
        }
    }
    if (!streamed) r.body.append(data, size);
    return size;
}

std::size_t HttpTransfer::OnHeader(char* data, std::size_t, std::size_t size, void* user) {
    auto& t = *static_cast<HttpTransfer*>(user);
    WebRequest& r = *t.request;
    std::string_view line(data, size);
    if (line.rfind("HTTP/", 0) == 0) {
        // A new answer begins (after a redirect or an interim 100): only the last one counts.
        r.responseHeaders.clear();
        r.statusMessage.clear();
        t.bodyBytes = 0;
        std::size_t first = line.find(' ');
        std::size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
        if (second != std::string_view::npos) r.statusMessage = std::string(Trim(line.substr(second + 1)));
        return size;
    }
    // The end of the headers: an announced length beyond the limit is refused before any body arrives.
    if ((line == "\r\n" || line == "\n") && !t.WithinBodyLimit(0)) return 0;
    std::size_t colon = line.find(':');
    if (colon != std::string_view::npos && colon > 0)
        r.responseHeaders.emplace_back(std::string(Trim(line.substr(0, colon))),
                                       std::string(Trim(line.substr(colon + 1))));
    return size;
}

int HttpTransfer::VerifyCertificate(int preverified, X509_STORE_CTX* store) {
    if (!preverified) return 0;  // the standard checks already refused it; never overridden
    if (X509_STORE_CTX_get_error_depth(store) != 0) return preverified;
    auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto* t = ssl ? static_cast<HttpTransfer*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), CertificateIndex())) : nullptr;
    if (!t || !t->options.onCertificate) return 0;
    X509* certificate = X509_STORE_CTX_get_current_cert(store);
    unsigned char* der = nullptr;
    int length = certificate ? i2d_X509(certificate, &der) : -1;
    if (length <= 0) return 0;
    bool accepted = false;
    try {
        accepted = t->options.onCertificate(std::as_bytes(std::span(der, static_cast<std::size_t>(length))));
    } catch (...) {
        t->Report("http: certificate check threw for " + t->request->url);
    }
    OPENSSL_free(der);
    if (!accepted) t->refusal = "http: the certificate check refused the server's certificate";
    return accepted ? 1 : 0;
}

namespace {

CURLcode OnSslContext(CURL*, void* context, void* user) {
    auto* ctx = static_cast<SSL_CTX*>(context);
    SSL_CTX_set_ex_data(ctx, CertificateIndex(), user);
    // Keeps the mode curl chose (peer verification on) and only adds our narrowing check.
    SSL_CTX_set_verify(ctx, SSL_CTX_get_verify_mode(ctx), HttpTransfer::VerifyCertificate);
    return CURLE_OK;
}

WebRequestResult StateOf(CURLcode code) {
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT: return WebRequestResult::Timeout;
        case CURLE_BAD_CONTENT_ENCODING: return WebRequestResult::DataProcessingError;
        default: return WebRequestResult::ConnectionError;
    }
}

}  // namespace

struct HttpClient::Impl {
    // Declared first, so it goes last: the transfers leave it before it is cleaned up.
    std::unique_ptr<CURLM, detail::MultiDeleter> multi;
    std::map<CURL*, std::unique_ptr<HttpTransfer>> transfers;
    std::vector<std::unique_ptr<HttpTransfer>> unstarted;  // could not be configured; end on the next Poll
};

HttpClient::HttpClient(HttpClientSettings settings) : settings(std::move(settings)), impl(std::make_unique<Impl>()) {
    InitCurlOnce();
    impl->multi.reset(curl_multi_init());
    if (!impl->multi) std::abort();  // out of memory at start-up
    curl_multi_setopt(impl->multi.get(), CURLMOPT_MAX_HOST_CONNECTIONS, this->settings.maxConnectionsPerHost);
}

HttpClient::~HttpClient() {
    for (auto& [easy, t] : impl->transfers) {
        curl_multi_remove_handle(impl->multi.get(), easy);
        t->Release();
        WebRequest& r = *t->request;
        r.state = WebRequestResult::Aborted;
        r.errorMessage = "http: client shut down";
        std::error_code ignored;
        if (!r.temporaryFile.empty()) std::filesystem::remove(r.temporaryFile, ignored);
        r.temporaryFile.clear();
    }
    for (auto& t : impl->unstarted) {
        t->request->state = WebRequestResult::Aborted;
        t->request->errorMessage = "http: client shut down";
    }
    impl->transfers.clear();
}

std::shared_ptr<WebRequest> HttpClient::Get(std::string url, double timeoutSeconds) {
    WebRequestOptions o;
    o.url = std::move(url);
    o.timeoutSeconds = timeoutSeconds;
    return Send(std::move(o));
}

std::shared_ptr<WebRequest> HttpClient::GetLocalFile(std::string fileUrl) {
    WebRequestOptions o;
    o.url = std::move(fileUrl);
    o.localFile = true;
    return Send(std::move(o));
}

std::shared_ptr<WebRequest> HttpClient::PostForm(std::string url, std::vector<std::pair<std::string, std::string>> fields,
                                                 double timeoutSeconds) {
    WebRequestOptions o;
    o.url = std::move(url);
    o.method = WebMethod::Post;
    o.formFields = std::move(fields);
    o.timeoutSeconds = timeoutSeconds;
    return Send(std::move(o));
}

std::shared_ptr<WebRequest> HttpClient::Send(WebRequestOptions options) {
    auto t = std::make_unique<HttpTransfer>();
    t->settings = &settings;
    t->request = std::make_shared<WebRequest>(options.url);
    t->request->downloadPath = options.downloadPath;
    t->isHttp = IsHttpUrl(options.url);
    t->options = std::move(options);
    auto request = t->request;
    const WebRequestOptions& o = t->options;

    t->easy.reset(curl_easy_init());
    if (!t->easy) {
        t->startError = "http: cannot create a transfer";
        impl->unstarted.push_back(std::move(t));
        return request;
    }
    CURL* easy = t->easy.get();
    bool fine = true;
    auto set = [&](CURLoption option, auto value) { fine = fine && curl_easy_setopt(easy, option, value) == CURLE_OK; };
    auto milliseconds = [](double seconds) { return static_cast<long>(seconds * 1000.0 + 0.5); };

    set(CURLOPT_URL, o.url.c_str());
    set(CURLOPT_ERRORBUFFER, t->errorBuffer);
    set(CURLOPT_PRIVATE, t.get());
    set(CURLOPT_NOSIGNAL, 1L);
    // A local read names its file itself; every other address may be a server's, so it may lead only to
    // http and https, and a redirect from https never down to plain http.
    set(CURLOPT_PROTOCOLS_STR, o.localFile ? "file" : "http,https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, IsHttpsUrl(o.url) ? "https" : "http,https");
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, 32L);
    set(CURLOPT_NOPROXY, "*");
    set(CURLOPT_USERAGENT, settings.userAgent.c_str());
    set(CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    set(CURLOPT_WRITEFUNCTION, HttpTransfer::OnBody);
    set(CURLOPT_WRITEDATA, t.get());
    set(CURLOPT_HEADERFUNCTION, HttpTransfer::OnHeader);
    set(CURLOPT_HEADERDATA, t.get());
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    set(CURLOPT_MAXAGE_CONN, settings.maxIdleSeconds);
    set(CURLOPT_CONNECTTIMEOUT_MS, milliseconds(settings.connectTimeoutSeconds));
    double timeout = o.timeoutSeconds > 0 ? o.timeoutSeconds : settings.defaultTimeoutSeconds;
    if (timeout > 0) set(CURLOPT_TIMEOUT_MS, std::max(1L, milliseconds(timeout)));
    if (settings.stallTimeoutSeconds > 0) {
        set(CURLOPT_LOW_SPEED_LIMIT, 1L);
        set(CURLOPT_LOW_SPEED_TIME, settings.stallTimeoutSeconds);
    }
    if (!o.caFile.empty()) set(CURLOPT_CAINFO, o.caFile.c_str());

    bool keepAlive = o.keepAlive.value_or(settings.keepAliveByDefault);
    if (t->isHttp && !keepAlive) {
        fine = t->AddHeader("Connection: close") && fine;
        set(CURLOPT_FORBID_REUSE, 1L);
    }
    for (const auto& [name, value] : o.headers)
        fine = t->AddHeader(name + ": " + value) && fine;
    fine = t->AddHeader("Expect:") && fine;  // no 100-continue round trip for forms

    if (o.method == WebMethod::Post) {
        std::string form;
        for (const auto& [name, value] : o.formFields) {
            char* n = curl_easy_escape(easy, name.data(), static_cast<int>(name.size()));
            char* v = curl_easy_escape(easy, value.data(), static_cast<int>(value.size()));
            if (!n || !v) fine = false;
            if (!form.empty()) form += '&';
            if (n && v) form += std::string(n) + "=" + v;
            curl_free(n);
            curl_free(v);
        }
        set(CURLOPT_POST, 1L);
        set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(form.size()));
        set(CURLOPT_COPYPOSTFIELDS, form.c_str());
        if (o.formFields.size() > 0)
            fine = t->AddHeader("Content-Type: application/x-www-form-urlencoded") && fine;
    }
    set(CURLOPT_HTTPHEADER, t->headers.get());

    if (fine && o.onCertificate) {
        // Every handshake of this request must reach the check: no reused connection, no resumed session.
        set(CURLOPT_FRESH_CONNECT, 1L);
        set(CURLOPT_FORBID_REUSE, 1L);
        set(CURLOPT_SSL_SESSIONID_CACHE, 0L);
        set(CURLOPT_SSL_CTX_DATA, t.get());
        if (fine && curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, OnSslContext) != CURLE_OK) {
            // Fails closed: a request that asked for a check never runs without it.
            t->startError = "http: this TLS library offers no certificate check";
        }
    }
    if (!o.localFile && !t->isHttp) t->startError = "http: only http:// and https:// addresses may be requested: " + o.url;
    if (o.localFile && !IsFileUrl(o.url)) t->startError = "http: a local read needs a file:// address: " + o.url;
    if (!t->isHttp && IsFolderUrl(o.url)) t->startError = "http: " + o.url + " is a folder, not a file";
    if (!fine && t->startError.empty()) t->startError = "http: cannot set up the request for " + o.url;
    if (t->startError.empty() && curl_multi_add_handle(impl->multi.get(), easy) != CURLM_OK)
        t->startError = "http: cannot start the request for " + o.url;
    if (!t->startError.empty()) {
        impl->unstarted.push_back(std::move(t));
        return request;
    }
    impl->transfers.emplace(easy, std::move(t));
    return request;
}

std::size_t HttpClient::ActiveCount() const { return impl->transfers.size() + impl->unstarted.size(); }

void HttpClient::Poll(std::chrono::milliseconds maxWait) {
    std::vector<std::unique_ptr<HttpTransfer>> ended;
    auto end = [&](CURL* easy, WebRequestResult state, std::string message) {
        auto it = impl->transfers.find(easy);
        if (it == impl->transfers.end()) return;
        auto t = std::move(it->second);
        impl->transfers.erase(it);
        curl_multi_remove_handle(impl->multi.get(), easy);
        t->request->state = state;
        t->request->errorMessage = std::move(message);
        ended.push_back(std::move(t));
    };

    for (auto& t : impl->unstarted) {
        t->request->state = WebRequestResult::ConnectionError;
        t->request->errorMessage = t->startError;
        ended.push_back(std::move(t));
    }
    impl->unstarted.clear();

    std::vector<CURL*> aborted;
    for (auto& [easy, t] : impl->transfers)
        if (t->request->abortRequested) aborted.push_back(easy);
    for (CURL* easy : aborted) end(easy, WebRequestResult::Aborted, "http: aborted");

    if (!impl->transfers.empty()) {
        if (maxWait.count() > 0) {
            CURLMcode waited = curl_multi_poll(impl->multi.get(), nullptr, 0, static_cast<int>(maxWait.count()), nullptr);
            if (waited != CURLM_OK && settings.onException) settings.onException(curl_multi_strerror(waited));
        }
        // Drains the transfers until their sockets would block (or the frame's share is spent), so a
        // download moves at the network's pace rather than one receive buffer per frame.
        const auto drainUntil = std::chrono::steady_clock::now() + kDrainBudget;
        for (;;) {
            int running = 0;
            CURLMcode performed = curl_multi_perform(impl->multi.get(), &running);
            if (performed != CURLM_OK) {
                std::string what = std::string("http: ") + curl_multi_strerror(performed);
                if (settings.onException) settings.onException(what); else std::cerr << what << '\n';
                break;
            }
            int ready = 0;
            if (running == 0 || std::chrono::steady_clock::now() >= drainUntil ||
                curl_multi_poll(impl->multi.get(), nullptr, 0, 0, &ready) != CURLM_OK || ready == 0) {
                break;
            }
        }
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(impl->multi.get(), &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            CURL* easy = msg->easy_handle;
            CURLcode code = msg->data.result;
            auto it = impl->transfers.find(easy);
            if (it == impl->transfers.end()) continue;
            HttpTransfer& t = *it->second;
            WebRequest& r = *t.request;
            long status = 0;
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
            r.statusCode = status;
            if (code == CURLE_OK) {
                if (!t.isHttp) {
                    r.statusCode = 200;
                    end(easy, WebRequestResult::Success, {});
                } else if (status >= 400) {
                    end(easy, WebRequestResult::ProtocolError,
                        "HTTP/" + std::to_string(status) + (r.statusMessage.empty() ? "" : " " + r.statusMessage));
                } else {
                    end(easy, WebRequestResult::Success, {});
                }
            } else if (r.abortRequested) {
                end(easy, WebRequestResult::Aborted, "http: aborted");
            } else if (t.refused || !t.refusal.empty()) {
                // A refused certificate surfaces from curl as a TLS failure: say why.
                bool tls = code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_CONNECT_ERROR;
                end(easy, tls ? WebRequestResult::ConnectionError : WebRequestResult::DataProcessingError, t.refusal);
            } else {
                std::string message = t.errorBuffer[0] ? t.errorBuffer : curl_easy_strerror(code);
                end(easy, StateOf(code), std::move(message));
            }
        }
    }

    for (auto& t : ended) {
        WebRequest& r = *t->request;
        if (r.state == WebRequestResult::Success && !t->options.downloadPath.empty() && r.temporaryFile.empty()) {
            // An empty success body still yields a (empty) file to commit.
            if (!HttpTransfer::WriteToTemporaryFile(*t, "", 0)) {
                r.state = WebRequestResult::DataProcessingError;
                r.errorMessage = t->refusal;
            }
        }
        t->Release();
        if (r.state != WebRequestResult::Success && !r.temporaryFile.empty()) {
            std::error_code ignored;
            std::filesystem::remove(r.temporaryFile, ignored);
            r.temporaryFile.clear();
        }
    }
    // Handlers last: they may send new requests or drop their handles.
    for (auto& t : ended) {
        if (!t->options.onCompleted) continue;
        try {
            t->options.onCompleted(*t->request);
        } catch (const std::exception& e) {
            t->Report(std::string("http: completion handler threw for ") + t->request->url + ": " + e.what());
        } catch (...) {
            t->Report("http: completion handler threw for " + t->request->url);
        }
    }
}

}  // namespace platform
