#pragma once
// One HTTP(S) or file:// request of the HttpClient and, once it ends, its outcome. The client and the
// caller share it (std::shared_ptr); the caller reads it, waits on IsDone() or may Abort() it. Its
// fragment and completion handlers run on the thread that polls the client; only the certificate check
// runs on the client's transfer thread. Everything the caller reads is set on the polling thread.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/Result.h"
#include "platform/core/UniqueFd.h"

namespace platform {

class HttpClient;
class WebRequest;
namespace detail {
struct HttpTransfer;
}

// The final state of a request. ProtocolError means the server answered with status 400 or above (the
// status and body are kept); ConnectionError covers everything that kept an answer from arriving (refused,
// unresolvable, TLS, a missing local file); DataProcessingError means our side refused the body (a
// handler said stop, a download file could not be written).
enum class WebRequestResult {
    InProgress,
    Success,
    ConnectionError,
    ProtocolError,
    DataProcessingError,
    Timeout,
    Aborted,
};

// "Success", "ConnectionError", ... : the enumerator's own name.
std::string_view ToString(WebRequestResult result);

enum class WebMethod { Get, Post };

using WebHeaders = std::vector<std::pair<std::string, std::string>>;

// Receives the body of a success (2xx) answer fragment by fragment as it arrives; return false to stop
// the request, which then ends as DataProcessingError. Bodies of error answers never reach it.
using WebFragmentHandler = std::function<bool(std::span<const std::byte>)>;

// Sees the server's certificate (DER) after it passed the standard chain check; the host name is checked
// by the client as well. It can only refuse (return false) a connection the standard checks accepted.
// It runs for every connection the request is sent on, new or reused, before anything of the request
// is sent; a refusal ends the request as ConnectionError. Give it the same answer for the same
// certificate: a kept connection is checked again by each request that reuses it.
// NOTE: it runs on the client's transfer thread: it must not touch what the polling thread uses.
using WebCertificateCheck = std::function<bool(std::span<const std::byte> certificateDer)>;

struct WebRequestOptions {
    // http:// or https://; redirects may only lead to http and https, and from https only to https.
    std::string url;
    // Set: `url` is a file:// read of one of our own files, and nothing else is allowed. Unset, file://
    // (like any scheme but http and https) is refused: an address from a server never reads local files.
    bool localFile = false;
    WebMethod method = WebMethod::Get;
    std::vector<std::pair<std::string, std::string>> formFields;  // sent url-encoded with Post
    WebHeaders headers;
    // For the whole request; 0: the client's default (for a download to a file, its download deadline).
    double timeoutSeconds = 0;
    std::optional<bool> keepAlive;      // unset: the client's default
    WebFragmentHandler onFragment;      // set: a success body streams here instead of into Body()
    // Set: a success body is written to a fresh temporary file beside this path (see TryCommitDownload),
    // and hashed, on the transfer thread as it arrives.
    std::filesystem::path downloadPath;
    // Set (with downloadPath): a resumable download. The body goes to this file (its folder is made if
    // missing; it must lie on the download path's file system) instead of a fresh temporary one, and
    // the answer's validator (its strong ETag, else its Last-Modified) and length go to a small side
    // file beside it (this path + kResumeStateSuffix) before any of the body. A request that fails
    // keeps both, so a later one with the same resumeKey continues from what the file holds: it asks
    // "Range: bytes=N-" with "If-Range: validator"; a 206 answer that continues the file (Content-Range
    // "bytes N-(length-1)/length", the same validator if it names one) is appended and the digest
    // covers the whole file; any other success answer replaces the file. A 206 answer that does not
    // continue it, a 416, a refused body or an answer without a validator or a length leave nothing to
    // continue: the next request starts from zero. Two requests never share one file: while one holds
    // it, the other downloads to a fresh temporary file as without this option.
    std::filesystem::path resumePartPath;
    // What the kept file must have been written for (say, the address and the expected digest); a file
    // kept for another key is not continued.
    std::string resumeKey;
    // With downloadPath: a body of at most this many bytes is held in memory (see BodyHeld()) and no
    // file is created for it until its commit; a longer one goes to the temporary file as soon as it
    // passes. 0: every body goes to the file. Not for a resumable download (resumePartPath), whose body
    // always goes to its part file.
    std::uint64_t downloadHeldBytes = 0;
    std::string caFile;                 // set: trust only the certificate authorities in this file
    WebCertificateCheck onCertificate;  // set: an extra check after the standard ones (see above)
    std::function<void(WebRequest&)> onCompleted;  // once, when the request ends in any state
    // An answer whose Content-Length, or whose body as it arrives, passes this many bytes ends the
    // request as DataProcessingError; nothing beyond the limit is kept, streamed or written, and an
    // announced length beyond it is refused before any of the body is. 0: the client's default cap
    // (HttpClientSettings::defaultMaxBodyBytes, or defaultMaxDownloadBytes for a download to a file); a
    // request that needs more says so here.
    std::uint64_t maxBodyBytes = 0;
};

class WebRequest final {
public:
    explicit WebRequest(std::string url) : url(std::move(url)) {}
    ~WebRequest();
    WebRequest(const WebRequest&) = delete;
    WebRequest& operator=(const WebRequest&) = delete;

    const std::string& Url() const { return url; }
    WebRequestResult State() const { return state; }
    bool IsDone() const { return state != WebRequestResult::InProgress; }
    bool Succeeded() const { return state == WebRequestResult::Success; }

    // HTTP status of the final answer; 200 for a file:// read that succeeded; 0 when nothing arrived.
    long StatusCode() const { return statusCode; }
    const std::string& StatusMessage() const { return statusMessage; }  // the reason phrase, if any
    const std::string& ErrorMessage() const { return errorMessage; }    // empty on success
    // The body, unless it was streamed to a fragment handler or a download file (a held download's
    // body is here until its commit). Error answers always land here.
    const std::string& Body() const { return body; }
    const WebHeaders& ResponseHeaders() const { return responseHeaders; }
    std::optional<std::string> ResponseHeader(std::string_view name) const;  // first match, any case
    std::uint64_t ReceivedBytes() const { return receivedBytes; }

    // Ends the request as Aborted on the client's next Poll (its completion handler runs then). No effect
    // once it is done.
    void Abort() { abortRequested.store(true, std::memory_order_relaxed); }

    // Download to file: after a Success, the complete body lies in TemporaryFile(), closed, or is held
    // in Body() (BodyHeld()), and the commit writes it to a temporary file first. Nothing
    // replaces the download path until the caller, having checked the file (its digest), commits it. A
    // temporary file that is never committed is removed with the request; failed requests leave none (but
    // a resumable download's part, see WebRequestOptions::resumePartPath).
    // The commit flushes the file to disk before it moves it in place, so a record written after the
    // commit never names bytes a power loss could take back (the folder's entry is the caller's: flush
    // the folder, or write something there that does, before relying on the new name).
    const std::filesystem::path& TemporaryFile() const { return temporaryFile; }
    // The SHA-1 (upper-case hex) of the bytes written to TemporaryFile(), computed as they arrived; empty
    // unless a download to file succeeded.
    const std::string& DownloadSha1() const { return downloadSha1; }
    // Bytes of TemporaryFile() that a resumable download kept from an earlier request (the answer was a
    // 206 from there); 0 when it was fetched from zero.
    std::uint64_t ResumedFrom() const { return resumedFrom; }
    // True while a downloaded body waits in Body() for its commit, with no file on disk yet.
    bool BodyHeld() const { return bodyHeld; }
    // Flushes the file to disk (once; a later call does nothing). For a batch of downloads, flush them
    // all before committing any: their flushes then mostly share the disk's work. A held body is
    // flushed by its commit.
    [[nodiscard]] Status<> TryFlushDownload();
    // Flushes the file unless that is done and renames it over the download path. Both may run on
    // another thread (the pool) while the polling thread leaves this request alone; a flush takes a
    // disk's time, not a frame's.
    [[nodiscard]] Status<> TryCommitDownload();
    // Renames the file over the download path (a held body written to a temporary file first) without
    // waiting for the disk, for a batch of downloads in one folder: the new file may be torn by a power
    // loss until the caller has flushed it, so the caller relies on it (records it) only after one
    // flush of the file system (TrySyncFileSystem) for the whole batch. A held body's memory is freed.
    [[nodiscard]] Status<> TryCommitDownloadUnflushed();

private:
    friend class HttpClient;
    friend struct detail::HttpTransfer;

    // Writes the held body to a temporary file beside the download path and renames it over that path,
    // flushed first or not.
    Status<> PlaceHeldBody(bool flush);

    std::string url;
    WebRequestResult state = WebRequestResult::InProgress;
    long statusCode = 0;
    std::string statusMessage;
    std::string errorMessage;
    std::string body;
    WebHeaders responseHeaders;
    std::uint64_t receivedBytes = 0;
    std::atomic<bool> abortRequested{false};  // read by the transfer thread
    std::filesystem::path downloadPath;
    std::filesystem::path temporaryFile;
    bool temporaryFileFlushed = false;
    std::filesystem::path resumeStateFile;  // a resumable download's side file, removed with its file
    UniqueFd resumeLock;  // holds the lock on a resumable download's file until it is committed or removed
    std::uint64_t resumedFrom = 0;
    bool bodyHeld = false;
    std::string downloadSha1;
};

// The side file of a resumable download's file (see WebRequestOptions::resumePartPath).
inline constexpr std::string_view kResumeStateSuffix = ".state";

// "file://" URL of an absolute local path, percent-encoded where needed.
std::string ToFileUrl(const std::filesystem::path& absolutePath);

}  // namespace platform
