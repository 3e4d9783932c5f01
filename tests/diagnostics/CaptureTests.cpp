/*
 * Drives the screen capturer through whole captures and checks the file written, the picture kept
 * in memory and the state of the objects hidden for it. A capture takes two steps: OnCapture hides
 * the controls at once, and the following frame takes the picture, saves it and shows them again.
 * The fixture replaces the clock and the target folder, both static, so file names are predictable
 * and TearDown has to put them back. Failure tests block the folder or the file on disk and expect
 * the same restoration as after a success.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/render/Renderer.h"
#include "platform/ui/Canvas.h"
#include "shell/diagnostics/ScreenCapturer.h"
#include "tests/diagnostics/DiagnosticsFixture.h"

namespace {

using Redizad::ScreenCapturer;

// std::tm counts years from 1900 and months from 0, so 2026 and March are stored as 126 and 2. The
// weekday and day of the year stay zero.
std::tm At(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

std::string ReadAll(const std::filesystem::path& file) {
    // Binary mode keeps the image bytes unchanged on platforms that translate line ends.
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class Capture : public diagtest::DiagnosticsTest {
protected:
    void SetUp() override {
        // The base set-up comes first, since the lines below use its directory, engine and root
        // object.
        DiagnosticsTest::SetUp();
        ScreenCapturer::SetCapturerImagePathForTests(dir.Path() / "CapturerImages");
        now = At(2026, 3, 7, 9, 5, 2);
        // The lambda reads the fixture's now at each call, so a test can move the clock between
        // captures. It must be cleared before the fixture goes.
        ScreenCapturer::localTime = [this] { return now; };
        // The tool's controls, the console button and the game-master panel: red, green and blue.
        auto* tool = Box("Tool", root, 0, 0, 400, 300);
        controls = ImageBox("Controls", tool, 300, 250, 100, 50);
        controls->GetComponent<platform::ui::Image>()->color = {1, 0, 0, 1};
        auto* mainCanvas = Canvas("MainCanvas");
        console = ImageBox("ConsoleUIBtn", Box("UpPanel", mainCanvas, 0, 0, 400, 300), 0, 250, 50, 50);
        console->GetComponent<platform::ui::Image>()->color = {0, 1, 0, 1};
        // gm is the canvas, not the coloured panel inside it; the tests expect the capturer to
        // switch off the whole canvas.
        gm = ImageBox("Panel", Canvas("GMCanvas"), 0, 0, 50, 50)->Parent();
        gm->FindChild("Panel")->GetComponent<platform::ui::Image>()->color = {0, 0, 1, 1};
        capturer = tool->AddComponent<ScreenCapturer>();
        // Only the controls are handed over by path. The console button and the game-master canvas
        // are never passed in, so the capturer has to find them itself.
        capturer->main.SetPath("Controls");
        // One frame lets the capturer start before a test presses capture.
        Frames(1);
    }
    void TearDown() override {
        // These static hooks would outlive the test, and the clock would then point into a
        // destroyed fixture.
        ScreenCapturer::localTime = nullptr;
        ScreenCapturer::SetCapturerImagePathForTests({});
        DiagnosticsTest::TearDown();
    }
    platform::SceneObject* Canvas(const std::string& name) {
        auto* o = engine->CreateObject(name);
        o->AddComponent<platform::ui::UiRect>();
        o->AddComponent<platform::ui::Canvas>();
        return o;
    }
    // Starts a capture and runs its frame.
    void CaptureNow() {
        capturer->OnCapture();
        Frames(1);
    }
    // Pictures are sorted into a folder per resolution, such as "400x300".
    std::filesystem::path Folder(const std::string& resolution) const { return dir.Path() / "CapturerImages" / resolution; }

    std::tm now{};
    platform::SceneObject* controls = nullptr;
    platform::SceneObject* console = nullptr;
    platform::SceneObject* gm = nullptr;
    ScreenCapturer* capturer = nullptr;
};

TEST(CaptureNames, TwelveHourStampsAsFileNames) {
    struct Case { std::tm at; const char* stamp; };
    const Case cases[] = {
        {At(2026, 3, 7, 9, 5, 2), "20260307 09-05-02"},
        {At(2026, 3, 7, 21, 5, 2), "20260307 09-05-02"},  // half a day later: the same name
        {At(2026, 12, 31, 0, 0, 0), "20261231 12-00-00"},  // midnight is 12
        {At(2026, 1, 1, 12, 59, 59), "20260101 12-59-59"},
        {At(2026, 1, 1, 13, 0, 0), "20260101 01-00-00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stamp);
        EXPECT_EQ(ScreenCapturer::FileStamp(c.at), c.stamp);
    }
}

TEST_F(Capture, HidesTheControlsForThePictureAndShowsThemAgain) {
    capturer->OnCapture();
    // All of this holds before a frame has run: hiding happens inside the call, so the coming
    // frame is drawn without the controls.
    EXPECT_TRUE(capturer->IsTakingPickture);
    EXPECT_FALSE(controls->ActiveSelf());
    EXPECT_FALSE(console->ActiveSelf());
    EXPECT_FALSE(gm->ActiveSelf());
    capturer->OnCapture();  // a second press during the capture is ignored
    Frames(1);
    EXPECT_FALSE(capturer->IsTakingPickture);
    EXPECT_TRUE(controls->ActiveSelf());
    EXPECT_TRUE(console->ActiveSelf());
    EXPECT_TRUE(gm->ActiveSelf());

    const std::filesystem::path file = Folder("400x300") / "20260307 09-05-02.jpg";
    EXPECT_EQ(capturer->LastFile(), file);
    // The path is logged once per saved capture, so a count of one also proves that the second
    // press made no picture.
    EXPECT_EQ(capture->Count(file.string()), 1) << "one capture, its path logged";
    const std::string bytes = ReadAll(file);
    ASSERT_GT(bytes.size(), 2u);
    // FF D8 is the marker that opens a JPEG file.
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0xD8);

    // Hidden objects are not in the picture; the next frame draws them again.
    const auto& photo = capturer->t2dPhoto;
    ASSERT_EQ(photo.width, 400);
    // Each sample is the centre of one coloured box: the controls span 300 to 400 by 250 to 300,
    // hence (350, 275). The picture must lack that box's full colour there.
    EXPECT_NE(photo.AtScreen(350, 275).r, 255);
    EXPECT_NE(photo.AtScreen(25, 275).g, 255);
    EXPECT_NE(photo.AtScreen(25, 25).b, 255);
    platform::render::Renderer renderer;
    // A fresh render after the capture shows the colours again, so the objects are back on screen
    // and not just flagged active.
    const auto& frame = renderer.Render();
    EXPECT_EQ(frame.AtScreen(350, 275), (platform::render::Rgba{255, 0, 0, 255}));
    EXPECT_EQ(frame.AtScreen(25, 275), (platform::render::Rgba{0, 255, 0, 255}));
}

TEST_F(Capture, ObjectsHiddenBeforeStayHidden) {
    // The capturer must restore what it hid itself, not switch on everything it knows about.
    console->SetActive(false);
    CaptureNow();
    EXPECT_FALSE(console->ActiveSelf());
    EXPECT_TRUE(controls->ActiveSelf());
}

TEST_F(Capture, TwoCapturesInOneSecondShareTheNameAndTheLaterWins) {
    CaptureNow();
    const std::filesystem::path file = capturer->LastFile();
    const std::string first = ReadAll(file);
    // The same second, a different picture.
    ImageBox("Extra", root, 100, 100, 100, 100);
    // The new box is given a frame before the second capture, and the clock stands still, so both
    // pictures get the same name.
    Frames(1);
    CaptureNow();
    EXPECT_EQ(capturer->LastFile(), file);
    EXPECT_TRUE(ReadAll(file) != first) << "replaced by the later picture";
    int files = 0;
    // Counting the entries shows that replacing the file leaves nothing else beside it.
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(file.parent_path())) ++files;
    EXPECT_EQ(files, 1) << "no temporary file is left";
}

TEST_F(Capture, ResizedWindowFilesANewFolder) {
    CaptureNow();
    engine->Screen().width = 320;
    engine->Screen().height = 240;
    // One second later, so the two files differ in name as well as in folder.
    now.tm_sec = 3;
    Frames(1);
    CaptureNow();
    EXPECT_TRUE(std::filesystem::exists(Folder("400x300") / "20260307 09-05-02.jpg"));
    EXPECT_TRUE(std::filesystem::exists(Folder("320x240") / "20260307 09-05-03.jpg"));
    EXPECT_EQ(capturer->t2dPhoto.width, 320);
}

TEST_F(Capture, UnwritableFolderLogsAndRestoresEverything) {
    // The folder path is taken by a file: neither the folder nor the file can be made.
    rztest::WriteFile(dir.Path() / "CapturerImages", "a file");
    CaptureNow();
    EXPECT_TRUE(capture->Contains("ScreenCapturer: cannot create the folder"));
    EXPECT_TRUE(capturer->LastFile().empty());
    // Saving fails after the picture is taken, so the image in memory stays usable while LastFile
    // remains empty.
    EXPECT_EQ(capturer->t2dPhoto.width, 400) << "the picture is kept";
    EXPECT_FALSE(capturer->IsTakingPickture);
    EXPECT_TRUE(controls->ActiveSelf());
    EXPECT_TRUE(console->ActiveSelf());
    EXPECT_TRUE(gm->ActiveSelf());
    // A later capture works once the way is clear.
    std::filesystem::remove(dir.Path() / "CapturerImages");
    CaptureNow();
    EXPECT_FALSE(capturer->LastFile().empty());
}

TEST_F(Capture, UnwritableFileLogsAndRestoresEverything) {
    // A folder where the file should go: the folder exists, the file cannot replace it.
    std::filesystem::create_directories(Folder("400x300") / "20260307 09-05-02.jpg");
    // Here the folder check passes and the failure comes at the last step, which must restore the
    // controls just the same.
    CaptureNow();
    EXPECT_TRUE(capture->Contains("ScreenCapturer: the capture is not saved"));
    EXPECT_TRUE(capturer->LastFile().empty());
    EXPECT_FALSE(capturer->IsTakingPickture);
    EXPECT_TRUE(controls->ActiveSelf());
}

TEST_F(Capture, ToolDestroyedMidCaptureGivesTheObjectsBack) {
    capturer->OnCapture();
    // Only the component is destroyed, between hiding and taking the picture. No capture frame can
    // restore the objects any more, so the removal itself has to.
    engine->Destroy(capturer);
    Frames(2);
    EXPECT_TRUE(controls->ActiveSelf());
    EXPECT_TRUE(console->ActiveSelf());
    EXPECT_TRUE(gm->ActiveSelf());
}

TEST_F(Capture, GuiControlsWithoutSceneControlsPauseAndCaptureThroughThePointer) {
    // Without scene controls the tool draws its own GUI: button 0 pauses and button 1 captures.
    engine->Destroy(controls);
    Frames(2);
    auto buttons = GuiCommands(platform::GuiCommandKind::Button);
    ASSERT_EQ(buttons.size(), 2u);
    // GUI rectangles are given by corner and size; clicking the centre avoids any doubt at the
    // edges.
    const auto center = [](const platform::Rect& r) { return std::pair{r.x + r.width / 2, r.y + r.height / 2}; };
    const auto [px, py] = center(buttons[0].area);
    const auto [cx, cy] = center(buttons[1].area);
    EXPECT_EQ(GuiCommands(platform::GuiCommandKind::Box).at(0).text, "400x300");

    GuiClick(px, py);
    EXPECT_EQ(engine->TimeScale(), 0);
    Frames(1);
    EXPECT_EQ(GuiCommands(platform::GuiCommandKind::Button).at(0).text, "Resume");
    // A press that starts outside the button is no click.
    Press({1, 1});
    // Pointer positions count from the bottom and GUI areas from the top, so y is turned over on
    // the 300-high screen. GuiClick does this itself.
    Release({px, 300 - py});
    EXPECT_EQ(engine->TimeScale(), 0);
    GuiClick(px, py);
    EXPECT_EQ(engine->TimeScale(), 1);

    GuiClick(cx, cy);
    EXPECT_TRUE(capturer->LastFile().empty()) << "that frame's GUI already holds the controls";
    // The click is handled while that frame's GUI is already built with the buttons in it, so the
    // picture waits for the next frame, which leaves them out.
    Frames(1);
    EXPECT_FALSE(capturer->LastFile().empty());
    EXPECT_TRUE(GuiCommands(platform::GuiCommandKind::Button).empty()) << "hidden in the captured frame";
    Frames(1);
    EXPECT_EQ(GuiCommands(platform::GuiCommandKind::Button).size(), 2u);
}

}  // namespace
