/*
 * Drives the start-up path from Starter to the update screen. Starter reads the local and server
 * configuration, sends an early upgrade request, unpacks the start-up bundles from abs0.zip where
 * needed and creates the objects they hold. StarterTest supplies the surroundings: recording
 * vendors, a loopback server with an exchangeable answer, and a package whose server entry points
 * to it. Results are read from the log, the scene, the files on disk and Starter's statics, and a
 * marker text in each bundle tells where a file came from. The last tests cover the hand-over to
 * the module host and components that depend on the product or the scene.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <mutex>

#include "platform/archive/ZipWriter.h"
#include "platform/engine/PreferenceStore.h"
#include "platform/engine/ResourceBundle.h"
#include "platform/vendor/Vendors.h"
#include "shell/boot/BundleOffset.h"
#include "platform/ui/Graphic.h"
#include "shell/boot/BootTypes.h"
#include "shell/boot/EnterpointSelecter.h"
#include "shell/boot/LocalizationLanguage.h"
#include "shell/boot/PlatformGobDestroy.h"
#include "shell/boot/Starter.h"
#include "shell/diagnostics/FPSTool.h"
#include "shell/diagnostics/ReporterManager.h"
#include "shell/update/VersionUpdater.h"
#include "shell/hotfix_host/HotfixEnterpoint.h"
#include "tests/boot/BootTestSupport.h"
#include "tests/http/LoopbackServer.h"

namespace {

using platform::Json;
using Redizad::Starter;

std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// One start-up bundle file as the release tool writes it: filler, then the content.
std::string BundleFile(const std::string& name, bool withOffset = true, const std::string& marker = "") {
    const std::string lower = Redizad::LowerAscii(name);
    std::vector<platform::BundleEntry> entries;
    // The atlas is stored under its lower-case name, while the templates below keep the name as
    // authored.
    if (lower == "vu_spriteatlasversionupdater") {
        entries.push_back({lower, platform::AssetKind::SpriteAtlas, Bytes(Json{{"name", lower}, {"sprites", Json::object()}}.dump())});
    } else {
        // The single child gives a test something to look up, as in VersionUpdater/Panel.
        entries.push_back({name, platform::AssetKind::Template,
                           Bytes(Json{{"name", name}, {"children", Json::array({Json{{"name", "Panel"}}})}}.dump())});
    }
    // Tells copies of the same bundle apart: "zip" for one from the archive, other texts for files
    // a test has put in place.
    entries.push_back({"marker", platform::AssetKind::Text, Bytes(marker)});
    // The content starts at an offset computed from the lower-case name. A reader has to use the
    // same offset, or 0 when withOffset is off.
    auto bytes = platform::WriteBundle(entries, withOffset ? Redizad::BundleContentOffset(lower) : 0);
    return {bytes.begin(), bytes.end()};
}

class StarterTest : public boottest::BootTest {
protected:
    void SetUp() override {
        Starter::ResetForTests();
        // ResetBootStatics does not cover HotfixEnterpoint, so its statics are cleared here.
        Redizad::HotfixEnterpoint::ResetForTests();
        boottest::BootTest::SetUp();
        // Installed before a boot can run, so that the vendor calls of the boot are recorded.
        vendors.emplace(platform::Vendors::UseRecording());
        // The handler runs on a server thread, so it takes the mutex for queries and
        // upgradeAnswer.
        server->Get("/api/upgrade/check", [this](const httplib::Request& req, httplib::Response& res) {
            std::string answer;
            {
                std::lock_guard lock(mutex);
                queries.push_back(req.params);
                answer = upgradeAnswer;
            }
            // Counted after the query is stored, so a test that sees hits at 1 finds the query in
            // place.
            ++hits;
            res.set_content(answer, "application/json");
        });
        // Started before the package is written, because the server entry in cfg.json holds this
        // server's URL.
        server.Start();
        WritePackage();
    }
    void TearDown() override {
        // Stopped first, since the handler uses members of this fixture.
        server.Stop();
        boottest::BootTest::TearDown();
        Starter::ResetForTests();
    }
    // The flag goes both into the ABOffsetEncypt field and into the layout of the bundle files.
    // The two have to agree, or boot would open the bundles at the wrong place.
    void WritePackage(bool withOffset = true) {
        Json entry = boottest::Entry("com.redizad.brivo", true, server.Url("http", ""));
        WriteCfg(Json{{"gameSrevers", Json::array({entry})}, {"ABOffsetEncypt", withOffset}});
        platform::ZipWriter zip;
        for (const auto& name : Starter::needDecompressObjects) {
            ASSERT_TRUE(zip.TryAdd(Redizad::LowerAscii(name) + ".ab", BundleFile(name, withOffset, "zip")));
        }
        WriteAbs0(zip.Finish());
    }
    void WriteAbs0(const std::string& bytes) { rztest::WriteFile(Package() / "StreamingAssets" / "abs0.zip", bytes); }
    std::filesystem::path Persistent() const { return Home() / "persistent"; }
    // Puts a bundle where an earlier unpacking would have left it.
    void InstallBundle(const std::string& name, const std::string& marker) {
        rztest::WriteFile(Persistent() / (Redizad::LowerAscii(name) + ".ab"), BundleFile(name, true, marker));
    }
    // Gives the marker of the installed file. The two texts in angle brackets equal no marker, so
    // a failed comparison shows whether the file could not be opened or had no marker.
    std::string MarkerOf(const std::string& name) {
        auto bundle = platform::ResourceBundle::LoadFromFile(Persistent() / (Redizad::LowerAscii(name) + ".ab"),
                                                             Redizad::BundleContentOffset(name));
        if (!bundle) return "<unreadable>";
        auto asset = bundle->LoadAsset("marker");
        return asset ? asset->text : "<none>";
    }
    // The state the update pipeline leaves after a completed extraction of this build.
    void MarkExtracted(int buildCode) {
        // With 100, the build code in app.json, boot finds its version already extracted; a lower
        // number such as 90 makes the start an app update.
        engine->Preferences().SetInt(Redizad::VersionUpdater::PrefVersion, buildCode);
        engine->Preferences().SetInt(Redizad::VersionUpdater::PrefExtractFileVersion, 1);
    }
    Starter* Boot() {
        auto* starter = engine->CreateObject("Starter")->AddComponent<Starter>();
        return starter;
    }
    bool BootToUpdateScreen() {
        Boot();
        // A failed boot ends the wait as well, so true means only that boot has come to an end one
        // way or the other.
        return StepUntil([&] { return engine->Find("VersionUpdater") != nullptr || Starter::HasBootFailed(); });
    }
    // The given fragments appear in the log in this order.
    void ExpectInOrder(const std::vector<std::string>& fragments) {
        int at = 0;
        for (const auto& f : fragments) {
            // The search begins one line after the last hit. A missing fragment is reported and
            // leaves the position as it is, so the fragments after it are still checked.
            const int found = capture->IndexOf(f, at);
            EXPECT_GE(found, 0) << "missing or out of order: " << f;
            if (found >= 0) at = found + 1;
        }
    }
    // Sets the flag when the unpack returns; both pointers have to stay valid until then.
    static platform::FrameTask UnzipAgain(Starter* starter, bool* done) {
        co_await starter->UnZipAssetsBundles(true);
        *done = true;
    }
    int CountUnpacked() {
        int n = 0;
        for (const auto& line : capture->Texts()) {
            // rfind with position 0 tests for a prefix. An unpacked bundle shows up as a line that
            // begins with the persistent folder's path.
            if (line.rfind(Persistent().string(), 0) == 0) ++n;
        }
        return n;
    }

    // An optional, so that emplace can swap in a new recorder with no calls in it.
    std::optional<platform::RecordingVendors> vendors;
    rztest::Loopback<httplib::Server> server{std::make_unique<httplib::Server>()};
    // Guards queries and upgradeAnswer, which the server thread and the test thread share.
    std::mutex mutex;
    std::vector<httplib::Params> queries;
    std::atomic<int> hits{0};
    // Answers that there is no upgrade. The time and the app id are values the early check hands
    // on, and the payment key is there to prove that the log masks it.
    std::string upgradeAnswer = R"({"code":0,"time":1700000000,"message":"","data":{"upgrade":0,"sdk_config":{"think_data_appid":"ta-1","payment_center_app_key":"pc-secret-77"}}})";
};

// Messages expected up to the preloading of the version; the first-start test appends those of
// unpacking and loading.
const std::vector<std::string> kBootOrder = {
    "=========================加载本地配置=========================",
    "=========================加载配置=========================",
    "<color=yellow>identifier=com.redizad.brivo Build=100</color>",
    "deviceUID/GAID = ",
    "=========================预加载版本信息=========================",
};

TEST_F(StarterTest, FirstStartUnpacksWithForceAndShowsTheUpdateScreen) {
    // The scene's frame-rate label (disabled until boot enables it) and log viewer switch.
    auto* fpsObject = engine->CreateObject("FPSTool");
    fpsObject->AddComponent<Redizad::FPSTool>()->SetEnabled(false);
    auto* reporter = engine->CreateObject("Reporter");
    reporter->AddComponent<Redizad::ReporterManager>();
    ASSERT_TRUE(BootToUpdateScreen());
    auto order = kBootOrder;
    for (const char* f : {"buttonsoundplayer.ab", "vu_spriteatlasversionupdater.ab", "versionupdater.ab",
                          "Starter.AsyncLoadObject: ButtonSoundPlayer", "Starter.AsyncLoadObject: VersionUpdater"}) {
        order.push_back(f);
    }
    ExpectInOrder(order);
    // Nothing was installed or marked as extracted, so all three start-up bundles are written.
    EXPECT_EQ(CountUnpacked(), 3);
    for (const auto& name : Starter::needDecompressObjects) EXPECT_EQ(MarkerOf(name), "zip") << name;
    // A second unpack in the same process finds the count at 0 and writes nothing.
    EXPECT_LE(Starter::waitUnZipCount.load(), 0);
    // Removed so that a second unpacking would give itself away by bringing the file back.
    std::filesystem::remove(Persistent() / "versionupdater.ab");
    bool again = false;
    engine->Find("Starter")->GetComponent<Starter>()->StartTask(UnzipAgain(engine->Find("Starter")->GetComponent<Starter>(), &again));
    // No frame is stepped in between: with nothing left to unpack, the coroutine runs to its end
    // inside StartTask.
    ASSERT_TRUE(again);
    EXPECT_FALSE(std::filesystem::exists(Persistent() / "versionupdater.ab"));
    // The sound player is awaited separately, since the wait above ends as soon as the update
    // screen exists.
    ASSERT_TRUE(StepUntil([&] { return engine->Find("ButtonSoundPlayer") != nullptr; }));
    EXPECT_NE(engine->Find("VersionUpdater/Panel"), nullptr);
    EXPECT_FALSE(Starter::HasBootFailed());
    EXPECT_EQ(engine->Screen().sleepTimeout, platform::kSleepTimeoutNeverSleep);
    // The fallback -1 would show that boot stored no language at all.
    EXPECT_EQ(engine->Preferences().GetInt("_LanguageId_", -1), 0);
    EXPECT_EQ(vendors->crashReports.CallsTo("InitWithAppId").size(), 1u);
    ASSERT_EQ(vendors->crashReports.CallsTo("SetUserId").size(), 1u);
    EXPECT_EQ(vendors->crashReports.CallsTo("SetUserId")[0].args[0], Starter::deviceUID);
    // Boot enabled the label, which removed itself: this entry is not a test app.
    EXPECT_EQ(fpsObject->GetComponent<Redizad::FPSTool>(), nullptr);
    EXPECT_TRUE(capture->Contains("SetReporterShow False"));
    EXPECT_FALSE(reporter->ActiveSelf());
    EXPECT_TRUE(capture->Contains("RegionInfo.CurrentRegion => Name=US, NativeName=United States, "
                                  "DisplayName=United States, EnglishName=United States"));
    // No temporary file is left beside the bundles.
    for (const auto& e : std::filesystem::directory_iterator(Persistent())) {
        EXPECT_EQ(e.path().filename().string().find(".partial-"), std::string::npos);
    }
    // The bundles are released five seconds later; the instances stay.
    const int before = platform::ResourceBundle::OpenBundleCount();
    // Five seconds at 60 frames a second, and ten frames to spare.
    Frames(5 * 60 + 10);
    EXPECT_LT(platform::ResourceBundle::OpenBundleCount(), before);
    EXPECT_NE(engine->Find("VersionUpdater"), nullptr);
}

TEST_F(StarterTest, OneBundleDeletedIsUnpackedWithoutForce) {
    // The recorded version matches, so existing files are left alone and only the missing
    // versionupdater.ab is taken from the archive.
    MarkExtracted(100);
    InstallBundle("ButtonSoundPlayer", "installed");
    InstallBundle("vu_SpriteAtlasVersionUpdater", "installed");
    ASSERT_TRUE(BootToUpdateScreen());
    EXPECT_EQ(CountUnpacked(), 1);
    EXPECT_EQ(MarkerOf("ButtonSoundPlayer"), "installed");
    EXPECT_EQ(MarkerOf("vu_SpriteAtlasVersionUpdater"), "installed");
    EXPECT_EQ(MarkerOf("VersionUpdater"), "zip");
}

TEST_F(StarterTest, AppUpdateUnpacksWithForceOverExistingBundles) {
    // 90 differs from the package's build code 100, so this start replaces bundles even though
    // they exist.
    MarkExtracted(90);
    for (const auto& name : Starter::needDecompressObjects) InstallBundle(name, "old build");
    ASSERT_TRUE(BootToUpdateScreen());
    EXPECT_EQ(CountUnpacked(), 3);
    for (const auto& name : Starter::needDecompressObjects) EXPECT_EQ(MarkerOf(name), "zip") << name;
}

TEST_F(StarterTest, NormalStartLoadsAfterThreeFramesWithoutUnpacking) {
    MarkExtracted(100);
    for (const auto& name : Starter::needDecompressObjects) InstallBundle(name, "installed");
    Boot();
    // -1 stands for not seen yet. Each number is taken once, at the first step where the text is
    // in the log.
    long long bannerFrame = -1;
    long long loadFrame = -1;
    ASSERT_TRUE(StepUntil([&] {
        if (bannerFrame < 0 && capture->Contains("预加载版本信息")) bannerFrame = engine->FrameCount();
        if (loadFrame < 0 && capture->Contains("Starter.AsyncLoadObject: ButtonSoundPlayer")) {
            loadFrame = engine->FrameCount();
        }
        return loadFrame >= 0;
    }));
    // With nothing to unpack, loading starts exactly three frames after the preload message.
    EXPECT_EQ(loadFrame - bannerFrame, 3);
    EXPECT_EQ(CountUnpacked(), 0);
    ASSERT_TRUE(StepUntil([&] { return engine->Find("VersionUpdater") != nullptr; }));
    for (const auto& name : Starter::needDecompressObjects) EXPECT_EQ(MarkerOf(name), "installed");
}

TEST_F(StarterTest, EarlyUpgradeCheckIsSignedAndItsAnswerKept) {
    ASSERT_TRUE(BootToUpdateScreen());
    // Both conditions are needed: the flag is also false before the request has begun, and the hit
    // shows that the request arrived.
    ASSERT_TRUE(StepUntil([&] { return !Starter::IsPreGetUpgrade && hits.load() == 1; }));
    // The server counts the hit before the client has read the answer, so the text is awaited on
    // its own.
    ASSERT_TRUE(StepUntil([&] { return !Starter::PreGetUpgradeText.empty(); }));
    EXPECT_EQ(Starter::PreGetUpgradeText, upgradeAnswer);
    EXPECT_TRUE(Redizad::SDKKeyValues::Inited());
    EXPECT_EQ(Redizad::SDKKeyValues::thinkDataAppId(), "ta-1");
    ASSERT_EQ(vendors->analytics.CallsTo("CalibrateTime").size(), 1u);
    // The answer gives seconds and the vendor gets milliseconds: 1700000000 becomes 1700000000000.
    EXPECT_EQ(vendors->analytics.CallsTo("CalibrateTime")[0].args[0], "1700000000000");
    // The answer is logged with the service credentials masked.
    EXPECT_TRUE(capture->Contains(R"("think_data_appid":"ta-1","payment_center_app_key":"***")"));
    EXPECT_FALSE(capture->Contains("pc-secret-77"));
    std::lock_guard lock(mutex);
    ASSERT_EQ(queries.size(), 1u);
    auto value = [&](const char* key) {
        auto it = queries[0].find(key);
        // Makes a parameter that was not sent differ from one sent empty.
        return it == queries[0].end() ? std::string("<absent>") : it->second;
    };
    // The request carries the entry's signIdentifier, not its identifierKey.
    EXPECT_EQ(value("bundle_id"), "com.redizad.brivo.sign");
    EXPECT_EQ(value("version"), "100");
    EXPECT_EQ(value("udid"), Starter::deviceUID);
    EXPECT_EQ(value("signature").size(), 40u);
    EXPECT_NE(value("timestamp"), "<absent>");
}

TEST_F(StarterTest, EarlyAnswersThatDoNotFitAreKeptForTheCheckButNotApplied) {
    // Ends just after the time key, so a case adds the number and the closing brace.
    const std::string head = R"({"code":0,"data":{"upgrade":0,"sdk_config":{"think_data_appid":"ta-1"}},"time":)";
    // The first time is the largest signed 64-bit number, whose milliseconds overflow, and 1e300
    // fits no integer type. The third answer has a usable time but arrays nested 100000 deep.
    const std::string cases[] = {
        head + "9223372036854775807}",
        head + "1e300}",
        R"({"code":0,"time":1,"data":{"sdk_config":{"x":)" + std::string(100000, '[') + std::string(100000, ']') + "}}}",
    };
    for (const auto& answer : cases) {
        // Shortened because the nested answer is more than 200000 characters long.
        SCOPED_TRACE(answer.substr(0, 120));
        // Each pass plays a new process: the statics are cleared, the engine is started again and
        // the answer is swapped before boot asks for it.
        boottest::ResetBootStatics();
        Starter::ResetForTests();
        StartEngine(device);
        {
            std::lock_guard lock(mutex);
            upgradeAnswer = answer;
        }
        ASSERT_TRUE(BootToUpdateScreen());
        ASSERT_TRUE(StepUntil([&] { return !Starter::IsPreGetUpgrade; }));
        // The text is kept exactly as received, even though nothing in it is applied.
        EXPECT_EQ(Starter::PreGetUpgradeText, answer);
        // The first two answers have a usable sdk_config, yet it is not applied either: a time
        // that does not fit rejects the answer as a whole.
        EXPECT_FALSE(Redizad::SDKKeyValues::Inited());
        EXPECT_TRUE(vendors->analytics.CallsTo("CalibrateTime").empty());
    }
}

TEST_F(StarterTest, EarlyAnswerTimeOutsideWholeSecondsIsNotCalibrated) {
    // The calibrated text is the expected argument in milliseconds, or null where no call may be
    // made. The fraction is dropped before the multiplication, so 1700000000.7 gives 1700000000000
    // and not 1700000000700. Negative times are passed on, and a number in quotes is not taken as
    // a number.
    struct Case { const char* time; const char* calibrated; };
    const Case kCases[] = {
        {"1700000000", "1700000000000"},
        {"1700000000.7", "1700000000000"},
        {"-5", "-5000"},
        {"1.4e48", nullptr},                 // no integer holds it
        {"9223372036854775807", nullptr},    // its milliseconds overflow
        {"\"1700000000\"", nullptr},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.time);
        // A new recorder for each case, so calls from the one before are not counted.
        vendors.emplace(platform::Vendors::UseRecording());
        // Called directly, without a boot or a request. The time is pasted in as JSON text, so
        // forms such as 1.4e48 reach the parser as written.
        Starter::ReadPreGetUpgradeAnswer(std::string(R"({"code":0,"data":{"sdk_config":{}},"time":)") + c.time + "}");
        const auto calls = vendors->analytics.CallsTo("CalibrateTime");
        if (c.calibrated) {
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].args[0], c.calibrated);
        } else {
            EXPECT_TRUE(calls.empty());
        }
    }
}

TEST_F(StarterTest, FailedEarlyRequestOnlyClearsTheFlag) {
    server.Stop();  // nothing answers on the server's port any more
    ASSERT_TRUE(BootToUpdateScreen());
    ASSERT_TRUE(StepUntil([&] { return !Starter::IsPreGetUpgrade; }));
    // Without an answer the text stays empty and the SDK values stay unset, but the flag still
    // returns to false.
    EXPECT_EQ(Starter::PreGetUpgradeText, "");
    EXPECT_FALSE(Redizad::SDKKeyValues::Inited());
}

TEST_F(StarterTest, NoNetworkSendsNoEarlyRequest) {
    device.network = platform::NetworkReachability::NotReachable;
    // SetUp has already started an engine with the old profile, so it is started again with the
    // changed one.
    StartEngine(device);
    Boot();
    bool everInFlight = false;
    ASSERT_TRUE(StepUntil([&] {
        // Sampled at each step, because a flag that rose and fell during boot would look untouched
        // at the end.
        everInFlight = everInFlight || Starter::IsPreGetUpgrade;
        return engine->Find("VersionUpdater") != nullptr;
    }));
    // A request sent late would still show up within these frames.
    Frames(30);
    EXPECT_FALSE(everInFlight);
    EXPECT_EQ(hits.load(), 0);
    EXPECT_TRUE(capture->Contains("预加载版本信息"));
}

TEST_F(StarterTest, StartupPackageWithoutAUsableUpdateScreenStopsBootNamingTheCause) {
    // The damage is done after the package has been rebuilt and the engine started, just before
    // boot.
    struct Case { const char* name; std::function<void()> damage; const char* reason; };
    const Case cases[] = {
        {"garbage", [this] { WriteAbs0(std::string(4096, 'x')); }, "abs0.zip is not a readable archive ("},
        {"cut short", [this] {
             auto bytes = rztest::ReadFile(Package() / "StreamingAssets" / "abs0.zip");
             // A zip file keeps its directory at the end, so half of the file has lost it.
             WriteAbs0(bytes.substr(0, bytes.size() / 2));
         }, "abs0.zip is not a readable archive ("},
        {"missing", [this] { std::filesystem::remove(Package() / "StreamingAssets" / "abs0.zip"); },
         "cannot read abs0.zip ("},
        {"two of three bundles", [this] {
             platform::ZipWriter zip;
             ASSERT_TRUE(zip.TryAdd("buttonsoundplayer.ab", BundleFile("ButtonSoundPlayer")));
             ASSERT_TRUE(zip.TryAdd("vu_spriteatlasversionupdater.ab", BundleFile("vu_SpriteAtlasVersionUpdater")));
             // Brings the archive to three entries again, so a plain count of entries would not
             // notice the missing bundle.
             ASSERT_TRUE(zip.TryAdd("readme.txt", "other entries are skipped"));
             WriteAbs0(zip.Finish());
         }, "holds fewer than the three start-up bundles; start-up bundles not unpacked: versionupdater.ab (not in the archive)"},
        {"the bundle's place is taken by a folder", [this] {
             // A folder with something in it stands at the target path, so the bundle file cannot
             // be put there.
             std::filesystem::create_directories(Persistent() / "versionupdater.ab" / "inside");
         }, "abs0.zip could not be fully unpacked; start-up bundles not unpacked: versionupdater.ab ("},
        {"the installed bundle is damaged", [this] {
             // Marked as extracted so that boot opens the installed files as they are; unpacking
             // would replace the damaged one.
             MarkExtracted(100);
             InstallBundle("ButtonSoundPlayer", "installed");
             InstallBundle("vu_SpriteAtlasVersionUpdater", "installed");
             rztest::WriteFile(Persistent() / "versionupdater.ab", "not a bundle");
         }, "cannot open the start-up bundle "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boottest::ResetBootStatics();
        Starter::ResetForTests();
        // Bundles left by an earlier case could hide the damage, and WritePackage below restores
        // the archive that a case has broken or removed.
        std::filesystem::remove_all(Persistent());
        WritePackage();
        StartEngine(device);
        c.damage();
        // The stop message of an earlier case would otherwise satisfy the check below.
        capture->Clear();
        Boot();
        ASSERT_TRUE(StepUntil([&] { return Starter::HasBootFailed(); }, 10));
        EXPECT_NE(Starter::BootFailure().find(c.reason), std::string::npos) << Starter::BootFailure();
        // Whatever the cause, the failure also names the update screen's bundle by its full path.
        EXPECT_NE(Starter::BootFailure().find((Persistent() / "versionupdater.ab").string()), std::string::npos)
            << Starter::BootFailure();
        EXPECT_TRUE(capture->Contains("Starter: boot stopped: "));
        // Frames go on after the failure to show that boot does not carry on.
        Frames(10);
        EXPECT_EQ(engine->Find("VersionUpdater"), nullptr);
    }
}

TEST_F(StarterTest, AHomeThatCannotBeWrittenStopsBootAtOnce) {
    struct Case { const char* name; std::function<void()> damage; const char* reason; bool needsNonRoot; };
    const Case cases[] = {
        {"the home is a file", [this] {
             std::filesystem::remove_all(Home());
             rztest::WriteFile(Home(), "a file");
         }, "cannot be made: Not a directory", false},
        {"the persistent data folder is a file", [this] {
             std::filesystem::remove_all(Persistent());
             rztest::WriteFile(Persistent(), "a file");
         }, "cannot be made: ", false},
        {"no permission", [this] {
             std::filesystem::create_directories(Persistent());
             // The folder can be listed and entered but not written to.
             std::filesystem::permissions(Persistent(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
         }, "Permission denied", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsNonRoot && ::geteuid() == 0) continue;  // root writes regardless of permissions
        boottest::ResetBootStatics();
        Starter::ResetForTests();
        // The engine goes before the home folder is deleted beneath it, and a new one starts only
        // after the damage is done.
        engine.reset();
        std::filesystem::remove_all(Home());
        c.damage();
        StartEngine(device);
        capture->Clear();
        Boot();
        // One frame is enough: the folder is tried before the preload message and the early
        // request, as the checks below confirm.
        Frames(1);
        ASSERT_TRUE(Starter::HasBootFailed());
        EXPECT_NE(Starter::BootFailure().find(Persistent().string()), std::string::npos) << Starter::BootFailure();
        EXPECT_NE(Starter::BootFailure().find(c.reason), std::string::npos) << Starter::BootFailure();
        Frames(10);
        EXPECT_FALSE(capture->Contains("预加载版本信息"));
        EXPECT_EQ(hits.load(), 0);
        engine.reset();
        std::error_code ec;
        // Write permission has to come back before the folder can be emptied. The error code
        // absorbs the case where the home is a file and the path does not exist.
        std::filesystem::permissions(Persistent(), std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(Home());
        // The home is made anew, so the next case and the teardown find a usable one.
        std::filesystem::create_directories(Home());
        StartEngine(device);
    }
}

TEST_F(StarterTest, EntryNamesThatLeaveTheFolderAreRefused) {
    platform::ZipWriter zip;
    ASSERT_TRUE(zip.TryAdd("../x.ab", "outside"));
    // This entry and the two after it end in real start-up bundle names, so a check of the file
    // name alone would accept them.
    ASSERT_TRUE(zip.TryAdd("../versionupdater.ab", BundleFile("VersionUpdater")));
    ASSERT_TRUE(zip.TryAdd("sub/buttonsoundplayer.ab", BundleFile("ButtonSoundPlayer")));
    ASSERT_TRUE(zip.TryAdd((Home() / "vu_spriteatlasversionupdater.ab").string(), "absolute"));
    for (const auto& name : Starter::needDecompressObjects) {
        // The proper entries follow the bad ones, so a refused entry must not end the unpacking.
        ASSERT_TRUE(zip.TryAdd(Redizad::LowerAscii(name) + ".ab", BundleFile(name)));
    }
    WriteAbs0(zip.Finish());
    ASSERT_TRUE(BootToUpdateScreen());
    EXPECT_TRUE(capture->Contains("abs0.zip entry \"../versionupdater.ab\" refused"));
    EXPECT_TRUE(capture->Contains("abs0.zip entry \"sub/buttonsoundplayer.ab\" refused"));
    EXPECT_FALSE(std::filesystem::exists(Home() / "versionupdater.ab"));
    EXPECT_FALSE(std::filesystem::exists(Home() / "x.ab"));
    EXPECT_FALSE(std::filesystem::exists(Home() / "vu_spriteatlasversionupdater.ab"));
    EXPECT_FALSE(std::filesystem::exists(Persistent() / "sub"));
    // Only the three proper entries were written.
    EXPECT_EQ(CountUnpacked(), 3);
}

TEST_F(StarterTest, MissingCfgStopsBootWithAClearError) {
    // SetUp has already written the record, so it is removed again.
    std::filesystem::remove(Package() / "records" / "cfg.json");
    Boot();
    ASSERT_TRUE(StepUntil([&] { return Starter::HasBootFailed(); }));
    EXPECT_NE(Starter::BootFailure().find("records/cfg.json"), std::string::npos);
    Frames(10);
    EXPECT_FALSE(capture->Contains("预加载版本信息"));
    // The server address comes from the missing record, and boot stops before the early request.
    EXPECT_EQ(hits.load(), 0);
}

TEST_F(StarterTest, NoMatchingEntryStopsBootNamingKeyAndIdentifiers) {
    // The identifier line becomes the key, which no entry carries. This goes through the real
    // config.txt path rather than setting the preference directly.
    WriteConfigTxt("identifier=nobody\n");
    Boot();
    ASSERT_TRUE(StepUntil([&] { return Starter::HasBootFailed(); }));
    EXPECT_NE(Starter::BootFailure().find("\"nobody\"; enabled identifiers: [com.redizad.brivo]"), std::string::npos);
    Frames(10);
    EXPECT_FALSE(capture->Contains("预加载版本信息"));
}

TEST_F(StarterTest, OffsetOffOpensBundlesAtZero) {
    // Rewrites both the record and the archive without offsets.
    WritePackage(false);
    ASSERT_TRUE(BootToUpdateScreen());
    // With the setting off the length is 0; with it on, the same name gives 3 * 117 + 17 * 14 =
    // 589.
    EXPECT_EQ(Starter::OffsetEncyptLength("versionupdater"), 0u);
}

TEST_F(StarterTest, OffsetEncyptLengthForOddAndEvenNames) {
    struct Case { const char* name; std::uint64_t expected; };
    // The offset is k1 times the character at an index near the middle plus k2 times the length n.
    // The index is n / 2 for even n and n / 2 + 1 for odd n, in whole numbers. For "abcd" that is
    // index 2, 'c' = 99, so 297 + 68 = 365; for "abcde" it is index 3, 'd' = 100, so 300 + 85 =
    // 385.
    const Case cases[] = {
        // odd n = 5 uses index 3; even n = 4 uses index 2 (k1 = 3, k2 = 17)
        {"abcde", 3 * 'd' + 17 * 5},
        {"abcd", 3 * 'c' + 17 * 4},
        {"ABCDE", 3 * 'd' + 17 * 5},  // lower-cased first
        {"versionupdater", 3 * 'u' + 17 * 14},
        {"buttonsoundplayer", 3 * 'n' + 17 * 17},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Starter::OffsetEncyptLength(c.name), c.expected);
    }
    // Changing this constant moves the place where bundles are opened, so files written with the
    // old value could no longer be read.
    EXPECT_EQ(Redizad::kBundleOffsetK1, 3u);
}

TEST_F(StarterTest, AtlasRequestsServeOnlyTheUpdateScreenAtlas) {
    ASSERT_TRUE(BootToUpdateScreen());
    std::vector<std::string> served;
    engine->RequestAtlas("vu_SpriteAtlasVersionUpdater",
                         [&](std::shared_ptr<const platform::SpriteAtlas> atlas) { served.push_back(atlas->name); });
    // A request for an unknown tag gets no callback, so "other" and "lower" would enter the list
    // only by mistake.
    engine->RequestAtlas("common_ui", [&](std::shared_ptr<const platform::SpriteAtlas>) { served.push_back("other"); });
    // The tag exactly as authored: the atlas's own lower-case name is another tag.
    engine->RequestAtlas("vu_spriteatlasversionupdater", [&](std::shared_ptr<const platform::SpriteAtlas>) { served.push_back("lower"); });
    // No frame is stepped before this check, so the atlas is delivered inside the request. The tag
    // has the authored case, but the atlas reports its own lower-case name.
    EXPECT_EQ(served, std::vector<std::string>{"vu_spriteatlasversionupdater"});
    EXPECT_TRUE(capture->Contains("Starter.SpriteAtlasManager: RequestAtlas 【vu_SpriteAtlasVersionUpdater】"));
}

TEST_F(StarterTest, LowMemoryReleasesWhatNothingHoldsAndTheAtlasComesBack) {
    ASSERT_TRUE(BootToUpdateScreen());
    std::shared_ptr<const platform::SpriteAtlas> held;
    engine->RequestAtlas("vu_SpriteAtlasVersionUpdater", [&](std::shared_ptr<const platform::SpriteAtlas> a) { held = a; });
    ASSERT_TRUE(held);
    engine->NotifyLowMemory();
    EXPECT_TRUE(capture->Contains("Starter: low memory: "));
    // The atlas someone holds stays the same object; once let go it is released and decoded anew.
    std::shared_ptr<const platform::SpriteAtlas> again;
    engine->RequestAtlas("vu_SpriteAtlasVersionUpdater", [&](std::shared_ptr<const platform::SpriteAtlas> a) { again = a; });
    // The reference in held keeps the atlas alive through the release, so the request gives the
    // same object and not a second copy.
    EXPECT_EQ(again, held);
    // Both references have to go, since either one would keep the atlas from being released.
    held.reset();
    again.reset();
    capture->Clear();
    engine->NotifyLowMemory();
    // Nothing holds the atlas now, so the second message must not report that 0 items were
    // released.
    EXPECT_FALSE(capture->Contains("Starter: low memory: 0 unused")) << capture->Texts().back();
    engine->RequestAtlas("vu_SpriteAtlasVersionUpdater", [&](std::shared_ptr<const platform::SpriteAtlas> a) { again = a; });
    ASSERT_TRUE(again);
    EXPECT_EQ(again->name, "vu_spriteatlasversionupdater");
}

TEST_F(StarterTest, CameraIsLetterboxedOnceOnWideScreens) {
    device.screenWidth = 1080;
    device.screenHeight = 1440;  // ratio 1.333 < 1.77
    StartEngine(device);
    ASSERT_TRUE(BootToUpdateScreen());
    const auto viewport = engine->MainCamera().viewport;
    // The width is 1.333 / 1.778, about 0.75, which leaves a strip of about 0.125 on either side;
    // the height stays full.
    const float w = (1440.0f / 1080.0f) / 1.778f;
    EXPECT_FLOAT_EQ(viewport.width, w);
    EXPECT_FLOAT_EQ(viewport.x, (1 - w) * 0.5f);
    EXPECT_FLOAT_EQ(viewport.height, 1.0f);
    // The full rectangle is put back by hand, and the call that follows must leave it alone
    // because the fix has already been applied.
    engine->MainCamera().viewport = platform::Rect{0, 0, 1, 1};
    Redizad::VersionUpdater::AutoFixCameraViewport();
    EXPECT_EQ(engine->MainCamera().viewport, (platform::Rect{0, 0, 1, 1}));
}

// ---- Hand-over and product objects -------------------------------------------------------------------

using HandOver = StarterTest;

TEST_F(HandOver, SelectorAddsTheModuleHostAndRemovesItself) {
    auto* host = engine->CreateObject("MainHostObject");
    host->AddComponent<EnterpointSelecter>();
    EXPECT_EQ(engine->Screen().targetFrameRate, 60);
    // The orchestrator starts its services one per frame before it reports.
    engine->RunUntil([&] { return host->GetComponent<Redizad::HotfixEnterpoint>() != nullptr; }, 120);
    Frames(1);
    ExpectInOrder({"=========================更新完成，初始化SDK=========================",
                   "=========================SDK初始化完成，进入游戏========================="});
    // The SDK component and the module host stay on the same object, while the selector is gone.
    EXPECT_NE(host->GetComponent<Redizad::SDKInstance>(), nullptr);
    EXPECT_NE(host->GetComponent<Redizad::HotfixEnterpoint>(), nullptr);
    EXPECT_EQ(host->GetComponent<EnterpointSelecter>(), nullptr);
}

TEST_F(HandOver, PlatformGobDestroyByProduct) {
    // The tree below names the component as text, so its type has to be registered before
    // Instantiate can create it.
    Redizad::RegisterBootTypes();
    ASSERT_TRUE(AppConfig::Init());  // the entry's product is Brivo
    // The hide flag decides what happens on another product: the object is deactivated, or
    // destroyed when the flag is off. On the same product, hide mode switches an inactive object
    // on, and destroy mode leaves the object as it was.
    struct Case { const char* name; int appName; bool hide; bool startActive; bool exists; bool active; };
    const Case cases[] = {
        {"hide, same product: (re)activated", 0, true, false, true, true},
        {"hide, other product: deactivated, not destroyed", 1, true, true, true, false},
        {"destroy, other product: destroyed", 1, false, true, false, false},
        {"destroy, same product: unchanged", 0, false, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* parent = engine->CreateObject(std::string("Parent ") + c.name);
        const Json tree = {{"name", "Gob"},
                           {"active", c.startActive},
                           {"components", Json::array({Json{{"type", "Redizad.PlatformGobDestroy"},
                                                            {"fields", {{"appName", c.appName}, {"IsHide", c.hide}}}}})}};
        ASSERT_NE(engine->Instantiate(tree, parent), nullptr);
        // An inactive object wakes its components only when activated; the product check runs then.
        if (!c.startActive) parent->FindChild("Gob")->SetActive(true);
        Frames(1);
        auto* gob = parent->FindChild("Gob");
        EXPECT_EQ(gob != nullptr, c.exists);
        if (gob) {
            // Asked only when the object exists, since the destroyed case has none to ask.
            EXPECT_EQ(gob->ActiveSelf(), c.active);
        }
    }
}

TEST_F(HandOver, PlatformGobDestroyWaitsItsDelay) {
    ASSERT_TRUE(AppConfig::Init());
    auto* gob = engine->CreateObject("Gob");
    // Made by hand so that its fields are set before it joins the object; the product check runs
    // on waking, too early for fields set afterwards.
    auto* c = new Redizad::PlatformGobDestroy();
    c->appName = PlatformAppName::Quelt;
    c->delayExecute = 0.5f;
    // The unique_ptr passes ownership on, so c must not be deleted here.
    gob->AddComponent(std::unique_ptr<platform::Component>(c), "Redizad.PlatformGobDestroy");
    Frames(20);  // 0.33 s
    EXPECT_NE(engine->Find("Gob"), nullptr);
    // Together 40 frames, about 0.67 s, which is past the delay of 0.5 s.
    Frames(20);
    EXPECT_EQ(engine->Find("Gob"), nullptr);
}

}  // namespace

namespace {

TEST_F(HandOver, LocalizationLanguageAsksOnlyForObjectsWithText) {
    Redizad::HotfixEnterpoint::ResetForTests();
    auto* withText = engine->CreateObject("Title");
    withText->AddComponent<platform::ui::Text>();
    // Added after the Text, because the request is counted as soon as this component joins the
    // object, with no frame in between.
    auto* c = withText->AddComponent<Redizad::LocalizationLanguage>();
    (void)c;
    EXPECT_EQ(Redizad::HotfixEnterpoint::localizationRequests, 1);
    engine->CreateObject("Plain")->AddComponent<Redizad::LocalizationLanguage>();
    // The object without a Text makes no request, so the count stays at 1.
    EXPECT_EQ(Redizad::HotfixEnterpoint::localizationRequests, 1);
}

}  // namespace
