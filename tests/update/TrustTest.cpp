// What the pipeline installs must trace to the publisher: the server's list only with a valid
// statement signed by a key the package trusts, server addresses only over the allowed schemes, and a record of
// installed files that heals whatever a cut-short start or a lost record left behind.
#include <gtest/gtest.h>

#include "platform/files/FileStamp.h"
#include "platform/json/Json.h"

#include "shell/hotfix_host/InstalledModuleCheck.h"
#include "shell/update/InstalledFiles.h"
#include "shell/update/ReleaseTrust.h"
#include "tests/update/PipelineSupport.h"

using namespace pipelinetest;

namespace {

const std::string kModuleV1 = "module image v1";
const std::string kModuleV2 = "module image v2";

class ListTrust : public PipelineTest {
protected:
    // Starts a process and steps it until the list has failed `failures` times (true) or it hands over.
    bool RefusedRepeatedly(int failures) {
        Restart();
        capture->Clear();
        StartScreen();
        return StepUntil([&] { return capture->Count("[下载热更信息文件【失败】 :") >= failures || HandOverProbe::added > 0; }) &&
               HandOverProbe::added == 0;
    }
};

TEST_F(ListTrust, OnlyAListSignedWithThePackagesKeyIsUsed) {
    Ship({{"hotfix.dll", kModuleV1}});
    Serve({{"hotfix.dll", kModuleV2}});
    Answer(1);
    const auto other = *platform::FromHex<32>(std::string(64, '3'));
    struct Case {
        const char* what;
        std::function<void()> serve;
        const char* logged;
    };
    const Case cases[] = {
        {"no signature", [&] { server.SignList(false); }, "ablist.txt.sig: "},
        {"not a statement", [&] { server.SetFile("ablist.txt.sig", "redizad release statement v2\npackage\n"); },
         "not a release statement: "},
        {"the old one-line signature", [&] { server.SetFile("ablist.txt.sig", "ed25519 0011\n"); },
         "an old one-line signature (\"ed25519 KEY SIGNATURE\")"},
        {"another key", [&] { server.SetFile("ablist.txt.sig", SignedBy(other, ListLine("hotfix.dll", kModuleV2) + "\n")); },
         "signed by a key this package does not trust"},
        // The module and its digest in the list changed together; the signature is of the list before.
        {"list changed after signing",
         [&] {
             server.SetFile("ablist.txt.sig", SignedBy(TestSigningKey(), ListLine("hotfix.dll", kModuleV2) + "\n"));
             Serve({{"hotfix.dll", "evil module"}});
         },
         "the list is not the one the statement names"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.serve();
        EXPECT_TRUE(RefusedRepeatedly(3));
        EXPECT_TRUE(capture->Contains(c.logged));
        // Nothing was installed: the list comes before extraction and the downloads.
        EXPECT_FALSE(std::filesystem::exists(Data("hotfix.dll")));
        EXPECT_EQ(server.Count("hotfix.dll"), 0);
        server.RemoveFile("ablist.txt.sig");
        server.SignList(true);
        Serve({{"hotfix.dll", kModuleV2}});
    }

    Restart();
    StartScreen();
    ASSERT_TRUE(RunUntilHandOver());
    EXPECT_EQ(rztest::ReadFile(Data("hotfix.dll")), kModuleV2);
}

TEST_F(ListTrust, AnUnsignedDevelopmentReleaseTakesAnUnsignedListWithAWarning) {
    SetBuildSettings({{"unsignedDevelopmentRelease", true}});
    Ship({{"hotfix.dll", kModuleV1}});
    Serve({{"hotfix.dll", kModuleV2}});
    server.SignList(false);
    Answer(1);
    Restart();
    StartScreen();
    ASSERT_TRUE(RunUntilHandOver());
    EXPECT_TRUE(capture->Contains("unsigned development release"));
    EXPECT_EQ(server.SignatureRequests(), 0);
    EXPECT_EQ(rztest::ReadFile(Data("hotfix.dll")), kModuleV2);
}

TEST_F(ListTrust, APackageWithoutAKeyTakesNoList) {
    SetBuildSettings(platform::Json::object());
    Ship({{"hotfix.dll", kModuleV1}});
    Serve({{"hotfix.dll", kModuleV2}});
    Answer(1);
    EXPECT_TRUE(RefusedRepeatedly(2));
    EXPECT_TRUE(capture->Contains("no usable release key"));
}

TEST(ServerUrls, SchemesAllowedByBuildType) {
    struct Case {
        const char* url;
        bool development;
        bool release;
    };
    const Case cases[] = {
        {"https://h/x", true, true},          {"HTTPS://h/x", true, true},   {"http://h/x", true, false},
        {"file:///etc/passwd", false, false}, {"ftp://h/x", false, false},  {"", false, false},
        {"//h/x", false, false},              {" http://h", false, false},
    };
    for (bool releaseBuild : {false, true}) {
        rztest::TempDir dir;
        platform::EngineOptions options;
        options.packageDir = dir.Path() / "package";
        options.homeDir = dir.Path() / "home";
        rztest::WriteFile(options.packageDir / "build-settings.json",
                          platform::Json{{"releaseBuild", releaseBuild}}.dump());
        platform::Engine engine(options);
        Redizad::BuildSettings::ResetForTests();
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.url) + (releaseBuild ? " release" : " development"));
            EXPECT_EQ(static_cast<bool>(Redizad::ReleaseTrust::TryCheckServerUrl(c.url)),
                      releaseBuild ? c.release : c.development);
        }
        Redizad::BuildSettings::ResetForTests();
    }
}

class ServerUrl : public PipelineTest {};

TEST_F(ServerUrl, AReleaseBuildNeverAsksAPlainHttpGameServer) {
    SetBuildSettings({{"releasePublicKey", TestPublicKeyHex()}, {"releaseBuild", true}});
    Answer(1);
    Restart();
    StartScreen();
    ASSERT_TRUE(StepUntil([&] { return capture->Count("[请求版本失败:") >= 2; }));
    EXPECT_TRUE(capture->Contains("plain http:// is refused in a release build"));
    EXPECT_TRUE(server.Queries().empty());
    EXPECT_EQ(HandOverProbe::added, 0);
}

TEST_F(ServerUrl, AListAddressFromTheServerNeverReadsLocalFiles) {
    rztest::WriteFile(dir.Path() / "secret" / "ablist.txt", "hotfix|" + Digest("x") + "|1|dll\n");
    server.SetAnswer(R"({"code":0,"time":1700000000,"data":{"upgrade":1,"url":"file://)" +
                     (dir.Path() / "secret").string() + R"(/"}})");
    StartScreen();
    ASSERT_TRUE(StepUntil([&] { return capture->Count("[下载热更信息文件【失败】 :") >= 2; }));
    EXPECT_TRUE(capture->Contains("only http:// and https:// server addresses are allowed"));
    EXPECT_FALSE(capture->Contains("hotfix|"));  // the local file was neither read nor logged
    EXPECT_TRUE(updater->ABListLines.empty());
}

// A damaged record after a complete hot update (shipped v1, served v2): the next start installs
// again what the record no longer vouches for, and the module host accepts the module it finds.
class RecordHealing : public PipelineTest {
protected:
    void InstallHotUpdate() {
        Ship({{"ui.ab", "bundle"}, {"hotfix.dll", kModuleV1}});
        Serve({{"ui.ab", "bundle"}, {"hotfix.dll", kModuleV2}});
        Answer(1);
        StartScreen();
        ASSERT_TRUE(RunUntilHandOver());
        ASSERT_EQ(rztest::ReadFile(Data("hotfix.dll")), kModuleV2);
    }
    bool ModuleLoads() {
        return Redizad::MatchesInstalledDigest(Home() / "persistent", "hotfix.dll", rztest::ReadFile(Data("hotfix.dll")));
    }
    std::filesystem::path Record() const { return Home() / "persistent" / Redizad::InstalledFiles::kFileName; }
    // The record as an older shell left it: "installed.json", digests without stamps.
    void DowngradeRecordToAnOldOne() {
        platform::Json files = platform::Json::object();
        for (const auto& [name, digest] : Redizad::InstalledFiles::Read(Home() / "persistent")) files[name] = digest;
        Redizad::InstalledFiles::CloseAll();  // which folds its log into the file
        ASSERT_TRUE(std::filesystem::remove(Record()));
        rztest::WriteFile(Home() / "persistent" / Redizad::InstalledFiles::kLegacyFileName,
                          platform::ToJsonText({{"files", files}}));
    }
};

TEST_F(RecordHealing, EachDamageIsRepairedByTheNextStart) {
    struct Case {
        const char* what;
        int upgrade;
        std::function<void()> damage;
        const std::string* module;  // what the next start leaves installed
    };
    const Case cases[] = {
        // The state a kill between the module's rename and its record leaves: new bytes, old record.
        {"killed between rename and record", 1,
         [&] { ASSERT_TRUE(Redizad::InstalledFiles::Record(Home() / "persistent", "hotfix.dll", Digest(kModuleV1))); },
         &kModuleV2},
        {"record deleted", 1, [&] { std::filesystem::remove(Record()); }, &kModuleV2},
        {"record overwritten", 1, [&] { rztest::WriteFile(Record(), "{\"files\": {\"hotfix.dll\": "); }, &kModuleV2},
        // After the process ended: the file cut short, or one of its pages damaged, by the disk.
        {"record torn", 1,
         [&] {
             Redizad::InstalledFiles::CloseAll();
             rztest::WriteFile(Record(), rztest::ReadFile(Record()).substr(0, 4096 + 100));
         },
         &kModuleV2},
        {"record page damaged", 1,
         [&] {
             Redizad::InstalledFiles::CloseAll();
             std::string bytes = rztest::ReadFile(Record());
             for (std::size_t at = bytes.size() - 4096; at < bytes.size(); ++at) bytes[at] = static_cast<char>(~bytes[at]);
             rztest::WriteFile(Record(), bytes);
         },
         &kModuleV2},
        // Without a hot update the shipped module is unpacked again.
        {"record deleted, no hot update", 0, [&] { std::filesystem::remove(Record()); }, &kModuleV1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        InstallHotUpdate();
        c.damage();
        EXPECT_FALSE(ModuleLoads());
        Answer(c.upgrade);
        Restart();
        StartScreen();
        ASSERT_TRUE(RunUntilHandOver());
        EXPECT_EQ(rztest::ReadFile(Data("hotfix.dll")), *c.module);
        EXPECT_TRUE(ModuleLoads());
        EXPECT_EQ(Redizad::InstalledFiles::DigestOf(Home() / "persistent", "ui.ab"), Digest("bundle"));
        Restart();
    }
}

TEST_F(RecordHealing, AFailedRecordWriteFailsTheDownloadWhichIsRetried) {
    int faults = 2;
    Redizad::InstalledFiles::recordFaultForTests = [&](const std::string& name) {
        return name == "hotfix.dll" && faults-- > 0;
    };
    Ship({{"hotfix.dll", kModuleV1}});
    Serve({{"hotfix.dll", kModuleV2}});
    Answer(1);
    StartScreen();
    ASSERT_TRUE(RunUntilHandOver());
    // One failure while unpacking, one while downloading (retried in the same start).
    EXPECT_TRUE(capture->Contains("the installed-file record could not be written"));
    EXPECT_EQ(server.Count("hotfix.dll"), 2);
    EXPECT_TRUE(ModuleLoads());
}

TEST_F(RecordHealing, AFailedRecordWriteWhileUnpackingIsRepairedByTheNextStart) {
    Redizad::InstalledFiles::recordFaultForTests = [](const std::string& name) { return name == "hotfix.dll"; };
    Ship({{"hotfix.dll", kModuleV1}});
    Answer(0);
    StartScreen();
    ASSERT_TRUE(RunUntilHandOver());
    EXPECT_FALSE(ModuleLoads());

    Redizad::InstalledFiles::recordFaultForTests = nullptr;
    Restart();
    capture->Clear();
    StartScreen();
    ASSERT_TRUE(RunUntilHandOver());
    EXPECT_EQ(capture->Count("解压 ： "), 1);  // only the unrecorded file
    EXPECT_TRUE(ModuleLoads());
}

// Warm starts take a file's digest from the record when its stamp proves it untouched since then, and
// hash everything else; a changed file is still found, whatever its size and modification time.
class RecordStamps : public RecordHealing {
protected:
    // How many files the start's digest passes read (the check before unpacking, then the plan).
    std::vector<int> HashedPerPass() const {
        std::vector<int> out;
        for (const auto& line : capture->Texts()) {
            const auto at = line.find(" read and hashed");
            if (line.rfind("LocalDigests: ", 0) != 0 || at == std::string::npos) continue;
            out.push_back(std::stoi(line.substr(line.rfind(' ', at - 1) + 1)));
        }
        return out;
    }
    // A damage right after the record was written could fall in the file system's clock tick of the
    // stamps (a real next start never does). Waits for that tick to pass.
    void LetTheFileClockTick() {
        std::int64_t recorded = 0;  // the last write of the record (to its file, its log or an old record)
        for (const auto& file : {Record(), std::filesystem::path(Record().string() + "-wal"),
                                 Home() / "persistent" / Redizad::InstalledFiles::kLegacyFileName}) {
            if (const auto stamp = platform::TryStampOf(file)) recorded = std::max(recorded, stamp->modifiedNs);
        }
        ASSERT_GT(recorded, 0);
        const auto probe = Home() / "clock-probe";
        for (;;) {
            rztest::WriteFile(probe, "tick");
            if (platform::TryStampOf(probe)->changedNs > recorded) break;
        }
        std::filesystem::remove(probe);
    }
    void WarmStart(int upgrade) {
        LetTheFileClockTick();
        Answer(upgrade);
        Restart();
        capture->Clear();
        StartScreen();
        ASSERT_TRUE(RunUntilHandOver());
    }
};

TEST_F(RecordStamps, AWarmStartReadsNoFileTheRecordVouchesFor) {
    InstallHotUpdate();
    WarmStart(1);
    EXPECT_EQ(HashedPerPass(), (std::vector<int>{0, 0}));
    EXPECT_EQ(server.Count("hotfix.dll"), 1);  // only the first start's download
    EXPECT_TRUE(ModuleLoads());
}

TEST_F(RecordStamps, ARecordWithoutStampsIsHashedOnceAndThenTrusted) {
    InstallHotUpdate();
    DowngradeRecordToAnOldOne();
    WarmStart(1);
    EXPECT_EQ(HashedPerPass(), (std::vector<int>{2, 0}));  // both files, by the check; the plan trusts them
    WarmStart(1);
    EXPECT_EQ(HashedPerPass(), (std::vector<int>{0, 0}));
    EXPECT_TRUE(ModuleLoads());
}

TEST_F(RecordStamps, AFileChangedBehindTheRecordsBackIsCaughtEvenWithItsSizeAndTime) {
    struct Case {
        const char* what;
        const char* file;
        bool keepModificationTime;
        const std::string* expected;
    };
    const std::string bundle = "bundle";
    const Case cases[] = {
        {"bundle, same size", "ui.ab", false, &bundle},
        {"bundle, same size, modification time put back", "ui.ab", true, &bundle},
        {"module, same size, modification time put back", "hotfix.dll", true, &kModuleV2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        InstallHotUpdate();
        const auto path = Data(c.file);
        const auto time = std::filesystem::last_write_time(path);
        std::string bytes = rztest::ReadFile(path);
        bytes.back() ^= 1;
        LetTheFileClockTick();
        rztest::WriteFile(path, bytes);
        if (c.keepModificationTime) std::filesystem::last_write_time(path, time);
        WarmStart(1);
        EXPECT_EQ(rztest::ReadFile(path), *c.expected);
        EXPECT_TRUE(ModuleLoads());
        EXPECT_EQ(HashedPerPass().at(0), 1);  // the changed file alone
        Restart();
    }
}

TEST(InstalledRecordTrust, OnlyAFileWithItsRecordedStampIsTrusted) {
    const platform::FileStamp recorded{6, 42, 1000, 1000};
    auto changed = [&](auto edit) {
        platform::FileStamp s = recorded;
        edit(s);
        return s;
    };
    struct Case {
        const char* what;
        std::optional<platform::FileStamp> current;
        bool trusted;
    };
    const Case cases[] = {
        {"untouched", recorded, true},
        {"other size", changed([](auto& s) { s.size = 7; }), false},
        {"replaced by another file", changed([](auto& s) { s.inode = 41; }), false},
        {"modification time moved", changed([](auto& s) { s.modifiedNs = 999; }), false},
        {"changed, modification time put back", changed([](auto& s) { s.changedNs = 1500; }), false},
        {"missing now", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Redizad::InstalledFiles::Snapshot snapshot;
        snapshot.files["ui.ab"] = {"D1", recorded};
        snapshot.files["old.ab"] = {"D2", std::nullopt};
        EXPECT_EQ(snapshot.TrustedDigest("ui.ab", c.current).has_value(), c.trusted);
        EXPECT_FALSE(snapshot.TrustedDigest("old.ab", c.current));  // recorded without a stamp
        EXPECT_FALSE(snapshot.TrustedDigest("new.ab", c.current));  // never recorded
    }
}

}  // namespace
