// The real pipeline against the packed sample release: the devserver answers the signed upgrade check
// and serves the hot-update folder (with its fault modes), or nginx serves that folder, on loopback.
#include <gtest/gtest.h>
#include <httplib.h>

#include <unistd.h>

#include <fstream>
#include <functional>
#include <optional>

#include "Release.h"
#include "ReleaseFolders.h"
#include "shell/boot/BootTypes.h"
#include "shell/boot/FirstScene.h"
#include "shell/net/NetTypes.h"
#include "shell/sdk/SDKInstance.h"
#include "shell/sdk/android/GooglePlayUtil.h"
#include "platform/media/MediaTypes.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/UiTypes.h"
#include "shell/update/RegisterUpdateTypes.h"
#include "shell/update/InstalledFiles.h"
#include "shell/update/PartialDownloads.h"
#include "tests/support/NginxProcess.h"
#include "tests/tools/DevServerProcess.h"
#include "tests/update/PipelineSupport.h"

using namespace pipelinetest;
namespace fs = std::filesystem;

namespace {

// The server-only file the resumable downloads are tried on: beyond what a download holds in memory.
constexpr std::size_t kLargeFileBytes = 256 * 1024;
const char* kLargeFile = "bigmap.bin";

// Per process, so runs side by side never share a packed release.
fs::path Out() {
    // The release goes into a subfolder so that its parent can also hold the devserver logs, and
    // the suite can remove both in one step.
    return fs::path(RZ_BINARY_DIR) / "test-output" / ("pipeline-e2e-" + std::to_string(::getpid())) / "out";
}

// The packed release's folder of the hot-update folder.
fs::path Release() { return Out() / "hotupdate" / "1"; }

// name.ext -> digest of the server's list (of the current release).
std::map<std::string, std::string> ServerList() {
    std::map<std::string, std::string> files;
    std::ifstream in(Redizad::Pack::CurrentReleaseFolder(Out() / "hotupdate") / "ablist.txt");
    for (std::string line; std::getline(in, line);) {
        const auto file = Redizad::HotfixFile::FromLine(line);
        if (!file.name.empty()) files[file.ToFileName()] = file.value;
    }
    return files;
}

class EndToEnd : public PipelineTest {
protected:
    static void TearDownTestSuite() { fs::remove_all(Out().parent_path()); }
    static void SetUpTestSuite() {
        fs::remove_all(Out());
        // The sample with one more server-only file, too large to be held in memory, so it is resumable.
        const fs::path source = Out().parent_path() / "source";
        fs::create_directories(source / "files");
        std::string large(kLargeFileBytes, '\0');
        for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>((i * 7919) >> 3);
        std::ofstream(source / "files" / "bigmap.bin", std::ios::binary) << large;
        const std::string sample = (fs::path(RZ_SOURCE_DIR) / "samples" / "release").string();
        std::ofstream(source / "release.json")
            << R"({"base": ")" << sample << R"(", "hotupdateOnly": [{"name": "brivo", "ext": "apk", "file": "files/brivo.apk"},)"
            << R"( {"name": "bigmap", "ext": "bin", "file": "files/bigmap.bin"}]})";
        Redizad::Pack::PackRelease({source, Out(), std::nullopt});
    }
    void SetUp() override {
        PipelineTest::SetUp();
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        devserver = std::make_unique<DevServerProcess>(Out() / "hotupdate", Out() / "devserver.json",
                                                       Out().parent_path() / (name + ".log"));
        ASSERT_TRUE(devserver->Running()) << devserver->LogText();
        control = std::make_unique<httplib::Client>("127.0.0.1", devserver->Port());
        Launch();
    }
    void TearDown() override {
        control.reset();
        if (devserver) {
            EXPECT_EQ(devserver->Terminate(), 0) << devserver->LogText();
        }
        PipelineTest::TearDown();
    }
    // A process start on the packed package: the package's local configuration and record, the
    // game server on the devserver's port.
    void Launch() {
        updater = nullptr;
        Redizad::NetWork::WebClient::Reset();
        ResetStatics();
        Redizad::NetWork::HttpRequest::signingKeySource = nullptr;  // the record's real key
        platform::EngineOptions options;
        options.packageDir = Out() / "package";
        options.homeDir = Home();
        options.workerThreads = 2;
        engine.reset();
        engine = std::make_unique<platform::Engine>(options);
        platform::ComponentRegistry::Register<HandOverProbe>("EnterpointSelecter");
        std::ifstream config(Out() / "package" / "StreamingAssets" / "config.txt");
        Redizad::LocalAppConfig::ApplyText(std::string(std::istreambuf_iterator<char>(config), {}));
        Redizad::LocalAppConfig::FixedUrl = "http://127.0.0.1:" + std::to_string(devserver->Port());
        ASSERT_TRUE(AppConfig::Init()) << AppConfig::LoadError();
        Redizad::ClientIPs::ipv4Url = Redizad::LocalAppConfig::FixedUrl + "/ip?format=json";
        Redizad::ClientIPs::ipv6Url = Redizad::ClientIPs::ipv4Url;
    }
    void Control(const std::string& target) {
        auto res = control->Post(target.c_str());
        ASSERT_TRUE(res) << target;
        ASSERT_EQ(res->status, 200) << target << " " << res->body;
    }
    void ExpectInstalledAsListed(const std::map<std::string, std::string>& list = ServerList()) {
        const auto installed = Redizad::InstalledFiles::Read(Home() / "persistent");
        for (const auto& [name, digest] : list) {
            SCOPED_TRACE(name);
            const auto local = platform::TrySha1File(Data(name));
            ASSERT_TRUE(local);
            EXPECT_EQ(platform::ToHex(*local), digest);
            ASSERT_TRUE(installed.count(name));
            EXPECT_EQ(installed.at(name), digest);
        }
    }

    std::unique_ptr<DevServerProcess> devserver;
    std::unique_ptr<httplib::Client> control;
};

// Two starts share one home folder. The first has to unpack, download and record everything; the
// second must find that record good and do none of it.
TEST_F(EndToEnd, FreshInstallationThenAStartWithNothingToDo) {
    EXPECT_EQ(Redizad::VersionUpdater::SupportEmail(), "gp-support@example.com");  // built in, by app type
    StartScreen();
    ASSERT_TRUE(RunUntilHandOver(60));
    ExpectInstalledAsListed();
    EXPECT_TRUE(fs::exists(Data("hotfix.dll")));
    EXPECT_EQ(Pref("_PrefVersion_"), engine->App().buildCode);
    EXPECT_GT(Pref("_ExtractFileVersio_"), 0);
    EXPECT_EQ(updater->RequestUpgradeCount, 1);  // the signature was accepted at once
    EXPECT_EQ(Redizad::FestivalIdDictionary::GetFestival("game01"), 2);
    EXPECT_EQ(Redizad::SDKKeyValues::maxAdKey(), "SAMPLE-max-key");
    EXPECT_EQ(Redizad::VersionUpdater::SupportEmail(), "help@brivo.example.com");  // from the answer
    const int downloads = updater->SrcHotfixFileCount;
    EXPECT_GE(downloads, 1);  // the server-only app package at least

    // Launch() renews the engine and the static state but keeps Home(), so this start sees the
    // files and preferences of the first.
    Launch();
    // Cleared between Launch() and StartScreen(), so the zero counts below speak of the second
    // start alone.
    capture->Clear();
    StartScreen();
    ASSERT_TRUE(RunUntilHandOver(60));
    EXPECT_EQ(updater->SrcHotfixFileCount, 0);
    // The two log texts mark the unpacking of a file and the beginning of the downloads.
    EXPECT_EQ(capture->Count("解压 ： "), 0);
    EXPECT_EQ(capture->Count("【开始】下载更新文件"), 0);
}

TEST_F(EndToEnd, FailingCheckListAndFileCutOrCorruptedAreRetriedUntilInstalled) {
    const auto list = ServerList();
    std::string apk;
    for (const auto& [name, digest] : list) {
        if (name.size() > 4 && name.substr(name.size() - 4) == ".apk") apk = name;
    }
    ASSERT_FALSE(apk.empty());
    Control("/_control/fault?path=/api/upgrade/check&mode=status&count=2&code=503");
    Control("/_control/fault?path=/hotupdate/1/ablist.txt&mode=drop&count=1");
    Control("/_control/fault?path=/hotupdate/1/" + apk + "&mode=close&count=1");
    StartScreen();
    ASSERT_TRUE(StepUntil([&] { return updater->HotfixFileStatus == 1 || HandOverProbe::added > 0; }, 60));
    Control("/_control/fault?path=/hotupdate/1/" + apk + "&mode=corrupt&count=1");
    ASSERT_TRUE(RunUntilHandOver(60));
    EXPECT_EQ(updater->RequestUpgradeCount, 3);
    EXPECT_EQ(capture->Count("[请求版本失败:"), 2);
    EXPECT_TRUE(capture->Contains("Status Code: 503"));
    EXPECT_EQ(capture->Count("[下载热更信息文件【失败】 :"), 1);
    EXPECT_GE(capture->Count("[[【失败】下载: file=" + apk), 1);
    ExpectInstalledAsListed();
}

// The devserver's log entries of one hot-update file, in order.
std::vector<platform::Json> Served(httplib::Client& control, const std::string& file) {
    std::vector<platform::Json> out;
    auto log = control.Get("/_control/log");
    if (!log) return out;
    for (const auto& entry : platform::Json::parse(log->body))
        if (entry["path"] == "/hotupdate/1/" + file) out.push_back(entry);
    return out;
}

// A transfer cut at 90 %, then every attempt cut where the part ends (the network is gone), then the
// process killed: the next start asks only for the rest. A continued file that fails its digest is
// dropped and fetched whole.
TEST_F(EndToEnd, ACutDownloadContinuesAcrossARestartAndTheDigestStillDecides) {
    const std::string file = kLargeFile;
    ASSERT_TRUE(ServerList().count(file));
    const auto size = fs::file_size(Release() / file);
    const auto cut = size * 9 / 10;
    ASSERT_GT(cut, 0u);
    struct Case {
        const char* name;
        bool corruptTheRest;
    };
    for (const Case c : {Case{"continued", false}, Case{"continued, then corrupted", true}}) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Home() / "persistent");
        Launch();
        Control("/_control/log/clear");
        Control("/_control/fault?path=/hotupdate/1/" + file + "&mode=close&bytes=" + std::to_string(cut));
        StartScreen();
        ASSERT_TRUE(StepUntil([&] { return Served(*control, file).size() >= 2; }, 60));
        EXPECT_EQ(HandOverProbe::added, 0);
        Launch();  // the process killed while the file waits for its next attempt
        if (c.corruptTheRest) {
            Control("/_control/fault?path=/hotupdate/1/" + file + "&mode=corrupt&count=1");
        } else {
            Control("/_control/clear");
        }
        StartScreen();
        ASSERT_TRUE(RunUntilHandOver(60));
        ExpectInstalledAsListed();
        const auto served = Served(*control, file);
        ASSERT_GE(served.size(), 3u);
        EXPECT_EQ(served[0]["status"], 200);
        EXPECT_EQ(served[0]["bytes"], cut);
        // Every attempt after the cut asked for the rest only.
        const std::size_t lastRanged = served.size() - (c.corruptTheRest ? 2 : 1);
        for (std::size_t i = 1; i <= lastRanged; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(served[i]["status"], 206);
            EXPECT_EQ(served[i]["bytes"], i == lastRanged ? size - cut : 0u);
        }
        if (c.corruptTheRest) {
            // The continued file failed its digest: fetched again from zero.
            EXPECT_EQ(served.back()["status"], 200);
            EXPECT_EQ(served.back()["bytes"], size);
            EXPECT_GE(LoggedLines("SHA-1 mismatch"), 1);
        } else {
            EXPECT_EQ(LoggedLines("[续传] " + file), 1);
        }
        EXPECT_TRUE(fs::is_empty(Home() / "persistent" / Redizad::kPartialDownloadsFolder));
    }
}

// Covers two answers that stop the start with a message box: a closed notice, whose OK quits, and
// a forced build, whose box has no Cancel and whose OK opens the store address.
TEST_F(EndToEnd, ClosedNoticeAndForcedBuildFromTheServer) {
    Control("/_control/upgrade?code=1129&notice=Closed%20for%20maintenance");
    StartScreen();
    ASSERT_TRUE(StepUntil([&] { return updater && updater->MessageBox().IsVisible(); }, 30));
    EXPECT_EQ(updater->MessageBox().Text(), "Closed for maintenance");
    updater->MessageBox().PressOK();
    ASSERT_TRUE(StepUntil([&] { return engine->QuitRequested(); }));

    // The devserver outlives Launch(), so the closed notice has to be taken back before the next
    // answer is set.
    Control("/_control/upgrade/reset");
    Control("/_control/upgrade?upgrade=2&url=https%3A%2F%2Fstore.example%2Fbrivo");
    Launch();
    StartScreen();
    ASSERT_TRUE(StepUntil([&] { return updater && updater->MessageBox().IsVisible(); }, 30));
    EXPECT_FALSE(updater->MessageBox().CancelShown());
    updater->MessageBox().PressOK();
    ASSERT_EQ(engine->OpenedUrls().size(), 1u);
    EXPECT_EQ(engine->OpenedUrls()[0], "https://store.example/brivo");
}

// Puts the packed release's files back as they were when the guard was made.
class KeepFiles {
public:
    explicit KeepFiles(std::vector<fs::path> files) {
        // The contents are held in memory. A file that did not exist is remembered as an empty
        // optional, which is different from a file with no bytes.
        for (auto& file : files) saved[file] = fs::exists(file) ? rztest::ReadFile(file) : std::optional<std::string>();
    }
    // Restoring in the destructor also covers a failed ASSERT, which returns from the test early;
    // the tests that follow use the same packed release.
    ~KeepFiles() { Restore(); }
    void Restore() {
        for (const auto& [file, bytes] : saved) {
            // A file that was absent at the start is deleted again, should a test have created it.
            if (bytes) {
                rztest::WriteFile(file, *bytes);
            } else {
                fs::remove(file);
            }
        }
    }

private:
    std::map<fs::path, std::optional<std::string>> saved;
};

TEST_F(EndToEnd, AListThatDoesNotTraceToThePackagesKeyIsRefusedAndRetriedAndNothingIsInstalled) {
    const fs::path hot = Release();
    KeepFiles keep({hot / "ablist.txt", hot / "ablist.txt.sig", hot / "hotfix.dll"});
    const std::string list = rztest::ReadFile(hot / "ablist.txt");
    const std::string module = rztest::ReadFile(hot / "hotfix.dll");
    struct Case {
        const char* what;
        std::function<void()> change;
        const char* logged;
    };
    const Case cases[] = {
        {"unsigned", [&] { fs::remove(hot / "ablist.txt.sig"); }, "ablist.txt.sig: "},
        {"bad signature",
         [&] {
             std::string signature = rztest::ReadFile(hot / "ablist.txt.sig");
             signature[signature.size() - 2] = signature[signature.size() - 2] == '0' ? '1' : '0';
             rztest::WriteFile(hot / "ablist.txt.sig", signature);
         },
         "the signature does not match the statement"},
        // What a hostile server would serve: another module, and the list naming its digest.
        {"module changed with its digest",
         [&] {
             const std::string evil = module + "\n-- changed";
             std::string changed = list;
             const std::string digest = ServerList().at("hotfix.dll");
             changed.replace(changed.find(digest), digest.size(), Digest(evil));
             rztest::WriteFile(hot / "hotfix.dll", evil);
             rztest::WriteFile(hot / "ablist.txt", changed);
         },
         "the list is not the one the statement names"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        keep.Restore();
        c.change();
        Launch();
        capture->Clear();
        StartScreen();
        ASSERT_TRUE(StepUntil([&] { return capture->Count("[下载热更信息文件【失败】 :") >= 3 || HandOverProbe::added > 0; }, 60));
        EXPECT_EQ(HandOverProbe::added, 0);
        EXPECT_TRUE(capture->Contains(c.logged));
        EXPECT_FALSE(fs::exists(Data("hotfix.dll")));
        EXPECT_EQ(devserver->LogText().find("GET /hotupdate/1/hotfix.dll"), std::string::npos);
    }
    keep.Restore();
    Launch();
    StartScreen();
    ASSERT_TRUE(RunUntilHandOver(60));
    ExpectInstalledAsListed();
}

TEST_F(EndToEnd, AReleaseBuildNeverSpeaksPlainHttp) {
    const fs::path settingsFile = Out() / "package" / "build-settings.json";
    KeepFiles keep({settingsFile});
    auto settings = platform::Json::parse(rztest::ReadFile(settingsFile));
    settings["releaseBuild"] = true;
    rztest::WriteFile(settingsFile, settings.dump());
    // SetUp() has already launched with the packed settings, so a second launch is needed for the
    // changed file to count.
    Launch();
    StartScreen();
    // Waiting for two failures shows that the refusal is handled like other failed checks and
    // tried again.
    ASSERT_TRUE(StepUntil([&] { return capture->Count("[请求版本失败:") >= 2; }, 30));
    EXPECT_TRUE(capture->Contains("plain http:// is refused in a release build"));
    EXPECT_EQ(devserver->LogText().find("GET /api/upgrade/check"), std::string::npos);
    EXPECT_EQ(HandOverProbe::added, 0);
}

// Takes the suite's hot-update folder back to its one packed release.
class KeepOneRelease {
public:
    explicit KeepOneRelease(fs::path hot) : hot(std::move(hot)) {}
    ~KeepOneRelease() {
        Redizad::Pack::SwitchCurrentRelease(hot, 1);
        for (const std::uint64_t sequence : Redizad::Pack::ReleaseSequences(hot)) {
            if (sequence != 1) fs::remove_all(hot / Redizad::Pack::ReleaseFolderName(sequence));
        }
    }

private:
    fs::path hot;
};

// A release switch while a client downloads: the client read release 2's list before release 3 was
// published, so it fetches release 2's files (slowly: the module comes late) and installs release 2
// whole, without one failed digest; the next start takes release 3.
TEST_F(EndToEnd, AClientMidUpdateFinishesOnItsReleaseAndTheNextStartTakesTheNewOne) {
    const fs::path hot = Out() / "hotupdate";
    KeepOneRelease keep(hot);
    // The third release changes the module again, so the two releases' module files differ.
    const fs::path third = dir.Path() / "third";
    rztest::WriteFile(third / "release.json",
                      R"({"base": ")" + (fs::path(RZ_SOURCE_DIR) / "samples" / "update").string() + R"(", "moduleOverlay": "module"})");
    rztest::WriteFile(third / "module" / "Hotfix" / "Version.lua", "Hotfix.ModuleVersion = \"1.0.2\"\n");

    ASSERT_EQ(Redizad::Pack::WriteHotUpdate(fs::path(RZ_SOURCE_DIR) / "samples" / "update", hot), 2u);
    const auto second = ServerList();
    Control("/_control/fault?path=/hotupdate/2/hotfix.dll&mode=delay&ms=3000&count=1");
    StartScreen();
    ASSERT_TRUE(StepUntil([&] {
        return devserver->LogText().find("GET /hotupdate/2/ablist.txt.sig -> 200") != std::string::npos ||
               HandOverProbe::added > 0;
    }, 60));
    ASSERT_EQ(HandOverProbe::added, 0);
    ASSERT_EQ(Redizad::Pack::WriteHotUpdate(third, hot), 3u);
    const auto next = ServerList();
    ASSERT_NE(next.at("hotfix.dll"), second.at("hotfix.dll"));
    ASSERT_TRUE(RunUntilHandOver(60));
    ExpectInstalledAsListed(second);
    const std::string log = devserver->LogText();
    EXPECT_NE(log.find("GET /hotupdate/2/hotfix.dll -> 200"), std::string::npos) << log;
    EXPECT_EQ(log.find("/hotupdate/3/"), std::string::npos) << log;
    EXPECT_EQ(capture->Count("[[【失败】下载"), 0);
    EXPECT_EQ(updater->RequestUpgradeCount, 1);

    Launch();
    capture->Clear();
    StartScreen();
    ASSERT_TRUE(RunUntilHandOver(60));
    ExpectInstalledAsListed(next);
    EXPECT_NE(devserver->LogText().find("GET /hotupdate/3/hotfix.dll -> 200"), std::string::npos);
    EXPECT_EQ(capture->Count("[[【失败】下载"), 0);
}

// nginx as the hot-update server (the local hot update points at it); the devserver answers the check.
TEST_F(EndToEnd, ResourceListAndFilesFromNginx) {
    rztest::NginxProcess::Options served;
    served.root = Release();
    served.dir = dir.Path() / "nginx";
    rztest::NginxProcess nginx(served);
    ASSERT_TRUE(nginx.Running());
    Redizad::LocalAppConfig::UseLocalHotfix = true;
    Redizad::LocalAppConfig::UseLocalHotfixUrl = nginx.Url();
    StartScreen();
    ASSERT_TRUE(RunUntilHandOver(60));
    EXPECT_EQ(updater->UpgradeUrlHotfix, nginx.Url());
    EXPECT_GE(updater->SrcHotfixFileCount, 1);
    ExpectInstalledAsListed();
    // The devserver served the check only.
    EXPECT_EQ(devserver->LogText().find("GET /hotupdate/"), std::string::npos);
}

// Runs the boot itself instead of StartScreen(). Boot sends the upgrade check early, and the
// screen must take over that answer instead of asking again.
TEST_F(EndToEnd, BootToHandOverUsesTheEarlyAnswerWithOneRequest) {
    Redizad::RegisterBootTypes();
    Redizad::RegisterUpdateTypes();
    platform::ui::RegisterUiTypes();
    platform::media::RegisterMediaTypes();
    platform::ComponentRegistry::Register<HandOverProbe>("EnterpointSelecter");
    engine->CreateObject("MainHostObject");
    engine->CreateObject("Boot")->AddComponent<Redizad::Starter>();
    ASSERT_TRUE(RunUntilHandOver(60));
    // StartScreen() was not called here, so the screen is reached through its own static pointer.
    auto* screen = Redizad::VersionUpdater::Inst;
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->RequestUpgradeCount, 1);
    // The screen read its language table from its own bundle and shows the logo of the entry's type.
    EXPECT_EQ(screen->GetLanString(20019), "OK");
    auto* notice = screen->Owner().FindChild("Notice");
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->GetComponent<platform::ui::Text>()->text, screen->GetLanString(20018));
    ASSERT_EQ(screen->Owner().FindChild("Logos")->ChildCount(), 1);
    EXPECT_EQ(screen->Owner().FindChild("Logos")->Child(0)->Name(), AppConfig::inst->target_APPTYPE());
    // The progress is checked twice, as the screen's own text and as the label that the player
    // sees.
    EXPECT_EQ(screen->ProgressText(), "60%");
    EXPECT_EQ(screen->Owner().FindChild("ProgressBox/Slider/PercentText")->GetComponent<platform::ui::Text>()->text, "60%");
    EXPECT_TRUE(capture->Contains("=========================预加载版本信息========================="));
    EXPECT_GE(screen->SrcHotfixFileCount, 1);
    EXPECT_TRUE(fs::exists(Data("versionupdater.ab")));  // unpacked from abs0.zip by boot
    const std::string log = devserver->LogText();
    std::size_t checks = 0;
    // Counts the checks in the server's log, which confirms the screen's own counter from the
    // other side. Each search begins one character after the last match, so no match is counted
    // twice.
    for (std::size_t at = 0; (at = log.find("GET /api/upgrade/check", at)) != std::string::npos; ++at) ++checks;
    EXPECT_EQ(checks, 1u);
    ExpectInstalledAsListed();
}

TEST_F(EndToEnd, TheFirstSceneReportsAnUpgradeCheckThatIsOverdue) {
    Redizad::Starter::ResetForTests();  // a fresh process's boot
    Redizad::RegisterBootTypes();
    Redizad::RegisterUpdateTypes();
    Redizad::RegisterSDKTypes();
    Redizad::RegisterNetTypes();
    platform::ui::RegisterUiTypes();
    platform::media::RegisterMediaTypes();
    // 35 s of real time is far longer than the frames below take, so the answer stays open while
    // game time runs ahead. At 0.5 s a frame, 62 frames make the 31 s.
    Control("/_control/fault?path=/api/upgrade/check&mode=delay&ms=35000");
    ASSERT_TRUE(Redizad::BuildFirstScene(*engine));
    ASSERT_NE(engine->Find(Redizad::GooglePlayUtil::kObjectName), nullptr) << "the plug-in's billing target is placed";
    // Half-second frames: 31 s of game time pass while the server still sits on the answer.
    ASSERT_TRUE(StepUntil([&] { return capture->Contains("WebRequestAnalyzer: type=upgrade_check; id="); }, 30, 0.5f));
    // Stays empty if no line matches and otherwise holds the last matching one, so a failure
    // prints what was found.
    std::string warning;
    for (const auto& line : capture->Texts()) {
        if (line.find("WebRequestAnalyzer: type=upgrade_check") != std::string::npos) warning = line;
    }
    EXPECT_NE(warning.find("usedTime=31"), std::string::npos) << warning;
}

}  // namespace
