#include "platform/http/HttpClient.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>

#include "platform/core/Text.h"
#include "platform/core/UniqueFd.h"
#include "platform/crypto/Sha1.h"
#include "platform/crypto/Sha1Pipe.h"
#include "platform/files/ExclusiveFile.h"
#include "platform/files/FileRead.h"
#include "platform/http/ResumeState.h"

namespace platform {
namespace {

// Error bodies are kept for messages, but a hostile server cannot make us hold an endless one.
constexpr std::size_t kMaxErrorBodyBytes = 1 << 20;
// Receive buffer per transfer: large bodies arrive in few, large writes.
constexpr long kReceiveBufferBytes = 512 * 1024;
// A download's written bytes are handed to the disk in steps of this size.
constexpr std::uint64_t kWritebackBytes = 8 << 20;
// Success fragments waiting for a fragment handler on the polling thread, at most; past it the
// transfer pauses until they are taken.
constexpr std::size_t kMaxQueuedFragmentBytes = 4 * 1024 * 1024;
// The transfer thread wakes at least this often when nothing happens (curl's own timers come sooner).
constexpr int kIdleWaitMilliseconds = 1000;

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

struct TransferShared;

// One request in flight: the curl handle and what its callbacks need. It owns its handle, header list
// and file, so a transfer dropped at any point (never started, never polled) releases them.
// Send builds it on the polling thread and hands it to the transfer thread, which alone touches the
// handle and `staged` until it hands the transfer back as ended; then the polling thread copies
// `staged` into the caller's request. The fields under "shared" are guarded by the client's mutex.
struct HttpTransfer {
    std::uint64_t id = 0;
    std::shared_ptr<WebRequest> request;  // the transfer thread reads only its url and abort flag
    WebRequestOptions options;
    std::unique_ptr<CURL, EasyDeleter> easy;
    std::unique_ptr<curl_slist, HeaderListDeleter> headers;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    bool isHttp = false;
    std::string startError;  // set when the request could not even be configured
    const HttpClientSettings* settings = nullptr;
    TransferShared* shared = nullptr;

    // Transfer thread only, until ended.
    WebRequest staged;     // the outcome as it builds up; its destructor removes an unclaimed file
    bool refused = false;  // our side stopped the body (limit or file)
    bool certificateRefused = false;  // the request's certificate check refused its connection
    std::string refusal;
    UniqueFd file;
    bool holding = false;  // the body so far is held in staged.body (downloadHeldBytes), no file yet
    Sha1Pipe digest;  // hashed beside the transfer, so receiving never waits for the digest
    std::uint64_t written = 0;         // bytes in the file
    std::uint64_t writebackFrom = 0;   // start of the bytes whose writeback was not started yet
    std::uint64_t bodyBytes = 0;  // of the current answer, success or error, for maxBodyBytes
    std::vector<std::string> reports;  // handler failures, reported by the polling thread

    // A resumable download (options.resumePartPath), transfer thread only. `file` is the part file,
    // opened and locked before the request goes out.
    bool resumable = false;
    std::filesystem::path statePath;
    ResumeState kept;                // the state found beside the part, when it is continued
    std::uint64_t resumeOffset = 0;  // asked for "Range: bytes=N-"; 0: from zero
    std::uint64_t keptBytes = 0;     // of the current answer's file, kept from before
    bool bodyStarted = false;        // a success answer's headers have set the part up
    bool partContinues = false;      // the part and its state are fit to be continued later
    bool discardPart = false;        // the server's answer showed the part is no good

    // Shared: success fragments waiting for the polling thread's handler.
    std::vector<std::string> fragments;
    std::size_t queuedBytes = 0;
    bool paused = false;  // the transfer thread paused the transfer until the queue is taken

    // Polling thread only.
    bool endedEarly = false;  // aborted or refused there; the request already has its outcome

    explicit HttpTransfer(const std::string& url) : staged(url) {}

    // Reported on the polling thread (the transfer thread queues into `reports`).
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

    // curl's callbacks; members so they may fill in the staged outcome.
    static bool WriteToTemporaryFile(HttpTransfer& t, const char* data, std::size_t size);
    // Holds a download's bytes in memory while the body fits downloadHeldBytes; past it, writes what
    // was held and the rest to the temporary file.
    static bool KeepDownloadBytes(HttpTransfer& t, const char* data, std::size_t size);
    static std::size_t OnBody(char* data, std::size_t, std::size_t size, void* user);
    static std::size_t OnHeader(char* data, std::size_t, std::size_t size, void* user);
    static int OnPrerequest(void* user, char*, char*, int, int);
    // The request's certificate check on the certificate of the connection it is about to be sent on;
    // true for a connection without TLS.
    bool CertificateAccepted();
    // False (with the refusal set) once `more` bytes, or the announced length, would pass maxBodyBytes.
    bool WithinBodyLimit(std::uint64_t more);
    // Opens and locks the part file and, when its state fits, asks for the rest (before the transfer
    // starts). Any failure leaves the transfer an ordinary download.
    void PrepareResume();
    // At the end of a success answer's headers: continues the part (a 206 that fits) or starts it
    // anew. False (with the refusal set) when the answer cannot be taken.
    bool StartPart(long status);
    // After the transfer ended without success: removes the part and its state unless a later request
    // may continue them.
    void SettleFailedPart();
};

// What the polling thread and the transfer thread share, under `mutex`.
struct TransferShared {
    std::mutex mutex;
    std::condition_variable delivered;  // something ended, a fragment arrived or a failure was reported
    bool stopping = false;
    std::vector<std::unique_ptr<HttpTransfer>> incoming;  // sent, not yet added to the multi handle
    std::vector<std::uint64_t> cancelled;                 // ids the polling thread ended early
    std::vector<std::unique_ptr<HttpTransfer>> ended;     // handed back, released
    std::vector<std::string> reports;                     // multi-level failures
    bool fragmentsWaiting = false;
    bool HasDelivery() const { return !ended.empty() || fragmentsWaiting || !reports.empty(); }
};

}  // namespace detail

using detail::HttpTransfer;
using detail::TransferShared;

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
    WebRequest& r = t.staged;
    if (!t.file) {
        // A fresh, unguessable name created exclusively in the target's folder (so the later rename
        // is atomic and a planted link is never written through).
        auto created = TryCreateTemporaryBeside(t.options.downloadPath, ".part-");
        if (!created) {
            t.refusal = "http: " + created.error().message;
            return false;
        }
        t.file = std::move(created->fd);
        r.temporaryFile = created->path;
    }
    t.digest.Update(std::as_bytes(std::span(data, size)));
    while (size > 0) {
        ssize_t n = ::write(t.file.Get(), data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const auto& path = t.resumable ? t.options.resumePartPath : r.temporaryFile;
            t.refusal = "http: cannot write " + path.string() + ": " + std::strerror(errno);
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
        t.written += static_cast<std::uint64_t>(n);
    }
    // Starts writing the file's pages out as they fill, so that the sync before the file is committed
    // finds little left to do. A hint only: its failure changes nothing.
    if (t.written - t.writebackFrom >= kWritebackBytes) {
        ::sync_file_range(t.file.Get(), static_cast<off_t>(t.writebackFrom),
                          static_cast<off_t>(t.written - t.writebackFrom), SYNC_FILE_RANGE_WRITE);
        t.writebackFrom = t.written;
    }
    return true;
}

bool HttpTransfer::KeepDownloadBytes(HttpTransfer& t, const char* data, std::size_t size) {
    std::string& held = t.staged.body;
    // A resumable download writes to its part file from the first byte (what it keeps is continued).
    if (!t.file && !t.resumable && held.size() + size <= t.options.downloadHeldBytes) {
        held.append(data, size);
        t.holding = true;
        return true;
    }
    if (t.holding) {
        t.holding = false;
        const std::string spilled = std::exchange(held, {});
        if (!WriteToTemporaryFile(t, spilled.data(), spilled.size())) return false;
    }
    return WriteToTemporaryFile(t, data, size);
}

bool HttpTransfer::WithinBodyLimit(std::uint64_t more) {
    const std::uint64_t limit = options.maxBodyBytes;
    if (limit == 0) return true;
    curl_off_t announced = -1;
    curl_easy_getinfo(easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    // A continued file counts whole: the kept bytes and the rest together.
    if (announced > 0 && static_cast<std::uint64_t>(announced) > limit - std::min(limit, keptBytes)) {
        refusal = "http: the answer announces " + std::to_string(announced) + " bytes" +
                  (keptBytes > 0 ? " after " + std::to_string(keptBytes) + " kept" : "") + ", more than the limit of " +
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

void HttpTransfer::PrepareResume() {
    const std::filesystem::path& part = options.resumePartPath;
    ::mkdir(part.parent_path().c_str(), 0755);  // mostly there already; an open below tells the rest
    // Never through a planted link; and only one transfer at a time writes a part.
    UniqueFd fd(::open(part.c_str(), O_RDWR | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644));
    struct stat info {};
    if (!fd || ::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode) || ::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
        return;
    }
    file = std::move(fd);
    resumable = true;
    statePath = part;
    statePath += kResumeStateSuffix;
    const auto size = static_cast<std::uint64_t>(info.st_size);
    const auto text = TryReadFile(statePath, kMaxResumeStateBytes);
    const auto state = text ? ParseResumeState(*text) : std::nullopt;
    if (!state || state->keyDigest != KeyDigestOf(options.resumeKey) || size == 0 || size > state->length) return;
    // A part that is already whole asks for its last byte again: the answer still proves the
    // validator, and the path stays the same.
    const std::uint64_t offset = std::min(size, state->length - 1);
    if (offset == 0) return;
    if (!AddHeader("Range: bytes=" + std::to_string(offset) + "-") || !AddHeader("If-Range: " + state->validator) ||
        curl_easy_setopt(easy.get(), CURLOPT_HTTPHEADER, headers.get()) != CURLE_OK) {
        return;
    }
    kept = *state;
    resumeOffset = offset;
    partContinues = true;
}

bool HttpTransfer::StartPart(long status) {
    WebRequest& r = staged;
    bodyStarted = true;
    if (status == 206 && resumeOffset > 0) {
        const auto rangeHeader = r.ResponseHeader("Content-Range");
        const auto range = ParseContentRange(rangeHeader.value_or(""));
        const std::string validator = ValidatorOf(r.responseHeaders);
        if (!range || range->first != resumeOffset || range->length != kept.length || range->last + 1 != range->length ||
            (!validator.empty() && validator != kept.validator)) {
            refusal = "http: the partial answer does not continue the kept file (Content-Range: " +
                      rangeHeader.value_or("none") + ", expected bytes " + std::to_string(resumeOffset) + "-" +
                      std::to_string(kept.length - 1) + "/" + std::to_string(kept.length) + ")";
            refused = true;
            discardPart = true;
            return false;
        }
        UniqueFd reader(::dup(file.Get()));
        if (!reader || ::ftruncate(file.Get(), static_cast<off_t>(resumeOffset)) != 0) {
            refusal = "http: cannot continue " + options.resumePartPath.string() + ": " + std::strerror(errno);
            refused = true;
            discardPart = true;
            return false;
        }
        keptBytes = written = writebackFrom = bodyBytes = resumeOffset;
        digest.UpdateFromFile(std::move(reader), resumeOffset);
        r.resumedFrom = resumeOffset;
        return true;
    }
    // From zero. The old state goes before the part is emptied and the new one comes before any of
    // the body, so a process killed at any point leaves a part that either fits its state or has none.
    partContinues = false;
    std::error_code ignored;
    std::filesystem::remove(statePath, ignored);
    if (::ftruncate(file.Get(), 0) != 0) {
        refusal = "http: cannot write " + options.resumePartPath.string() + ": " + std::strerror(errno);
        refused = true;
        return false;
    }
    keptBytes = written = writebackFrom = 0;
    r.resumedFrom = 0;
    curl_off_t announced = -1;
    curl_easy_getinfo(easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    const std::string validator = ValidatorOf(r.responseHeaders);
    if (validator.empty() || announced <= 0) return true;  // taken, but never continued
    // Written whole under another name and renamed, without waiting for the disk: after a power loss
    // a state may be missing or older than the part, and the digest of the finished file decides.
    std::filesystem::path fresh = statePath;
    fresh += ".new";
    const std::string text =
        FormatResumeState({KeyDigestOf(options.resumeKey), validator, static_cast<std::uint64_t>(announced)});
    UniqueFd out(::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (out && ::write(out.Get(), text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
        std::rename(fresh.c_str(), statePath.c_str()) == 0) {
        partContinues = true;
    } else {
        std::filesystem::remove(fresh, ignored);
    }
    return true;
}

void HttpTransfer::SettleFailedPart() {
    if (!resumable) return;
    long status = 0;
    if (easy) curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
    // 416: the server holds less than the kept part under the same validator.
    if (partContinues && !discardPart && !refused && !(status == 416 && resumeOffset > 0)) return;
    std::error_code ignored;
    std::filesystem::remove(statePath, ignored);
    std::filesystem::remove(options.resumePartPath, ignored);
}

std::size_t HttpTransfer::OnBody(char* data, std::size_t, std::size_t size, void* user) {
    auto& t = *static_cast<HttpTransfer*>(user);
    WebRequest& r = t.staged;
    if (t.request->abortRequested.load(std::memory_order_relaxed)) return 0;
    long code = 0;
    curl_easy_getinfo(t.easy.get(), CURLINFO_RESPONSE_CODE, &code);
    const bool success = !t.isHttp || IsSuccessStatus(code);
    // A full queue holds the transfer (curl keeps this fragment and offers it again once resumed), so a
    // slow polling thread costs a pause, never unbounded memory.
    if (success && t.options.onFragment) {
        std::lock_guard lock(t.shared->mutex);
        if (t.queuedBytes > 0 && t.queuedBytes + size > kMaxQueuedFragmentBytes) {
            t.paused = true;
            return CURL_WRITEFUNC_PAUSE;
        }
    }
    if (!t.WithinBodyLimit(size)) return 0;
    if (!success) {
        if (r.body.size() < kMaxErrorBodyBytes) r.body.append(data, std::min(size, kMaxErrorBodyBytes - r.body.size()));
        return size;
    }
    r.receivedBytes += size;
    bool streamed = false;
    if (!t.options.downloadPath.empty()) {
        streamed = true;
        if (!KeepDownloadBytes(t, data, size)) {
            t.refused = true;
            return 0;
        }
    }
    if (t.options.onFragment) {
        streamed = true;
        std::lock_guard lock(t.shared->mutex);
        t.fragments.emplace_back(data, size);
        t.queuedBytes += size;
        t.shared->fragmentsWaiting = true;
        t.shared->delivered.notify_all();
    }
    if (!streamed) r.body.append(data, size);
    return size;
}

std::size_t HttpTransfer::OnHeader(char* data, std::size_t, std::size_t size, void* user) {
    auto& t = *static_cast<HttpTransfer*>(user);
    WebRequest& r = t.staged;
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
    if (line == "\r\n" || line == "\n") {
        long code = 0;
        curl_easy_getinfo(t.easy.get(), CURLINFO_RESPONSE_CODE, &code);
        if (t.resumable && IsSuccessStatus(code) && !t.StartPart(code)) return 0;
        // An announced length beyond the limit is refused before any body arrives.
        if (!t.WithinBodyLimit(0)) return 0;
    }
    std::size_t colon = line.find(':');
    if (colon != std::string_view::npos && colon > 0)
        r.responseHeaders.emplace_back(std::string(Trim(line.substr(0, colon))),
                                       std::string(Trim(line.substr(colon + 1))));
    return size;
}

bool HttpTransfer::CertificateAccepted() {
    curl_tlssessioninfo* tls = nullptr;
    if (curl_easy_getinfo(easy.get(), CURLINFO_TLS_SSL_PTR, &tls) != CURLE_OK) tls = nullptr;
    if (!tls || tls->backend == CURLSSLBACKEND_NONE || !tls->internals) {
        // Plain http has no certificate to check (an https request never leads there).
        char* scheme = nullptr;
        curl_easy_getinfo(easy.get(), CURLINFO_SCHEME, &scheme);
        if (scheme && HasScheme(scheme, "http") && std::string_view(scheme).size() == 4) return true;
    }
    if (!tls || tls->backend != CURLSSLBACKEND_OPENSSL || !tls->internals) {
        // Fails closed: a TLS connection whose certificate cannot be seen is never used.
        refusal = "http: this TLS library offers no certificate check";
        return false;
    }
    X509* certificate = SSL_get1_peer_certificate(static_cast<SSL*>(tls->internals));
    unsigned char* der = nullptr;
    const int length = certificate ? i2d_X509(certificate, &der) : -1;
    X509_free(certificate);
    bool accepted = false;
    if (length > 0) {
        try {
            accepted = options.onCertificate(std::as_bytes(std::span(der, static_cast<std::size_t>(length))));
        } catch (...) {
            reports.push_back("http: certificate check threw for " + request->Url());
        }
    }
    OPENSSL_free(der);
    if (!accepted) refusal = "http: the certificate check refused the server's certificate";
    return accepted;
}

// Runs once the connection for the request is there (made now or kept from an earlier request) and
// before any of the request is sent on it.
int HttpTransfer::OnPrerequest(void* user, char*, char*, int, int) {
    auto& t = *static_cast<HttpTransfer*>(user);
    if (!t.options.onCertificate || t.CertificateAccepted()) return CURL_PREREQFUNC_OK;
    t.certificateRefused = true;
    return CURL_PREREQFUNC_ABORT;
}

namespace {

WebRequestResult StateOf(CURLcode code) {
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT: return WebRequestResult::Timeout;
        case CURLE_BAD_CONTENT_ENCODING: return WebRequestResult::DataProcessingError;
        default: return WebRequestResult::ConnectionError;
    }
}

}  // namespace

// The transfer thread owns the multi handle and every transfer added to it: it adds what Send queued,
// drives curl (woken by curl_multi_wakeup, or by curl's own timers), writes and hashes download files,
// and hands ended transfers back. The polling thread only configures requests and collects outcomes.
struct HttpClient::Impl {
    // Declared first, so it goes last: the transfers leave it before it is cleaned up.
    std::unique_ptr<CURLM, detail::MultiDeleter> multi;
    TransferShared shared;
    std::thread thread;
    // Transfer thread only.
    std::map<std::uint64_t, std::unique_ptr<HttpTransfer>> running;
    // Polling thread only.
    std::uint64_t nextId = 1;
    std::map<std::uint64_t, HttpTransfer*> active;         // sent, outcome not yet delivered
    std::vector<std::unique_ptr<HttpTransfer>> unstarted;  // could not be configured; end on the next Poll

    void Run();
    void Finish(std::unique_ptr<HttpTransfer> t, CURLcode code);
    void HandBack(std::unique_ptr<HttpTransfer> t);
    void Wake() { curl_multi_wakeup(multi.get()); }
};

void HttpClient::Impl::HandBack(std::unique_ptr<HttpTransfer> t) {
    t->Release();
    std::lock_guard lock(shared.mutex);
    shared.ended.push_back(std::move(t));
    shared.delivered.notify_all();
}

// Settles a transfer curl has finished: its state, and its file (kept only on success).
void HttpClient::Impl::Finish(std::unique_ptr<HttpTransfer> owned, CURLcode code) {
    HttpTransfer& t = *owned;
    WebRequest& r = t.staged;
    long status = 0;
    curl_easy_getinfo(t.easy.get(), CURLINFO_RESPONSE_CODE, &status);
    r.statusCode = status;
    auto end = [&](WebRequestResult state, std::string message) {
        r.state = state;
        r.errorMessage = std::move(message);
    };
    if (code == CURLE_OK) {
        if (!t.isHttp) {
            r.statusCode = 200;
            end(WebRequestResult::Success, {});
        } else if (status >= 400) {
            end(WebRequestResult::ProtocolError,
                "HTTP/" + std::to_string(status) + (r.statusMessage.empty() ? "" : " " + r.statusMessage));
        } else {
            end(WebRequestResult::Success, {});
        }
    } else if (t.request->abortRequested.load(std::memory_order_relaxed)) {
        end(WebRequestResult::Aborted, "http: aborted");
    } else if (t.certificateRefused) {
        end(WebRequestResult::ConnectionError, t.refusal);
    } else if (t.refused || !t.refusal.empty()) {
        end(WebRequestResult::DataProcessingError, t.refusal);
    } else {
        std::string message = t.errorBuffer[0] ? t.errorBuffer : curl_easy_strerror(code);
        end(StateOf(code), std::move(message));
    }
    if (r.state == WebRequestResult::Success && t.resumable && !t.bodyStarted) {
        // A success without a success status (a 3xx that led nowhere): nothing of the part is kept.
        if (!t.StartPart(status)) end(WebRequestResult::DataProcessingError, t.refusal);
    }
    if (r.state == WebRequestResult::Success && !t.options.downloadPath.empty() && !t.file && !t.resumable &&
        t.options.downloadHeldBytes > 0) {
        // The whole body fitted in memory (an empty one too): its file is written by the commit.
        t.digest.Update(std::as_bytes(std::span(r.body.data(), r.body.size())));
        r.downloadSha1 = ToHex(t.digest.Finish());
        r.bodyHeld = true;
    } else if (r.state == WebRequestResult::Success && !t.options.downloadPath.empty()) {
        // An empty success body still yields a (empty) file to commit.
        if (!t.resumable && r.temporaryFile.empty() && !HttpTransfer::WriteToTemporaryFile(t, "", 0)) {
            end(WebRequestResult::DataProcessingError, t.refusal);
        } else {
            // The rest of the file starts on its way to disk now, so the flush of the commit (off this
            // thread, where it cannot hold up the other transfers) mostly finds it there. A hint only.
            ::sync_file_range(t.file.Get(), static_cast<off_t>(t.writebackFrom), 0, SYNC_FILE_RANGE_WRITE);
            r.downloadSha1 = ToHex(t.digest.Finish());
            if (t.digest.FileReadFailed()) {
                end(WebRequestResult::DataProcessingError, "http: cannot read the kept part " + t.options.resumePartPath.string());
                r.downloadSha1.clear();
                t.discardPart = true;
            } else if (t.resumable) {
                // The part is the finished file now; it stays locked until it is committed or dropped.
                r.temporaryFile = t.options.resumePartPath;
                r.resumeStateFile = t.statePath;
                r.resumeLock = std::move(t.file);
            }
        }
    }
    if (r.state != WebRequestResult::Success) t.SettleFailedPart();
    t.file.Reset();
    if (r.state != WebRequestResult::Success && t.holding) r.body.clear();  // part of a success body
    if (r.state != WebRequestResult::Success && !r.temporaryFile.empty()) {
        std::error_code ignored;
        std::filesystem::remove(r.temporaryFile, ignored);
        r.temporaryFile.clear();
    }
    HandBack(std::move(owned));
}

void HttpClient::Impl::Run() {
    for (;;) {
        std::vector<std::unique_ptr<HttpTransfer>> added;
        std::vector<std::uint64_t> cancelled;
        std::vector<CURL*> resumed;
        {
            std::lock_guard lock(shared.mutex);
            if (shared.stopping) return;
            added.swap(shared.incoming);
            cancelled.swap(shared.cancelled);
            for (auto& [id, t] : running) {
                if (t->paused && t->queuedBytes == 0) {
                    t->paused = false;
                    resumed.push_back(t->easy.get());
                }
            }
        }
        for (auto& t : added) {
            if (!t->options.resumePartPath.empty() && !t->options.downloadPath.empty() && t->isHttp) t->PrepareResume();
            if (curl_multi_add_handle(multi.get(), t->easy.get()) != CURLM_OK) {
                t->staged.state = WebRequestResult::ConnectionError;
                t->staged.errorMessage = "http: cannot start the request for " + t->request->Url();
                HandBack(std::move(t));
                continue;
            }
            const std::uint64_t id = t->id;
            running.emplace(id, std::move(t));
        }
        for (std::uint64_t id : cancelled) {
            auto it = running.find(id);
            if (it == running.end()) continue;  // it ended meanwhile and is already handed back
            auto t = std::move(it->second);
            running.erase(it);
            curl_multi_remove_handle(multi.get(), t->easy.get());
            HandBack(std::move(t));  // the polling thread has settled it; its file goes with it
        }
        // NOTE: resuming may run the write callback at once, which takes the mutex: not held here.
        for (CURL* easy : resumed) curl_easy_pause(easy, CURLPAUSE_CONT);

        int runningCount = 0;
        CURLMcode performed = curl_multi_perform(multi.get(), &runningCount);
        if (performed != CURLM_OK) {
            std::lock_guard lock(shared.mutex);
            shared.reports.push_back(std::string("http: ") + curl_multi_strerror(performed));
            shared.delivered.notify_all();
        }
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi.get(), &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            CURL* easy = msg->easy_handle;
            const CURLcode code = msg->data.result;
            HttpTransfer* t = nullptr;
            curl_easy_getinfo(easy, CURLINFO_PRIVATE, &t);
            auto it = t ? running.find(t->id) : running.end();
            if (it == running.end()) continue;
            auto owned = std::move(it->second);
            running.erase(it);
            curl_multi_remove_handle(multi.get(), easy);
            Finish(std::move(owned), code);
        }
        int ready = 0;
        CURLMcode polled = curl_multi_poll(multi.get(), nullptr, 0, kIdleWaitMilliseconds, &ready);
        if (polled != CURLM_OK) {
            std::lock_guard lock(shared.mutex);
            shared.reports.push_back(std::string("http: ") + curl_multi_strerror(polled));
            shared.delivered.notify_all();
        }
    }
}

HttpClient::HttpClient(HttpClientSettings settings) : settings(std::move(settings)), impl(std::make_unique<Impl>()) {
    InitCurlOnce();
    impl->multi.reset(curl_multi_init());
    if (!impl->multi) std::abort();  // out of memory at start-up
    curl_multi_setopt(impl->multi.get(), CURLMOPT_MAX_HOST_CONNECTIONS, this->settings.maxConnectionsPerHost);
    // Kept connections stay kept between bursts of requests: left to itself the pool would shrink to four
    // per request still running, and close kept connections whenever few requests are.
    curl_multi_setopt(impl->multi.get(), CURLMOPT_MAXCONNECTS, std::max(4L, 4 * this->settings.maxConnectionsPerHost));
    // Requests to one https server share a connection where the server speaks HTTP/2 (chosen in the TLS
    // handshake); plain http stays HTTP/1.1 (no unannounced HTTP/2).
    curl_multi_setopt(impl->multi.get(), CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
    impl->thread = std::thread([impl = impl.get()] { impl->Run(); });
}

HttpClient::~HttpClient() {
    {
        std::lock_guard lock(impl->shared.mutex);
        impl->shared.stopping = true;
    }
    impl->Wake();
    impl->thread.join();
    // The transfer thread is gone: everything is ours now. Staged temporary files go with their transfers.
    for (auto& [id, t] : impl->running) curl_multi_remove_handle(impl->multi.get(), t->easy.get());
    for (auto& [id, t] : impl->active) {
        t->request->state = WebRequestResult::Aborted;
        t->request->errorMessage = "http: client shut down";
    }
    for (auto& t : impl->unstarted) {
        t->request->state = WebRequestResult::Aborted;
        t->request->errorMessage = "http: client shut down";
    }
    impl->running.clear();
    impl->shared.incoming.clear();
    impl->shared.ended.clear();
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
    auto t = std::make_unique<HttpTransfer>(options.url);
    t->id = impl->nextId++;
    t->shared = &impl->shared;
    t->settings = &settings;
    t->request = std::make_shared<WebRequest>(options.url);
    t->request->downloadPath = options.downloadPath;
    t->isHttp = IsHttpUrl(options.url);
    t->options = std::move(options);
    if (t->options.maxBodyBytes == 0) {
        t->options.maxBodyBytes =
            t->options.downloadPath.empty() ? settings.defaultMaxBodyBytes : settings.defaultMaxDownloadBytes;
    }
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
    if (o.timeoutSeconds <= 0 && !o.downloadPath.empty() && o.maxBodyBytes > 0 &&
        settings.downloadDeadlineFloorBytesPerSecond > 0) {
        timeout = settings.downloadDeadlineBaseSeconds +
                  static_cast<double>(o.maxBodyBytes) / settings.downloadDeadlineFloorBytesPerSecond;
    }
    if (timeout > 0) set(CURLOPT_TIMEOUT_MS, std::max(1L, milliseconds(timeout)));
    if (settings.lowSpeedSeconds > 0 && settings.lowSpeedBytesPerSecond > 0) {
        set(CURLOPT_LOW_SPEED_LIMIT, settings.lowSpeedBytesPerSecond);
        set(CURLOPT_LOW_SPEED_TIME, settings.lowSpeedSeconds);
    }
    if (!o.caFile.empty()) set(CURLOPT_CAINFO, o.caFile.c_str());

    bool keepAlive = o.keepAlive.value_or(settings.keepAliveByDefault);
    if (t->isHttp && !keepAlive) {
        fine = t->AddHeader("Connection: close") && fine;
        set(CURLOPT_FORBID_REUSE, 1L);
    }
    // Several requests started at once to an https server wait for its first connection to say
    // whether it multiplexes, instead of each opening its own.
    if (keepAlive && IsHttpsUrl(o.url)) set(CURLOPT_PIPEWAIT, 1L);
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
        // The check sees the certificate of every connection the request is sent on, new or kept; a new
        // one is never a resumed session, whose certificate was checked under other settings.
        set(CURLOPT_SSL_SESSIONID_CACHE, 0L);
        set(CURLOPT_PREREQDATA, t.get());
        if (fine && curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, HttpTransfer::OnPrerequest) != CURLE_OK) {
            // Fails closed: a request that asked for a check never runs without it.
            t->startError = "http: this HTTP library offers no certificate check";
        }
    }
    if (!o.localFile && !t->isHttp) t->startError = "http: only http:// and https:// addresses may be requested: " + o.url;
    if (o.localFile && !IsFileUrl(o.url)) t->startError = "http: a local read needs a file:// address: " + o.url;
    if (!t->isHttp && IsFolderUrl(o.url)) t->startError = "http: " + o.url + " is a folder, not a file";
    if (!fine && t->startError.empty()) t->startError = "http: cannot set up the request for " + o.url;
    if (!t->startError.empty()) {
        impl->unstarted.push_back(std::move(t));
        return request;
    }
    impl->active.emplace(t->id, t.get());
    {
        std::lock_guard lock(impl->shared.mutex);
        impl->shared.incoming.push_back(std::move(t));
    }
    impl->Wake();
    return request;
}

std::size_t HttpClient::ActiveCount() const { return impl->active.size() + impl->unstarted.size(); }

void HttpClient::WaitForDelivery(std::chrono::microseconds maxWait) {
    if (impl->active.empty() || !impl->unstarted.empty()) return;
    std::unique_lock lock(impl->shared.mutex);
    impl->shared.delivered.wait_for(lock, maxWait, [&] { return impl->shared.HasDelivery(); });
}

void HttpClient::Poll(std::chrono::milliseconds maxWait) {
    TransferShared& shared = impl->shared;
    std::vector<std::unique_ptr<HttpTransfer>> ended;
    std::vector<std::pair<HttpTransfer*, std::vector<std::string>>> fragments;
    std::vector<std::string> reports;
    bool resume = false;
    {
        std::unique_lock lock(shared.mutex);
        if (maxWait.count() > 0 && !impl->active.empty() && !shared.HasDelivery())
            shared.delivered.wait_for(lock, maxWait, [&] { return shared.HasDelivery(); });
        ended.swap(shared.ended);
        reports.swap(shared.reports);
        if (shared.fragmentsWaiting) {
            shared.fragmentsWaiting = false;
            for (auto& [id, t] : impl->active) {
                if (t->fragments.empty()) continue;
                resume = resume || t->paused;
                t->queuedBytes = 0;
                fragments.emplace_back(t, std::move(t->fragments));
                t->fragments.clear();
            }
        }
    }
    if (resume) impl->Wake();
    for (const auto& what : reports) {
        if (settings.onException) settings.onException(what); else std::cerr << what << '\n';
    }

    // Outcomes settled here, before the transfer thread has let go of the transfer: it is told to drop
    // it and hands it back later, to be discarded.
    std::vector<HttpTransfer*> settled;
    auto endEarly = [&](HttpTransfer& t, WebRequestResult state, std::string message) {
        t.endedEarly = true;
        t.request->state = state;
        t.request->errorMessage = std::move(message);
        impl->active.erase(t.id);
        settled.push_back(&t);
    };
    std::vector<std::uint64_t> cancelled;
    auto isEnded = [&](const HttpTransfer* t) {
        return std::any_of(ended.begin(), ended.end(), [t](const auto& e) { return e.get() == t; });
    };

    for (auto& t : impl->unstarted) {
        t->request->state = WebRequestResult::ConnectionError;
        t->request->errorMessage = t->startError;
        ended.push_back(std::move(t));
    }
    impl->unstarted.clear();

    std::vector<HttpTransfer*> aborted;
    for (auto& [id, t] : impl->active)
        if (t->request->abortRequested.load(std::memory_order_relaxed)) aborted.push_back(t);
    for (HttpTransfer* t : aborted) {
        endEarly(*t, WebRequestResult::Aborted, "http: aborted");
        if (!isEnded(t)) cancelled.push_back(t->id);
    }

    for (auto& [t, pieces] : fragments) {
        for (const std::string& piece : pieces) {
            if (t->endedEarly) break;
            bool accepted = false;
            try {
                accepted = t->options.onFragment(std::as_bytes(std::span(piece.data(), piece.size())));
            } catch (const std::exception& e) {
                t->Report(std::string("http: fragment handler threw for ") + t->request->Url() + ": " + e.what());
            } catch (...) {
                t->Report("http: fragment handler threw for " + t->request->Url());
            }
            if (!accepted) {
                endEarly(*t, WebRequestResult::DataProcessingError, "http: fragment handler stopped the transfer");
                if (!isEnded(t)) cancelled.push_back(t->id);
            }
        }
    }
    if (!cancelled.empty()) {
        {
            std::lock_guard lock(shared.mutex);
            shared.cancelled.insert(shared.cancelled.end(), cancelled.begin(), cancelled.end());
        }
        impl->Wake();
    }

    // What the transfer thread settled becomes the caller's outcome; what was settled here is dropped.
    std::vector<std::unique_ptr<HttpTransfer>> completed;
    for (auto& t : ended) {
        if (t->endedEarly) continue;
        WebRequest& r = *t->request;
        if (t->startError.empty()) {
            WebRequest& s = t->staged;
            r.state = s.state;
            r.statusCode = s.statusCode;
            r.statusMessage = std::move(s.statusMessage);
            r.errorMessage = std::move(s.errorMessage);
            r.body = std::move(s.body);
            r.responseHeaders = std::move(s.responseHeaders);
            r.receivedBytes = s.receivedBytes;
            r.temporaryFile = std::exchange(s.temporaryFile, {});
            r.resumeStateFile = std::move(s.resumeStateFile);
            r.resumeLock = std::move(s.resumeLock);
            r.resumedFrom = s.resumedFrom;
            r.downloadSha1 = std::move(s.downloadSha1);
            r.bodyHeld = s.bodyHeld;
        }
        for (const auto& what : t->reports) t->Report(what);
        impl->active.erase(t->id);
        completed.push_back(std::move(t));
    }
    // Handlers last: they may send new requests or drop their handles.
    auto complete = [&](HttpTransfer& t) {
        if (!t.options.onCompleted) return;
        try {
            t.options.onCompleted(*t.request);
        } catch (const std::exception& e) {
            t.Report(std::string("http: completion handler threw for ") + t.request->Url() + ": " + e.what());
        } catch (...) {
            t.Report("http: completion handler threw for " + t.request->Url());
        }
    };
    for (HttpTransfer* t : settled) complete(*t);
    for (auto& t : completed) complete(*t);
}

}  // namespace platform
