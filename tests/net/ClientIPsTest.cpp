/*
 * Runs the ClientIPs component against two scripted HTTP servers on loopback, one per address
 * family, and checks which answers it stores, how it spaces its retries and what it logs. The
 * fixture points the component's two URLs at the servers; a test scripts the answers, starts the
 * lookups and steps engine frames until a condition holds. Delays are therefore measured in game
 * time, while the servers answer on threads of their own. The component keeps its results and its
 * retry budget in static members, so the fixture resets them before and after each test.
 */
#include "shell/net/ClientIPs.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "shell/net/WebClient.h"
#include "tests/support/EngineFixture.h"

using Redizad::ClientIPs;

namespace {

// Two echo services on loopback whose answers a test scripts, one per family.
class EchoServers {
public:
    EchoServers() {
        for (int i = 0; i < 2; ++i) {
            // The request is counted before an answer is chosen, so an attempt shows up in `hits`
            // even when its answer fails or never ends. A function set by Respond wins over
            // `failFirst`, which wins over `answer`.
            server[i].Get("/", [this, i](const httplib::Request&, httplib::Response& res) {
                ++hits[i];
                const int n = hits[i];
                // Held while the scripted function runs, so Respond cannot replace it halfway. A
                // chunked body is streamed after the handler has returned, so even an endless one
                // does not keep the lock.
                std::lock_guard lock(mutex);
                if (respond[i]) {
                    respond[i](res);
                    return;
                }
                // With failFirst at 3, requests 1 to 3 get a 503 and the fourth gets the answer.
                if (n <= failFirst[i]) {
                    res.status = 503;
                    return;
                }
                res.set_content(answer[i], "application/json");
            });
            // Binding before the thread starts fixes the port, so Url is valid as soon as the
            // constructor returns.
            port[i] = server[i].bind_to_any_port("127.0.0.1");
            // listen_after_bind blocks until the server is stopped, hence a thread for each
            // server. The wait below keeps a test from sending, or the destructor from stopping,
            // before the server runs.
            thread[i] = std::thread([this, i] { server[i].listen_after_bind(); });
            while (!server[i].is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~EchoServers() {
        for (int i = 0; i < 2; ++i) {
            // Stopping makes the listening call return; without it the join would wait forever.
            server[i].stop();
            thread[i].join();
        }
    }
    std::string Url(int i) const { return "http://127.0.0.1:" + std::to_string(port[i]) + "/?format=json"; }

    httplib::Server server[2];
    std::thread thread[2];
    int port[2] = {0, 0};
    // Written by the server threads and read by the test while they run, hence atomic.
    std::atomic<int> hits[2] = {0, 0};
    // Answers family i with `r` instead, until cleared with an empty function.
    void Respond(int i, std::function<void(httplib::Response&)> r) {
        std::lock_guard lock(mutex);
        respond[i] = std::move(r);
    }

    int failFirst[2] = {0, 0};
    std::string answer[2];

private:
    std::mutex mutex;
    std::function<void(httplib::Response&)> respond[2];
};

constexpr int kV4 = 0;
constexpr int kV6 = 1;
constexpr float kFrame = 0.05f;

// A 200 answer whose body never ends.
void EndlessBody(httplib::Response& res) {
    // The provider never marks the body as done, so the response ends only when a write fails, as
    // it does once the client hangs up.
    res.set_chunked_content_provider("application/json", [](std::size_t, httplib::DataSink& sink) {
        static const std::string chunk(64 * 1024, ' ');
        return sink.write(chunk.data(), chunk.size());
    });
}

class ClientIPsTest : public rztest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ClientIPs::ResetForTests();
        Redizad::NetWork::WebClient::Reset();
        ClientIPs::ipv4Url = echo.Url(kV4);
        ClientIPs::ipv6Url = echo.Url(kV6);
    }
    // `echo` is a member and outlives this call, so the client is reset while the servers are
    // still up.
    void TearDown() override {
        Redizad::NetWork::WebClient::Reset();
        ClientIPs::ResetForTests();
        EngineTest::TearDown();
    }
    // Steps frames until `hits` has reached `n`, noting the game time at which it first showed each
    // value; a request is seen within a frame of its arrival.
    std::vector<float> AttemptTimes(const std::atomic<int>& hits, int n) {
        std::vector<float> times;
        int seen = 0;
        StepUntil(
            [&] {
                // Requests that arrived within one step all get that step's time. If the stepping
                // gives up early the list is shorter than `n`, so callers check its size before
                // indexing.
                for (const int now = hits.load(); seen < now && seen < n; ++seen) times.push_back(engine->Time());
                return seen >= n;
            },
            60, kFrame);
        return times;
    }
    EchoServers echo;
};

TEST_F(ClientIPsTest, BothFamiliesAnsweringAreJoinedIPv4First) {
    echo.answer[kV4] = R"({"ip":"203.0.113.7"})";
    echo.answer[kV6] = R"({"ip":"2001:db8::1"})";
    ClientIPs::Initialize();
    // The two lookups may finish in either order, so the test waits for both before it looks at
    // the joined text.
    ASSERT_TRUE(StepUntil([] { return !ClientIPs::IPv4.empty() && !ClientIPs::IPv6.empty(); }));
    EXPECT_EQ(ClientIPs::IPv4v6, "203.0.113.7,2001:db8::1");
    EXPECT_NE(engine->Find("ClientIPs"), nullptr);
    EXPECT_TRUE(capture->Contains("IPv6=2001:db8::1"));
}

TEST_F(ClientIPsTest, DualStackServiceMayAnswerWithIPv4) {
    echo.answer[kV4] = R"({"ip":"198.51.100.2"})";
    // The second lookup takes an address of either family, and an IPv4 one is stored in IPv6 as it
    // came.
    echo.answer[kV6] = R"({"ip":"198.51.100.2"})";
    ClientIPs::Initialize();
    ASSERT_TRUE(StepUntil([] { return !ClientIPs::IPv4.empty() && !ClientIPs::IPv6.empty(); }));
    EXPECT_EQ(ClientIPs::IPv6, "198.51.100.2");
}

TEST(ClientIPsParse, AddressFamilies) {
    struct Case { const char* text; bool v4; bool v6; };
    // The whole text has to be one address: trailing text, a fifth part, a second "::" or a
    // leading zero fails both checks, as does an empty text.
    const Case cases[] = {
        {"1.2.3.4", true, false},        {"::1", false, true},         {"2001:db8::1", false, true},
        {"1.2.3.4.5", false, false},     {"1.2.3.4; rm -rf /", false, false}, {"<script>", false, false},
        {"", false, false},              {"2001:db8::1::2", false, false},   {"01.2.3.4", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ClientIPs::IsIPv4(c.text), c.v4);
        EXPECT_EQ(ClientIPs::IsIPv6(c.text), c.v6);
    }
}

TEST_F(ClientIPsTest, AnswersThatAreNotAnAddressOfTheFamilyAreNotStoredAndRetried) {
    echo.answer[kV4] = R"({"ip":"::1"})";
    echo.answer[kV6] = R"({"ip":"not-an-address"})";
    ClientIPs::Initialize();
    // The budget counts down from 10, so 8 means that two failures have been charged to it.
    ASSERT_TRUE(StepUntil([] { return ClientIPs::requestTimes <= 8; }));
    EXPECT_EQ(ClientIPs::IPv4, "");
    EXPECT_EQ(ClientIPs::IPv6, "");
    // The comma stays even when both halves are empty.
    EXPECT_EQ(ClientIPs::IPv4v6, ",");
    // A body that is not a JSON object, or has no "ip": the same, and nothing breaks.
    echo.answer[kV4] = "not json";
    echo.answer[kV6] = R"({"ip":17})";
    ASSERT_TRUE(StepUntil([] { return ClientIPs::requestTimes == 0; }, 60, 0.25f));
    // Another 100 frames of 0.25 s, 25 s of game time, in which a late answer would still show.
    Frames(100, 0.25f);
    EXPECT_EQ(ClientIPs::IPv4v6, ",");
}

TEST_F(ClientIPsTest, FailuresShareTenSpacedRetries) {
    echo.answer[kV4] = R"({"ip":"203.0.113.7"})";
    echo.answer[kV6] = R"({"ip":"2001:db8::1"})";
    echo.failFirst[kV6] = 3;
    ClientIPs::Initialize();
    const auto times = AttemptTimes(echo.hits[kV6], 4);
    ASSERT_TRUE(StepUntil([] { return !ClientIPs::IPv6.empty(); }));
    EXPECT_EQ(ClientIPs::IPv4, "203.0.113.7");
    // The first retry at once, then at least 0.5 s and 1 s less their jitter (a quarter).
    ASSERT_EQ(times.size(), 4u);
    // The pause of 0.5 s less a quarter is 0.375 s. One frame is taken off because the earlier
    // arrival may be noted up to a frame late, which shortens the measured gap.
    EXPECT_GE(times[2] - times[1], 0.375f - kFrame);
    EXPECT_GE(times[3] - times[2], 0.75f - kFrame);
    EXPECT_EQ(echo.hits[kV6].load(), 4);
    // Three failures are charged to the ten; the successes cost nothing.
    EXPECT_EQ(ClientIPs::requestTimes, 7);
    // One line for the run of equal failures, summed up by the success.
    EXPECT_EQ(capture->Count("ClientIPs: the dual-stack lookup failed: status 503"), 2);
    EXPECT_TRUE(capture->Contains("ClientIPs: the dual-stack lookup failed: status 503 … 2 more times"));
}

TEST_F(ClientIPsTest, RefusedLookupsAreSpacedUntilTheBudgetIsSpent) {
    struct Case {
        const char* name;
        std::function<void(httplib::Response&)> respond;
        const char* logged;
    };
    const Case cases[] = {
        {"503", [](httplib::Response& res) { res.status = 503; }, "lookup failed: status 503"},
        {"not JSON", [](httplib::Response& res) { res.set_content("<html>", "text/html"); },
         "lookup failed: the answer is not a JSON object"},
        {"no ip", [](httplib::Response& res) { res.set_content(R"({"address":"1.2.3.4"})", "application/json"); },
         "lookup failed: the answer has no \"ip\" text"},
        {"oversized headers",
         [](httplib::Response& res) {
             // The body holds a good address, so it is the 300 KiB header alone that makes this
             // lookup fail.
             res.set_header("X-Filler", std::string(300 * 1024, 'h'));
             res.set_content(R"({"ip":"1.2.3.4"})", "application/json");
         },
         "lookup failed: ConnectionError"},
        {"endless body", EndlessBody, "lookup failed: DataProcessingError: http: the answer passed the limit of 4096 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClientIPs::ResetForTests();
        ClientIPs::ipv4Url = echo.Url(kV4);
        ClientIPs::ipv6Url = "";  // one family only: the whole budget is its own
        capture->Clear();
        echo.hits[kV4] = 0;
        echo.Respond(kV4, c.respond);
        auto* object = engine->CreateObject("ClientIPs");
        object->AddComponent<ClientIPs>();
        // The first attempt and all ten retries of the shared budget.
        const auto times = AttemptTimes(echo.hits[kV4], 11);
        ASSERT_EQ(times.size(), 11u);
        // Three quarters of the pauses 0, 0.5, 1, 2, 4, 8, 16, 30, 30 and 30 s; entry k - 1 is the
        // least gap before attempt k + 1.
        const float shortest[] = {0, 0.375f, 0.75f, 1.5f, 3, 6, 12, 22.5f, 22.5f, 22.5f};
        for (std::size_t k = 1; k < times.size(); ++k) {
            EXPECT_GE(times[k] - times[k - 1], shortest[k - 1] - kFrame) << "before attempt " << k + 1;
        }
        ASSERT_TRUE(StepUntil([&] { return capture->Contains("no retry is left"); }, 20, 1.0f));
        // 120 s is well past the longest pause of 30 s, so a twelfth attempt would have arrived by
        // now.
        Frames(120, 1.0f);
        EXPECT_EQ(echo.hits[kV4].load(), 11);
        EXPECT_EQ(ClientIPs::IPv4, "");
        EXPECT_EQ(capture->Count(c.logged), 2);  // the first failure, and the summary of the ten others
        EXPECT_TRUE(capture->Contains("… 10 more times"));
        // An empty function hands the server back to its plain answers before the next case.
        echo.Respond(kV4, nullptr);
        engine->Destroy(object);
        Frames(1);
    }
}

TEST_F(ClientIPsTest, NoNetworkSendsNothingAndNeverRetries) {
    engine->SetReachability(platform::NetworkReachability::NotReachable);
    ClientIPs::Initialize();
    Frames(600, 0.05f);
    engine->SetReachability(platform::NetworkReachability::ReachableViaLocalArea);
    Frames(600, 0.05f);
    EXPECT_EQ(echo.hits[kV4].load() + echo.hits[kV6].load(), 0);
    // The budget is untouched: a lookup skipped for lack of network is not charged as a failure,
    // and the network's return does not start it again.
    EXPECT_EQ(ClientIPs::requestTimes, 10);
    EXPECT_EQ(capture->Count("=========================PreGetIpv4========================="), 2);
}

}  // namespace
