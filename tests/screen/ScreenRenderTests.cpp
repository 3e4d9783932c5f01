// Pictures of the sample update screen drawn by the renderer: the downloading state (logo, notice,
// status line, progress bar with its percentage), the message box in both of its forms, and the
// screen booted for real and left waiting for a slow upgrade check after its bundles are released.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include "ScreenFixture.h"
#include "ScreenPixels.h"
#include "platform/render/Renderer.h"

using namespace screentest;
using platform::render::Rgba;
using Redizad::VersionUpdater;

namespace {

class ScreenRender : public ScreenTest {
protected:
    // Saving proves the picture encodes; RZ_TEST_PICTURES names a folder to keep the pictures in.
    void Save(const platform::render::FrameBuffer& frame, const std::string& name) {
        const char* keep = std::getenv("RZ_TEST_PICTURES");
        const fs::path folder = keep && *keep ? fs::path(keep) : dir.Path();
        const auto saved = frame.SavePng(folder / name);
        EXPECT_TRUE(saved) << saved.error().message;
    }
};

TEST_F(ScreenRender, DownloadingStateShowsTheBarFilledToTheProgress) {
    BuildScreen();
    updater->ShowProgressBox(true);
    updater->SetDescTextNew("Downloading updates...", true);
    platform::render::Renderer renderer;
    auto* bar = ui::RectOf(*Find("ProgressBox/Slider"));
    const auto c = bar->WorldCorners();
    const float width = c[2].x - c[0].x;
    float lastEdge = -1;
    for (const float per : {0.2f, 0.45f, 0.8f}) {
        SCOPED_TRACE(per);
        updater->UpdateProgressBox(per);
        Frames(3);
        const auto& frame = renderer.Render();
        ASSERT_EQ(frame.width, kWidth);
        const float edge = FillEdge(frame, *bar);
        EXPECT_NEAR(edge, c[0].x + per * width, width * 0.02f + 2);
        EXPECT_GT(edge, lastEdge);
        lastEdge = edge;
        // Past the fill the bar's dark track shows.
        const Rgba track = frame.AtScreen(c[0].x + per * width + width * 0.1f, (c[0].y + c[1].y) / 2 + (c[1].y - c[0].y) / 4);
        EXPECT_FALSE(IsFill(track));
        if (per == 0.45f) Save(frame, "downloading.png");
    }
    EXPECT_EQ(Find("ProgressBox/Slider/PercentText")->GetComponent<ui::Text>()->text, "80%");
    const auto& frame = renderer.Frame();
    // The GP logo (blue badge) is drawn; the other logos are gone.
    const auto* logo = Find("Logos/GP");
    ASSERT_NE(logo, nullptr);
    EXPECT_TRUE(AnyPixel(frame, logo, [](Rgba p) { return p.b > 200 && p.r < 90 && p.g > 90 && p.g < 150; }));
    EXPECT_TRUE(AnyPixel(frame, logo, [](Rgba p) { return p.r > 240 && p.g > 120 && p.b < 110; }));
    // Status line and notice put light text on the dark background; the percentage is on the bar.
    EXPECT_TRUE(AnyPixel(frame, Find("Status/DescText"), IsLightText));
    EXPECT_TRUE(AnyPixel(frame, Find("Notice"), IsLightText));
    EXPECT_TRUE(AnyPixel(frame, Find("ProgressBox/Slider/PercentText"), IsLightText));
    // No message box dims the screen.
    EXPECT_FALSE(AnyPixel(frame, Find("MessageBoxUI/Pop_Main/OnOK"), IsGreenButton));
}

TEST_F(ScreenRender, OptionalUpgradeBoxAndTheOkOnlyForm) {
    BuildScreen();
    platform::render::Renderer renderer;
    auto* box = VersionUpdater::VersionMsgBoxInst();
    box->Show(updater->GetLanString(20022), nullptr, nullptr);
    SettlePop();
    const auto& asked = renderer.Render();
    Save(asked, "optional-upgrade.png");
    auto* ok = Find("MessageBoxUI/Pop_Main/OnOK");
    auto* cancel = Find("MessageBoxUI/Pop_Main/OnCancel");
    EXPECT_TRUE(AnyPixel(asked, ok, IsGreenButton));
    EXPECT_TRUE(AnyPixel(asked, cancel, IsGreyButton));
    // The question's dark text on the light panel.
    EXPECT_TRUE(AnyPixel(asked, Find("MessageBoxUI/Pop_Main/Desc"), [](Rgba p) { return p.r < 110 && p.b > p.g; }));
    const auto cancelCorners = ui::RectOf(*cancel)->WorldCorners();
    const platform::Vec2 cancelCentre{(cancelCorners[0].x + cancelCorners[2].x) / 2,
                                      (cancelCorners[0].y + cancelCorners[2].y) / 2};

    box->ShowOK(updater->GetLanString(20023), nullptr);
    SettlePop();
    const auto& told = renderer.Render();
    Save(told, "forced-upgrade.png");
    // Cancel is gone: its place shows the panel; OK is drawn at the centre.
    const Rgba where = told.AtScreen(cancelCentre.x, cancelCentre.y);
    EXPECT_FALSE(IsGreyButton(where));
    EXPECT_GT(where.r, 230);
    EXPECT_TRUE(IsGreenButton(told.AtScreen(kWidth / 2.0f, CentreOf(ok).y)));
}

// The upgrade check never answers: a socket that listens on loopback and never accepts.
class SilentServer {
public:
    SilentServer() {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 8) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ADD_FAILURE() << "no loopback socket";
        }
        port = ntohs(address.sin_port);
    }
    ~SilentServer() { ::close(fd); }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port); }

private:
    int fd = -1;
    int port = 0;
};

TEST_F(ScreenRender, BackgroundIsStillDrawnAfterTheStartupBundlesAreReleased) {
    // The real boot: the start-up bundles are unpacked, the screen instantiated from its bundle, and
    // the bundles released five seconds later, long before the slow check answers.
    SilentServer gameServer;
    Redizad::Pack::PackRelease({fs::path(RZ_SOURCE_DIR) / "samples" / "release", dir.Path(), gameServer.Url()});
    Redizad::Starter::ResetForTests();
    engine->Preferences().SetString("_CSIdentifierKey_", "com.redizad.brivo");
    engine->CreateObject("MainHostObject");
    engine->CreateObject("Boot")->AddComponent<Redizad::Starter>();
    ASSERT_TRUE(StepUntil([&] {
        return Redizad::VersionUpdater::Inst != nullptr || Redizad::Starter::HasBootFailed();
    })) << Redizad::Starter::BootFailure();
    ASSERT_FALSE(Redizad::Starter::HasBootFailed()) << Redizad::Starter::BootFailure();
    screen = &Redizad::VersionUpdater::Inst->Owner();
    const int openAtStart = platform::ResourceBundle::OpenBundleCount();
    while (engine->Time() < 8) Frames(1);
    EXPECT_LT(platform::ResourceBundle::OpenBundleCount(), openAtStart) << "the start-up bundles were released";
    EXPECT_TRUE(Redizad::Starter::IsPreGetUpgrade) << "the check is still waiting";

    platform::render::Renderer renderer;
    const auto& frame = renderer.Render();
    Save(frame, "slow-check-8s.png");
    // The background's dark purple gradient fills the screen's corners and edges, not white.
    for (const platform::Vec2 at :
         {platform::Vec2{4, 4}, {kWidth - 4.0f, 4}, {4, kHeight - 4.0f}, {kWidth - 4.0f, kHeight / 2.0f}}) {
        SCOPED_TRACE(std::to_string(at.x) + "," + std::to_string(at.y));
        const Rgba p = frame.AtScreen(at.x, at.y);
        EXPECT_LT(p.r, 120);
        EXPECT_LT(p.g, 90);
        EXPECT_GT(p.b, p.r);
    }
    Redizad::Starter::ResetForTests();
}

}  // namespace
