// A large hot-update file cut at 90 % through the whole shipped chain: redizad-pack packs the sample
// release with a generated 200 MiB file, redizad-devserver serves it and cuts the transfer, and
// redizad-shell downloads it, once within one run and once across a run killed after the cut. What the
// server sent after the cut is read from its own log.
#include <httplib.h>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <thread>

#include "platform/json/Json.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"
#include "tests/tools/DevServerProcess.h"
#include "tools/pack/ReleaseFolders.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kBigBytes = 200ull * 1024 * 1024;
constexpr std::uint64_t kCut = kBigBytes / 10 * 9;
const char* kBigFile = "bigmap.bin";

// Position-dependent bytes, so that a part continued at the wrong place could not pass the digest.
void WriteBigFile(const fs::path& file) {
    std::ofstream out(file, std::ios::binary);
    std::string chunk(1 << 20, '\0');
    for (std::uint64_t at = 0; at < kBigBytes; at += chunk.size()) {
        for (std::size_t i = 0; i < chunk.size(); i += 8) {
            const std::uint64_t value = (at + i) * 0x9E3779B97F4A7C15ull;
            std::memcpy(chunk.data() + i, &value, 8);
        }
        out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    }
}

class ResumeDownload : public ::testing::Test {
protected:
    void SetUp() override {
        // The sample release with one more server-only file.
        const fs::path source = dir.Path() / "source";
        fs::create_directories(source / "files");
        WriteBigFile(source / "files" / kBigFile);
        const platform::Json release = {
            {"base", (fs::path(RZ_SOURCE_DIR) / "samples" / "release").string()},
            {"hotupdateOnly",
             {{{"name", "brivo"}, {"ext", "apk"}, {"file", "files/brivo.apk"}},
              {{"name", "bigmap"}, {"ext", "bin"}, {"file", std::string("files/") + kBigFile}}}}};
        std::ofstream(source / "release.json") << release.dump();
        ASSERT_EQ(Pack(source, {}), 0);
        server = std::make_unique<DevServerProcess>(out / "hotupdate", out / "devserver.json", dir.Path() / "devserver.log");
        ASSERT_TRUE(server->Running()) << server->LogText();
        // Packed again with the server's address (as the next release: the served files stay the same).
        ASSERT_EQ(Pack(source, {"--server-url", "http://127.0.0.1:" + std::to_string(server->Port())}), 0);
        fs::remove(source / "files" / kBigFile);
        const auto sequence = Redizad::Pack::ReadCurrentRelease(out / "hotupdate").sequence;
        ASSERT_TRUE(sequence);
        bigPath = "/hotupdate/" + Redizad::Pack::ReleaseFolderName(*sequence) + "/" + kBigFile;
        ASSERT_EQ(fs::file_size(out / "hotupdate" / Redizad::Pack::ReleaseFolderName(*sequence) / kBigFile), kBigBytes);
    }
    void TearDown() override {
        if (server) {
            EXPECT_EQ(server->Terminate(), 0);
        }
    }

    int Pack(const fs::path& source, const std::vector<std::string>& extra) {
        std::vector<std::string> args = {REDIZAD_PACK_EXE, "release", source.string(), "--out", out.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        const auto run = rztest::RunProgram(args, dir.Path() / "pack", 120);
        EXPECT_EQ(run.code, 0) << run.Text();
        return run.code;
    }
    void Control(const std::string& target) {
        httplib::Client client("127.0.0.1", server->Port());
        const auto answer = client.Post(target.c_str(), "", "text/plain");
        ASSERT_TRUE(answer && answer->status == 200) << target;
    }
    // The devserver's log entries of the large file, in order.
    std::vector<platform::Json> Served() {
        httplib::Client client("127.0.0.1", server->Port());
        std::vector<platform::Json> entries;
        if (const auto log = client.Get("/_control/log")) {
            for (const auto& entry : platform::Json::parse(log->body))
                if (entry["path"] == bigPath) entries.push_back(entry);
        }
        return entries;
    }
    std::vector<std::string> ShellArgs(const std::string& home) const {
        return {REDIZAD_SHELL_EXE, "--package", (out / "package").string(), "--home", (dir.Path() / home).string(),
                "--headless", "--exit-on", "run", "--timeout", "240", "--log", (dir.Path() / (home + ".log")).string()};
    }
    // Checks that the first answer was cut at 90 % and everything after it carried only the rest.
    void ExpectOnlyTheRestRefetched(const std::string& home) {
        const auto served = Served();
        ASSERT_GE(served.size(), 2u);
        EXPECT_EQ(served[0]["status"], 200);
        EXPECT_EQ(served[0]["bytes"], kCut);
        std::uint64_t after = 0;
        for (std::size_t i = 1; i < served.size(); ++i) {
            EXPECT_EQ(served[i]["status"], 206) << served[i].dump();
            after += served[i]["bytes"].get<std::uint64_t>();
        }
        EXPECT_EQ(after, kBigBytes - kCut);
        EXPECT_LE(after, kBigBytes * 15 / 100);
        std::printf("[ resumed  ] %s: %llu of %llu bytes fetched again after the cut at 90 %% (%.1f %%)\n", home.c_str(),
                    static_cast<unsigned long long>(after), static_cast<unsigned long long>(kBigBytes),
                    100.0 * static_cast<double>(after) / static_cast<double>(kBigBytes));
        const fs::path installed = dir.Path() / home / "persistent" / kBigFile;
        EXPECT_EQ(fs::file_size(installed), kBigBytes);
    }

    rztest::TempDir dir;
    fs::path out = dir.Path() / "out";
    std::unique_ptr<DevServerProcess> server;
    std::string bigPath;  // the large file's path on the server
};

TEST_F(ResumeDownload, A200MiBFileCutAt90PercentFetchesOnlyTheRestWithinARunAndAcrossAKill) {
    // Within one run: the cut attempt is followed at once by a request for the rest.
    Control("/_control/fault?path=" + bigPath + "&mode=close&count=1&bytes=" + std::to_string(kCut));
    auto run = rztest::RunProgram(ShellArgs("home-run"), dir.Path() / "home-run", 300);
    ASSERT_EQ(run.code, 0) << run.Text() << rztest::ReadFile(dir.Path() / "home-run.log");
    ExpectOnlyTheRestRefetched("home-run");

    // Across a kill: the network stays cut at 90 % (every attempt for the rest breaks off at once), the
    // process is killed while it waits to try again, and the next start is on a working network.
    Control("/_control/log/clear");
    Control("/_control/fault?path=" + bigPath + "&mode=close&bytes=" + std::to_string(kCut));
    const pid_t pid = rztest::SpawnWithOutput(ShellArgs("home-kill"), dir.Path() / "home-kill-1.out");
    ASSERT_GT(pid, 0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(240);
    while (Served().size() < 2 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_GE(Served().size(), 2u) << rztest::ReadFile(dir.Path() / "home-kill.log");
    Control("/_control/clear");
    run = rztest::RunProgram(ShellArgs("home-kill"), dir.Path() / "home-kill-2", 300);
    ASSERT_EQ(run.code, 0) << run.Text() << rztest::ReadFile(dir.Path() / "home-kill.log");
    ExpectOnlyTheRestRefetched("home-kill");
}

}  // namespace
