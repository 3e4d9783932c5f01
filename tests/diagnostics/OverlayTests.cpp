/*
 * Runs the on-screen diagnostic aids on a stepped engine: a frame-rate label, a debug overlay with
 * quality switches, the log viewer's switch, a text log and a fading log. A test sets up scene
 * objects, logs or clicks, advances time with Frames, then reads the recorded GUI commands, the
 * text components or the tool's own fields. The aids are reached largely through static calls that
 * find a live instance, so the tests also cover calls made with no instance, with a second one, or
 * after the first is destroyed. Set-up order matters: children, paths and button lists are in
 * place before the first frame, because the components start in it.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/engine/GraphicsQuality.h"
#include "platform/ui/Controls.h"
#include "shell/diagnostics/DebugTool.h"
#include "shell/diagnostics/FPSTool.h"
#include "shell/diagnostics/ReporterManager.h"
#include "shell/diagnostics/ScreenLogPrinter.h"
#include "shell/diagnostics/VersionScreenLogPrinter.h"
#include "tests/diagnostics/DiagnosticsFixture.h"

namespace {

using platform::GuiCommandKind;
using Redizad::DebugTool;
using Redizad::FPSTool;

// Adds nothing to the shared fixture; it gives these tests a suite name and is the base of the two
// fixtures below, whose SetUp must call this one first.
class Overlay : public diagtest::DiagnosticsTest {};

// ---- Frame-rate label ------------------------------------------------------------------------------

TEST_F(Overlay, FrameRateLabelRemovesItselfInReleaseBuildsEvenWhenOpened) {
    LoadConfig(false);
    auto* holder = engine->CreateObject("FPS holder", engine->CreateObject("Scene"));
    // Disabled before any frame runs, so the removal checked below can only follow from
    // OpenFpsTool enabling it.
    holder->AddComponent<FPSTool>()->SetEnabled(false);
    Frames(2);
    FPSTool::OpenFpsTool();  // found below a root, and enabled
    Frames(2);
    EXPECT_EQ(holder->GetComponent<FPSTool>(), nullptr);
    EXPECT_TRUE(GuiCommands(GuiCommandKind::Label).empty());
}

TEST_F(Overlay, FrameRateLabelOfTestBuildsShowsVersionAndRoundedRate) {
    LoadConfig(true);
    auto* tool = engine->CreateObject("FPS")->AddComponent<FPSTool>();
    tool->SetEnabled(false);
    Frames(3);
    EXPECT_TRUE(GuiCommands(GuiCommandKind::Label).empty()) << "disabled until opened";
    FPSTool::OpenFpsTool();
    Frames(1);
    EXPECT_EQ(tool->versionStr, "v:2.3.4 build:100");
    auto labels = GuiCommands(GuiCommandKind::Label);
    // Both labels are drawn even while the rate is still unknown; the second is then empty. Their
    // order is fixed, which is why the rate is read by index 1 at the end.
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0].text, "v:2.3.4 build:100");
    EXPECT_EQ(labels[0].area, (platform::Rect{0, 0, 300, 300}));
    EXPECT_EQ(labels[1].area, (platform::Rect{0, 0, 400, 300}));
    EXPECT_EQ(labels[1].text, "") << "no rate before a full second";
    // 1/48 s frames: 48 passes reach one second (the first one was counted above).
    Frames(48, 1.0f / 48.0f);
    EXPECT_EQ(GuiCommands(GuiCommandKind::Label)[1].text, "48");
}

// ---- Debug overlay ---------------------------------------------------------------------------------

class DebugOverlay : public Overlay {
protected:
    // Builds the children the tool works on before adding the tool itself, then fills its button
    // list before the first frame. Tests therefore begin with a started overlay whose FPS child is
    // hidden.
    void SetUp() override {
        Overlay::SetUp();
        LoadConfig(true);
        auto* object = Box("DebugTool", root, 0, 0, 400, 300);
        fps = engine->CreateObject("FPS", object);
        label = engine->CreateObject("Label", fps)->AddComponent<platform::ui::Text>();
        for (int i = 0; i < 5; ++i) {
            ImageBox("Button" + std::to_string(i), object, 10.0f + 60.0f * i, 10, 50, 40)->AddComponent<platform::ui::Button>();
        }
        tool = object->AddComponent<DebugTool>();
        // Button4 is not bound: tags follow the list.
        tool->changeButtons = {"Button0", "Button1", "Button2", "Button3"};
        Frames(1);
    }
    // Clicks the centre of a button from SetUp. Button2 spans x 130 to 180 and y 10 to 50, so its
    // centre is 35 + 120 = 155 across and 30 up.
    void ClickButton(int i) { Click({35.0f + 60.0f * i, 30}); }

    platform::SceneObject* fps = nullptr;
    platform::ui::Text* label = nullptr;
    DebugTool* tool = nullptr;
};

TEST_F(DebugOverlay, HiddenOverlayCountsNothingAndShownOverlayShowsRateAndInfo) {
    EXPECT_FALSE(fps->ActiveSelf());
    EXPECT_EQ(DebugTool::inst.Get(), tool);
    label->text = "untouched";
    // At the default step of 1/60 s this is a second and a half, long enough for a rate to appear
    // if the hidden overlay were counting.
    Frames(90);
    EXPECT_EQ(tool->frame, 0);
    EXPECT_EQ(label->text, "untouched");

    fps->SetActive(true);
    // One frame more than a second, so that rounding in the sum of sixty 1/60 s steps cannot leave
    // it just short. The rate is 60.0 whether 60 or 61 frames are counted, as both are divided by
    // their own time.
    Frames(61);
    EXPECT_EQ(tool->FPS, "FPS：60.0");
    const std::string info = tool->qualitySetting;
    EXPECT_EQ(label->text, "FPS：60.0\n" + info);
    // The text is matched in fragments, which leaves the values after DeviceUID and GAID open.
    EXPECT_NE(info.find("IdentifierKey:com.redizad.brivo\nDeviceUID:"), std::string::npos) << info;
    EXPECT_NE(info.find("\nIDFA:0\nGAID:"), std::string::npos) << info;
    EXPECT_NE(info.find("\nQualityLevel：High\nPixelLightCount：2\nAntiAliasing：x2\nTextureQuality：FullRes"),
              std::string::npos)
        << info;
}

TEST_F(DebugOverlay, SwitchesCycleThroughThePointerAndLeaveTheInfoTextAlone) {
    struct Cycle {
        int button;
        int platform::GraphicsQuality::*setting;
        std::vector<int> values;  // after each click
    };
    // The values build on each other, starting from the settings the previous test prints. The
    // level goes from High to 4 and 5, then wraps to 0; pixel lights wrap from 4 to 1, not 0;
    // anti-aliasing steps 2, 4, 8, 0. The last entry of each row is the state the text check below
    // expects: level 1 reads Low, texture limit 1 reads HalfRes.
    const Cycle cycles[] = {
        {0, &platform::GraphicsQuality::qualityLevel, {4, 5, 0, 1}},
        {1, &platform::GraphicsQuality::pixelLightCount, {3, 4, 1, 2, 3, 4, 1}},
        {2, &platform::GraphicsQuality::antiAliasing, {4, 8, 0, 2, 4, 8, 0}},
        {3, &platform::GraphicsQuality::textureLimit, {1, 2, 3, 0, 1}},
    };
    const std::string info = tool->qualitySetting;
    for (const auto& c : cycles) {
        SCOPED_TRACE(c.button);
        for (int expected : c.values) {
            ClickButton(c.button);
            EXPECT_EQ(engine->Quality().*c.setting, expected);
        }
    }
    // Clicks change the engine's settings only; the stored text stays stale until UpdateSetting
    // rebuilds it.
    EXPECT_EQ(tool->qualitySetting, info);
    DebugTool::UpdateSetting();
    EXPECT_NE(tool->qualitySetting.find("QualityLevel：Low\nPixelLightCount：1\nAntiAliasing：x0\nTextureQuality：HalfRes"),
              std::string::npos)
        << tool->qualitySetting;

    // An unbound button and tags out of range change nothing.
    const platform::GraphicsQuality before = engine->Quality();
    ClickButton(4);
    // The list has four entries, so valid tags are 0 to 3, and these two lie just outside either
    // end.
    tool->OnClickChange(4);
    tool->OnClickChange(-1);
    EXPECT_EQ(engine->Quality().qualityLevel, before.qualityLevel);
    EXPECT_EQ(engine->Quality().pixelLightCount, before.pixelLightCount);
    EXPECT_EQ(engine->Quality().antiAliasing, before.antiAliasing);
    EXPECT_EQ(engine->Quality().textureLimit, before.textureLimit);
}

TEST_F(DebugOverlay, UpdateSettingWithoutOverlayDoesNothing) {
    // The tool pointer belongs to the destroyed object and must not be used after this; the static
    // inst is what reads as null.
    engine->Destroy(&tool->Owner());
    Frames(1);
    EXPECT_EQ(DebugTool::inst.Get(), nullptr);
    DebugTool::UpdateSetting();  // no overlay: nothing to rebuild, nothing breaks
}

// ---- Log viewer switch -----------------------------------------------------------------------------

TEST_F(Overlay, ReporterHidesItselfAtStartAndFollowsTheSwitch) {
    Redizad::ReporterManager::SetReporterShow(true);  // none registered yet: only the line
    EXPECT_TRUE(capture->Contains("SetReporterShow True"));
    auto* viewer = engine->CreateObject("Reporter");
    viewer->AddComponent<Redizad::ReporterManager>();
    Frames(1);
    // The line logged at start spells false in lower case, while the switch logs False, so this
    // check and the later one look for different lines.
    EXPECT_TRUE(capture->Contains("SetReporterShow false"));
    EXPECT_FALSE(viewer->ActiveSelf());
    // Takes effect within the call, with no frame in between, and reaches the object even though
    // it is inactive.
    Redizad::ReporterManager::SetReporterShow(true);
    EXPECT_TRUE(viewer->ActiveSelf());
    Redizad::ReporterManager::SetReporterShow(false);
    EXPECT_TRUE(capture->Contains("SetReporterShow False"));
    EXPECT_FALSE(viewer->ActiveSelf());
}

// ---- On-screen log ---------------------------------------------------------------------------------

TEST_F(Overlay, SecondScreenLogRemovesItselfUntilTheFirstIsGone) {
    using Redizad::ScreenLogPrinter;
    // The text path is set before any frame runs, so the printer can resolve its child when it
    // starts. Both pointers die with the object.
    auto makePrinter = [&](const std::string& name) {
        auto* o = engine->CreateObject(name, root);
        auto* text = engine->CreateObject("Text", o)->AddComponent<platform::ui::Text>();
        o->AddComponent<ScreenLogPrinter>()->textLog.SetPath("Text");
        return std::pair{o, text};
    };
    // Lines logged with no printer are kept and appear once one starts.
    ScreenLogPrinter::Log("before any printer");
    auto [first, firstText] = makePrinter("First");
    Frames(1);
    EXPECT_EQ(firstText->text, "before any printer\n");
    ScreenLogPrinter::Log("one");
    // A live printer updates its text inside Log, without waiting for a frame.
    EXPECT_EQ(firstText->text, "before any printer\none\n");

    auto [second, secondText] = makePrinter("Second");
    Frames(1);
    EXPECT_EQ(second->GetComponent<ScreenLogPrinter>(), nullptr) << "the first still exists";
    ScreenLogPrinter::Log("two");
    EXPECT_EQ(firstText->text, "before any printer\none\ntwo\n");

    engine->Destroy(first);
    Frames(1);
    auto [third, thirdText] = makePrinter("Third");
    Frames(1);
    ASSERT_NE(third->GetComponent<ScreenLogPrinter>(), nullptr);
    // The history outlives the printer that showed it: the third one starts with all the earlier
    // lines, including those written before it existed.
    EXPECT_EQ(thirdText->text, "before any printer\none\ntwo\n");
    EXPECT_FALSE(capture->Contains("two")) << "not echoed unless asked";
    // A static flag that applies to lines logged from now on; the history is not echoed
    // afterwards.
    ScreenLogPrinter::Echo_Debug = true;
    ScreenLogPrinter::Log("three");
    EXPECT_TRUE(capture->Contains("three"));
    EXPECT_EQ(thirdText->text, "before any printer\none\ntwo\nthree\n");
}

// ---- Fading log ------------------------------------------------------------------------------------

class FadingLog : public Overlay {
protected:
    void SetUp() override {
        Overlay::SetUp();
        printer = engine->CreateObject("Fading")->AddComponent<DEVPLOPING::VersionScreenLogPrinter>();
        Frames(1);
    }
    // Gives an empty string both when no label is drawn and when the label is blank, so tests that
    // need the difference check the command list itself.
    std::string Shown() const {
        auto labels = GuiCommands(GuiCommandKind::Label);
        return labels.empty() ? std::string() : labels.front().text;
    }
    DEVPLOPING::VersionScreenLogPrinter* printer = nullptr;
};

TEST_F(FadingLog, WorkerLinesShowNextFrameAndFadeAfterFiveSecondsOfGameTime) {
    // Four workers log 200 lines before a frame drains the queue. They must fit in
    // kMaxPendingLines, or the oldest would be dropped and the search below would fail.
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w) {
        workers.emplace_back([w] {
            for (int i = 0; i < 50; ++i) DEVPLOPING::VersionScreenLogPrinter::Log("w" + std::to_string(w) + ":" + std::to_string(i));
        });
    }
    for (auto& t : workers) t.join();
    EXPECT_TRUE(engine->Gui().Commands().empty()) << "nothing before the next frame";
    Frames(1);
    // Every line, one per line, each worker's in the order it logged them.
    const std::string shown = "\n" + Shown();
    for (int w = 0; w < 4; ++w) {
        std::size_t at = 0;
        for (int i = 0; i < 50; ++i) {
            // The newlines on both sides keep w1:1 from matching inside w1:10. The one put in
            // front of the whole text lets the very first line match too.
            const std::size_t found = shown.find("\nw" + std::to_string(w) + ":" + std::to_string(i) + "\n");
            ASSERT_NE(found, std::string::npos) << w << ":" << i;
            // Positions may only move forward within one worker; lines of different workers may
            // interleave freely.
            EXPECT_GE(found, at);
            at = found;
        }
    }
    ASSERT_FALSE(GuiCommands(GuiCommandKind::Label).empty());
    // Copied, so that it does not depend on the lifetime of the list it comes from.
    const platform::GuiCommand label = GuiCommands(GuiCommandKind::Label).front();
    EXPECT_EQ(label.area, (platform::Rect{20, 20, 400, 300}));
    EXPECT_EQ(label.style.textColor, (platform::Color{1, 1, 0, 1}));
    EXPECT_EQ(label.style.fontSize, 26);
    EXPECT_EQ(label.style.border.left, 10);

    // A later line keeps its own five seconds.
    Frames(60, 0.05f);  // 3 s
    DEVPLOPING::VersionScreenLogPrinter::Log("later");
    Frames(39, 0.05f);  // 4.95 s for the first lines
    EXPECT_NE(Shown().find("w0:0"), std::string::npos);
    Frames(2, 0.05f);  // past 5 s
    EXPECT_EQ(Shown(), "later\n");
    // The later line has had 41 frames, about 2.05 s; 70 more bring it to 5.55 s, past its own
    // limit.
    Frames(70, 0.05f);
    EXPECT_TRUE(GuiCommands(GuiCommandKind::Label).empty());
    EXPECT_TRUE(printer->logitems.empty());
}

TEST_F(FadingLog, LinesStayWhileTheGameIsPaused) {
    DEVPLOPING::VersionScreenLogPrinter::Log("paused line");
    Frames(1);
    engine->SetTimeScale(0);
    Frames(600);  // ten seconds of frames, no game time
    EXPECT_EQ(Shown(), "paused line\n");
    engine->SetTimeScale(1);
    // 301 frames are just over five seconds of game time. The line needs them in full because the
    // paused frames used up none of it.
    Frames(301);
    EXPECT_EQ(Shown(), "");
}

TEST_F(FadingLog, SecondPrinterRemovesItselfAndTakesNothing) {
    auto* second = engine->CreateObject("Second")->AddComponent<DEVPLOPING::VersionScreenLogPrinter>();
    (void)second;
    DEVPLOPING::VersionScreenLogPrinter::Log("only once");
    // Two frames give the second printer the chance to start and remove itself, and would reveal a
    // duplicate label or a line taken from the first. It is looked up by name afterwards because
    // its pointer is no longer valid.
    Frames(2);
    EXPECT_EQ(engine->Find("Second")->GetComponent<DEVPLOPING::VersionScreenLogPrinter>(), nullptr);
    EXPECT_EQ(GuiCommands(GuiCommandKind::Label).size(), 1u);
    EXPECT_EQ(Shown(), "only once\n");
}

TEST_F(FadingLog, QueueIsBoundedWhileNoFrameRuns) {
    // Five lines over the bound: l0 to l4 are dropped and l5 becomes the front. No frame may run
    // inside the loop, as it would drain the queue and the bound would not be reached.
    const std::size_t n = DEVPLOPING::VersionScreenLogPrinter::kMaxPendingLines + 5;
    for (std::size_t i = 0; i < n; ++i) DEVPLOPING::VersionScreenLogPrinter::Log("l" + std::to_string(i));
    Frames(1);
    EXPECT_EQ(printer->logitems.size(), DEVPLOPING::VersionScreenLogPrinter::kMaxPendingLines);
    EXPECT_EQ(printer->logitems.front().txt, "l5") << "the oldest lines are dropped";
}

}  // namespace
