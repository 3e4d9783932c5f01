/*
 * Runs the client's address lookup against two loopback HTTP servers, one per address family,
 * whose answers and failures each test scripts. The fixture points the static URLs at these
 * servers, a test calls Initialize, and frames are stepped until the static results or the retry
 * counter reach the awaited state. Requests are counted on the server side, so tests can tell how
 * many were really sent. Results live in static members, so the fixture resets them around each
 * test.
 */
#include "shell/net/ClientIPs.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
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
            server[i].Get("/", [this, i](const httplib::Request&, httplib::Response& res) {
                ++hits[i];
                // The count includes the current request, so failFirst = 3 turns requests 1 to 3
                // into 503 answers and lets the fourth through.
                const int n = hits[i];
                if (n <= failFirst[i]) {
                    res.status = 503;
                    return;
                }
                res.set_content(answer[i], "application/json");
            });
            // Binding happens before the thread starts, so the port is known when Url is first
            // called. The system picks a free one, which avoids clashes with other processes.
            port[i] = server[i].bind_to_any_port("127.0.0.1");
            // The loop below holds the constructor until the server runs, so a test's first
            // request finds it listening.
            thread[i] = std::thread([this, i] { server[i].listen_after_bind(); });
            while (!server[i].is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~EchoServers() {
        for (int i = 0; i < 2; ++i) {
            // stop makes the listening call return and has to come before join, which would
            // otherwise wait forever. A thread that is still joinable when destroyed ends the
            // program.
            server[i].stop();
            thread[i].join();
        }
    }
    std::string Url(int i) const { return "http://127.0.0.1:" + std::to_string(port[i]) + "/?format=json"; }

    httplib::Server server[2];
    std::thread thread[2];
    int port[2] = {0, 0};
    // Atomic because the server threads write the counts while the test thread reads them.
    std::atomic<int> hits[2] = {0, 0};
    int failFirst[2] = {0, 0};
    std::string answer[2];
};

constexpr int kV4 = 0;
constexpr int kV6 = 1;

class ClientIPsTest : public rztest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ClientIPs::ResetForTests();
        Redizad::NetWork::WebClient::Reset();
        // Set after the resets, so that nothing these do can replace the local URLs.
        ClientIPs::ipv4Url = echo.Url(kV4);
        ClientIPs::ipv6Url = echo.Url(kV6);
    }
    void TearDown() override {
        Redizad::NetWork::WebClient::Reset();
        ClientIPs::ResetForTests();
        EngineTest::TearDown();
    }
    // As a member it is built before SetUp and destroyed after TearDown, so the servers are up for
    // as long as the URLs point at them.
    EchoServers echo;
};

TEST_F(ClientIPsTest, BothFamiliesAnsweringAreJoinedIPv4First) {
    echo.answer[kV4] = R"({"ip":"203.0.113.7"})";
    echo.answer[kV6] = R"({"ip":"2001:db8::1"})";
    ClientIPs::Initialize();
    ASSERT_TRUE(StepUntil([] { return !ClientIPs::IPv4.empty() && !ClientIPs::IPv6.empty(); }));
    EXPECT_EQ(ClientIPs::IPv4v6, "203.0.113.7,2001:db8::1");
    EXPECT_NE(engine->Find("ClientIPs"), nullptr);
    EXPECT_TRUE(capture->Contains("IPv6=2001:db8::1"));
}

TEST_F(ClientIPsTest, DualStackServiceMayAnswerWithIPv4) {
    echo.answer[kV4] = R"({"ip":"198.51.100.2"})";
    echo.answer[kV6] = R"({"ip":"198.51.100.2"})";
    ClientIPs::Initialize();
    ASSERT_TRUE(StepUntil([] { return !ClientIPs::IPv4.empty() && !ClientIPs::IPv6.empty(); }));
    // The IPv6 slot also takes an IPv4 address, because a service reachable over both families may
    // see the client's IPv4 one.
    EXPECT_EQ(ClientIPs::IPv6, "198.51.100.2");
}

TEST(ClientIPsParse, AddressFamilies) {
    struct Case { const char* text; bool v4; bool v6; };
    // The refused texts include a fifth part, trailing text after a valid address, a second double
    // colon and a leading zero in an IPv4 part.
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
    // The counter starts at 10 and falls with each retry, so 8 or less means that at least two
    // answers were already turned down.
    ASSERT_TRUE(StepUntil([] { return ClientIPs::requestTimes <= 8; }));
    EXPECT_EQ(ClientIPs::IPv4, "");
    EXPECT_EQ(ClientIPs::IPv6, "");
    // The joined text is built from both values even when they are empty, which leaves just the
    // comma.
    EXPECT_EQ(ClientIPs::IPv4v6, ",");
    // A body that is not a JSON object, or has no "ip": the same, and nothing breaks.
    echo.answer[kV4] = "not json";
    echo.answer[kV6] = R"({"ip":17})";
    ASSERT_TRUE(StepUntil([] { return ClientIPs::requestTimes == 0; }, 60, 0.25f));
    // Another 25 s after the counter reached 0, to show that the later answers store nothing
    // either.
    Frames(100, 0.25f);
    EXPECT_EQ(ClientIPs::IPv4v6, ",");
}

TEST_F(ClientIPsTest, FailuresShareTenDelayedRetries) {
    echo.answer[kV4] = R"({"ip":"203.0.113.7"})";
    echo.answer[kV6] = R"({"ip":"2001:db8::1"})";
    echo.failFirst[kV6] = 3;
    ClientIPs::Initialize();
    ASSERT_TRUE(StepUntil([] { return !ClientIPs::IPv6.empty(); }));
    EXPECT_EQ(ClientIPs::IPv4, "203.0.113.7");
    // Delays of 1, 2 and 3 seconds between the four attempts (plus the frames the answers take).
    EXPECT_GE(engine->Time(), 6.0f);
    EXPECT_LT(engine->Time(), 7.0f);
    EXPECT_EQ(echo.hits[kV6].load(), 4);
    // The three IPv6 failures took 3 from the shared 10, and the IPv4 answer that succeeded at
    // once took none.
    EXPECT_EQ(ClientIPs::requestTimes, 7);
}

TEST_F(ClientIPsTest, NoNetworkSendsNothingAndNeverRetries) {
    engine->SetReachability(platform::NetworkReachability::NotReachable);
    ClientIPs::Initialize();
    Frames(600, 0.05f);
    engine->SetReachability(platform::NetworkReachability::ReachableViaLocalArea);
    // Covers 30 s with the network back, after 30 s without it. Both servers must still have seen
    // no request, and the retry counter must be untouched.
    Frames(600, 0.05f);
    EXPECT_EQ(echo.hits[kV4].load() + echo.hits[kV6].load(), 0);
    EXPECT_EQ(ClientIPs::requestTimes, 10);
    EXPECT_EQ(capture->Count("=========================PreGetIpv4========================="), 2);
}

}  // namespace
