// Resumable downloads of the HTTP client against a loopback server written byte for byte by the test,
// so that every answer a server may give to a range request (honest, ignoring the range, continuing
// from elsewhere, cut in the middle) can be sent as it is.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackServer.h"
#include "platform/crypto/Sha1.h"
#include "platform/http/HttpClient.h"
#include "platform/http/ResumeState.h"

namespace {

namespace fs = std::filesystem;
using platform::HttpClient;
using platform::WebRequestOptions;
using platform::WebRequestResult;

// What the server sends for one request: these bytes, then the connection closes. With `holdAfter`
// set, it sends that many bytes first and waits for Release() before the rest.
struct Answer {
    // Not explicit on purpose: Honest() returns braced strings such as `{Status(...) + body}`,
    // which need this constructor for the implicit conversion.
    Answer(std::string bytes, std::optional<std::size_t> holdAfter = std::nullopt)
        : bytes(std::move(bytes)), holdAfter(holdAfter) {}
    std::string bytes;
    // Counted from the first byte of the whole answer, status line and headers included, so a
    // caller holding after N body bytes must add the length of the head.
    std::optional<std::size_t> holdAfter;
};

// One connection at a time is read to its blank line and answered by `answer`; every request's head is
// kept.
class RawServer {
public:
    // `answer` runs on the connection threads, so whatever it captures by reference has to outlive
    // the server. The tests declare payloads and counters before the server for that reason.
    explicit RawServer(std::function<Answer(const std::string& head)> answer) : answer(std::move(answer)) {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The port in `address` is still 0, which makes the kernel choose a free one, and
        // getsockname reads the choice back. Listening starts before the constructor returns, so a
        // client may connect at once even if the accept thread has not run yet. If a step fails,
        // `port` stays 0.
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(listener, 16) == 0 &&
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            port = ntohs(address.sin_port);
        }
        thread = std::thread([this] { Serve(); });
    }
    // The order matters. Release() wakes an answer that is being held, the shutdown makes the
    // blocked accept fail, and the accept thread is joined before `connections` is read, because
    // that thread appends to it. Each connection thread ends only once the client has closed its
    // side, so the client has to go first; the tests get this by declaring it after the server.
    ~RawServer() {
        Release();
        ::shutdown(listener, SHUT_RDWR);
        ::close(listener);
        thread.join();
        for (auto& t : connections) t.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port) + "/file.ab"; }
    // A copy taken under the lock, since a connection thread may be appending at the same moment.
    std::vector<std::string> Heads() {
        std::lock_guard lock(mutex);
        return heads;
    }
    void Release() {
        std::lock_guard lock(mutex);
        // Stays set for good, so an answer that reaches its hold after this call goes straight on.
        released = true;
        changed.notify_all();
    }

private:
    void Serve() {
        for (;;) {
            const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            // The normal way out: the destructor's shutdown makes accept fail. Any other accept
            // error ends the loop as well.
            if (connection < 0) return;
            // Each connection gets its own thread, so one held in the middle of its answer does
            // not keep the next from being accepted.
            connections.emplace_back([this, connection] { Respond(connection); });
        }
    }
    void Respond(int connection) {
        std::string head;
        char buffer[4096];
        // The whole head is searched again after each read because the blank line may be split
        // between two reads. A client that closes early or sends 64 KiB without a blank line ends
        // the loop too, and what came so far is still recorded and answered.
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
            const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            head.append(buffer, static_cast<std::size_t>(n));
        }
        std::function<Answer(const std::string&)> respond;
        {
            std::lock_guard lock(mutex);
            // Recorded before anything is sent, so a test that has seen its answer finds the head
            // in Heads().
            heads.push_back(head);
            // The copy is called outside the lock, so a slow answer does not block Heads() or
            // Release(). Counters captured by reference, like `answered` in the tests, are still
            // shared between copies.
            respond = answer;
        }
        const Answer out = respond(head);
        // Without a hold, `first` is the full size and the second Send gets an empty view. The
        // outer min keeps a hold beyond the end within the bytes, as substr(first) below would
        // throw past it.
        const std::size_t first = std::min(out.holdAfter.value_or(out.bytes.size()), out.bytes.size());
        Send(connection, std::string_view(out.bytes).substr(0, first));
        if (out.holdAfter) {
            std::unique_lock lock(mutex);
            // Bounded, so a test that fails before calling Release() does not hang here: after 10
            // seconds the rest is sent anyway.
            changed.wait_for(lock, std::chrono::seconds(10), [this] { return released; });
        }
        Send(connection, std::string_view(out.bytes).substr(first));
        ::shutdown(connection, SHUT_WR);
        // The client has been told by the shutdown that no more is coming; now its remaining input
        // is read and dropped until it closes. Closing a socket with unread input can reset the
        // connection, and the client could then lose bytes already sent and see a different error
        // from the one under test.
        while (::recv(connection, buffer, sizeof buffer, 0) > 0) {
        }
        ::close(connection);
    }
    static void Send(int connection, std::string_view bytes) {
        for (std::size_t sent = 0; sent < bytes.size();) {
            // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a vanished
            // client into an error return instead of a SIGPIPE that would kill the test process;
            // giving up quietly is right, since some tests drop the client on purpose.
            const ssize_t n = ::send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return;
            sent += static_cast<std::size_t>(n);
        }
    }

    std::function<Answer(const std::string&)> answer;
    int listener = -1;
    int port = 0;
    std::thread thread;
    std::vector<std::thread> connections;  // accept thread only, joined at the end
    // Guards `heads` and `released`, and is held while `answer` is copied.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> heads;
    bool released = false;
};

// The value of header `name` in a request head ("" when absent).
std::string HeaderOf(const std::string& head, const std::string& name) {
    // The leading line break ties the name to the start of a line; without it, "Range" would also
    // be found inside "If-Range: ". The match is case-sensitive and expects exactly one space
    // after the colon.
    const std::string key = "\r\n" + name + ": ";
    const auto at = head.find(key);
    if (at == std::string::npos) return {};
    const auto start = at + key.size();
    return head.substr(start, head.find("\r\n", start) - start);
}

// Repeatable bytes that differ by seed: with seed 1 they start 71, 202, 77. The first term alone
// repeats every 256 bytes; `i / 997` shifts the pattern as it goes, so a file joined at a wrong
// offset shows up in its content and digest.
std::string Payload(std::size_t size, int seed = 1) {
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 131 + seed * 71 + i / 997) & 0xFF);
    return s;
}

std::string Digest(std::string_view bytes) { return platform::ToHex(platform::Sha1(bytes)); }

std::string ReadFile(const fs::path& p) {
    // A file that cannot be opened reads as an empty string, so this does not tell a missing file
    // from an empty one.
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}
void WriteFile(const fs::path& p, const std::string& bytes) {
    // The stream is a temporary, closed at the end of the statement, so the bytes can be read back
    // on the next line.
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// `headers` are lines without their line break. `length` is only what is announced: callers may
// send fewer bytes to imitate a cut. "Connection: close" fits RawServer, which answers one request
// per connection.
std::string Status(int code, const std::vector<std::string>& headers, std::size_t length) {
    std::string head = "HTTP/1.1 " + std::to_string(code) + " X\r\nConnection: close\r\n";
    for (const auto& h : headers) head += h + "\r\n";
    return head + "Content-Length: " + std::to_string(length) + "\r\n\r\n";
}

// A server that holds `bytes` under `validators` (ETag / Last-Modified header lines) and honours a
// range "bytes=N-" unless If-Range names something else.
Answer Honest(const std::string& head, const std::string& bytes, const std::vector<std::string>& validators) {
    const std::string range = HeaderOf(head, "Range");
    const std::string ifRange = HeaderOf(head, "If-Range");
    // Without If-Range the range is honoured unconditionally. With it, one validator line must
    // carry exactly that value: `ETag: "v1"` is compared from after its ": ", as `"v1"` with the
    // quotes.
    bool same = ifRange.empty();
    for (const auto& v : validators) same = same || v.substr(v.find(": ") + 2) == ifRange;
    if (range.rfind("bytes=", 0) == 0 && same) {
        // stoull stops at the dash, so "bytes=1000-" gives 1000. An end after the dash would be
        // ignored.
        const std::size_t from = std::stoull(range.substr(6));
        if (from >= bytes.size()) return {Status(416, {"Content-Range: bytes */" + std::to_string(bytes.size())}, 0)};
        auto headers = validators;
        // The last position is inclusive: for 307200 bytes asked from 1000, this reads "bytes
        // 1000-307199/307200" and the body has 306200 bytes.
        headers.push_back("Content-Range: bytes " + std::to_string(from) + "-" + std::to_string(bytes.size() - 1) + "/" +
                          std::to_string(bytes.size()));
        return {Status(206, headers, bytes.size() - from) + bytes.substr(from)};
    }
    return {Status(200, validators, bytes.size()) + bytes};
}

// Default for both Options() and StateFor(), so a state written by hand belongs to the request
// that follows. It is independent of the server's real URL, whose port changes with every
// RawServer.
const std::string kKey = "http://server/file.ab\nLISTED-DIGEST";
const std::vector<std::string> kStrong = {"ETag: \"v1\""};

class ResumableDownload : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name keep tests running in parallel apart; the removal below clears
        // what an earlier process with the same id may have left.
        dir = fs::temp_directory_path() /
              ("rz_resume_" + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path Target() const { return dir / "file.ab"; }
    // SetUp does not create the "parts" folder, so tests that start without a part also rely on
    // the client making it.
    fs::path Part() const { return dir / "parts" / "file.ab.part"; }
    fs::path State() const { return dir / "parts" / "file.ab.part.state"; }
    WebRequestOptions Options(const RawServer& server, const std::string& key = kKey) const {
        WebRequestOptions o;
        o.url = server.Url();
        o.downloadPath = Target();
        o.resumePartPath = Part();
        o.resumeKey = key;
        return o;
    }
    // A part of `bytes` kept by an earlier request, with `state` beside it.
    void Keep(const std::string& bytes, const std::string& state) {
        fs::create_directories(Part().parent_path());
        WriteFile(Part(), bytes);
        WriteFile(State(), state);
    }
    // Built with the client's own formatting and key digest, so a test can spoil one property,
    // such as key or length, and leave the rest valid.
    static std::string StateFor(const std::string& validator, std::uint64_t length, const std::string& key = kKey) {
        return platform::FormatResumeState({platform::KeyDigestOf(key), validator, length});
    }

    std::shared_ptr<platform::WebRequest> Run(HttpClient& client, WebRequestOptions options) {
        auto request = client.Send(std::move(options));
        // EXPECT, because ASSERT cannot be used in a function that returns a value. After a
        // timeout the unfinished request is still returned, and the caller's check of its state
        // fails too.
        EXPECT_TRUE(rztest::Drain(client, *request));
        return request;
    }

    fs::path dir;
};

TEST_F(ResumableDownload, ACutDownloadContinuesWhereItStoppedAndTheDigestCoversTheWholeFile) {
    const std::string bytes = Payload(300 * 1024);
    // The extremes are a part of a single byte and a part that lacks only the last one.
    const std::size_t kCuts[] = {1, 1000, 200 * 1024, bytes.size() - 1};
    for (const std::size_t cut : kCuts) {
        SCOPED_TRACE(cut);
        fs::remove_all(dir / "parts");
        int answered = 0;
        RawServer server([&](const std::string& head) {
            // Content-Length keeps announcing the full body after the resize below, which is how
            // the client can tell the early close from a finished download.
            Answer a = Honest(head, bytes, kStrong);
            // The first answer breaks off after `cut` bytes of its body.
            if (answered++ == 0) a.bytes.resize(a.bytes.find("\r\n\r\n") + 4 + cut);
            return a;
        });
        HttpClient client;
        auto first = Run(client, Options(server));
        EXPECT_EQ(first->State(), WebRequestResult::ConnectionError);
        EXPECT_EQ(fs::file_size(Part()), cut);
        EXPECT_TRUE(fs::exists(State()));
        // Dropping the request object must not clean up the part, as the second request depends on
        // it.
        first.reset();
        EXPECT_TRUE(fs::exists(Part())) << "a failed request keeps its part";

        auto second = Run(client, Options(server));
        ASSERT_EQ(second->State(), WebRequestResult::Success) << second->ErrorMessage();
        const auto heads = server.Heads();
        // Exactly two: the client must not retry by itself after the cut.
        ASSERT_EQ(heads.size(), 2u);
        EXPECT_EQ(HeaderOf(heads[0], "Range"), "");
        EXPECT_EQ(HeaderOf(heads[1], "Range"), "bytes=" + std::to_string(cut) + "-");
        EXPECT_EQ(HeaderOf(heads[1], "If-Range"), "\"v1\"");
        EXPECT_EQ(second->ResumedFrom(), cut);
        // Counts only what this request transferred, while the digest below covers the kept bytes
        // as well. With a cut at 1000, 306200 bytes are received for a file of 307200.
        EXPECT_EQ(second->ReceivedBytes(), bytes.size() - cut);
        EXPECT_EQ(second->DownloadSha1(), Digest(bytes));
        ASSERT_TRUE(second->TryCommitDownload().has_value());
        EXPECT_EQ(ReadFile(Target()), bytes);
        EXPECT_FALSE(fs::exists(Part()));
        EXPECT_FALSE(fs::exists(State()));
    }
}

// A part is continued only when its state is whole, was written for this key and still fits the file;
// a server's answer is taken only when it continues exactly that file. Everything else starts afresh
// (or, for an answer that cannot be taken, fails and leaves nothing to continue).
TEST_F(ResumableDownload, AKeptPartIsContinuedOnlyWhileEverythingStillFits) {
    const std::string bytes = Payload(200 * 1024);
    const std::string changed = Payload(200 * 1024 + 10, 2);
    const std::size_t kept = 50 * 1024;
    const std::string whole = std::to_string(bytes.size());
    const std::string date = "Sun, 03 Jan 2027 10:00:00 GMT";
    // Body and Content-Length are those of a correct continuation, 153600 bytes from 51200 on.
    // Only Content-Range and the extra headers vary, so a refusal has to come from them.
    const auto partial = [&](const std::string& range, const std::vector<std::string>& extra = {}) {
        auto headers = extra;
        headers.push_back("Content-Range: " + range);
        return Answer{Status(206, headers, bytes.size() - kept) + bytes.substr(kept)};
    };
    struct Case {
        const char* name;
        std::string state;
        std::string part;
        std::function<Answer(const std::string&)> answer;
        std::string rangeAsked;  // "" when none
        WebRequestResult result;
        std::uint64_t resumedFrom;
        std::string content;  // of the finished file; "" for a failure
        // Part and state are expected to share one fate, so this single flag is checked against
        // both files.
        bool partKept;        // after a failure
        std::uint64_t maxBodyBytes;  // 0: the client's default
    };
    const std::string askKept = "bytes=" + std::to_string(kept) + "-";
    // The rows are positional and follow the field order of Case. A part that is already whole
    // asks for its last byte again, "bytes=204799-", because a range starting at 204800 would be
    // answered with 416. In the body limit row the 153600 bytes still to come would fit under
    // 204799, but the kept 51200 count too. The part longer than its file has 51200 bytes against
    // a recorded length of 51199.
    const Case cases[] = {
        {"fits", StateFor("\"v1\"", bytes.size()), bytes.substr(0, kept),
         [&](const std::string& h) { return Honest(h, bytes, kStrong); }, askKept, WebRequestResult::Success, kept, bytes,
         false, 0},
        {"a date for a validator", StateFor(date, bytes.size()), bytes.substr(0, kept),
         [&](const std::string& h) { return Honest(h, bytes, {"Last-Modified: " + date}); }, askKept,
         WebRequestResult::Success, kept, bytes, false, 0},
        {"the server ignores ranges", StateFor("\"v1\"", bytes.size()), bytes.substr(0, kept),
         [&](const std::string&) { return Answer{Status(200, kStrong, bytes.size()) + bytes}; }, askKept,
         WebRequestResult::Success, 0, bytes, false, 0},
        {"the file changed on the server", StateFor("\"v1\"", bytes.size()), bytes.substr(0, kept),
         [&](const std::string& h) { return Honest(h, changed, {"ETag: \"v2\""}); }, askKept, WebRequestResult::Success,
         0, changed, false, 0},
        {"the part is whole already", StateFor("\"v1\"", bytes.size()), bytes,
         [&](const std::string& h) { return Honest(h, bytes, kStrong); }, "bytes=" + std::to_string(bytes.size() - 1) + "-",
         WebRequestResult::Success, bytes.size() - 1, bytes, false, 0},
        {"a 206 from elsewhere", StateFor("\"v1\"", bytes.size()), bytes.substr(0, kept),
         [&](const std::string&) {
             // Gives "bytes 51190-204789/204800": the span is still 153600 bytes long, matching
             // the body, so only its start gives it away.
             return partial("bytes " + std::to_string(kept - 10) + "-" + std::to_string(bytes.size() - 11) + "/" + whole);
         },
         askKept, WebRequestResult::DataProcessingError, 0, "", false, 0},
        {"a 206 of another length", StateFor("\"v1\"", bytes.size()), bytes.substr(0, kept),
         [&](const std::string&) {
             // The start is the one asked for, but the total is 204801 where the state recorded
             // 204800.
             return partial("bytes " + std::to_string(kept) + "-" + std::to_string(bytes.size()) + "/" +
                            std::to_string(bytes.size() + 1));
         },
         askKept, WebRequestResult::DataProcessingError, 0, "", false, 0},
        {"a 206 without a range", StateFor("\"v1\"", bytes.size()), bytes.substr(0, kept),
         [&](const std::string&) { return partial("bytes */" + whole); }, askKept, WebRequestResult::DataProcessingError,
         0, "", false, 0},
        {"a 206 naming another validator", StateFor("\"v1\"", bytes.size()), bytes.substr(0, kept),
         [&](const std::string&) {
             // The range is exactly right here; the ETag alone shows that the bytes belong to
             // another version of the file.
             return partial("bytes " + std::to_string(kept) + "-" + std::to_string(bytes.size() - 1) + "/" + whole,
                            {"ETag: \"v2\""});
         },
         askKept, WebRequestResult::DataProcessingError, 0, "", false, 0},
        {"416", StateFor("\"v1\"", bytes.size()), bytes.substr(0, kept),
         [&](const std::string&) { return Answer{Status(416, {"Content-Range: bytes */10"}, 0)}; }, askKept,
         WebRequestResult::ProtocolError, 0, "", false, 0},
        {"503", StateFor("\"v1\"", bytes.size()), bytes.substr(0, kept),
         [&](const std::string&) { return Answer{Status(503, {}, 4) + "busy"}; }, askKept, WebRequestResult::ProtocolError,
         0, "", true, 0},
        {"the whole file would pass the body limit", StateFor("\"v1\"", bytes.size()), bytes.substr(0, kept),
         [&](const std::string& h) { return Honest(h, bytes, kStrong); }, askKept, WebRequestResult::DataProcessingError,
         0, "", false, bytes.size() - 1},
        {"kept for another key", StateFor("\"v1\"", bytes.size(), "another"), bytes.substr(0, kept),
         [&](const std::string& h) { return Honest(h, bytes, kStrong); }, "", WebRequestResult::Success, 0, bytes, false, 0},
        {"a damaged state", StateFor("\"v1\"", bytes.size()).substr(0, 30), bytes.substr(0, kept),
         [&](const std::string& h) { return Honest(h, bytes, kStrong); }, "", WebRequestResult::Success, 0, bytes, false, 0},
        {"a part longer than its file", StateFor("\"v1\"", kept - 1), bytes.substr(0, kept),
         [&](const std::string& h) { return Honest(h, bytes, kStrong); }, "", WebRequestResult::Success, 0, bytes, false, 0},
        {"an empty part", StateFor("\"v1\"", bytes.size()), "",
         [&](const std::string& h) { return Honest(h, bytes, kStrong); }, "", WebRequestResult::Success, 0, bytes, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a clean start: a success leaves the target behind, and the 503 case
        // leaves its part and state.
        fs::remove_all(dir / "parts");
        fs::remove(Target());
        Keep(c.part, c.state);
        RawServer server(c.answer);
        HttpClient client;
        auto options = Options(server);
        options.maxBodyBytes = c.maxBodyBytes;
        auto request = Run(client, options);
        // One request per case: neither a refused answer nor a discarded part may lead to a second
        // attempt within the same Run().
        ASSERT_EQ(server.Heads().size(), 1u);
        EXPECT_EQ(HeaderOf(server.Heads()[0], "Range"), c.rangeAsked);
        EXPECT_EQ(request->State(), c.result) << request->ErrorMessage();
        if (c.result == WebRequestResult::Success) {
            EXPECT_EQ(request->ResumedFrom(), c.resumedFrom);
            EXPECT_EQ(request->DownloadSha1(), Digest(c.content));
            ASSERT_TRUE(request->TryCommitDownload().has_value());
            EXPECT_EQ(ReadFile(Target()), c.content);
        } else {
            EXPECT_EQ(fs::exists(Part()), c.partKept);
            EXPECT_EQ(fs::exists(State()), c.partKept);
            if (c.partKept) {
                // The body of the error answer, "busy", must not have been appended to the part.
                EXPECT_EQ(ReadFile(Part()), c.part);
            }
        }
    }
}

// Each answer stops after 1000 body bytes. Since it could not be checked later that the rest
// belongs to the same file, neither part nor state may remain, and the second request must ask for
// the whole file.
TEST_F(ResumableDownload, AnAnswerWithoutAStrongValidatorOrALengthIsNeverContinued) {
    const std::string bytes = Payload(100 * 1024);
    struct Case {
        const char* name;
        std::string head;
    };
    const Case cases[] = {
        {"no validator", Status(200, {}, bytes.size())},
        {"a weak ETag", Status(200, {"ETag: W/\"v1\""}, bytes.size())},
        {"no length", "HTTP/1.1 200 OK\r\nConnection: close\r\nETag: \"v1\"\r\n\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir / "parts");
        RawServer server([&](const std::string&) { return Answer(c.head + bytes.substr(0, 1000)); });
        HttpClient client;
        auto cut = Run(client, Options(server));
        if (std::string(c.name) == "no length") {
            // Without a length the close ends the body: a complete, if short, answer.
            EXPECT_EQ(cut->State(), WebRequestResult::Success);
            // Dropped without a commit, before the checks below, so they see what an abandoned
            // success leaves on disk.
            cut.reset();
        } else {
            EXPECT_EQ(cut->State(), WebRequestResult::ConnectionError);
        }
        EXPECT_FALSE(fs::exists(Part()));
        EXPECT_FALSE(fs::exists(State()));
        // The result is ignored, as the server cuts this answer in the same way; only the head it
        // sent matters.
        Run(client, Options(server));
        EXPECT_EQ(HeaderOf(server.Heads().back(), "Range"), "");
    }
}

TEST_F(ResumableDownload, TwoRequestsForOnePartNeverShareIt) {
    const std::string bytes = Payload(256 * 1024);
    RawServer server([&](const std::string& head) { return Honest(head, bytes, kStrong); });
    HttpClient client;
    // Both are sent before either is polled, so they compete for the same part path while both are
    // unfinished.
    auto a = client.Send(Options(server));
    auto b = client.Send(Options(server));
    ASSERT_TRUE(rztest::Drain(client, *a));
    ASSERT_TRUE(rztest::Drain(client, *b));
    ASSERT_EQ(a->State(), WebRequestResult::Success) << a->ErrorMessage();
    ASSERT_EQ(b->State(), WebRequestResult::Success) << b->ErrorMessage();
    EXPECT_EQ(a->DownloadSha1(), Digest(bytes));
    EXPECT_EQ(b->DownloadSha1(), Digest(bytes));
    // One holds the part; the other went to a temporary file of its own.
    EXPECT_EQ((a->TemporaryFile() == Part()) + (b->TemporaryFile() == Part()), 1);
    EXPECT_NE(a->TemporaryFile(), b->TemporaryFile());
    ASSERT_TRUE(a->TryCommitDownload().has_value());
    // The second commit finds the target already there and must replace it rather than fail.
    ASSERT_TRUE(b->TryCommitDownload().has_value());
    EXPECT_EQ(ReadFile(Target()), bytes);
}

TEST_F(ResumableDownload, APlantedLinkAtThePartIsNeverWrittenThrough) {
    const std::string bytes = Payload(64 * 1024);
    fs::create_directories(Part().parent_path());
    WriteFile(dir / "outside", "precious");
    // The state written next is valid for this file, and the link's target is not empty, so the
    // link itself is the only reason not to continue.
    fs::create_symlink(dir / "outside", Part());
    WriteFile(State(), StateFor("\"v1\"", bytes.size()));
    RawServer server([&](const std::string& head) { return Honest(head, bytes, kStrong); });
    HttpClient client;
    auto request = Run(client, Options(server));
    ASSERT_EQ(request->State(), WebRequestResult::Success) << request->ErrorMessage();
    EXPECT_EQ(HeaderOf(server.Heads()[0], "Range"), "");
    EXPECT_NE(request->TemporaryFile(), Part());
    ASSERT_TRUE(request->TryCommitDownload().has_value());
    EXPECT_EQ(ReadFile(Target()), bytes);
    EXPECT_EQ(ReadFile(dir / "outside"), "precious");
}

// The app killed in the middle of a download: the client goes away with the transfer under way. What
// arrived stays, and the next process continues from there.
TEST_F(ResumableDownload, AClientGoneInTheMiddleLeavesAPartTheNextOneContinues) {
    const std::string bytes = Payload(400 * 1024);
    const std::size_t held = 150 * 1024;
    int answered = 0;
    RawServer server([&](const std::string& head) {
        Answer a = Honest(head, bytes, kStrong);
        // The position of the blank line plus 4 is the length of the head, so exactly `held` body
        // bytes go out and the part can settle at that size. Only the first answer is held.
        if (answered++ == 0) a.holdAfter = a.bytes.find("\r\n\r\n") + 4 + held;
        return a;
    });
    {
        HttpClient gone;
        auto request = gone.Send(Options(server));
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // The part may not exist yet. On an error file_size returns the largest possible value,
        // which would end the wait below at once, so it is turned into 0.
        const auto size = [&] {
            std::error_code ec;
            const auto n = fs::file_size(Part(), ec);
            return ec ? 0 : n;
        };
        while (size() < held && std::chrono::steady_clock::now() < until) {
            gone.Poll(std::chrono::milliseconds(10));
        }
        // The exact size shows that received bytes reach the file while the transfer is running,
        // not only at its end. Leaving the block then destroys the request and its client in the
        // middle of the body.
        ASSERT_EQ(fs::file_size(Part()), held);
    }
    // Lets the first connection's thread go on; its remaining bytes are for a client that is gone,
    // and Send simply stops at an error.
    server.Release();
    HttpClient next;
    auto request = Run(next, Options(server));
    ASSERT_EQ(request->State(), WebRequestResult::Success) << request->ErrorMessage();
    EXPECT_EQ(request->ResumedFrom(), held);
    EXPECT_EQ(request->DownloadSha1(), Digest(bytes));
}

TEST(ResumeState, ReadsOnlyWhatItWrites) {
    // 40 characters is the length of a SHA-1 digest in hex, which the key digest must have.
    const std::string good = platform::FormatResumeState({std::string(40, 'A'), "\"v1\"", 123});
    const auto parsed = platform::ParseResumeState(good);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->validator, "\"v1\"");
    EXPECT_EQ(parsed->length, 123u);
    struct Case {
        const char* name;
        std::string text;
    };
    // Cutting one character removes just the final line break, and even that is refused: otherwise
    // a length of 123 cut down to 12 would pass for a valid number. Several rows push bad values
    // through FormatResumeState, and parsing what comes out must fail.
    const Case refused[] = {
        {"empty", ""},
        {"cut short", good.substr(0, good.size() - 1)},
        {"another header", "redizad-resume 2" + good.substr(good.find('\n'))},
        {"a short key digest", platform::FormatResumeState({std::string(39, 'A'), "\"v1\"", 123})},
        {"no validator", platform::FormatResumeState({std::string(40, 'A'), "", 123})},
        {"a validator with a control character", platform::FormatResumeState({std::string(40, 'A'), "\"v\x01\"", 123})},
        {"a validator too long", platform::FormatResumeState({std::string(40, 'A'), std::string(600, 'v'), 123})},
        {"length 0", platform::FormatResumeState({std::string(40, 'A'), "\"v1\"", 0})},
        {"a length that is not a number", good.substr(0, good.rfind("123")) + "12x\n"},
        {"a line more", good + "more\n"},
        {"too long", good + std::string(5000, '\n')},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(platform::ParseResumeState(c.text));
    }
}

TEST(ResumeState, ContentRangesAndValidators) {
    struct Range {
        const char* text;
        bool ok;
        std::uint64_t first, last, length;
    };
    // Positions are inclusive, so "0-0/1" is one byte and the last position must stay below the
    // length: 10-99 fits 100, 10-100 does not. Spaces around the text are accepted. An unknown
    // length or span is refused, and so is a number too large for 64 bits, which must not wrap
    // round.
    const Range ranges[] = {
        {"bytes 10-99/100", true, 10, 99, 100},
        {" bytes 0-0/1 ", true, 0, 0, 1},
        {"bytes 10-99/*", false, 0, 0, 0},
        {"bytes */100", false, 0, 0, 0},
        {"bytes 10-100/100", false, 0, 0, 0},
        {"bytes 20-10/100", false, 0, 0, 0},
        {"bytes -10-99/100", false, 0, 0, 0},
        {"items 10-99/100", false, 0, 0, 0},
        {"bytes 10-99/99999999999999999999999", false, 0, 0, 0},
    };
    for (const auto& r : ranges) {
        SCOPED_TRACE(r.text);
        const auto parsed = platform::ParseContentRange(r.text);
        // ASSERT rather than EXPECT, because the values are read through `parsed` below.
        ASSERT_EQ(parsed.has_value(), r.ok);
        if (!r.ok) continue;
        EXPECT_EQ(parsed->first, r.first);
        EXPECT_EQ(parsed->last, r.last);
        EXPECT_EQ(parsed->length, r.length);
    }
    using platform::ValidatorOf;
    // The name is written in lower case here, so header names are matched without regard to case.
    // A strong ETag is preferred to the date, a weak one is passed over for it, and an empty
    // result means there is nothing to continue by.
    EXPECT_EQ(ValidatorOf({{"etag", "\"a\""}, {"Last-Modified", "date"}}), "\"a\"");
    EXPECT_EQ(ValidatorOf({{"ETag", "W/\"a\""}, {"Last-Modified", "date"}}), "date");
    EXPECT_EQ(ValidatorOf({{"ETag", "W/\"a\""}}), "");
    EXPECT_EQ(ValidatorOf({}), "");
}

}  // namespace
