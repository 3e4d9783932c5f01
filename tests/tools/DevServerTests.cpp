// The development server over real loopback connections: signed upgrade checks, the hot-update
// folder, every fault mode, the run-time upgrade answer, the IP echo, a clean stop on SIGTERM.
#include "DevServerFixture.h"

#include "tests/support/TempDir.h"

#include "Release.h"
#include "ReleaseFolders.h"
#include "platform/crypto/Sha1.h"

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <ctime>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

// The source folder is compiled in, so the sample is found from whatever folder the tests are
// started in.
const fs::path kSource = fs::path(RZ_SOURCE_DIR) / "samples" / "release";
// These must equal the keys in the packed server settings: the first signs for com.redizad.brivo,
// the second for com.redizad.brivo.sms.
const char* kGpKey = "SAMPLE-ONLY-gp-signing-key-0001";
const char* kSmsKey = "SAMPLE-ONLY-sms-signing-key-0002";

// Reads in binary mode because the results are compared byte for byte with served bodies. A file
// that cannot be opened gives an empty string, not an error, so callers check sizes or contents
// themselves.
std::string ReadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::int64_t Now() { return static_cast<std::int64_t>(std::time(nullptr)); }

// The query a client builds: keys in signing order, "&" in values sent as "%26" but signed as "&".
std::string SignedQuery(const std::string& bundleId, std::int64_t timestamp, const std::string& udid,
                        const std::string& key) {
    const std::string version = "100";
    // The key follows the version directly, with no separator. For udid "a&b" the signed text
    // contains "&udid=a&b&version=100" while the query carries "udid=a%26b", so the server has to
    // decode the values before it checks the signature.
    const std::string signing = "bundle_id=" + bundleId + "&timestamp=" + std::to_string(timestamp) +
                                "&udid=" + udid + "&version=" + version + key;
    // Only "&" is escaped. A value with "%", "#" or a space would go out raw, so test values must
    // not contain those.
    auto escape = [](std::string v) {
        std::string out;
        for (char ch : v) out += ch == '&' ? std::string("%26") : std::string(1, ch);
        return out;
    };
    return "signature=" + platform::ToHex(platform::Sha1(signing), platform::HexCase::Lower) +
           "&bundle_id=" + escape(bundleId) + "&timestamp=" + std::to_string(timestamp) + "&udid=" + escape(udid) +
           "&version=" + version;
}

// Timeouts are in seconds and make a server that hangs fail the test instead of blocking it. The
// read timeout must stay well above the delay fault used below (200 ms).
httplib::Client Client(int port) {
    httplib::Client c("127.0.0.1", port);
    c.set_connection_timeout(5);
    c.set_read_timeout(10);
    return c;
}

// The packed release's folder, on disk and as served.
fs::path Release() { return DevServerTest::Out() / "hotupdate" / "1"; }
// Begins and ends with a slash, so it can follow BaseUrl() directly and take a file name directly
// after it.
const std::string kRelease = "/hotupdate/1/";

// Each list line has four fields split by "|": name, digest, a third one not used here, and the
// extension. Lines with another field count are skipped, so callers that need entries must check
// that some were found. The default argument is evaluated at each call and reads the list from
// disk; passing text checks a served list instead.
std::map<std::string, std::string> ListedDigests(const std::string& list = ReadText(Release() / "ablist.txt")) {
    std::map<std::string, std::string> digests;  // download name -> digest
    std::istringstream in(list);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> f;
        std::stringstream parts(line);
        for (std::string p; std::getline(parts, p, '|');) f.push_back(p);
        if (f.size() != 4) continue;
        // An apk carries its digest in its download name: name "base" with digest "ab12" becomes
        // "base_ab12.apk", while "gameaudio" with extension "ab" becomes "gameaudio.ab".
        digests[f[3] == "apk" ? f[0] + "_" + f[1] + ".apk" : f[0] + "." + f[3]] = f[1];
    }
    return digests;
}

}  // namespace

fs::path DevServerTest::Out() {
    // One folder per test process, so parallel runs never share files.
    static const rztest::TempDir dir;
    // A subfolder, so that the suite can delete and repack it while server logs and the copies
    // made by single tests lie beside it in the parent.
    return dir.Path() / "out";
}

// Packs once for the whole suite. The tests share these files and only the server is new for each,
// so a test that changes a release or its pointer must work on a copy.
void DevServerTest::SetUpTestSuite() {
    fs::remove_all(Out());
    Redizad::Pack::PackRelease({kSource, Out(), std::nullopt});
}

void DevServerTest::SetUp() {
    // The log is named after the test, so each test reads only what its own server wrote.
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    server = std::make_unique<DevServerProcess>(Out() / "hotupdate", Out() / "devserver.json",
                                                Out().parent_path() / (name + ".log"));
    ASSERT_TRUE(server->Running()) << server->LogText();
}

void DevServerTest::TearDown() {
    // The server is stopped before its log is searched, since the "stopped" line is written on the
    // way out. Exit status 0 is part of the check: a server that crashed or had to be left running
    // fails the test that used it.
    ASSERT_EQ(server->Terminate(), 0) << server->LogText();
    EXPECT_NE(server->LogText().find("stopped"), std::string::npos);
}

TEST_F(DevServerTest, UpgradeCheckAcceptsOnlyFreshCorrectlySignedRequests) {
    struct Case {
        const char* what;
        std::string bundleId;
        std::int64_t timestamp;
        std::string udid;
        std::string key;
        int code;
    };
    // Each refused case differs from an accepted request in one respect, so its code shows which
    // check refused it: 4001 for the signature, 4002 for the time, 4003 for the bundle id. The
    // other entry's key is a valid key, which proves that the key is chosen by bundle id.
    // Timestamps are taken when the table is built, and an hour either way lies outside the
    // server's tolerance.
    const Case cases[] = {
        {"signed with the GP key", "com.redizad.brivo", Now(), "Local-abc", kGpKey, 0},
        {"second entry, its own key", "com.redizad.brivo.sms", Now(), "Local-abc", kSmsKey, 0},
        {"value with & is signed unescaped", "com.redizad.brivo", Now(), "a&b", kGpKey, 0},
        {"another entry's key", "com.redizad.brivo", Now(), "Local-abc", kSmsKey, 4001},
        {"wrong key", "com.redizad.brivo", Now(), "Local-abc", "not-the-key", 4001},
        {"stale timestamp", "com.redizad.brivo", Now() - 3600, "Local-abc", kGpKey, 4002},
        {"timestamp from the future", "com.redizad.brivo", Now() + 3600, "Local-abc", kGpKey, 4002},
        {"unknown bundle id", "com.example.other", Now(), "Local-abc", kGpKey, 4003},
    };
    auto client = Client(server->Port());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto res = client.Get(("/api/upgrade/check?" + SignedQuery(c.bundleId, c.timestamp, c.udid, c.key)).c_str());
        ASSERT_TRUE(res);
        // Refusals also come with HTTP status 200; the outcome is in the body's code.
        EXPECT_EQ(res->status, 200);
        const Json body = Json::parse(res->body);
        EXPECT_EQ(body["code"], c.code);
        // The server reads the clock itself, so a few seconds of difference are allowed for a slow
        // run.
        EXPECT_LE(std::llabs(body["time"].get<std::int64_t>() - Now()), 5);
        if (c.code == 0) {
            EXPECT_EQ(body["data"]["upgrade"], 1);
            EXPECT_EQ(body["data"]["url"], BaseUrl() + kRelease);
            EXPECT_TRUE(body["data"]["sdk_config"].is_object());
            EXPECT_TRUE(body["data"]["ui_tags"].is_array());
            EXPECT_TRUE(body.contains("popup_notice"));
        } else {
            EXPECT_FALSE(body.contains("data"));
        }
    }
    // Without signature, timestamp and the other parameters, the request gets its own code,
    // distinct from that of a wrong signature.
    auto missing = client.Get("/api/upgrade/check?bundle_id=com.redizad.brivo");
    ASSERT_TRUE(missing);
    EXPECT_EQ(Json::parse(missing->body)["code"], 4000);
}

TEST_F(DevServerTest, ServesTheListAndFilesMatchingTheirDigests) {
    auto client = Client(server->Port());
    auto list = client.Get((kRelease + "ablist.txt").c_str());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->status, 200);
    EXPECT_EQ(list->body, ReadText(Release() / "ablist.txt"));
    const auto digests = ListedDigests();
    // Guards the loop below, which would pass without checking anything if the list were empty or
    // failed to parse.
    ASSERT_GE(digests.size(), 8u);
    for (const auto& [name, digest] : digests) {
        SCOPED_TRACE(name);
        auto res = client.Get((kRelease + name).c_str());
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
        EXPECT_EQ(res->get_header_value("Content-Length"), std::to_string(fs::file_size(Release() / name)));
        EXPECT_EQ(platform::ToHex(platform::Sha1(res->body)), digest);
    }
    // Only plain file names of the folder or of a release folder in it are served.
    fs::create_directories(Out() / "hotupdate" / ".2.partial");
    // The file really exists, so the 404 for it below comes from the folder's name and not from a
    // missing file.
    std::ofstream(Out() / "hotupdate" / ".2.partial" / "ablist.txt") << "unfinished";
    // The paths cover parent steps, plain and percent-encoded, folders without a file name, hidden
    // names, a second folder level and an empty path segment. The list directly under the
    // hot-update folder is also absent, because in this layout it lies inside the release folder.
    for (const char* path : {"/hotupdate/../devserver.json", "/hotupdate/%2e%2e/devserver.json", "/hotupdate/",
                             "/hotupdate/.hidden", "/hotupdate/missing.ab", "/devserver.json", "/hotupdate/1",
                             "/hotupdate/1/", "/hotupdate/1/../../devserver.json", "/hotupdate/1/.hidden",
                             "/hotupdate/1/1/ablist.txt", "/hotupdate//ablist.txt", "/hotupdate/.2.partial/ablist.txt",
                             "/hotupdate/ablist.txt"}) {
        SCOPED_TRACE(path);
        auto res = client.Get(path);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 404);
    }
}

TEST_F(DevServerTest, EachFaultModeHitsTheNextRequestsOfItsPathOnly) {
    const std::string file = kRelease + "gameaudio.ab";
    const std::string digest = ListedDigests().at("gameaudio.ab");
    const auto size = fs::file_size(Release() / "gameaudio.ab");
    struct Case {
        const char* query;
        int failures;  // requests that see the fault before the path is served normally again
        const char* expect;
    };
    // The number is how many requests visibly fail, which for the delay is 0: its one counted
    // request is the timed one after the loop, answered correctly but late. A status fault without
    // a code answers 500.
    const Case cases[] = {
        {"mode=status&count=2", 2, "status 500"},
        {"mode=status&code=503&count=1", 1, "status 503"},
        {"mode=drop&count=1", 1, "no answer"},
        {"mode=close&count=1", 1, "cut body"},
        {"mode=close&bytes=0&count=1", 1, "cut body"},
        {"mode=corrupt&count=1", 1, "wrong bytes"},
        {"mode=delay&ms=200&count=1", 0, "served"},
    };
    // Control requests keep their own client, while each request to the faulted path uses a new
    // one, because a dropped or cut connection cannot carry the next request.
    auto control = Client(server->Port());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        auto set = control.Post(("/_control/fault?path=" + file + "&" + c.query).c_str(), "", "text/plain");
        ASSERT_TRUE(set);
        ASSERT_EQ(set->status, 200);
        // Another path stays untouched.
        auto other = Client(server->Port()).Get((kRelease + "ablist.txt").c_str());
        // This request is made while the fault is armed. It must neither see the fault nor use up
        // its count, or the loop below would find one failure too few.
        ASSERT_TRUE(other);
        EXPECT_EQ(other->status, 200);
        for (int i = 0; i < c.failures; ++i) {
            auto res = Client(server->Port()).Get(file.c_str());
            const std::string expect = c.expect;
            if (expect == "status 500" || expect == "status 503") {
                ASSERT_TRUE(res);
                EXPECT_EQ(res->status, expect == "status 500" ? 500 : 503);
            } else if (expect == "no answer" || expect == "cut body") {
                // httplib gives an empty result when the connection ends before the announced body
                // is complete, so a cut body and no answer at all look alike here.
                EXPECT_FALSE(res) << "a cut transfer must fail on the client";
            } else if (expect == "wrong bytes") {
                ASSERT_TRUE(res);
                EXPECT_EQ(res->status, 200);
                // The length is right and the status is 200, so only the digest reveals the
                // damage.
                EXPECT_EQ(res->body.size(), size);
                EXPECT_NE(platform::ToHex(platform::Sha1(res->body)), digest);
            }
        }
        // The count is used up by now, so this request must get the true bytes. For the delay case
        // it is the one that is held back, which is why the clock starts here.
        const auto start = std::chrono::steady_clock::now();
        auto ok = Client(server->Port()).Get(file.c_str());
        ASSERT_TRUE(ok);
        EXPECT_EQ(ok->status, 200);
        EXPECT_EQ(platform::ToHex(platform::Sha1(ok->body)), digest);
        if (std::string(c.expect) == "served") {
            // Asks for 150 ms of the 200 ms delay, leaving room for timer differences.
            EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
        }
        auto faults = control.Get("/_control/faults");
        ASSERT_TRUE(faults);
        EXPECT_EQ(Json::parse(faults->body).size(), 0u) << "a counted fault clears itself";
    }

    // Without a count a fault stays until cleared; "*" covers every path.
    ASSERT_TRUE(control.Post("/_control/fault?path=*&mode=status&code=502", "", "text/plain"));
    // The list is requested twice with another path in between, which shows that the fault is
    // neither used up nor bound to one path.
    for (const std::string& path : {kRelease + "ablist.txt", std::string("/ip"), kRelease + "ablist.txt"}) {
        auto res = Client(server->Port()).Get(path.c_str());
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 502) << path;
    }
    auto faulted = Client(server->Port()).Get(("/api/upgrade/check?" + SignedQuery("com.redizad.brivo", Now(), "u", kGpKey)).c_str());
    ASSERT_TRUE(faulted);
    EXPECT_EQ(faulted->status, 502);
    // The control paths must stay reachable under "*": if the fault caught this request too, it
    // could not be cleared and "/ip" would still answer 502.
    ASSERT_TRUE(control.Post("/_control/clear", "", "text/plain"));
    auto res = Client(server->Port()).Get("/ip");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
}

TEST_F(DevServerTest, FileAnswersServeARangeWhileTheFileIsStillTheOneTheClientNames) {
    const std::string file = kRelease + "gameaudio.ab";
    const std::string bytes = ReadText(Release() / "gameaudio.ab");
    const std::size_t size = bytes.size();
    // The cut at byte 200 and the range starting at byte 250 further down must both lie inside the
    // file.
    ASSERT_GT(size, 300u);
    auto client = Client(server->Port());
    auto plain = client.Get(file.c_str());
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->get_header_value("Accept-Ranges"), "bytes");
    const std::string etag = plain->get_header_value("ETag");
    const std::string modified = plain->get_header_value("Last-Modified");
    ASSERT_FALSE(etag.empty());
    // If-Range needs a strong validator. With a weak one, marked by "W/", a client could not
    // safely join a range to the bytes it already has.
    EXPECT_EQ(etag.rfind("W/", 0), std::string::npos) << "a strong validator";
    EXPECT_EQ(modified.substr(modified.size() - 4), " GMT");

    const std::string all = std::to_string(size);
    struct Case {
        std::string range;
        std::string ifRange;
        int status;
        std::size_t offset;
        std::size_t length;
    };
    // With a size of 1000, "bytes=10-" gives offset 10 and length 990, "bytes=-5" gives the last
    // five bytes from offset 995, and an end past the file is clamped to byte 999. A range that is
    // malformed, reversed or in another unit is ignored and the whole file is sent with 200. A
    // start equal to the size is well formed but has no byte to give, hence 416.
    const Case cases[] = {
        {"bytes=10-", "", 206, 10, size - 10},
        {"bytes=0-9", "", 206, 0, 10},
        {"bytes=-5", "", 206, size - 5, 5},
        {"bytes=100-" + std::to_string(size * 2), "", 206, 100, size - 100},
        {"bytes=10-", etag, 206, 10, size - 10},
        {"bytes=10-", modified, 206, 10, size - 10},
        {"bytes=10-", "\"another\"", 200, 0, size},  // changed since: the whole file
        {"bytes=1-2,5-6", "", 200, 0, size},         // several ranges are not served
        {"bytes=9-3", "", 200, 0, size},
        {"lines=1-", "", 200, 0, size},
        {"bytes=" + all + "-", "", 416, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range + " / " + c.ifRange);
        httplib::Headers headers{{"Range", c.range}};
        // Without this header a range is served unconditionally. With it, the server must compare
        // the value, as entity tag or as date, and send the whole file if it does not match.
        if (!c.ifRange.empty()) headers.emplace("If-Range", c.ifRange);
        auto res = client.Get(file.c_str(), headers);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        // For 416 the expected slice is empty, so the body must be empty too.
        EXPECT_EQ(res->body, bytes.substr(c.offset, c.length));
        if (c.status == 206) {
            // The last position is inclusive: offset 10 and length 990 of 1000 bytes read "bytes
            // 10-999/1000".
            EXPECT_EQ(res->get_header_value("Content-Range"), "bytes " + std::to_string(c.offset) + "-" +
                                                                  std::to_string(c.offset + c.length - 1) + "/" + all);
        } else if (c.status == 416) {
            EXPECT_EQ(res->get_header_value("Content-Range"), "bytes */" + all);
        } else {
            EXPECT_FALSE(res->has_header("Content-Range"));
        }
        EXPECT_EQ(res->get_header_value("ETag"), etag);
    }

    // The close fault cuts at a place in the file, ranged or not; the log tells each answer's bytes.
    ASSERT_TRUE(client.Post("/_control/log/clear", "", "text/plain"));
    // Set without a count, so it applies to all three requests below.
    ASSERT_TRUE(client.Post(("/_control/fault?path=" + file + "&mode=close&bytes=200").c_str(), "", "text/plain"));
    for (const char* range : {"", "bytes=50-", "bytes=250-"}) {
        SCOPED_TRACE(range);
        httplib::Headers headers;
        // The empty string stands for a request without a Range header.
        if (*range) headers.emplace("Range", range);
        EXPECT_FALSE(Client(server->Port()).Get(file.c_str(), headers)) << "a cut answer fails on the client";
    }
    auto log = client.Get("/_control/log");
    ASSERT_TRUE(log);
    Json entries = Json::array();
    for (const auto& entry : Json::parse(log->body))
        if (entry["path"] == file) entries.push_back(entry);
    ASSERT_EQ(entries.size(), 3u) << log->body;
    const int statuses[] = {200, 206, 206};
    // The cut is a position in the file, not a number of bytes sent: from 0 up to 200 is 200
    // bytes, from 50 it is 150, and a range starting at 250 is already past the cut and sends
    // none. The logged status is still the one the answer would have had without the fault.
    const std::uint64_t sent[] = {200, 150, 0};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(entries[i]["status"], statuses[i]);
        EXPECT_EQ(entries[i]["bytes"], sent[i]);
        EXPECT_EQ(entries[i]["fault"], "close");
    }
}

TEST_F(DevServerTest, UpgradeAnswerChangesAtRunTime) {
    auto client = Client(server->Port());
    // Signs anew at each call, because the server accepts only fresh timestamps.
    auto check = [&] {
        auto res = Client(server->Port()).Get(("/api/upgrade/check?" + SignedQuery("com.redizad.brivo", Now(), "u", kGpKey)).c_str());
        EXPECT_TRUE(res);
        return res ? Json::parse(res->body) : Json();
    };
    for (int upgrade = 0; upgrade <= 4; ++upgrade) {
        SCOPED_TRACE(upgrade);
        ASSERT_TRUE(client.Post(("/_control/upgrade?upgrade=" + std::to_string(upgrade)).c_str(), "", "text/plain"));
        const Json body = check();
        EXPECT_EQ(body["code"], 0);
        EXPECT_EQ(body["data"]["upgrade"], upgrade);
    }
    // The address is percent-encoded since it is itself a query value; the answer must hold it
    // decoded.
    ASSERT_TRUE(client.Post("/_control/upgrade?upgrade=2&url=https%3A%2F%2Fstore.example.com%2Fbrivo", "", "text/plain"));
    EXPECT_EQ(check()["data"]["url"], "https://store.example.com/brivo");

    // Sets the code and the notice text through the query. The encoded spaces and the colon must
    // come back decoded in the popup's description.
    ASSERT_TRUE(client.Post("/_control/upgrade?code=1129&notice=Server%20maintenance%20until%2010%3A00", "", "text/plain"));
    Json body = check();
    EXPECT_EQ(body["code"], 1129);
    EXPECT_EQ(body["popup_notice"]["describe"], "Server maintenance until 10:00");

    // A whole answer in the body replaces the current one.
    ASSERT_TRUE(client.Post("/_control/upgrade", R"({"code": 0, "data": {"upgrade": 3, "url": ""}, "popup_notice": null})",
                            "application/json"));
    body = check();
    EXPECT_EQ(body["data"]["upgrade"], 3);
    // The replacement had an empty url, which the server fills with the address of its current
    // release.
    EXPECT_EQ(body["data"]["url"], BaseUrl() + kRelease);
    auto bad = client.Post("/_control/upgrade", "not json", "application/json");
    ASSERT_TRUE(bad);
    // A body that is not JSON is refused by HTTP status, unlike a refused upgrade check.
    EXPECT_EQ(bad->status, 400);

    ASSERT_TRUE(client.Post("/_control/upgrade/reset", "", "text/plain"));
    body = check();
    EXPECT_EQ(body["code"], 0);
    // The default answer is back. The support address was missing from the replacement above, so
    // finding it shows that the whole answer was restored, not only the fields that were changed.
    EXPECT_EQ(body["data"]["upgrade"], 1);
    EXPECT_EQ(body["data"]["support_email"], "help@brivo.example.com");
}

TEST_F(DevServerTest, EchoesTheCallersAddressAndLogsRequests) {
    auto client = Client(server->Port());
    auto res = client.Get("/ip?format=json");
    ASSERT_TRUE(res);
    EXPECT_EQ(Json::parse(res->body)["ip"], "127.0.0.1");
    auto log = client.Get("/_control/log");
    ASSERT_TRUE(log);
    const Json entries = Json::parse(log->body);
    ASSERT_EQ(entries.size(), 1u) << "control requests are not part of the log";
    EXPECT_EQ(entries[0]["path"], "/ip");
    // The text log keeps the query string, while the path in the control log above is without it.
    EXPECT_NE(server->LogText().find("GET /ip?format=json -> 200"), std::string::npos);
}

// A kept connection serves request after request, and each answer leaves in one piece (headers and
// body together), so a client on a kept connection never waits on the acknowledgement of the headers.
TEST_F(DevServerTest, AKeptConnectionServesManyRequestsEachAnswerInOnePiece) {
    auto client = Client(server->Port());
    // httplib closes the connection after each request unless this is set, and the count of
    // connections below would then be 50.
    client.set_keep_alive(true);
    const std::string list = ReadText(Release() / "ablist.txt");
    for (int i = 0; i < 50; ++i) {
        auto res = client.Get((kRelease + "ablist.txt").c_str());
        ASSERT_TRUE(res);
        ASSERT_EQ(res->body, list);
    }
    auto closing = Client(server->Port());
    auto log = closing.Get("/_control/log");
    ASSERT_TRUE(log);
    std::set<std::uint64_t> connections;
    for (const auto& entry : Json::parse(log->body)) connections.insert(entry["connection"].get<std::uint64_t>());
    // All 50 logged requests must share one connection number. Fetching the log does not add to
    // it, as control requests are not logged.
    EXPECT_EQ(connections.size(), 1u) << log->body;

    // One read takes the whole answer: it was written at once.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(server->Port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string request = "GET " + kRelease + "ablist.txt HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    ASSERT_EQ(::send(fd, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
    // Must be larger than the headers and the list together, because a single read is made. If the
    // server wrote the headers first and the body later, that read could return the headers alone
    // and the comparison below would fail.
    std::string answer(64 * 1024, '\0');
    const ssize_t n = ::recv(fd, answer.data(), answer.size(), 0);
    ::close(fd);
    ASSERT_GT(n, 0);
    answer.resize(static_cast<std::size_t>(n));
    const auto end = answer.find("\r\n\r\n");
    ASSERT_NE(end, std::string::npos) << answer;
    // Skips the four bytes of the blank line that ends the headers; what remains must be the
    // complete list.
    EXPECT_EQ(answer.substr(end + 4), list);
}

// The upgrade answer follows the pointer at every check; the older release folder stays served, byte
// for byte, for the clients that read its list.
TEST_F(DevServerTest, AReleaseSwitchMovesTheAnswerAndLeavesTheOlderReleaseServed) {
    // Works on a copy, since this test adds a release and overwrites the pointer, which would
    // change what the other tests of the suite are served.
    const fs::path hot = Out().parent_path() / "switch";
    fs::remove_all(hot);
    fs::copy(Out() / "hotupdate", hot, fs::copy_options::recursive);
    DevServerProcess second(hot, Out() / "devserver.json", Out().parent_path() / "switch.log");
    ASSERT_TRUE(second.Running());
    const std::string base = "http://127.0.0.1:" + std::to_string(second.Port());
    const auto answeredUrl = [&] {
        auto res = Client(second.Port()).Get(("/api/upgrade/check?" + SignedQuery("com.redizad.brivo", Now(), "u", kGpKey)).c_str());
        EXPECT_TRUE(res);
        // A failed or refused check gives an empty string, which matches none of the expected
        // addresses.
        return res && res->status == 200 ? Json::parse(res->body)["data"]["url"].get<std::string>() : std::string();
    };
    auto client = Client(second.Port());
    EXPECT_EQ(answeredUrl(), base + "/hotupdate/1/");
    auto first = client.Get("/hotupdate/1/ablist.txt");
    ASSERT_TRUE(first);
    // Returns the number of the release it wrote: 2, as the folder already held 1. The server is
    // not restarted, so the next check shows that it reads the pointer again.
    EXPECT_EQ(Redizad::Pack::WriteHotUpdate(fs::path(RZ_SOURCE_DIR) / "samples" / "update", hot), 2u);
    EXPECT_EQ(answeredUrl(), base + "/hotupdate/2/");
    for (const char* release : {"1", "2"}) {
        SCOPED_TRACE(release);
        auto list = client.Get(("/hotupdate/" + std::string(release) + "/ablist.txt").c_str());
        ASSERT_TRUE(list);
        if (std::string(release) == "1") {
            // Compared with the list fetched before the switch, so adding release 2 must not have
            // touched release 1.
            EXPECT_EQ(list->body, first->body);
        }
        const auto digests = ListedDigests(list->body);
        ASSERT_TRUE(digests.count("hotfix.dll"));
        auto dll = client.Get(("/hotupdate/" + std::string(release) + "/hotfix.dll").c_str());
        ASSERT_TRUE(dll);
        EXPECT_EQ(platform::ToHex(platform::Sha1(dll->body)), digests.at("hotfix.dll"));
    }
    // Makes sure the two releases really differ; with the same hotfix.dll in both, the digest
    // checks above could not tell one folder from the other.
    EXPECT_NE(ListedDigests(first->body).at("hotfix.dll"),
              ListedDigests(client.Get("/hotupdate/2/ablist.txt")->body).at("hotfix.dll"));

    // A pointer naming no release: no answer (the client asks again) rather than a dead address.
    std::ofstream(hot / Redizad::Pack::kCurrentReleaseFileName) << "9\n";
    auto broken = Client(second.Port()).Get(("/api/upgrade/check?" + SignedQuery("com.redizad.brivo", Now(), "u", kGpKey)).c_str());
    ASSERT_TRUE(broken);
    EXPECT_EQ(broken->status, 503);
    EXPECT_NE(broken->body.find("names release 9"), std::string::npos) << broken->body;
    EXPECT_EQ(second.Terminate(), 0);

    // The flat layout of older folders (no pointer) is served as it was, from the folder itself; a
    // proxy's address replaces the server's own.
    const fs::path flat = Out().parent_path() / "flat";
    fs::remove_all(flat);
    // The contents of release 1 become the folder's top level. The pointer lies outside that
    // release folder, so the copy has none.
    fs::copy(hot / "1", flat, fs::copy_options::recursive);
    DevServerProcess third(flat, Out() / "devserver.json", Out().parent_path() / "flat.log",
                           {"--hotupdate-url", "http://cdn.example/hot"});
    ASSERT_TRUE(third.Running());
    auto res = Client(third.Port()).Get(("/api/upgrade/check?" + SignedQuery("com.redizad.brivo", Now(), "u", kGpKey)).c_str());
    ASSERT_TRUE(res);
    // The given address replaces the server's own and gains the closing slash that clients need
    // before a file name.
    EXPECT_EQ(Json::parse(res->body)["data"]["url"], "http://cdn.example/hot/");
    auto list = Client(third.Port()).Get("/hotupdate/ablist.txt");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->body, first->body);
    EXPECT_EQ(third.Terminate(), 0);
}

TEST_F(DevServerTest, AnswerFileAndToleranceComeFromTheCommandLine) {
    const fs::path answer = Out().parent_path() / "answer-1129.json";
    std::ofstream(answer) << R"({"code": 1129, "popup_notice": {"describe": "Closed"}, "data": {"upgrade": 2, "url": "https://store.example.com/b"}})";
    // A tolerance of 0 turns the freshness check off; it does not demand an exact match.
    DevServerProcess custom(Out() / "hotupdate", Out() / "devserver.json", Out().parent_path() / "answer.log",
                            {"--answer", answer.string(), "--timestamp-tolerance", "0"});
    ASSERT_TRUE(custom.Running()) << custom.LogText();
    // An old timestamp passes with the freshness check off; the signature is still checked.
    auto res = Client(custom.Port()).Get(("/api/upgrade/check?" + SignedQuery("com.redizad.brivo", 1700000000, "u", kGpKey)).c_str());
    ASSERT_TRUE(res);
    const Json body = Json::parse(res->body);
    EXPECT_EQ(body["code"], 1129);
    EXPECT_EQ(body["popup_notice"]["describe"], "Closed");
    EXPECT_EQ(body["data"]["url"], "https://store.example.com/b") << "an answer's own url is kept";
    auto bad = Client(custom.Port()).Get(("/api/upgrade/check?" + SignedQuery("com.redizad.brivo", 1700000000, "u", "x")).c_str());
    ASSERT_TRUE(bad);
    // The same old timestamp with a wrong key gives 4001, so the signature is checked even though
    // the prepared answer carries a code of its own.
    EXPECT_EQ(Json::parse(bad->body)["code"], 4001);
    EXPECT_EQ(custom.Terminate(), 0);
}
