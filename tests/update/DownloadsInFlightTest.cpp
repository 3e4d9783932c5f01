// The downloads with the build's settings: one at a time by default, several at once over kept
// connections when the build says so; every retry of a file spaced on the virtual clock without
// holding up the other files.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <set>
#include <thread>

#include "shell/update/BriefText.h"
#include "tests/support/LoopbackPort.h"
#include "tests/update/PipelineSupport.h"

using namespace pipelinetest;

namespace {

// How the file server answers a request for a file.
enum class Reply {
    File,      // the file
    Status,    // an error status (`status`) with a short body
    Corrupt,   // the right length, wrong bytes
    Oversize,  // the file and far more
    Refused,   // a redirect to a port nobody listens on
    Trickle,   // a byte every 50 ms
    Hold,      // the file, once the test lets it go
};

// A hot-update file server on 127.0.0.1 for these tests: the signed list and its files, an answer per
// file, and what it saw (the requests in order, the connections they came on, the most it answered at
// once).
class FileServer {
public:
    FileServer() {
        server.set_tcp_nodelay(true);
        server.set_keep_alive_max_count(1000000);
        server.Get(R"(/hot/(.+))", [this](const httplib::Request& req, httplib::Response& res) { Handle(req, res); });
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        closedPort = rztest::UnusedLoopbackPort();  // nothing listens there
    }
    ~FileServer() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        released.notify_all();
        server.stop();
        thread.join();
    }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(port) + "/hot"; }

    // The list of these files (in this order) and its signature.
    void Publish(const std::vector<std::pair<std::string, std::string>>& list) {
        std::string text;
        for (const auto& [name, bytes] : list) {
            const auto dot = name.rfind('.');
            text += name.substr(0, dot) + "|" + Digest(bytes) + "|" + std::to_string(bytes.size() / 1048576.0) + "|" +
                    name.substr(dot + 1) + "\n";
        }
        std::lock_guard lock(mutex);
        for (const auto& [name, bytes] : list) files[name] = bytes;
        files["ablist.txt"] = text;
        files[Redizad::kListSignatureFileName] = SignedBy(TestSigningKey(), text);
    }
    // Answers the next `count` requests of `name` so (-1: until set again).
    void Set(const std::string& name, Reply answer, int count = -1, int status = 404) {
        std::lock_guard lock(mutex);
        answers[name] = {answer, count, status};
    }
    void Release(const std::string& name) {
        {
            std::lock_guard lock(mutex);
            releasedNames.insert(name);
        }
        released.notify_all();
    }
    std::vector<std::string> Requests() {
        std::lock_guard lock(mutex);
        return requests;
    }
    int Count(const std::string& name) {
        const auto r = Requests();
        return static_cast<int>(std::count(r.begin(), r.end(), name));
    }
    std::size_t Connections() {
        std::lock_guard lock(mutex);
        return clientPorts.size();
    }
    int MostAnsweredAtOnce() {
        std::lock_guard lock(mutex);
        return most;
    }

private:
    struct Rule {
        Reply answer = Reply::File;
        int count = -1;
        int status = 404;
    };


    void Handle(const httplib::Request& req, httplib::Response& res) {
        const std::string name = req.matches[1];
        std::unique_lock lock(mutex);
        requests.push_back(name);
        clientPorts.insert(req.remote_port);
        most = std::max(most, ++answering);
        Rule rule;
        if (auto it = answers.find(name); it != answers.end() && it->second.count != 0) {
            rule = it->second;
            if (it->second.count > 0) --it->second.count;
        }
        const auto file = files.find(name);
        std::string body = file == files.end() ? std::string() : file->second;
        if (rule.answer == Reply::Hold) {
            released.wait(lock, [&] { return stopping || releasedNames.count(name) > 0; });
        }
        --answering;
        lock.unlock();
        if (file == files.end()) {
            res.status = 404;
            return;
        }
        switch (rule.answer) {
            case Reply::Status:
                res.status = rule.status;
                res.set_content("refused: " + name, "text/plain");
                break;
            case Reply::Corrupt:
                for (char& c : body) c = static_cast<char>(c ^ 0x5A);
                res.set_content(body, "application/octet-stream");
                break;
            case Reply::Oversize:
                res.set_content(body + std::string(256 * 1024, 'x'), "application/octet-stream");
                break;
            case Reply::Refused:
                res.set_redirect("http://127.0.0.1:" + std::to_string(closedPort) + "/hot/" + name);
                break;
            case Reply::Trickle:
                res.set_chunked_content_provider("application/octet-stream", [this](std::size_t offset, httplib::DataSink& sink) {
                    std::unique_lock wait(mutex);
                    if (stopping || offset >= 400) {
                        sink.done();
                        return true;
                    }
                    released.wait_for(wait, std::chrono::milliseconds(50), [this] { return stopping; });
                    wait.unlock();
                    return sink.write("t", 1);
                });
                break;
            case Reply::File:
            case Reply::Hold:
                res.set_content(body, "application/octet-stream");
                break;
        }
    }

    httplib::Server server;
    std::thread thread;
    int port = 0;
    int closedPort = 0;
    std::mutex mutex;
    std::condition_variable released;
    bool stopping = false;
    std::map<std::string, std::string> files;
    std::map<std::string, Rule> answers;
    std::set<std::string> releasedNames;
    std::vector<std::string> requests;
    std::set<int> clientPorts;
    int answering = 0;
    int most = 0;
};

// A log line as the main thread wrote it, with its frame.
struct FramedLine {
    long long frame;
    std::string text;
};

class DownloadsInFlight : public PipelineTest {
protected:
    void SetUp() override {
        PipelineTest::SetUp();
        Ship({{"hotfix.dll", "module v1"}});
        server.SetAnswer(R"({"code":0,"time":1700000000,"data":{"upgrade":1,"url":")" + files.Base() + R"(/"}})");
        const auto mainThread = std::this_thread::get_id();
        sink = platform::Log::AddSink([this, mainThread](const platform::LogLine& line) {
            if (std::this_thread::get_id() == mainThread) framed.push_back({engine->FrameCount(), line.text});
        });
    }
    void TearDown() override {
        sink.Reset();
        PipelineTest::TearDown();
    }
    // The build's download settings, and the HTTP client the boot sequence configures from them.
    void UseBuildSettings(platform::Json downloads) {
        downloads["releasePublicKey"] = TestPublicKeyHex();
        SetBuildSettings(downloads);
        Redizad::Starter::initedHttpClient = false;
        Redizad::Starter::InitHttpClient();
    }
    // `count` small files named f000.ab ... in plan order, published with the module as shipped.
    std::vector<std::pair<std::string, std::string>> PublishFiles(int count) {
        std::vector<std::pair<std::string, std::string>> list;
        for (int i = 0; i < count; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "f%03d.ab", i);
            list.emplace_back(name, "bytes of " + std::string(name));
        }
        auto published = list;
        published.emplace_back("hotfix.dll", "module v1");
        files.Publish(published);
        return list;
    }
    // The start lines of the downloads, checked to name the plan's files in plan order.
    std::vector<FramedLine> StartsInPlanOrder(const std::vector<std::pair<std::string, std::string>>& plan) const {
        const auto starts = Lines("====> 【开始】下载更新文件:");
        EXPECT_EQ(starts.size(), plan.size());
        for (std::size_t i = 0; i < plan.size() && i < starts.size(); ++i)
            EXPECT_NE(starts[i].text.find("/hot/" + plan[i].first), std::string::npos) << starts[i].text;
        return starts;
    }
    std::vector<FramedLine> Lines(std::string_view fragment) const {
        std::vector<FramedLine> out;
        for (const auto& line : framed) {
            if (line.text.find(fragment) != std::string::npos) out.push_back(line);
        }
        return out;
    }
    // How many failures of `name` the request analyzer has been told about since its last report.
    static int FailuresPassedOn(const std::string& name) {
        int n = 0;
        for (const auto& record : Redizad::NetWork::WebRequestAnalyzer::Records()) {
            if (record.type != "download_ab") continue;
            const std::string mark = "[[【失败】下载: file=" + name;
            for (auto at = record.info.find(mark); at != std::string::npos; at = record.info.find(mark, at + 1)) ++n;
        }
        return n;
    }

    FileServer files;
    std::vector<FramedLine> framed;
    platform::Subscription sink;
};

TEST_F(DownloadsInFlight, TheSettingsAreBoundedAndDefaultToOneAtATimeWithoutKeepAlive) {
    struct Case {
        const char* name;
        platform::Json settings;
        long long inFlight;
        bool keepAlive;
        bool warned;
    };
    const Case cases[] = {
        {"defaults", platform::Json::object(), 1, false, false},
        {"the sample's", {{"downloadsInFlight", 8}, {"httpKeepAlive", true}}, 8, true, false},
        {"the most", {{"downloadsInFlight", 32}}, 32, false, false},
        {"none", {{"downloadsInFlight", 0}}, 1, false, true},
        {"too many", {{"downloadsInFlight", 33}}, 1, false, true},
        {"not a number", {{"downloadsInFlight", "8"}, {"httpKeepAlive", "yes"}}, 1, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        capture->Clear();
        UseBuildSettings(c.settings);
        EXPECT_EQ(Redizad::BuildSettings::Get().downloadsInFlight, c.inFlight);
        EXPECT_EQ(Redizad::NetWork::WebClient::Get().Settings().keepAliveByDefault, c.keepAlive);
        EXPECT_EQ(capture->Contains("BuildSettings: downloadsInFlight is not an integer from 1 to 32"), c.warned);
    }
}

// With the defaults each file is started by the frame driver in the frame after the one before it
// arrived, over a connection of its own.
TEST_F(DownloadsInFlight, ByDefaultEachFileStartsInTheFrameAfterTheOneBeforeArrived) {
    UseBuildSettings(platform::Json::object());
    const auto plan = PublishFiles(6);
    StartScreen();
    ASSERT_TRUE(RunUntilHandOver());
    EXPECT_EQ(updater->MaxDownloadHotfixCount, 1);
    EXPECT_EQ(files.MostAnsweredAtOnce(), 1);
    const auto starts = StartsInPlanOrder(plan);
    const auto arrivals = Lines("【完成】下载:");
    ASSERT_EQ(starts.size(), plan.size());
    ASSERT_EQ(arrivals.size(), plan.size());
    for (std::size_t i = 0; i < plan.size(); ++i) {
        SCOPED_TRACE(plan[i].first);
        EXPECT_EQ(arrivals[i].text.find("【完成】下载:" + plan[i].first.substr(0, 4) + " "), 0u) << arrivals[i].text;
        if (i > 0) {
            EXPECT_EQ(starts[i].frame, arrivals[i - 1].frame + 1);
        }
    }
    // The list, its signature and every file each came on a connection of its own.
    EXPECT_EQ(files.Connections(), files.Requests().size());
}

// Eight at once over kept connections: files finish out of plan order (the first is held back), yet
// they start in plan order, a place is taken by the next file as soon as a download ends (never left
// for the next frame's driver), and every count, log line, analyzer text and the bar mean what they
// meant one at a time.
TEST_F(DownloadsInFlight, EightAtOnceFinishOutOfOrderAndEveryCountKeepsItsMeaning) {
    UseBuildSettings({{"downloadsInFlight", 8}, {"httpKeepAlive", true}});
    const auto plan = PublishFiles(24);
    files.Set("f000.ab", Reply::Hold);
    StartScreen();
    int mostInFlight = 0;
    int framesWithAFreePlace = 0;  // once the driver has started the first ones, while more were to start
    bool heldReleased = false;
    ASSERT_TRUE(StepUntil([&] {
        if (updater->HotfixFileStatus == 1) {
            mostInFlight = std::max(mostInFlight, updater->DownloadHotfixFileCount);
            const int started = updater->DownloadHotfixFileIdx;
            if (started > 0 && started < updater->SrcHotfixFileCount && updater->DownloadHotfixFileCount < 8)
                ++framesWithAFreePlace;
        }
        // The first file comes once sixteen later ones have arrived.
        if (!heldReleased && updater->SrcHotfixFileCount - updater->HotfixFileCount >= 16) {
            heldReleased = true;
            files.Release("f000.ab");
        }
        return HandOverProbe::added > 0;
    }));
    EXPECT_EQ(updater->MaxDownloadHotfixCount, 8);
    EXPECT_EQ(mostInFlight, 8);
    EXPECT_EQ(framesWithAFreePlace, 0);
    EXPECT_GT(files.MostAnsweredAtOnce(), 1);
    // Kept connections: the list, its signature and 24 files over at most eight.
    EXPECT_LE(files.Connections(), 8u);
    EXPECT_EQ(files.Requests().size(), 26u);

    // Started in plan order, the first eight together by the driver.
    const auto starts = StartsInPlanOrder(plan);
    const auto arrivals = Lines("【完成】下载:");
    ASSERT_EQ(starts.size(), plan.size());
    ASSERT_EQ(arrivals.size(), plan.size());
    for (std::size_t i = 1; i < 8; ++i) EXPECT_EQ(starts[i].frame, starts[0].frame) << starts[i].text;
    // Arrivals in their own order: the counts rise by one each, the rest is named in plan order.
    std::vector<std::string> left;
    for (const auto& [name, bytes] : plan) left.push_back(name.substr(0, 4));
    for (std::size_t i = 0; i < arrivals.size(); ++i) {
        const std::string& line = arrivals[i].text;
        const std::string name = line.substr(std::string("【完成】下载:").size(), 4);
        left.erase(std::find(left.begin(), left.end(), name));
        SCOPED_TRACE(line);
        EXPECT_NE(line.find(platform::Log::Format("已下载:【{0}/24个】", i + 1)), std::string::npos);
        EXPECT_NE(line.find("未下载:【" + Redizad::BriefJoin(left, "|") + "】"), std::string::npos);
    }
    const auto held = std::find_if(arrivals.begin(), arrivals.end(),
                                   [](const FramedLine& a) { return a.text.find("【完成】下载:f000 ") == 0; });
    EXPECT_GE(held - arrivals.begin(), 16) << "the first file arrived after sixteen later ones";
    EXPECT_TRUE(capture->Contains("[24个热更文件下载完成]"));
    float last = 0;
    for (const auto& sample : probe->samples) {
        EXPECT_GE(sample.value, last) << sample.time;
        EXPECT_LE(sample.value, 0.6f + 1e-6f) << sample.time;
        last = sample.value;
    }
    for (const auto& [name, bytes] : plan) EXPECT_EQ(Redizad::InstalledFiles::DigestOf(Home() / "persistent", name), Digest(bytes));
}

// A file that keeps failing waits for its next attempt in its own place in flight; the others go on
// and arrive meanwhile.
TEST_F(DownloadsInFlight, AFailingFileHoldsUpNoOtherFile) {
    UseBuildSettings({{"downloadsInFlight", 4}, {"httpKeepAlive", true}});
    const auto plan = PublishFiles(12);
    files.Set("f001.ab", Reply::Status, -1, 500);
    StartScreen();
    ASSERT_TRUE(StepUntil([&] { return updater->HotfixFileCount == 1 && files.Count("f001.ab") >= 3; }));
    EXPECT_EQ(updater->GetleftDownloadFiles(), "f001");
    EXPECT_EQ(updater->DownloadHotfixFileCount, 1);
    files.Set("f001.ab", Reply::File);
    ASSERT_TRUE(RunUntilHandOver());
    EXPECT_EQ(rztest::ReadFile(Data("f001.ab")), "bytes of f001.ab");
}

// Every kind of refused answer is retried the same way: the first retry at once, then after waits that
// grow (0.5 s doubling, each drawn from its last quarter below the full wait) on the virtual clock.
TEST_F(DownloadsInFlight, EveryRefusedAnswerIsRetriedAtOnceThenAfterGrowingWaits) {
    struct Case {
        const char* name;
        Reply answer;
        int status;
        const char* error;  // in the failure text
    };
    const Case cases[] = {
        {"missing", Reply::Status, 404, "404"},
        {"server error", Reply::Status, 503, "503"},
        {"wrong bytes", Reply::Corrupt, 0, "SHA-1 mismatch"},
        {"far longer than listed", Reply::Oversize, 0, "limit"},
        {"refused connection", Reply::Refused, 0, "ConnectionError"},
    };
    constexpr int kFailures = 5;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        capture->Clear();
        UseBuildSettings(platform::Json::object());
        PublishFiles(1);
        files.Set("f000.ab", c.answer, kFailures, c.status);
        StartScreen();
        // The moment each failure is taken in, and the moment the retry after it is sent.
        std::vector<double> failedAt, retriedAt;
        ASSERT_TRUE(StepUntil([&] {
            const double now = engine->PreciseUnscaledTime();
            if (FailuresPassedOn("f000.ab") > static_cast<int>(failedAt.size())) failedAt.push_back(now);
            if (retriedAt.size() < failedAt.size() && engine->Http().ActiveCount() > 0) retriedAt.push_back(now);
            return HandOverProbe::added > 0;
        }));
        ASSERT_EQ(failedAt.size(), static_cast<std::size_t>(kFailures));
        ASSERT_EQ(retriedAt.size(), failedAt.size());
        EXPECT_TRUE(capture->Contains(c.error));
        EXPECT_EQ(retriedAt[0], failedAt[0]) << "the first retry goes out in the frame of the failure";
        double full = 0.5;
        for (int i = 1; i < kFailures; ++i, full *= 2) {
            SCOPED_TRACE(i);
            const double waited = retriedAt[i] - failedAt[i];
            EXPECT_GE(waited, full * 0.75 - 1e-6);
            EXPECT_LE(waited, full + 1.0 / 60 + 1e-6);
        }
        EXPECT_EQ(rztest::ReadFile(Data("f000.ab")), "bytes of f000.ab");
        std::filesystem::remove(Data("f000.ab"));  // planned again by the next case
    }
}

// A server that keeps the connection but trickles: the low-speed limit ends the attempt as Timeout,
// and the file is asked for again.
TEST_F(DownloadsInFlight, ATricklingAnswerEndsAsTimeoutAndIsRetried) {
    platform::HttpClientSettings settings;
    settings.lowSpeedBytesPerSecond = 1024;
    settings.lowSpeedSeconds = 1;
    Redizad::NetWork::WebClient::Configure(settings);
    PublishFiles(1);
    files.Set("f000.ab", Reply::Trickle, 1);
    StartScreen();
    ASSERT_TRUE(RunUntilHandOver());
    EXPECT_TRUE(capture->Contains("result=Timeout"));
    EXPECT_EQ(files.Count("f000.ab"), 2);
    EXPECT_EQ(rztest::ReadFile(Data("f000.ab")), "bytes of f000.ab");
}

// However long the files keep failing, the text the analyzer gathers between two reports stays small,
// and so does the log.
TEST_F(DownloadsInFlight, FailuresPassOnABoundedTextToTheAnalyzer) {
    UseBuildSettings({{"downloadsInFlight", 8}, {"httpKeepAlive", true}});
    const auto plan = PublishFiles(8);
    for (const auto& [name, bytes] : plan) files.Set(name, Reply::Status, -1, 500);
    StartScreen();
    // Up to the first report (31 s), each file failing every time it is asked for: about eight times.
    std::size_t most = 0;
    ASSERT_TRUE(StepUntil([&] {
        for (const auto& record : Redizad::NetWork::WebRequestAnalyzer::Records()) most = std::max(most, record.info.size());
        const bool allRetried = std::all_of(plan.begin(), plan.end(), [&](const auto& f) { return files.Count(f.first) >= 3; });
        return allRetried && engine->PreciseUnscaledTime() > 30;
    }, 60, 0.25f));
    ASSERT_EQ(updater->HotfixFileStatus, 1);
    EXPECT_LE(most, Redizad::VersionUpdater::kDownloadInfoBytesPerReport + Redizad::VersionUpdater::kDownloadFailureInfoBytes);
    const auto texts = capture->Texts();
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(), [](const std::string& t) { return t.rfind("[[【失败】下载:", 0) == 0; }), 8)
        << "each file's identical failures are one line";
}

// The process dies at a durable write while files are being committed (a file's bytes, or the record):
// that write and every later one fail. The next start finds what was cut short unrecorded, fetches it
// again, and leaves no temporary file behind.
TEST_F(DownloadsInFlight, AStartKilledWhileFilesAreCommittedIsRepairedByTheNext) {
    for (int killAt : {1, 2, 9, 25, 40}) {
        SCOPED_TRACE(killAt);
        std::filesystem::remove_all(Home());
        Restart();
        UseBuildSettings({{"downloadsInFlight", 8}, {"httpKeepAlive", true}});
        const auto plan = PublishFiles(40);
        platform::files::FailWriteAfter(killAt);
        StartScreen();
        ASSERT_TRUE(StepUntil([&] { return platform::files::WriteFaultTripped(); }));
        Restart();
        platform::files::FailWriteAfter(0);
        UseBuildSettings({{"downloadsInFlight", 8}, {"httpKeepAlive", true}});
        StartScreen();
        ASSERT_TRUE(RunUntilHandOver());
        EXPECT_EQ(updater->HotfixFileCount, 0);
        const auto recorded = Redizad::InstalledFiles::Read(Home() / "persistent");
        for (const auto& [name, bytes] : plan) {
            SCOPED_TRACE(name);
            EXPECT_EQ(rztest::ReadFile(Data(name)), bytes);
            EXPECT_EQ(recorded.count(name) ? recorded.at(name) : "", Digest(bytes));
        }
        for (const auto& entry : std::filesystem::directory_iterator(Home() / "persistent")) {
            EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos) << entry.path();
        }
    }
}

// Small files wait for their commit in memory, within a fixed budget whatever their number; larger
// ones go to temporary files. Either way each arrives whole and recorded, and the budget is given back.
TEST_F(DownloadsInFlight, HeldBodiesStayWithinTheirBudgetAndLargerFilesGoToDisk) {
    UseBuildSettings({{"downloadsInFlight", 8}, {"httpKeepAlive", true}});
    std::vector<std::pair<std::string, std::string>> plan;
    for (int i = 0; i < 120; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "m%03d.ab", i);
        // Every fifth past the held bound; the others just within it.
        const std::size_t size = i % 5 == 0 ? Redizad::VersionUpdater::kHeldBodyBytes + 1 : 60 * 1024;
        plan.emplace_back(name, std::string(size, static_cast<char>('a' + i % 26)));
    }
    auto published = plan;
    published.emplace_back("hotfix.dll", "module v1");
    files.Publish(published);
    StartScreen();
    std::uint64_t most = 0;
    ASSERT_TRUE(StepUntil([&] {
        most = std::max(most, updater->heldBodyBytes);
        return HandOverProbe::added > 0;
    }));
    EXPECT_GT(most, 0u);
    EXPECT_LE(most, Redizad::VersionUpdater::kMaxHeldBodyBytes);
    EXPECT_EQ(updater->heldBodyBytes, 0u);
    const auto recorded = Redizad::InstalledFiles::Read(Home() / "persistent");
    for (const auto& [name, bytes] : plan) {
        SCOPED_TRACE(name);
        EXPECT_EQ(rztest::ReadFile(Data(name)), bytes);
        EXPECT_EQ(recorded.count(name) ? recorded.at(name) : "", Digest(bytes));
    }
}

// A plan of a real game's size goes through in seconds with eight in flight.
TEST_F(DownloadsInFlight, AThreeThousandFilePlanCompletesWithEightInFlight) {
    UseBuildSettings({{"downloadsInFlight", 8}, {"httpKeepAlive", true}});
    const auto plan = PublishFiles(3000);
    StartScreen();
    ASSERT_TRUE(RunUntilHandOver(120));
    EXPECT_EQ(updater->SrcHotfixFileCount, 3000);
    EXPECT_EQ(updater->HotfixFileCount, 0);
    EXPECT_LE(files.Connections(), 8u);
    const auto recorded = Redizad::InstalledFiles::Read(Home() / "persistent");
    for (const auto& [name, bytes] : plan) ASSERT_EQ(recorded.at(name), Digest(bytes)) << name;
}

}  // namespace
