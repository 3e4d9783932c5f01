/*
 * Exercises HttpClient end to end against an HTTP server on the loopback interface. The fixture
 * registers routes that echo, stream, stall, redirect or fail; a test builds a WebRequestOptions,
 * sends it and polls with Drain until the request is done, then checks state, body, files and
 * digests. Route handlers run on the server's threads while the test body runs on its own, so the
 * two sides meet through the fixture's mutex and its condition variable. Outcomes and callbacks
 * arrive through the client's Poll, so a test that stops polling sees no result, even when the
 * bytes have already travelled.
 */
#include "platform/http/HttpClient.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>

#include "LoopbackServer.h"
#include "platform/crypto/Sha1.h"

namespace {

namespace fs = std::filesystem;
using platform::HttpClient;
using platform::WebRequestOptions;
using platform::WebRequestResult;
using rztest::Drain;

// The i * 7 term alone repeats every 256 bytes, so a block lost or repeated at that size would go
// unseen. Adding i / 1000 breaks the repetition: byte 0 is 0, while byte 1024 is 7168 + 1, which
// is 1 once cut to eight bits. The 256 KiB size matters to the tests too, as it makes exactly
// sixteen pieces of 16 KiB.
std::string StreamPayload() {
    std::string s(256 * 1024, '\0');
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>(i * 7 + i / 1000);
    return s;
}

// Must stay a multiple of nothing in particular, but far above what the kernel buffers for a
// socket, or ServerSent(kLargeBytes) would no longer prove that the client had read anything. With
// pieces of at most 64 KiB it takes at least 384 writes.
constexpr std::size_t kLargeBytes = 24 * 1024 * 1024;
// Bytes [offset, offset + length) of the large payload: position-dependent, so a lost, repeated or
// reordered piece shows.
std::string LargeChunk(std::size_t offset, std::size_t length) {
    std::string s(length, '\0');
    for (std::size_t i = 0; i < length; ++i) {
        const std::size_t at = offset + i;
        // Computed from the absolute position, so the server's many small pieces and a test's
        // single LargeChunk(0, kLargeBytes) agree byte for byte. The shifted terms make
        // neighbouring blocks differ: position 0 gives 0, position 256 gives 0 ^ 1 = 1, where the
        // low byte alone would give 0 twice.
        s[i] = static_cast<char>(at ^ (at >> 8) ^ (at >> 16));
    }
    return s;
}

// A file that is missing or cannot be opened reads as an empty string, just like an empty file.
// Where the difference matters, a test must also ask fs::exists. Binary mode keeps the bytes as
// they are on disk.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Holds the server, a client with default settings and a scratch folder for one test. Google Test
// builds a new fixture object per test, so counters and flags start fresh each time, though not
// between the cases looped over inside one test.
class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep test processes that run at the same time out of
        // each other's folders. Some tests count the entries in this folder, so a stray file would
        // make them fail; that is also why leftovers are removed first.
        dir = fs::temp_directory_path() / ("rz_http_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);

        auto& s = *server;
        s.Get("/hello", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex);
            // Recorded in order of arrival. A test that reads this by index has to finish one
            // request before it sends the next.
            seenConnection.push_back(req.get_header_value("Connection"));
            res.set_header("X-Test", "yes");
            res.set_content("hello", "text/plain");
        });
        s.Post("/form", [](const httplib::Request& req, httplib::Response& res) {
            // Answers with the content type and three decoded fields joined by bars. A field that
            // was not sent reads as empty, so a form with only a=again comes back as the type
            // followed by "|again||".
            res.set_content(req.get_header_value("Content-Type") + "|" + req.get_param_value("a") + "|" +
                                req.get_param_value("b") + "|" + req.get_param_value("\xE4\xB8\xAD"),
                            "text/plain");
        });
        s.Get("/stream", [](const httplib::Request&, httplib::Response& res) {
            // The provider runs after this handler has returned, so the payload is held by a
            // shared pointer that the lambda copies; a local string would be gone by the first
            // piece.
            auto payload = std::make_shared<std::string>(StreamPayload());
            res.set_chunked_content_provider("application/octet-stream",
                                             [payload](std::size_t offset, httplib::DataSink& sink) {
                                                 // The offset counts the bytes written so far.
                                                 // Sixteen calls send 16 KiB each, and the
                                                 // seventeenth finds offset 262144 equal to the size
                                                 // and ends the chunked body. Without done() the
                                                 // client would wait for more chunks.
                                                 if (offset >= payload->size()) {
                                                     sink.done();
                                                     return true;
                                                 }
                                                 std::size_t n = std::min<std::size_t>(16 * 1024, payload->size() - offset);
                                                 return sink.write(payload->data() + offset, n);
                                             });
        });
        // Large enough to outgrow the socket buffers: it is sent only as fast as the client reads.
        s.Get("/large", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(kLargeBytes, "application/octet-stream",
                                     [this](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                         const std::string chunk = LargeChunk(offset, std::min<std::size_t>(length, 64 * 1024));
                                         // The write blocks while the client is not reading, so it
                                         // is made without the mutex; otherwise a stalled client
                                         // would also block ServerSent and TearDown. Returning
                                         // false after a failed write ends this answer and leaves
                                         // largeSent at the last piece that went out.
                                         if (!sink.write(chunk.data(), chunk.size())) return false;
                                         std::lock_guard lock(mutex);
                                         // Set from the offset, not added up, so it reads as the
                                         // progress of the latest /large answer. The last piece
                                         // brings it to kLargeBytes exactly.
                                         largeSent = offset + chunk.size();
                                         released.notify_all();
                                         return true;
                                     });
        });
        s.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock lock(mutex);
            // Waiting gives up the mutex, so other routes and the test can go on. The answer comes
            // when release is set or after ten seconds, far later than the timeouts used by the
            // tests that call this route.
            released.wait_for(lock, std::chrono::seconds(10), [this] { return release; });
            res.set_content("late", "text/plain");
        });
        s.Get("/held", [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock lock(mutex);
            ++concurrent;
            // The highest count is kept because the current one could already have dropped by the
            // time a test looks. Both counters change under the mutex, which wait_for gives up
            // below; that is what lets further handlers enter and be counted.
            maxConcurrent = std::max(maxConcurrent, concurrent);
            released.notify_all();
            released.wait_for(lock, std::chrono::seconds(10), [this] { return release; });
            --concurrent;
            res.set_content("held", "text/plain");
        });
        s.Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            // The wanted status is part of the path, so /status/404 answers 404 with the body
            // "boom 404". A 204 has no body in HTTP, so tests use /status/204 as the empty answer
            // despite the text set here.
            res.status = std::stoi(req.matches[1]);
            res.set_content("boom " + std::string(req.matches[1]), "text/plain");
        });
        // Announces 8 MiB and would send it; a limited request must refuse it before reading any.
        s.Get("/announced", [](const httplib::Request&, httplib::Response& res) {
            // The total size given here goes out as Content-Length before any of the body, unlike
            // the chunked /stream, whose length the client learns only by reading it.
            res.set_content_provider(8 * 1024 * 1024, "application/octet-stream",
                                     [](std::size_t, std::size_t length, httplib::DataSink& sink) {
                                         const std::string chunk(std::min<std::size_t>(length, 64 * 1024), 'a');
                                         return sink.write(chunk.data(), chunk.size());
                                     });
        });
        // Which connection each request came on: its client port.
        s.Get("/port", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex);
            // A TCP connection keeps its client port for life, so the number of distinct ports
            // among the requests is the number of connections they used.
            clientPorts.push_back(req.remote_port);
            res.set_content("port", "text/plain");
        });
        // One byte every 50 ms: alive, but far below any useful speed.
        s.Get("/trickle", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream", [this](std::size_t offset, httplib::DataSink& sink) {
                std::unique_lock lock(mutex);
                // Ends by itself after 400 bytes, about twenty seconds at one byte per 50 ms, so a
                // client that never gives up still gets an end. Setting release ends it sooner.
                if (release || offset >= 400) {
                    sink.done();
                    return true;
                }
                released.wait_for(lock, std::chrono::milliseconds(50), [this] { return release; });
                // The write may block, so the mutex is given up first; holding it would stall the
                // other routes and the release in TearDown.
                lock.unlock();
                return sink.write("t", 1);
            });
        });
        s.Get("/to-hello", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/hello"); });
        // Points at the local file system to check that a redirect cannot turn a network request
        // into a file read. The file itself need not exist, as the request has to fail before
        // opening it.
        s.Get("/to-file", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("file:///etc/hostname"); });
        // Kept connections serve any number of requests (the library's default closes after five), each
        // answer without waiting for the acknowledgement of its headers.
        s.set_keep_alive_max_count(100000);
        s.set_tcp_nodelay(true);
        // Started last, so no request can meet a route or a connection setting that is not there
        // yet.
        server.Start();
    }

    void TearDown() override {
        {
            // The flag changes under the mutex so that a handler which has just checked it, but is
            // not asleep yet, cannot miss the wake-up. The lock ends before the notification, so
            // woken handlers can take it straight away.
            std::lock_guard lock(mutex);
            release = true;
        }
        released.notify_all();
        // Comes after the release, since handlers parked in /slow or /held would otherwise sit out
        // their ten seconds. The folder goes last; by now the requests local to the test body are
        // gone, along with the uncommitted temporary files they owned.
        server.Stop();
        fs::remove_all(dir);
    }

    std::string Url(const std::string& path) { return server.Url("http", path); }
    // The streamed payload, downloaded into `target`.
    WebRequestOptions StreamInto(const fs::path& target) {
        // Returned by value, so a test can add limits or point the url at another route and keep
        // the same download target.
        WebRequestOptions o;
        o.url = Url("/stream");
        o.downloadPath = target;
        return o;
    }

    // Members are destroyed in reverse order, so the mutex, the condition variable and the
    // counters go before the server. Handlers use them, which is why the server has to be stopped
    // in TearDown while they still exist.
    rztest::Loopback<httplib::Server> server{std::make_unique<httplib::Server>()};
    HttpClient client;
    fs::path dir;
    // Guards release, seenConnection, clientPorts, concurrent, maxConcurrent and largeSent, which
    // the server's threads and the test thread share.
    std::mutex mutex;
    // Waiters sleep on it for different reasons: handlers for release, ServerSent for largeSent.
    // It therefore needs notify_all, as notify_one could wake a thread whose condition still does
    // not hold and leave the right one asleep.
    std::condition_variable released;
    // Goes from false to true once and is never set back within a test. After that /slow and /held
    // answer at once, because their wait finds the condition already met.
    bool release = false;
    std::vector<std::string> seenConnection;
    std::vector<int> clientPorts;
    int concurrent = 0;
    int maxConcurrent = 0;
    std::size_t largeSent = 0;

    // Waits, without polling the client, until the server has sent `bytes` of the large payload.
    bool ServerSent(std::size_t bytes, std::chrono::seconds limit = std::chrono::seconds(20)) {
        std::unique_lock lock(mutex);
        // Gives false when the limit passes first. largeSent is not reset, so after one complete
        // /large download a second call in the same test would return at once and prove nothing.
        return released.wait_for(lock, limit, [&] { return largeSent >= bytes; });
    }
};

TEST_F(HttpClientTest, GetDeliversBodyStatusAndHeadersOnThePollingThread) {
    int completions = 0;
    std::thread::id completedOn;
    WebRequestOptions o;
    o.url = Url("/hello");
    o.onCompleted = [&](platform::WebRequest& r) {
        ++completions;
        completedOn = std::this_thread::get_id();
        EXPECT_TRUE(r.IsDone());
    };
    // The answer may reach the client's own thread within moments on loopback, yet the request
    // must still look unfinished, because its state changes only when this thread polls.
    auto r = client.Send(o);
    EXPECT_FALSE(r->IsDone());
    EXPECT_EQ(completions, 0);  // nothing happens outside Poll
    ASSERT_TRUE(Drain(client, *r));
    EXPECT_EQ(r->State(), WebRequestResult::Success) << r->ErrorMessage();
    EXPECT_EQ(r->StatusCode(), 200);
    EXPECT_EQ(r->StatusMessage(), "OK");
    EXPECT_EQ(r->Body(), "hello");
    // The server sent the name as X-Test; the lookup has to ignore case, as HTTP header names do.
    EXPECT_EQ(r->ResponseHeader("x-TEST"), "yes");
    EXPECT_TRUE(r->ErrorMessage().empty());
    EXPECT_EQ(completions, 1);
    // Set only inside the handler, so equality shows that the completion ran on the thread that
    // polls and not on the one that moves the bytes.
    EXPECT_EQ(completedOn, std::this_thread::get_id());
    EXPECT_EQ(client.ActiveCount(), 0u);

    // Redirects are followed; the final answer counts.
    auto redirected = client.Get(Url("/to-hello"));
    ASSERT_TRUE(Drain(client, *redirected));
    EXPECT_EQ(redirected->State(), WebRequestResult::Success);
    EXPECT_EQ(redirected->Body(), "hello");
}

// Every kind of transfer (started, with headers and a form, unstarted) is released by a client that
// goes before its first poll; LSan checks that nothing is left.
TEST_F(HttpClientTest, AClientDestroyedBeforeItsFirstPollReleasesItsTransfers) {
    std::vector<std::shared_ptr<platform::WebRequest>> requests;
    {
        // Destroyed at the closing brace with no Poll in between, so its destructor alone has to
        // settle the four requests. The vector outside keeps the request objects alive, which
        // makes their final state readable afterwards.
        HttpClient local;
        WebRequestOptions withHeaders;
        withHeaders.url = Url("/hello");
        withHeaders.headers = {{"X-One", "1"}, {"X-Two", "2"}};
        requests.push_back(local.Send(withHeaders));
        requests.push_back(local.PostForm(Url("/form"), {{"a", "1"}, {"b", "2"}}));
        requests.push_back(local.Send(StreamInto(dir / "never")));
        requests.push_back(local.Get("ftp://127.0.0.1/refused"));  // never started
        // The ftp request counts as well: one that cannot start stays active until a Poll or the
        // destructor ends it.
        EXPECT_EQ(local.ActiveCount(), requests.size());
    }
    for (const auto& r : requests) {
        SCOPED_TRACE(r->Url());
        EXPECT_EQ(r->State(), WebRequestResult::Aborted);
    }
    EXPECT_FALSE(fs::exists(dir / "never"));
}

TEST_F(HttpClientTest, KeepAliveIsOffUnlessARequestOptsIn) {
    {
        HttpClient local;  // gone before the server stops, so it holds no idle connection
        auto closing = local.Get(Url("/hello"));
        // The first request must be finished before the second is sent, or the order in
        // seenConnection would be open.
        ASSERT_TRUE(Drain(local, *closing));
        WebRequestOptions o;
        o.url = Url("/hello");
        o.keepAlive = true;
        auto keeping = local.Send(o);
        ASSERT_TRUE(Drain(local, *keeping));
    }
    std::lock_guard lock(mutex);
    ASSERT_EQ(seenConnection.size(), 2u);
    EXPECT_EQ(seenConnection[0], "close");
    // Checked as "not close" because a client may ask for a kept connection by naming keep-alive
    // or by leaving the header out; HTTP/1.1 treats both alike.
    EXPECT_NE(seenConnection[1], "close");
}

TEST_F(HttpClientTest, AtMostEightConnectionsPerHostTheRestWait) {
    std::vector<std::shared_ptr<platform::WebRequest>> requests;
    // Eleven requests are the eight allowed plus three that have to queue. Their timeout of 20
    // seconds is longer than the ten the first loop may take, so the queued ones do not expire
    // while they wait.
    for (int i = 0; i < 11; ++i) requests.push_back(client.Get(Url("/held"), 20));
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    auto serverHolds = [this](int n) {
        std::lock_guard lock(mutex);
        return concurrent >= n;
    };
    while (!serverHolds(8) && std::chrono::steady_clock::now() < deadline) client.Poll(std::chrono::milliseconds(10));
    // Give a ninth connection a fair chance to appear before looking (bounded, loopback only).
    for (int i = 0; i < 20; ++i) client.Poll(std::chrono::milliseconds(10));
    {
        std::lock_guard lock(mutex);
        // Reads the highest count, so a ninth connection that came and went during the extra polls
        // would still show.
        EXPECT_EQ(maxConcurrent, 8);
        // Frees the eight parked handlers. The three requests still queued find the flag already
        // set and are answered without waiting.
        release = true;
    }
    released.notify_all();
    for (const auto& r : requests) {
        ASSERT_TRUE(Drain(client, *r));
        EXPECT_EQ(r->State(), WebRequestResult::Success) << r->ErrorMessage();
    }
}

TEST_F(HttpClientTest, ACompletionHandlerMaySendTheNextRequest) {
    std::vector<std::string> bodies;
    std::shared_ptr<platform::WebRequest> second;
    WebRequestOptions o;
    o.url = Url("/hello");
    o.onCompleted = [&](platform::WebRequest& first) {
        bodies.push_back(first.Body());
        // Sends from inside a callback, so from within the Poll that is delivering the first
        // request. The client must cope with a new request joining its list at that point. The
        // pointer is kept outside the lambda so that the test can drain it.
        second = client.PostForm(Url("/form"), {{"a", "again"}});
    };
    auto first = client.Send(o);
    ASSERT_TRUE(Drain(client, *first));
    ASSERT_TRUE(second);
    ASSERT_TRUE(Drain(client, *second));
    EXPECT_EQ(bodies, std::vector<std::string>{"hello"});
    EXPECT_EQ(second->Body(), "application/x-www-form-urlencoded|again||");
}

TEST_F(HttpClientTest, PostSendsUrlEncodedFields) {
    // The values hold the characters that carry meaning in a form: a bare & would split the field,
    // = would end its name, + would decode to a space and % would start an escape. The last pair
    // checks that field names are encoded too, with UTF-8 bytes. The server decodes before
    // echoing, so the original text must come back.
    auto r = client.PostForm(Url("/form"), {{"a", "1 & 2 = 3"}, {"b", "x+y/%z"}, {"\xE4\xB8\xAD", "\xE6\x96\x87"}});
    ASSERT_TRUE(Drain(client, *r));
    ASSERT_EQ(r->State(), WebRequestResult::Success) << r->ErrorMessage();
    EXPECT_EQ(r->Body(), "application/x-www-form-urlencoded|1 & 2 = 3|x+y/%z|\xE6\x96\x87");
}

TEST_F(HttpClientTest, StreamedDownloadDeliversFragmentsAsTheyArriveOnThePollingThread) {
    const auto pollingThread = std::this_thread::get_id();
    std::string received;
    int fragments = 0;
    bool allOnPollingThread = true;
    WebRequestOptions o;
    o.url = Url("/stream");
    o.onFragment = [&](std::span<const std::byte> bytes) {
        ++fragments;
        allOnPollingThread = allOnPollingThread && std::this_thread::get_id() == pollingThread;
        received.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        // True asks for more; false would end the request as a data processing error.
        return true;
    };
    auto r = client.Send(o);
    ASSERT_TRUE(Drain(client, *r));
    ASSERT_EQ(r->State(), WebRequestResult::Success) << r->ErrorMessage();
    EXPECT_EQ(received, StreamPayload());
    // One single fragment would mean that the body had been collected first and handed over at the
    // end.
    EXPECT_GT(fragments, 1);
    EXPECT_TRUE(allOnPollingThread);
    EXPECT_TRUE(r->Body().empty());  // streamed, not kept
    EXPECT_EQ(r->ReceivedBytes(), StreamPayload().size());
}

TEST_F(HttpClientTest, AFragmentHandlerThatRefusesStopsTheRequest) {
    int fragments = 0;
    WebRequestOptions o;
    o.url = Url("/stream");
    // The first call makes the count 1 and accepts, the second makes it 2 and refuses. A final
    // count of exactly 2 shows that fragments already waiting are dropped after a refusal, as the
    // payload is far longer than two pieces.
    o.onFragment = [&](std::span<const std::byte>) { return ++fragments < 2; };
    auto r = client.Send(o);
    ASSERT_TRUE(Drain(client, *r));
    EXPECT_EQ(r->State(), WebRequestResult::DataProcessingError);
    EXPECT_EQ(fragments, 2);
    EXPECT_FALSE(r->ErrorMessage().empty());
}

TEST_F(HttpClientTest, DownloadToFileReplacesTheTargetOnlyWhenCommitted) {
    const fs::path target = dir / "bundle.ab";
    std::ofstream(target) << "old";

    WebRequestOptions o = StreamInto(target);
    auto r = client.Send(o);
    ASSERT_TRUE(Drain(client, *r));
    ASSERT_EQ(r->State(), WebRequestResult::Success) << r->ErrorMessage();
    // Success means that the bytes have arrived, not that they are in place. Until the commit they
    // sit in the temporary file, so a caller can check them and walk away with the old target
    // intact.
    EXPECT_EQ(ReadFile(target), "old");
    ASSERT_FALSE(r->TemporaryFile().empty());
    // The temporary file has to share the target's folder, since a rename can replace a file in
    // one step only within one file system.
    EXPECT_EQ(r->TemporaryFile().parent_path(), dir);
    EXPECT_EQ(ReadFile(r->TemporaryFile()), StreamPayload());
    // Copied before the commit, so the old path can still be checked once the request has let go
    // of it.
    const fs::path temporary = r->TemporaryFile();
    ASSERT_TRUE(r->TryCommitDownload().has_value());
    EXPECT_EQ(ReadFile(target), StreamPayload());
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_FALSE(r->TryCommitDownload().has_value());  // once only

    // A failed download leaves neither a temporary file nor a changed target.
    std::ofstream(target, std::ios::trunc) << "old";
    o.url = Url("/status/500");
    auto failed = client.Send(o);
    ASSERT_TRUE(Drain(client, *failed));
    EXPECT_EQ(failed->State(), WebRequestResult::ProtocolError);
    EXPECT_TRUE(failed->TemporaryFile().empty());
    EXPECT_FALSE(failed->TryCommitDownload().has_value());
    EXPECT_EQ(ReadFile(target), "old");

    // An uncommitted download is cleaned up with its request.
    o.url = Url("/hello");
    auto dropped = client.Send(o);
    ASSERT_TRUE(Drain(client, *dropped));
    ASSERT_EQ(dropped->State(), WebRequestResult::Success);
    // Drops the last reference without a commit; the request has to remove its temporary file
    // then. The single entry counted next is the target itself.
    dropped.reset();
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    EXPECT_EQ(ReadFile(target), "old");
}

std::size_t FilesIn(const fs::path& folder) {
    // Counts direct entries, folders included, and throws if the folder does not exist.
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// A body within the held bound is kept in memory and only its commit makes a file; a longer one goes
// to the temporary file from the moment it passes the bound, whole and hashed once.
TEST_F(HttpClientTest, ADownloadWithinTheHeldBoundMakesNoFileBeforeItsCommit) {
    const std::string payload = StreamPayload();  // sent in pieces of 16 KiB
    const std::string digest = platform::ToHex(platform::Sha1(payload));
    struct Case {
        // The bound is inclusive: 262144 held bytes take the whole payload. With 262143, fifteen
        // pieces (245760 bytes) fit and the sixteenth passes it. With 20 KiB the first piece fits
        // and the second makes 32768. Zero turns holding off.
        std::uint64_t heldBytes;
        bool held;
        bool flushed;  // committed with TryCommitDownload instead of TryCommitDownloadUnflushed
    };
    const Case cases[] = {
        {payload.size(), true, false},
        {payload.size(), true, true},
        {payload.size() - 1, false, false},  // passes the bound with its last piece
        {20 * 1024, false, false},           // with its second piece
        {0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.heldBytes) + (c.flushed ? " flushed" : ""));
        const fs::path target = dir / "bundle.ab";
        fs::remove(target);
        std::ofstream(target) << "old";
        WebRequestOptions o = StreamInto(target);
        o.downloadHeldBytes = c.heldBytes;
        auto r = client.Send(o);
        ASSERT_TRUE(Drain(client, *r));
        ASSERT_EQ(r->State(), WebRequestResult::Success) << r->ErrorMessage();
        EXPECT_EQ(r->BodyHeld(), c.held);
        // The digest must be the same whichever way the body went, including when the held part
        // moves to a file halfway through, where hashing it again or skipping it would show.
        EXPECT_EQ(r->DownloadSha1(), digest);
        EXPECT_EQ(r->TemporaryFile().empty(), c.held);
        // One entry is the old target alone; two are the target and the temporary file beside it.
        EXPECT_EQ(FilesIn(dir), c.held ? 1u : 2u);
        EXPECT_EQ(c.held ? r->Body() : ReadFile(r->TemporaryFile()), payload);
        EXPECT_EQ(ReadFile(target), "old");
        ASSERT_TRUE((c.flushed ? r->TryCommitDownload() : r->TryCommitDownloadUnflushed()).has_value());
        EXPECT_EQ(ReadFile(target), payload);
        EXPECT_FALSE(r->BodyHeld());
        EXPECT_TRUE(r->Body().empty());  // a held body's memory goes with its commit
        EXPECT_EQ(FilesIn(dir), 1u);
        EXPECT_FALSE(r->TryCommitDownloadUnflushed().has_value());  // once only
        EXPECT_FALSE(r->TryCommitDownload().has_value());
    }
}

TEST_F(HttpClientTest, HeldDownloadsThatFailOrAreDroppedLeaveNothing) {
    const fs::path target = dir / "bundle.ab";
    WebRequestOptions o = StreamInto(target);
    // One MiB is well above the 256 KiB payload, so the failures below happen while the body is
    // still held in memory.
    o.downloadHeldBytes = 1 << 20;

    // An empty body is held too, and its commit makes an empty file.
    o.url = Url("/status/204");
    auto empty = client.Send(o);
    ASSERT_TRUE(Drain(client, *empty));
    ASSERT_EQ(empty->State(), WebRequestResult::Success) << empty->ErrorMessage();
    EXPECT_TRUE(empty->BodyHeld());
    EXPECT_EQ(empty->DownloadSha1(), platform::ToHex(platform::Sha1(std::string_view{})));
    ASSERT_TRUE(empty->TryCommitDownloadUnflushed().has_value());
    EXPECT_TRUE(fs::exists(target));
    EXPECT_EQ(ReadFile(target), "");
    fs::remove(target);

    // An error answer's body is the error's, never a download to commit.
    o.url = Url("/status/404");
    auto failed = client.Send(o);
    ASSERT_TRUE(Drain(client, *failed));
    EXPECT_EQ(failed->State(), WebRequestResult::ProtocolError);
    EXPECT_FALSE(failed->BodyHeld());
    EXPECT_EQ(failed->Body(), "boom 404");
    EXPECT_FALSE(failed->TryCommitDownloadUnflushed().has_value());

    // A body cut by the body cap keeps none of what was held.
    o.url = Url("/stream");
    // Six pieces make 98304 bytes and fit in 102400; the seventh makes 114688 and ends the
    // request. The cap is below the held bound, so this hits a body that has not reached a file.
    o.maxBodyBytes = 100 * 1024;
    auto cut = client.Send(o);
    ASSERT_TRUE(Drain(client, *cut));
    EXPECT_EQ(cut->State(), WebRequestResult::DataProcessingError);
    EXPECT_FALSE(cut->BodyHeld());
    EXPECT_TRUE(cut->Body().empty());
    EXPECT_FALSE(cut->TryCommitDownloadUnflushed().has_value());

    // An uncommitted held download goes with its request.
    o.maxBodyBytes = 0;
    auto dropped = client.Send(o);
    ASSERT_TRUE(Drain(client, *dropped));
    ASSERT_TRUE(dropped->BodyHeld());
    dropped.reset();
    EXPECT_EQ(FilesIn(dir), 0u);
}

// The transfer runs on the client's own thread: a download finishes while nobody polls, and one Poll
// then delivers it, written in full and hashed.
TEST_F(HttpClientTest, DownloadsAdvanceWithoutPollingAndArriveHashed) {
    WebRequestOptions o;
    o.url = Url("/large");
    o.downloadPath = dir / "large.bin";
    auto r = client.Send(o);
    // The payload does not fit in the socket buffers, so the server can finish only if the client
    // keeps reading, and here nothing has polled it yet.
    ASSERT_TRUE(ServerSent(kLargeBytes));
    EXPECT_FALSE(r->IsDone());  // outcomes only come through Poll
    ASSERT_TRUE(Drain(client, *r));
    ASSERT_EQ(r->State(), WebRequestResult::Success) << r->ErrorMessage();
    const std::string expected = LargeChunk(0, kLargeBytes);
    EXPECT_EQ(ReadFile(r->TemporaryFile()), expected);
    EXPECT_EQ(r->DownloadSha1(), platform::ToHex(platform::Sha1(expected)));
    EXPECT_EQ(r->ReceivedBytes(), kLargeBytes);

    // An empty body still yields a file, with the digest of nothing; a failure has no digest.
    struct Case {
        const char* path;
        WebRequestResult state;
        std::string digest;
    };
    const Case cases[] = {
        {"/status/204", WebRequestResult::Success, platform::ToHex(platform::Sha1(std::string_view{}))},
        {"/status/404", WebRequestResult::ProtocolError, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // The download target set above stays in place, so these are downloads to a file as well.
        o.url = Url(c.path);
        auto e = client.Send(o);
        ASSERT_TRUE(Drain(client, *e));
        EXPECT_EQ(e->State(), c.state) << e->ErrorMessage();
        EXPECT_EQ(e->DownloadSha1(), c.digest);
    }
}

// A fragment handler on a polling thread that falls behind: the transfer waits for it (its queue is
// bounded) and every byte still arrives once, in order.
TEST_F(HttpClientTest, AFragmentHandlerThatFallsBehindGetsEveryByteInOrder) {
    std::string received;
    WebRequestOptions o;
    o.url = Url("/large");
    o.maxBodyBytes = kLargeBytes;  // more than the client's default cap
    o.onFragment = [&](std::span<const std::byte> bytes) {
        received.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return true;
    };
    auto r = client.Send(o);
    // Not polled until about the queue's bound has been sent, or the transfer stopped for it.
    (void)ServerSent(5 * 1024 * 1024, std::chrono::seconds(5));
    ASSERT_TRUE(Drain(client, *r, std::chrono::seconds(60)));
    ASSERT_EQ(r->State(), WebRequestResult::Success) << r->ErrorMessage();
    EXPECT_EQ(received.size(), kLargeBytes);
    // Compared inside EXPECT_TRUE because a failing EXPECT_EQ would print both 24 MiB strings.
    EXPECT_TRUE(received == LargeChunk(0, kLargeBytes));
}

TEST_F(HttpClientTest, BodiesPastTheirLimitAreRefusedWhereverTheyGo) {
    const std::size_t payload = StreamPayload().size();  // 256 KiB, chunked: no length announced
    struct Case {
        const char* name;
        const char* path;
        // The limit is inclusive: 262144 bytes pass a limit of 262144 and fail one of 262143. With
        // 64 KiB, four pieces fit and the fifth breaks it. For /announced the 8 MiB length alone
        // is beyond 1 MiB, so the request fails with nothing received.
        std::uint64_t limit;
        bool toFile;
        WebRequestResult state;
    };
    const Case cases[] = {
        {"in memory, just fits", "/stream", payload, false, WebRequestResult::Success},
        {"in memory, one byte short", "/stream", payload - 1, false, WebRequestResult::DataProcessingError},
        {"to a file, cut", "/stream", 64 * 1024, true, WebRequestResult::DataProcessingError},
        {"announced length beyond the limit", "/announced", 1024 * 1024, true, WebRequestResult::DataProcessingError},
        {"no limit", "/stream", 0, false, WebRequestResult::Success},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WebRequestOptions o;
        o.url = Url(c.path);
        o.maxBodyBytes = c.limit;
        if (c.toFile) o.downloadPath = dir / "cut.bin";
        auto r = client.Send(o);
        ASSERT_TRUE(Drain(client, *r));
        EXPECT_EQ(r->State(), c.state) << r->ErrorMessage();
        if (c.state == WebRequestResult::Success) {
            EXPECT_EQ(r->Body(), StreamPayload());
            continue;
        }
        // The message must name the limit in plain decimal, for example 262143, so a log shows
        // which cap was hit.
        EXPECT_NE(r->ErrorMessage().find(std::to_string(c.limit)), std::string::npos) << r->ErrorMessage();
        EXPECT_LE(r->Body().size(), c.limit);
        EXPECT_LE(r->ReceivedBytes(), std::string(c.path) == "/announced" ? 0 : c.limit);
        EXPECT_TRUE(r->TemporaryFile().empty());
        EXPECT_TRUE(fs::is_empty(dir));
    }
}

// A request that names no cap of its own still has one: the client's, one for bodies it holds or
// streams to a handler and a larger one for downloads to a file.
TEST_F(HttpClientTest, EveryBodyIsCappedByDefaultAndARequestMaySayItNeedsMore) {
    const std::uint64_t payload = StreamPayload().size();  // 256 KiB
    platform::HttpClientSettings settings;
    // Both defaults are below the 256 KiB payload and differ from each other, so the number in the
    // error, 65536 or 131072, tells which of the two was applied.
    settings.defaultMaxBodyBytes = 64 * 1024;
    settings.defaultMaxDownloadBytes = 128 * 1024;
    HttpClient capped(settings);
    struct Case {
        const char* name;
        bool toFile;
        bool streamed;
        std::uint64_t limit;
        WebRequestResult state;
        std::uint64_t cap;  // named in the error
    };
    const Case cases[] = {
        {"in memory", false, false, 0, WebRequestResult::DataProcessingError, 64 * 1024},
        {"to a fragment handler", false, true, 0, WebRequestResult::DataProcessingError, 64 * 1024},
        {"to a file", true, false, 0, WebRequestResult::DataProcessingError, 128 * 1024},
        {"in memory, saying it needs more", false, false, payload, WebRequestResult::Success, 0},
        {"to a file, saying it needs more", true, false, payload, WebRequestResult::Success, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WebRequestOptions o;
        o.url = Url("/stream");
        o.maxBodyBytes = c.limit;
        if (c.toFile) o.downloadPath = dir / "capped.bin";
        std::uint64_t streamed = 0;
        // The comma expression adds the size and then returns true, so the handler itself never
        // ends the request; only the cap can.
        if (c.streamed) o.onFragment = [&](std::span<const std::byte> b) { return (streamed += b.size()), true; };
        auto r = capped.Send(o);
        ASSERT_TRUE(Drain(capped, *r));
        EXPECT_EQ(r->State(), c.state) << r->ErrorMessage();
        if (c.state == WebRequestResult::Success) continue;
        EXPECT_NE(r->ErrorMessage().find(std::to_string(c.cap)), std::string::npos) << r->ErrorMessage();
        EXPECT_LE(r->Body().size() + streamed, c.cap);
        EXPECT_TRUE(r->TemporaryFile().empty());
    }
}

// A server that stays connected but sends next to nothing ends the transfer as Timeout: below the
// low-speed limit for its period, or past a download's deadline.
TEST_F(HttpClientTest, TricklingAndStalledTransfersEndAsTimeout) {
    platform::HttpClientSettings slow;
    // The route sends about 20 bytes a second, far under 1024, and could go on for twenty seconds,
    // so the one-second low-speed rule is what ends it.
    slow.lowSpeedBytesPerSecond = 1024;
    slow.lowSpeedSeconds = 1;
    HttpClient lowSpeed(slow);
    auto trickled = lowSpeed.Get(Url("/trickle"));
    ASSERT_TRUE(Drain(lowSpeed, *trickled));
    EXPECT_EQ(trickled->State(), WebRequestResult::Timeout) << trickled->ErrorMessage();

    // A download to a file with no timeout of its own has a deadline: the base plus its cap at the floor
    // rate (here half a second in all), whatever the low-speed limit (here off).
    platform::HttpClientSettings brief;
    brief.lowSpeedSeconds = 0;
    brief.downloadDeadlineBaseSeconds = 0.5;
    // At this rate the part of the deadline that grows with the cap is next to nothing: one GiB
    // would add about a millisecond. What remains is the base of half a second, well before /slow
    // answers by itself.
    brief.downloadDeadlineFloorBytesPerSecond = 1e12;
    HttpClient deadline(brief);
    WebRequestOptions o;
    o.url = Url("/slow");
    o.downloadPath = dir / "stalled.bin";
    auto stalled = deadline.Send(o);
    ASSERT_TRUE(Drain(deadline, *stalled));
    EXPECT_EQ(stalled->State(), WebRequestResult::Timeout) << stalled->ErrorMessage();
    EXPECT_TRUE(stalled->TemporaryFile().empty());
}

// Kept connections carry the next requests: one after another over one connection, many at once
// over at most the per-host limit; without keep-alive every request has its own.
TEST_F(HttpClientTest, KeptConnectionsAreReusedForTheNextRequests) {
    struct Case {
        const char* name;
        bool keepAlive;
        bool atOnce;
        int requests;
        std::size_t fewest;
        std::size_t most;
    };
    const Case cases[] = {
        {"kept, one after another", true, false, 40, 1, 1},
        {"kept, all at once", true, true, 40, 1, 8},
        {"closed, one after another", false, false, 10, 10, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard lock(mutex);
            // The fixture's list outlives a case, so ports of the previous one have to go first.
            // The client is created per case for the same reason: connections kept by an earlier
            // one must not be picked up here.
            clientPorts.clear();
        }
        platform::HttpClientSettings settings;
        settings.keepAliveByDefault = c.keepAlive;
        HttpClient local(settings);
        std::vector<std::shared_ptr<platform::WebRequest>> requests;
        for (int i = 0; i < c.requests; ++i) {
            requests.push_back(local.Get(Url("/port")));
            // Waiting here puts the requests one after another, so a kept connection is idle again
            // when the next one starts. Without the wait they pile up and spread over several
            // connections, at most eight.
            if (!c.atOnce) {
                ASSERT_TRUE(Drain(local, *requests.back()));
            }
        }
        for (const auto& r : requests) {
            ASSERT_TRUE(Drain(local, *r));
            ASSERT_EQ(r->State(), WebRequestResult::Success) << r->ErrorMessage();
        }
        std::lock_guard lock(mutex);
        ASSERT_EQ(clientPorts.size(), static_cast<std::size_t>(c.requests));
        const std::set<int> connections(clientPorts.begin(), clientPorts.end());
        EXPECT_GE(connections.size(), c.fewest);
        EXPECT_LE(connections.size(), c.most);
    }
}

TEST_F(HttpClientTest, DownloadTemporaryFilesAreFreshNamesNeverLinksWrittenThrough) {
    const fs::path outside = dir / "outside";
    fs::create_directories(outside);
    std::ofstream(outside / "keep") << "precious";
    const fs::path data = dir / "data";
    fs::create_directories(data);
    // The download target itself is a planted link out of the data folder.
    const fs::path target = data / "hotfix.dll";
    // Opening the target for writing would follow this link and overwrite the file outside the
    // data folder. The download must instead write a new file beside the link.
    fs::create_symlink(outside / "keep", target);

    auto r = client.Send(StreamInto(target));
    ASSERT_TRUE(Drain(client, *r));
    ASSERT_EQ(r->State(), WebRequestResult::Success) << r->ErrorMessage();
    const std::string name = r->TemporaryFile().filename().string();
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix. The sixteen characters after it carry four bits each.
    EXPECT_EQ(name.rfind("hotfix.dll.part-", 0), 0u) << name;
    EXPECT_EQ(name.size(), std::string("hotfix.dll.part-").size() + 16) << "64 random bits, not a guessable name";
    EXPECT_FALSE(fs::is_symlink(r->TemporaryFile()));
    ASSERT_TRUE(r->TryCommitDownload().has_value());
    // The commit has to replace the link itself, not what it points to. The checks after it
    // confirm that the linked file kept its text and that no extra file turned up next to it.
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_EQ(ReadFile(target), StreamPayload());
    EXPECT_EQ(ReadFile(outside / "keep"), "precious");
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
}

TEST_F(HttpClientTest, ErrorStatusesAreProtocolErrorsThatKeepStatusAndBody) {
    struct Case {
        int status;
        const char* reason;
    };
    const Case cases[] = {{400, "Bad Request"}, {404, "Not Found"}, {500, "Internal Server Error"}, {503, "Service Unavailable"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        bool fragmentSeen = false;
        WebRequestOptions o;
        o.url = Url("/status/" + std::to_string(c.status));
        // Assigns and returns true in one go, so the handler would accept the data if it were ever
        // called. The body must land in Body() instead, although a fragment handler is set.
        o.onFragment = [&](std::span<const std::byte>) { return fragmentSeen = true; };
        auto r = client.Send(o);
        ASSERT_TRUE(Drain(client, *r));
        EXPECT_EQ(r->State(), WebRequestResult::ProtocolError);
        EXPECT_EQ(r->StatusCode(), c.status);
        EXPECT_EQ(r->StatusMessage(), c.reason);
        EXPECT_EQ(r->Body(), "boom " + std::to_string(c.status));
        EXPECT_FALSE(r->ErrorMessage().empty());
        EXPECT_FALSE(fragmentSeen);  // error bodies never reach the fragment handler
    }
}

TEST_F(HttpClientTest, ASlowServerTimesOut) {
    auto r = client.Get(Url("/slow"), 0.3);
    ASSERT_TRUE(Drain(client, *r));
    EXPECT_EQ(r->State(), WebRequestResult::Timeout);
    EXPECT_FALSE(r->ErrorMessage().empty());
}

TEST_F(HttpClientTest, ARefusedConnectionIsAConnectionError) {
    int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, and getsockname then tells which one it was. That
    // gives a port known to be unused, where a fixed number might belong to some running service.
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length), 0);
    ::close(probe);  // bound, never listening, now closed: nothing answers on this port
    auto r = client.Get("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/", 5);
    ASSERT_TRUE(Drain(client, *r));
    EXPECT_EQ(r->State(), WebRequestResult::ConnectionError);
    // Zero stands for no answer at all, which sets a failed connection apart from an error status
    // sent by a server.
    EXPECT_EQ(r->StatusCode(), 0);
    EXPECT_FALSE(r->ErrorMessage().empty());
}

TEST_F(HttpClientTest, AbortEndsTheRequestOnTheNextPollWithItsCompletion) {
    int completions = 0;
    WebRequestOptions o;
    o.url = Url("/slow");
    o.onCompleted = [&](platform::WebRequest&) { ++completions; };
    auto r = client.Send(o);
    // Gives the transfer time to get under way, so the abort hits a request in flight and not one
    // that is still waiting to start.
    client.Poll(std::chrono::milliseconds(20));
    r->Abort();
    EXPECT_FALSE(r->IsDone());
    client.Poll();
    EXPECT_EQ(r->State(), WebRequestResult::Aborted);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(client.ActiveCount(), 0u);
    // Aborting a finished request must change nothing; a second completion would make a caller
    // handle the same request twice.
    r->Abort();
    client.Poll();
    EXPECT_EQ(completions, 1);
}

TEST_F(HttpClientTest, RequestsThatCannotStartEndOnTheNextPoll) {
    const char* urls[] = {"ftp://127.0.0.1/x", "not a url", "", "http://[::1"};
    for (const char* url : urls) {
        SCOPED_TRACE(url);
        int completions = 0;
        WebRequestOptions o;
        o.url = url;
        o.onCompleted = [&](platform::WebRequest&) { ++completions; };
        auto r = client.Send(o);
        // Send hands back a request even when the address is unusable and must not call the
        // handler itself, so the caller holds the pointer before any completion runs.
        EXPECT_EQ(completions, 0);
        ASSERT_TRUE(Drain(client, *r));
        EXPECT_EQ(r->State(), WebRequestResult::ConnectionError);
        EXPECT_EQ(completions, 1);
    }
}

TEST_F(HttpClientTest, FileUrlsReadLocalFilesAndAMissingFileIsAnError) {
    // The space and the non-ASCII character have to survive the trip through the file URL, where
    // they are percent-encoded, and back into a path.
    const fs::path file = dir / "streaming assets" / "\xE4\xB8\xAD config.txt";
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << "fixedurl=http://a\r\n";
    EXPECT_NE(platform::ToFileUrl(file).find("%20"), std::string::npos);

    auto r = client.GetLocalFile(platform::ToFileUrl(file));
    ASSERT_TRUE(Drain(client, *r));
    ASSERT_EQ(r->State(), WebRequestResult::Success) << r->ErrorMessage();
    // A file read has no status line, yet it reports 200, so callers can check local and remote
    // reads in the same way.
    EXPECT_EQ(r->StatusCode(), 200);
    EXPECT_EQ(r->Body(), "fixedurl=http://a\r\n");

    auto empty = dir / "empty.zip";
    std::ofstream{empty};
    auto e = client.GetLocalFile(platform::ToFileUrl(empty));
    ASSERT_TRUE(Drain(client, *e));
    EXPECT_EQ(e->State(), WebRequestResult::Success);
    EXPECT_TRUE(e->Body().empty());

    // The last entry is an existing folder: reading it must fail like a missing file and not
    // return a listing.
    for (const fs::path& missing : {dir / "missing.txt", dir / "no-folder" / "x.txt", file.parent_path()}) {
        SCOPED_TRACE(missing.string());
        auto m = client.GetLocalFile(platform::ToFileUrl(missing));
        ASSERT_TRUE(Drain(client, *m));
        EXPECT_EQ(m->State(), WebRequestResult::ConnectionError);
        EXPECT_FALSE(m->ErrorMessage().empty());
    }

    // Only a request marked as a local read reads files: an address that came from elsewhere cannot,
    // and a local read cannot be pointed at the network.
    auto unmarked = client.Get(platform::ToFileUrl(file));
    ASSERT_TRUE(Drain(client, *unmarked));
    EXPECT_EQ(unmarked->State(), WebRequestResult::ConnectionError);
    EXPECT_TRUE(unmarked->Body().empty());
    // This is an http address, so the local read must be refused for its scheme, before any
    // redirect comes into play.
    auto notLocal = client.GetLocalFile(Url("/to-file"));
    ASSERT_TRUE(Drain(client, *notLocal));
    EXPECT_EQ(notLocal->State(), WebRequestResult::ConnectionError);

    // A server cannot send the client to local files.
    auto redirected = client.Get(Url("/to-file"));
    ASSERT_TRUE(Drain(client, *redirected));
    EXPECT_EQ(redirected->State(), WebRequestResult::ConnectionError);
    EXPECT_TRUE(redirected->Body().empty());
}

TEST_F(HttpClientTest, HandlerExceptionsAreReportedNotThrown) {
    std::vector<std::string> reports;
    // The reports vector is declared before the client and so outlives it, which the handler
    // needs, as it holds a reference to it.
    HttpClient reporting(platform::HttpClientSettings{.onException = [&](std::string_view m) { reports.emplace_back(m); }});
    WebRequestOptions o;
    o.url = Url("/hello");
    o.onCompleted = [](platform::WebRequest&) { throw std::runtime_error("handler bug"); };
    auto r = reporting.Send(o);
    EXPECT_NO_THROW(Drain(reporting, *r));
    // The transfer had already succeeded when the handler threw, so the exception is reported but
    // does not change the outcome.
    EXPECT_EQ(r->State(), WebRequestResult::Success);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("handler bug"), std::string::npos);

    o.onCompleted = nullptr;
    // The return type is spelled out because a lambda that only throws would be deduced as
    // returning void and would not fit the handler's type.
    o.onFragment = [](std::span<const std::byte>) -> bool { throw std::runtime_error("fragment bug"); };
    auto f = reporting.Send(o);
    EXPECT_NO_THROW(Drain(reporting, *f));
    // A throwing fragment handler ends the request just as one that returns false does. The two
    // reports counted next include the one from the completion handler above.
    EXPECT_EQ(f->State(), WebRequestResult::DataProcessingError);
    EXPECT_EQ(reports.size(), 2u);
}

TEST_F(HttpClientTest, DestroyingTheClientAbortsWhatIsInFlightWithoutHandlers) {
    int completions = 0;
    std::shared_ptr<platform::WebRequest> r;
    {
        HttpClient local;
        WebRequestOptions o;
        o.url = Url("/slow");
        o.onCompleted = [&](platform::WebRequest&) { ++completions; };
        // The pointer lives outside the block, so the request can be inspected after its client is
        // gone.
        r = local.Send(o);
        local.Poll(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(r->State(), WebRequestResult::Aborted);
    // The destructor marks the request as aborted but stays silent, unlike Abort followed by a
    // Poll, which does run the completion. Handlers often refer to objects that are being torn
    // down along with the client.
    EXPECT_EQ(completions, 0);
}

TEST(WebRequestResult, NamesAreTheEnumeratorNames) {
    const std::pair<WebRequestResult, const char*> names[] = {
        {WebRequestResult::InProgress, "InProgress"},
        {WebRequestResult::Success, "Success"},
        {WebRequestResult::ConnectionError, "ConnectionError"},
        {WebRequestResult::ProtocolError, "ProtocolError"},
        {WebRequestResult::DataProcessingError, "DataProcessingError"},
        {WebRequestResult::Timeout, "Timeout"},
        {WebRequestResult::Aborted, "Aborted"},
    };
    // The list is written by hand, so an enumerator added later goes unchecked until it gets a
    // line above.
    for (const auto& [value, name] : names) EXPECT_EQ(platform::ToString(value), name);
}

}  // namespace
