// A hot update whose module never reaches GameInited, end to end: redizad-shell runs on a release packed
// by redizad-pack against redizad-devserver, the broken release is published with `redizad-pack
// hotupdate`, and after two failed starts the third runs the package's own module; a fixed release
// then installs as usual. The module fails by raising in its entry, by running past the entry's
// deadline, or by the process being killed between the start marker and GameInited.
#include <gtest/gtest.h>

#include <functional>

#include "shell/update/LaunchHealth.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"
#include "tests/tools/DevServerProcess.h"
#include "tools/pack/ReleaseFolders.h"

namespace {

namespace fs = std::filesystem;
using Redizad::LaunchHealth;

const fs::path kSample = fs::path(RZ_SOURCE_DIR) / "samples" / "release";

// The deadline of each call into the module in the package under test: short, so a hanging entry
// costs two seconds, and still ample for the sample's own calls under load.
constexpr int kCallTimeLimitMs = 2000;

struct Finished {
    int code = -1;  // exit status; -1: killed
    std::string err;
    std::string log;
    std::string Text() const { return "exit " + std::to_string(code) + "\nstderr:\n" + err + "\nlog:\n" + log; }
    bool Logged(const std::string& fragment) const { return log.find(fragment) != std::string::npos; }
};

class LaunchHealthEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        // The package: the sample with a short deadline for each call into the module.
        std::string settings = rztest::ReadFile(kSample / "build-settings.json");
        const auto at = settings.find("\"releasePublicKey\"");
        ASSERT_NE(at, std::string::npos);
        settings.insert(at, "\"moduleCallTimeLimitMs\": " + std::to_string(kCallTimeLimitMs) + ",\n  ");
        rztest::WriteFile(dir / "package-src" / "build-settings.json", settings);
        rztest::WriteFile(dir / "package-src" / "release.json", "{\"base\": \"" + kSample.string() + "\"}");
        release = dir / "release";
        // The server's port is known only once it runs: the package is packed again with its address.
        ASSERT_EQ(Pack({"release", (dir / "package-src").string(), "--out", release.string()}), 0);
        server = std::make_unique<DevServerProcess>(release / "hotupdate", release / "devserver.json", dir / "devserver.log");
        ASSERT_TRUE(server->Running()) << server->LogText();
        ASSERT_EQ(Pack({"release", (dir / "package-src").string(), "--out", release.string(), "--server-url",
                        "http://127.0.0.1:" + std::to_string(server->Port())}),
                  0);
    }
    void TearDown() override {
        if (server) {
            EXPECT_EQ(server->Terminate(), 0) << server->LogText();
        }
    }

    // A program run to its end (bounded: killed past `wallSeconds`), or killed as soon as `killWhen`
    // holds for its log.
    Finished Start(std::vector<std::string> args, const fs::path& log, double wallSeconds,
              const std::function<bool(const std::string&)>& killWhen = nullptr) {
        const std::string name = std::to_string(runs++);
        const pid_t pid = rztest::SpawnWithOutput(args, dir / (name + ".out"), dir / (name + ".err"));
        Finished run;
        if (pid < 0) {
            run.err = "cannot start " + args[0];
            return run;
        }
        run.code = rztest::WaitOrKill(pid, wallSeconds, [&] {
            return killWhen && !log.empty() && fs::exists(log) && killWhen(rztest::ReadFile(log));
        });
        run.err = rztest::ReadFile(dir / (name + ".err"));
        if (!log.empty() && fs::exists(log)) run.log = rztest::ReadFile(log);
        return run;
    }
    int Pack(std::vector<std::string> args) {
        args.insert(args.begin(), REDIZAD_PACK_EXE);
        const Finished run = Start(args, {}, 120);
        EXPECT_EQ(run.code, 0) << run.Text();
        return run.code;
    }
    // A later release on top of the package's: its module's Hotfix/Version.lua says `version`, and
    // `entry` (if given) replaces the entry's file. Published into the served folder; its identity.
    std::string Publish(const std::string& name, const std::string& version, const std::string& entry = {}) {
        const fs::path src = dir / name;
        rztest::WriteFile(src / "release.json", "{\"base\": \"" + (dir / "package-src").string() +
                                                    "\", \"moduleOverlay\": \"module\"}");
        rztest::WriteFile(src / "module" / "Hotfix" / "Version.lua", "Hotfix.ModuleVersion = \"" + version + "\"\n");
        if (!entry.empty()) rztest::WriteFile(src / "module" / "Hotfix" / "AppEnterPoint.lua", entry);
        EXPECT_EQ(Pack({"hotupdate", src.string(), "--into", (release / "hotupdate").string()}), 0);
        const auto current = Redizad::Pack::ReadCurrentRelease(release / "hotupdate").sequence;
        EXPECT_TRUE(current);
        return LaunchHealth::ReleaseIdOf(rztest::ReadFile(release / "hotupdate" /
                                                          Redizad::Pack::ReleaseFolderName(current.value_or(0)) / "ablist.txt"));
    }
    // One start of the desktop host on the test's home folder, until `exitOn` (or its time-out).
    Finished Shell(const std::string& exitOn, const std::function<bool(const std::string&)>& killWhen = nullptr) {
        const fs::path log = dir / ("shell-" + std::to_string(runs) + ".log");
        return Start({REDIZAD_SHELL_EXE, "--package", (release / "package").string(), "--home", (dir / "home").string(),
                      "--headless", "--exit-on", exitOn, "--timeout", "60", "--log", log.string()},
                     log, 90, killWhen);
    }
    // Two starts of `bad` that never reach GameInited, each seen to fail by `failure` in its log; with
    // `killWhen`, each is killed as soon as its log satisfies it.
    void TwoFailedStarts(const std::string& bad, const std::string& failure,
                         const std::function<bool(const std::string&)>& killWhen = nullptr) {
        for (int start = 1; start <= 2; ++start) {
            SCOPED_TRACE(start);
            const Finished run = killWhen ? Shell("gameinited", killWhen) : Shell("run");
            ASSERT_EQ(run.code, killWhen ? -1 : 0) << run.Text();
            EXPECT_TRUE(run.Logged("start marker of release " + bad + " written (start " + std::to_string(start) + " "))
                << run.Text();
            EXPECT_TRUE(run.Logged(failure)) << run.Text();
        }
    }
    // The third start after two failed ones of `bad`: the package's module runs, the release is set
    // aside and reported, and nothing of it is fetched although the server still offers it; with
    // `againLater`, the start after it as well.
    void ExpectTheThirdStartRunsThePackagesModule(const std::string& bad, bool againLater) {
        const Finished third = Shell("gameinited");
        ASSERT_EQ(third.code, 0) << third.Text();
        EXPECT_TRUE(third.Logged("LaunchHealth: release " + bad + " set aside: its module did not reach GameInited in 2 starts in a row; "
                                 "this start runs the module the package ships"))
            << third.Text();
        EXPECT_TRUE(third.Logged("the server offers release " + bad + ", which was set aside")) << third.Text();
        EXPECT_TRUE(third.Logged("AppEnterPoint.Run version=1.0.0")) << third.Text();
        EXPECT_TRUE(third.Logged("client_log release_set_aside sent for release " + bad)) << third.Text();
        EXPECT_FALSE(third.Logged("【开始】下载更新文件")) << third.Text();

        if (againLater) {
            // Still offered at the next start: not installed, not entered, not reported again.
            const Finished fourth = Shell("gameinited");
            ASSERT_EQ(fourth.code, 0) << fourth.Text();
            EXPECT_TRUE(fourth.Logged("the server offers release " + bad + ", which was set aside")) << fourth.Text();
            EXPECT_TRUE(fourth.Logged("AppEnterPoint.Run version=1.0.0")) << fourth.Text();
            EXPECT_FALSE(fourth.Logged("client_log release_set_aside")) << fourth.Text();
            EXPECT_FALSE(fourth.Logged("set aside: its module")) << fourth.Text();
            EXPECT_FALSE(fourth.Logged("解压 ： ")) << fourth.Text();  // the package's files stay as they are
        }

        // A later release replaces it as usual.
        const std::string fixed = Publish("fixed", "2.0.1-fixed");
        const Finished fifth = Shell("gameinited");
        ASSERT_EQ(fifth.code, 0) << fifth.Text();
        EXPECT_TRUE(fifth.Logged("【完成】下载:hotfix ")) << fifth.Text();
        EXPECT_TRUE(fifth.Logged("AppEnterPoint.Run version=2.0.1-fixed")) << fifth.Text();
        EXPECT_TRUE(fifth.Logged("start marker of release " + fixed + " written (start 1 ")) << fifth.Text();
        const auto record = LaunchHealth::Read(dir / "home" / "persistent");
        EXPECT_FALSE(record.marker);  // cleared at GameInited
        EXPECT_EQ(record.installedRelease, fixed);
        EXPECT_TRUE(record.IsSetAside(bad));
    }

    rztest::TempDir dir;
    fs::path release;
    std::unique_ptr<DevServerProcess> server;
    int runs = 0;
};

constexpr const char* kRaisingEntry = R"(Hotfix.AppEnterPoint = Hotfix.AppEnterPoint or {}
function Hotfix.AppEnterPoint.Run(host, json)
    error("broken release: Run raises")
end
)";

constexpr const char* kHangingEntry = R"(Hotfix.AppEnterPoint = Hotfix.AppEnterPoint or {}
function Hotfix.AppEnterPoint.Run(host, json)
    while true do end
end
)";

// Enters fine but never brings the game up: the process is killed while it waits.
constexpr const char* kIdleEntry = R"(Hotfix.AppEnterPoint = Hotfix.AppEnterPoint or {}
function Hotfix.AppEnterPoint.Run(host, json)
    Hotfix.Log("idle release entered")
end
)";

TEST_F(LaunchHealthEndToEnd, AnEntryThatRaisesIsSetAsideAfterTwoStartsAndAFixedReleaseInstalls) {
    const std::string bad = Publish("bad", "2.0.0-broken", kRaisingEntry);
    TwoFailedStarts(bad, "broken release: Run raises");
    ExpectTheThirdStartRunsThePackagesModule(bad, true);
}

TEST_F(LaunchHealthEndToEnd, AnEntryThatRunsPastItsDeadlineIsSetAsideAfterTwoStarts) {
    const std::string bad = Publish("bad", "2.0.0-hangs", kHangingEntry);
    TwoFailedStarts(bad, "Hotfix.AppEnterPoint.Run failed: module call exceeded its time limit of " +
                             std::to_string(kCallTimeLimitMs) + " ms");
    ExpectTheThirdStartRunsThePackagesModule(bad, false);
}

TEST_F(LaunchHealthEndToEnd, AProcessKilledBetweenTheMarkerAndGameInitedCountsAsAFailedStart) {
    const std::string bad = Publish("bad", "2.0.0-idle", kIdleEntry);
    TwoFailedStarts(bad, "idle release entered",
                    [](const std::string& log) { return log.find("idle release entered") != std::string::npos; });
    ExpectTheThirdStartRunsThePackagesModule(bad, false);
}

}  // namespace
