// Signed release statements end to end: redizad-pack packs and signs the sample releases,
// redizad-devserver serves them, and redizad-shell (headless) takes or refuses them. A refused list is
// retried until the host's time-out (long enough for the first attempts even on a loaded machine), so
// those runs end with its exit code, nothing of the list installed.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "apps/shell/ShellHost.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"
#include "tests/tools/DevServerProcess.h"
#include "tools/pack/ReleaseFolders.h"

namespace fs = std::filesystem;
using rztest::ReadFile;
using rztest::RunProgram;

namespace {

const fs::path kSamples = fs::path(RZ_SOURCE_DIR) / "samples";
const std::string kRefused = "签名校验失败 (signature refused): ";

class ReleaseStatements : public ::testing::Test {
protected:
    // A release folder served by its own devserver, the package packed with that server's address.
    struct Served {
        fs::path out;
        std::unique_ptr<DevServerProcess> server;
        fs::path Hot() const { return out / "hotupdate"; }
        // The release folder the devserver's upgrade answer names now.
        fs::path Current() const {
            const auto sequence = Redizad::Pack::ReadCurrentRelease(Hot()).sequence;
            EXPECT_TRUE(sequence);
            return Hot() / Redizad::Pack::ReleaseFolderName(sequence.value_or(0));
        }
    };

    void TearDown() override {
        for (auto& served : releases) {
            if (served->server) {
                EXPECT_EQ(served->server->Terminate(), 0) << served->server->LogText();
            }
        }
    }

    // Packs `source` into OUT named `name` and serves it; `extra`: more options of the pack tool.
    Served& Release(const std::string& name, const fs::path& source, const std::vector<std::string>& extra = {}) {
        auto served = std::make_unique<Served>();
        served->out = dir.Path() / name;
        const auto pack = [&](std::vector<std::string> more) {
            std::vector<std::string> args = {REDIZAD_PACK_EXE, "release", source.string(), "--out", served->out.string()};
            args.insert(args.end(), more.begin(), more.end());
            args.insert(args.end(), extra.begin(), extra.end());
            const auto run = RunProgram(args, dir.Path() / ("pack-" + name), 60);
            EXPECT_EQ(run.code, 0) << run.Text();
        };
        // The server's port is known only once it runs: packed once to serve, then with its address.
        pack({});
        served->server = std::make_unique<DevServerProcess>(served->Hot(), served->out / "devserver.json",
                                                            dir.Path() / (name + "-devserver.log"));
        EXPECT_TRUE(served->server->Running()) << served->server->LogText();
        pack({"--server-url", "http://127.0.0.1:" + std::to_string(served->server->Port())});
        releases.push_back(std::move(served));
        return *releases.back();
    }
    // Writes the release at `source` into the served folder with redizad-pack hotupdate.
    void HotUpdate(const Served& served, const fs::path& source, const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args = {REDIZAD_PACK_EXE, "hotupdate", source.string(), "--into", served.Hot().string()};
        args.insert(args.end(), extra.begin(), extra.end());
        const auto run = RunProgram(args, dir.Path() / "hotpack", 60);
        ASSERT_EQ(run.code, 0) << run.Text();
    }
    // A release source on top of `base` with its own release.json members and build settings.
    fs::path Overlay(const std::string& name, const fs::path& base, const std::string& members,
                     const std::string& buildSettings = "") {
        const fs::path src = dir.Path() / name;
        rztest::WriteFile(src / "release.json", R"({"base": ")" + base.string() + "\"" + members + "}");
        if (!buildSettings.empty()) rztest::WriteFile(src / "build-settings.json", buildSettings);
        return src;
    }
    // The sample's build settings with its key member replaced by `keys` (JSON members and a comma).
    std::string SampleSettingsWithKeys(const std::string& keys) const {
        std::string text = ReadFile(kSamples / "release" / "build-settings.json");
        const std::string line = "\"releasePublicKey\": \"8d3ad1289e916db36a879254ccdab4a6792b4024a3940376ea5d99682e2ebb04\",";
        const auto at = text.find(line);
        EXPECT_NE(at, std::string::npos);
        return text.replace(at, line.size(), keys);
    }

    // One start of the host on the home folder `home`, until the module's entry runs or `seconds` pass.
    struct Start {
        rztest::Finished run;
        std::string log;
    };
    Start Shell(const Served& served, const std::string& home, const std::string& name, double seconds) {
        const fs::path log = dir.Path() / (name + ".log");
        std::vector<std::string> args = {REDIZAD_SHELL_EXE, "--package", (served.out / "package").string(), "--home",
                                         (dir.Path() / home).string(), "--headless", "--timeout", std::to_string(seconds),
                                         "--exit-on", "run", "--log", log.string()};
        Start start{RunProgram(args, dir.Path() / name, seconds + 60), ReadFile(log)};
        start.run.err += "\nshell log:\n" + start.log + "\ndevserver:\n" + served.server->LogText();
        return start;
    }
    std::string Installed(const std::string& home, const std::string& name) const {
        return ReadFile(dir.Path() / home / "persistent" / name);
    }
    std::string InstalledRelease(const std::string& home) const {
        return ReadFile(dir.Path() / home / "installed-release.json");
    }
    // The run retried the list, refused for `reason`, until its time-out, and entered no module.
    static void ExpectRefused(const Start& start, const std::string& reason) {
        EXPECT_EQ(start.run.code, Redizad::Host::kExitTimedOut) << start.run.Text();
        EXPECT_NE(start.log.find(kRefused + reason), std::string::npos) << start.run.Text();
        EXPECT_EQ(start.log.find("VersionUpdater GoEnterpoint"), std::string::npos) << start.run.Text();
    }

    rztest::TempDir dir;
    std::vector<std::unique_ptr<Served>> releases;
};

TEST_F(ReleaseStatements, AReplayedOlderReleaseIsRefusedAndTheNewerKept) {
    Served& served = Release("brivo", kSamples / "release");
    const Start a = Shell(served, "home", "a", 60);
    ASSERT_EQ(a.run.code, 0) << a.run.Text();
    const std::string moduleA = ReadFile(served.Current() / "hotfix.dll");
    EXPECT_EQ(Installed("home", "hotfix.dll"), moduleA);
    EXPECT_NE(InstalledRelease("home").find("\"sequence\":2"), std::string::npos) << InstalledRelease("home");
    const std::string pointerA = ReadFile(served.Hot() / "current");

    // The later release B.
    HotUpdate(served, kSamples / "update");
    const Start b = Shell(served, "home", "b", 60);
    ASSERT_EQ(b.run.code, 0) << b.run.Text();
    const std::string moduleB = ReadFile(served.Current() / "hotfix.dll");
    ASSERT_NE(moduleB, moduleA);
    EXPECT_EQ(Installed("home", "hotfix.dll"), moduleB);
    EXPECT_NE(InstalledRelease("home").find("\"sequence\":3"), std::string::npos) << InstalledRelease("home");

    // A served again (the upgrade answer pointed back at its folder), statement, list and files as they were.
    rztest::WriteFile(served.Hot() / "current", pointerA);
    ASSERT_EQ(ReadFile(served.Current() / "hotfix.dll"), moduleA);
    const std::size_t logBefore = served.server->LogText().size();
    const Start replayed = Shell(served, "home", "replayed", 10);
    ExpectRefused(replayed, "release sequence 2 is older than the installed release's 3 (an old release served again)");
    EXPECT_EQ(Installed("home", "hotfix.dll"), moduleB);
    EXPECT_NE(InstalledRelease("home").find("\"sequence\":3"), std::string::npos) << InstalledRelease("home");
    // The statement was fetched again and again; none of A's files.
    const std::string during = served.server->LogText().substr(logBefore);
    EXPECT_NE(during.find("GET /hotupdate/2/ablist.txt.sig"), std::string::npos) << during;
    EXPECT_EQ(during.find("GET /hotupdate/2/hotfix.dll"), std::string::npos) << during;
}

TEST_F(ReleaseStatements, AnotherPackagesOrAnExpiredStatementIsRefused) {
    Served& served = Release("brivo", kSamples / "release");
    struct Case {
        const char* name;
        fs::path source;
        std::vector<std::string> options;
        std::string reason;
    };
    const Case cases[] = {
        // Signed with the same key, for another game.
        {"crossed", Overlay("otherapp", kSamples / "update", R"(, "packageId": "com.evil.otherapp")"), {},
         "the statement is for package com.evil.otherapp, not this package (com.redizad.brivo)"},
        {"expired", kSamples / "update", {"--expires", "2001-01-01"}, "the statement expired at 2001-01-01T00:00:00Z (device clock "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HotUpdate(served, c.source, c.options);
        const Start start = Shell(served, std::string("home-") + c.name, c.name, 10);
        ExpectRefused(start, c.reason);
        // The list comes before extraction and the downloads: nothing of it is installed.
        EXPECT_FALSE(fs::exists(dir.Path() / (std::string("home-") + c.name) / "persistent" / "hotfix.dll"));
        EXPECT_FALSE(fs::exists(dir.Path() / (std::string("home-") + c.name) / "installed-release.json"));
    }
}

// Rotation: the package trusting the old and the new key takes a release signed with the new one; the
// next package, the old key retired, refuses a release still signed with it.
TEST_F(ReleaseStatements, ASecondTrustedKeyIsAcceptedAfterRotationAndARetiredKeyRefused) {
    const fs::path newKey = dir.Path() / "keys" / "new-release-key.json";
    const auto keygen = RunProgram({REDIZAD_PACK_EXE, "keygen", newKey.string()}, dir.Path() / "keygen", 30);
    ASSERT_EQ(keygen.code, 0) << keygen.Text();
    const auto json = ReadFile(newKey);
    const auto at = json.find("\"publicKey\": \"");
    ASSERT_NE(at, std::string::npos);
    const std::string newPublic = json.substr(at + 14, 64);

    const std::string both = SampleSettingsWithKeys(
        "\"releasePublicKeys\": [\"" + newPublic + "\"], \"releasePublicKey\": \"8d3ad1289e916db36a879254ccdab4a6792b4024a3940376ea5d99682e2ebb04\",");
    Served& rotating = Release("rotating", Overlay("rotating-src", kSamples / "release", "", both));
    HotUpdate(rotating, Overlay("rotating-update", kSamples / "update", "", both), {"--signing-key", newKey.string()});
    const Start taken = Shell(rotating, "home-rotating", "rotating", 60);
    ASSERT_EQ(taken.run.code, 0) << taken.run.Text();
    EXPECT_EQ(Installed("home-rotating", "hotfix.dll"), ReadFile(rotating.Current() / "hotfix.dll"));

    const std::string newOnly = SampleSettingsWithKeys("\"releasePublicKeys\": [\"" + newPublic + "\"],");
    Served& retired = Release("retired", Overlay("retired-src", kSamples / "release", "", newOnly),
                              {"--signing-key", newKey.string()});
    // A list the old key signed (the sample update still trusts it, so the tool signs it).
    HotUpdate(retired, kSamples / "update");
    const Start refused = Shell(retired, "home-retired", "retired", 10);
    ExpectRefused(refused, "signed by a key this package does not trust (8d3ad1289e916db36a879254ccdab4a6792b4024a3940376ea5d99682e2ebb04)");
    EXPECT_FALSE(fs::exists(dir.Path() / "home-retired" / "persistent" / "hotfix.dll"));
}

}  // namespace
