// The desktop host draws the update screen: redizad-shell runs on a release packed by redizad-pack,
// against redizad-devserver, and the screenshots it saves are read back. Where each part of the screen
// lies comes from the same screen built in this process at the host's screen size.
#include <httplib.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>
#include <vector>

#include <sys/wait.h>

#include "apps/shell/ShellHost.h"
#include "tests/screen/ScreenFixture.h"
#include "tests/screen/ScreenPixels.h"
#include "tests/support/ChildProcess.h"
#include "tests/tools/DevServerProcess.h"

using namespace screentest;
using Redizad::VersionUpdater;

namespace {

struct Finished {
    int code = -1;  // -1: did not finish in time (killed)
    std::string out;
    std::string err;
    std::string Text() const { return "exit " + std::to_string(code) + "\nstdout:\n" + out + "\nstderr:\n" + err; }
};

// Runs a program with stdout and stderr in files beside `outBase`; kills it when it overruns
// `wallSeconds`.
Finished RunProgram(std::vector<std::string> args, const fs::path& outBase, double wallSeconds) {
    const fs::path outFile = outBase.string() + ".out";
    const fs::path errFile = outBase.string() + ".err";
    const pid_t pid = rztest::SpawnWithOutput(args, outFile, errFile);
    Finished result;
    if (pid < 0) {
        result.err = "cannot start " + args[0];
        return result;
    }
    result.code = rztest::WaitOrKill(pid, wallSeconds);
    result.out = rztest::ReadFile(outFile);
    result.err = rztest::ReadFile(errFile);
    return result;
}

platform::render::FrameBuffer LoadPicture(const fs::path& file) {
    const std::string bytes = rztest::ReadFile(file);
    platform::render::FrameBuffer frame;
    const auto texture = platform::DecodePng(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), file.string())
                             .value_or(nullptr);
    if (!texture) return frame;
    frame.width = texture->width;
    frame.height = texture->height;
    frame.rgba = texture->rgba;
    return frame;
}

// The tag on each app type's logo; the three logos share one place, so only the tag tells them apart.
struct LogoTag {
    const char* appType;
    bool (*colour)(Rgba);
};
bool IsBlueTag(Rgba p) { return p.b > 200 && p.r < 90 && p.g > 90 && p.g < 150; }
bool IsGreenTag(Rgba p) { return p.g > 160 && p.r < 90 && p.b > 80 && p.b < 150; }
bool IsDarkGreyTag(Rgba p) { return p.r > 35 && p.r < 70 && std::abs(p.r - p.g) < 6 && std::abs(p.g - p.b) < 6; }
const LogoTag kLogoTags[] = {{"GP", IsBlueTag}, {"SMS", IsGreenTag}, {"iOS", IsDarkGreyTag}};

class ShellScreenshot : public ScreenTest {
protected:
    ShellScreenshot() {
        // The host runs on the default device profile; the layout here is done for the same screen.
        const platform::DeviceProfile host;
        screenWidth = host.screenWidth;
        screenHeight = host.screenHeight;
    }

    void SetUp() override {
        ScreenTest::SetUp();
        if (HasFatalFailure()) return;
        release = dir / "release";
        // The server's port is known only once it runs, so the release is packed again with its
        // address; packing is deterministic, so the files it serves stay the same.
        ASSERT_EQ(Pack({}), 0);
        server = std::make_unique<DevServerProcess>(release / "hotupdate", release / "devserver.json",
                                                    dir / "devserver.log");
        ASSERT_TRUE(server->Running()) << server->LogText();
        ASSERT_EQ(Pack({"--server-url", "http://127.0.0.1:" + std::to_string(server->Port())}), 0);
    }
    void TearDown() override {
        if (server) {
            EXPECT_EQ(server->Terminate(), 0) << server->LogText();
            server.reset();
        }
        ScreenTest::TearDown();
    }

    int Pack(const std::vector<std::string>& extra) {
        std::vector<std::string> args = {REDIZAD_PACK_EXE, "release", (fs::path(RZ_SOURCE_DIR) / "samples" / "release").string(),
                                         "--out", release.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        const auto run = RunProgram(args, dir / "pack", 60);
        EXPECT_EQ(run.code, 0) << run.Text();
        return run.code;
    }
    bool Control(const std::string& target) {
        httplib::Client client("127.0.0.1", server->Port());
        client.set_connection_timeout(5);
        client.set_read_timeout(5);
        const auto answer = client.Post(target.c_str(), "", "text/plain");
        return answer && answer->status == 200;
    }
    // Runs the host headless on a fresh home folder named `name`.
    Finished Shell(const std::string& name, double timeoutSeconds, const std::vector<std::string>& extra) {
        std::vector<std::string> args = {REDIZAD_SHELL_EXE, "--package", (release / "package").string(),
                                         "--home", (dir / ("home-" + name)).string(), "--headless",
                                         "--timeout", std::to_string(timeoutSeconds),
                                         "--log", (dir / (name + ".log")).string()};
        args.insert(args.end(), extra.begin(), extra.end());
        // The host's own time-out ends it; the wider bound only catches a host that hangs.
        auto run = RunProgram(args, dir / name, timeoutSeconds + 60);
        run.err += "\nshell log:\n" + rztest::ReadFile(dir / (name + ".log")) + "\ndevserver:\n" + server->LogText();
        return run;
    }
    // The sample's one hot-update-only file: everything else also ships in the package.
    std::string HotUpdateOnlyFile() const {
        for (const auto& entry : fs::directory_iterator(release / "hotupdate")) {
            if (entry.path().extension() == ".apk") return entry.path().filename().string();
        }
        return {};
    }

    fs::path release;
    std::unique_ptr<DevServerProcess> server;
};

TEST_F(ShellScreenshot, ColdStartShowsTheDownloadUnderWay) {
    // The hot-update file comes late, so the download is still under way when the picture is taken.
    const std::string file = HotUpdateOnlyFile();
    ASSERT_FALSE(file.empty());
    ASSERT_TRUE(Control("/_control/fault?path=/hotupdate/" + file + "&mode=delay&ms=2000"));
    const fs::path shot = dir / "cold.png";
    const auto run = Shell("cold", 60, {"--exit-on", "run", "--screenshot", shot.string()});
    ASSERT_EQ(run.code, 0) << run.Text();
    ASSERT_NE(run.err.find("redizad-shell: screenshot " + shot.string() + " at frame "), std::string::npos) << run.Text();
    const auto frame = LoadPicture(shot);
    ASSERT_EQ(frame.width, screenWidth);
    ASSERT_EQ(frame.height, screenHeight);

    BuildScreen();  // the entry of the package's own identifier, as the host selects it
    const std::string appType = AppConfig::inst->target_APPTYPE();
    const auto* logos = Find("Logos");
    ASSERT_NE(logos, nullptr);
    for (const auto& tag : kLogoTags) {
        SCOPED_TRACE(tag.appType);
        EXPECT_EQ(AnyPixel(frame, logos, tag.colour), appType == tag.appType);
    }
    // The logo's orange body.
    EXPECT_TRUE(AnyPixel(frame, logos, [](Rgba p) { return p.r > 240 && p.g > 120 && p.b < 110; }));

    // During the downloads the bar runs from 20 % (extraction done) to 60 % (every file fetched).
    const auto* bar = ui::RectOf(*Find("ProgressBox/Slider"));
    const auto c = bar->WorldCorners();
    const float width = c[2].x - c[0].x;
    const float slack = width * 0.02f + 2;
    const float edge = FillEdge(frame, *bar);
    EXPECT_GE(edge, c[0].x + 0.2f * width - slack);
    EXPECT_LE(edge, c[0].x + 0.6f * width + slack);
    // Past 70 % the bar's dark track shows.
    EXPECT_FALSE(IsFill(frame.AtScreen(c[0].x + 0.7f * width, (c[0].y + c[1].y) / 2 + (c[1].y - c[0].y) / 4)));

    // The notice, the percentage on the bar and the tip below it are light text on the dark screen.
    EXPECT_TRUE(AnyPixel(frame, Find("Notice"), IsLightText));
    EXPECT_TRUE(AnyPixel(frame, Find("ProgressBox/Slider/PercentText"), IsLightText));
    EXPECT_TRUE(AnyPixel(frame, Find("ProgressBox/TipText"), IsLightText));
    // No question is open.
    EXPECT_FALSE(AnyPixel(frame, Find("MessageBoxUI/Pop_Main/OnOK"), IsGreenButton));
}

TEST_F(ShellScreenshot, BootThatCannotGoOnEndsTheHostWithExitTwoAndTheCause) {
    // A home that is a file.
    rztest::WriteFile(dir / "home-file", "not a folder");
    auto run = Shell("file", 30, {});
    EXPECT_EQ(run.code, 2) << run.Text();
    EXPECT_NE(run.err.find("redizad-shell: boot failed: the persistent data folder " + (dir / "home-file" / "persistent").string() +
                           " cannot be made: Not a directory"),
              std::string::npos)
        << run.Text();
    // A start-up package cut in half.
    const fs::path abs0 = release / "package" / "StreamingAssets" / "abs0.zip";
    const std::string bytes = rztest::ReadFile(abs0);
    rztest::WriteFile(abs0, bytes.substr(0, bytes.size() / 2));
    run = Shell("cut", 30, {});
    EXPECT_EQ(run.code, 2) << run.Text();
    EXPECT_NE(run.err.find("redizad-shell: boot failed: the update screen's bundle " +
                           (dir / "home-cut" / "persistent" / "versionupdater.ab").string() + " is missing: " + abs0.string() +
                           " is not a readable archive"),
              std::string::npos)
        << run.Text();
}

// A profile with numbers out of range is refused with its reason before any engine or picture is made:
// 1e300 once overflowed the conversion to int, and 20000 x 20000 took 4.7 GB for one screenshot.
TEST_F(ShellScreenshot, ADeviceProfileOutOfRangeEndsTheHostWithItsReason) {
    struct Case { const char* name; const char* profile; const char* reason; };
    const Case cases[] = {
        {"huge", R"({"screen": {"width": 1e300}})", "screen width 1e+300 is not a whole number from 1 to 8192"},
        {"big", R"({"screen": {"width": 8000, "height": 8000}})",
         "a screen of 8000 x 8000 pixels exceeds the limit of 16777216 pixels"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path profile = dir / (std::string(c.name) + ".json");
        rztest::WriteFile(profile, c.profile);
        const fs::path shot = dir / (std::string(c.name) + ".png");
        const auto run = Shell(c.name, 30, {"--device", profile.string(), "--screenshot", shot.string()});
        EXPECT_EQ(run.code, Redizad::Host::kExitBadArguments) << run.Text();
        EXPECT_NE(run.err.find("redizad-shell: device profile " + profile.string() + " is not usable: device profile: " +
                               c.reason),
                  std::string::npos)
            << run.Text();
        EXPECT_FALSE(fs::exists(shot));
    }
}

TEST_F(ShellScreenshot, OptionalUpgradeAsksWithBothButtons) {
    ASSERT_TRUE(Control("/_control/upgrade?upgrade=3"));
    const fs::path shot = dir / "upgrade.png";
    // The question waits for the player, so the run ends by its time-out.
    const auto run = Shell("upgrade", 10, {"--exit-on", "run", "--screenshot", shot.string(), "--at-frame", "150"});
    EXPECT_EQ(run.code, 3) << run.Text();
    ASSERT_NE(run.err.find("redizad-shell: screenshot " + shot.string() + " at frame 150"), std::string::npos)
        << run.Text();
    const auto frame = LoadPicture(shot);
    ASSERT_EQ(frame.width, screenWidth);
    ASSERT_EQ(frame.height, screenHeight);

    BuildScreen();
    VersionUpdater::VersionMsgBoxInst()->Show(updater->GetLanString(20022), nullptr, nullptr);
    SettlePop();
    EXPECT_TRUE(AnyPixel(frame, Find("MessageBoxUI/Pop_Main/OnOK"), IsGreenButton));
    EXPECT_TRUE(AnyPixel(frame, Find("MessageBoxUI/Pop_Main/OnCancel"), IsGreyButton));
    // The question's dark text on the light panel.
    EXPECT_TRUE(AnyPixel(frame, Find("MessageBoxUI/Pop_Main/Desc"), [](Rgba p) { return p.r < 110 && p.b > p.g; }));
}

}  // namespace

namespace {

using ShellRun = ShellScreenshot;

// The plug-in addresses the billing bridge by its object's name; the first scene of the host places it,
// and the purchase waits in the call queue until the module reports GameInited.
TEST_F(ShellRun, APayMessageOfThePlugInReachesTheModule) {
    const auto run = Shell("pay", 60,
                           {"--exit-on", "userready", "--plugin-message",
                            R"(GooglePlayUtil/OnReceivePayMessage={"purchase_name":"gold","purchaseToken":"tok-5150"})",
                            "--plugin-message-at", "start"});
    ASSERT_EQ(run.code, 0) << run.Text();
    const std::string log = rztest::ReadFile(dir / "pay.log");
    // Both sides log the purchase with its token masked.
    const auto received = log.find(R"(GooglePlayUtil.OnReceivePayMessage=>{"purchase_name":"gold")");
    const auto delivered = log.find(R"([Hotfix] SDKCalls.OnPayMsg {"purchase_name":"gold")");
    EXPECT_EQ(log.find("tok-5150"), std::string::npos);
    ASSERT_NE(received, std::string::npos) << run.Text();
    ASSERT_NE(delivered, std::string::npos) << run.Text();
    EXPECT_LT(received, log.find("[Hotfix] AppEnterPoint.Run")) << "sent at the first frame, queued until GameInited";
    EXPECT_EQ(log.find("not found!"), std::string::npos) << "every message reached its object";
    // The stand-in plug-in reports the package's own build code, and the upgrade check sends it.
    EXPECT_NE(log.find("Build=100"), std::string::npos) << run.Text();
    EXPECT_NE(server->LogText().find("version=100"), std::string::npos) << server->LogText();
}

// A package whose module is the native sample: the selector hands over to the reflection entry, which
// loads the downloaded library (its digest traced to the signed list) and runs its entry.
TEST_F(ShellRun, ANativeModuleIsEnteredByReflection) {
    ASSERT_EQ(Pack({"--server-url", "http://127.0.0.1:" + std::to_string(server->Port()), "--native-module", REDIZAD_NATIVE_SAMPLE}), 0);
    const std::string list = rztest::ReadFile(release / "hotupdate" / "ablist.txt");
    EXPECT_NE(list.find("hotfix|"), std::string::npos) << list;
    EXPECT_EQ(list.find("|pdb"), std::string::npos) << list;
    EXPECT_EQ(rztest::ReadFile(release / "hotupdate" / "hotfix.dll"), rztest::ReadFile(REDIZAD_NATIVE_SAMPLE));

    const auto run = Shell("native", 60, {"--exit-on", "run"});
    ASSERT_EQ(run.code, 0) << run.Text();
    const std::string log = rztest::ReadFile(dir / "native.log");
    EXPECT_NE(log.find("[Hotfix] AppEnterPoint.Run (native) on MainHostObject"), std::string::npos) << run.Text();
    EXPECT_EQ(log.find("DLL 出错:"), std::string::npos) << run.Text();
    EXPECT_EQ(log.find("OnHotFixLoaded"), std::string::npos) << "the interpreter host is not used";
}

}  // namespace

namespace {

using LobbyRun = ShellScreenshot;

// Pixels of the screen rectangle [x0, x1) x [y0, y1) (bottom-left origin) that pass `test`.
template <class Test>
int CountPixels(const platform::render::FrameBuffer& frame, int x0, int y0, int x1, int y1, Test test) {
    int n = 0;
    for (int y = y0; y < y1; y += 2) {
        for (int x = x0; x < x1; x += 2) n += test(frame.AtScreen(static_cast<float>(x), static_cast<float>(y))) ? 1 : 0;
    }
    return n;
}

bool IsWhite(Rgba p) { return p.r > 235 && p.g > 235 && p.b > 235; }

// After the module's entry the lobby stands over the map scene; the update screen made way for it.
// The lobby is laid out at 720 x 1280 and shown 1.5 times as large on the host's 1080 x 1920 screen.
TEST_F(LobbyRun, TheModuleBuildsItsLobbyOverTheMapAndTheHotUpdateRetitlesIt) {
    struct Shot {
        std::string name;
        platform::render::FrameBuffer frame;
        std::string log;
    };
    auto take = [&](const std::string& name) {
        const fs::path shot = dir / (name + ".png");
        const auto run = Shell(name, 60, {"--exit-on", "userready", "--screenshot-at-exit", shot.string()});
        EXPECT_EQ(run.code, 0) << run.Text();
        EXPECT_NE(run.err.find("redizad-shell: screenshot " + shot.string() + " at frame "), std::string::npos) << run.Text();
        return Shot{name, LoadPicture(shot), rztest::ReadFile(dir / (name + ".log"))};
    };
    const Shot base = take("lobby");
    ASSERT_EQ(base.frame.width, screenWidth);
    ASSERT_EQ(base.frame.height, screenHeight);
    EXPECT_NE(base.log.find("[Hotfix] Lobby.Build: lobby and map ready, module version 1.0.0"), std::string::npos) << base.log;
    EXPECT_EQ(base.log.find("[Hotfix] Lobby: no "), std::string::npos) << base.log;

    // The later release on the served folder: the module and the lobby bundle are downloaded.
    const auto hot = RunProgram({REDIZAD_PACK_EXE, "hotupdate", (fs::path(RZ_SOURCE_DIR) / "samples" / "update").string(),
                                 "--into", (release / "hotupdate").string()},
                                dir / "hotpack", 60);
    ASSERT_EQ(hot.code, 0) << hot.Text();
    const Shot updated = take("updated");
    EXPECT_NE(updated.log.find("[Hotfix] Lobby.Build: lobby and map ready, module version 1.0.1"), std::string::npos)
        << updated.log;

    const int w = screenWidth, h = screenHeight;
    for (const Shot* s : {&base, &updated}) {
        SCOPED_TRACE(s->name);
        const auto& f = s->frame;
        // The top bar: dark blue under the title.
        EXPECT_GT(CountPixels(f, 0, h - 220, w, h - 150, [](Rgba p) { return p.b > p.r + 40 && p.r < 90; }), 1000);
        // The map between the top bar and the bottom panel: grass and road, and the red car.
        const int mapTop = h - 260, mapBottom = 800;
        EXPECT_GT(CountPixels(f, 0, mapBottom, w, mapTop, [](Rgba p) { return p.g > p.r + 20 && p.g > p.b + 20; }), 2000)
            << "grass";
        EXPECT_GT(CountPixels(f, 0, mapBottom, w, mapTop, [](Rgba p) { return p.r > 150 && p.g < 100 && p.b < 90; }), 20)
            << "red";
        // The bottom panel: the silver scratch layer, the orange PLAY button with its white text.
        EXPECT_GT(CountPixels(f, 40, 380, 510, 650, [](Rgba p) { return p.r > 140 && std::abs(p.r - p.b) < 30 && p.g > 140; }), 2000);
        EXPECT_GT(CountPixels(f, 290, 95, 790, 250, [](Rgba p) { return p.r > 230 && p.g > 90 && p.g < 190 && p.b < 90; }), 2000);
        EXPECT_GT(CountPixels(f, 290, 95, 790, 250, IsWhite), 100);
    }
    // The title grew from "Brivo" to "Brivo - Spring Update".
    const int titleBase = CountPixels(base.frame, 0, h - 130, w, h - 20, IsWhite);
    const int titleUpdated = CountPixels(updated.frame, 0, h - 130, w, h - 20, IsWhite);
    EXPECT_GT(titleBase, 100);
    EXPECT_GT(titleUpdated, 2 * titleBase);
}

}  // namespace
