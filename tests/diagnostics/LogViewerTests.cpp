// The in-game log viewer on its switch's object: what it keeps while hidden, what it draws when shown
// and opened, and its buttons and wheel through the pointer.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/engine/Log.h"
#include "platform/ui/Controls.h"
#include "shell/diagnostics/LogRing.h"
#include "shell/diagnostics/LogViewer.h"
#include "shell/diagnostics/ReporterManager.h"
#include "tests/diagnostics/DiagnosticsFixture.h"

namespace {

using platform::GuiCommandKind;
using platform::LogLevel;
using Redizad::LogRing;
using Redizad::LogViewer;

class Viewer : public diagtest::DiagnosticsTest {
protected:
    void SetUp() override {
        DiagnosticsTest::SetUp();
        LoadConfig(true);
        engine->Screen().height = 600;  // room for a few rows in the panel
        object = engine->CreateObject("ReporterManager");
        object->AddComponent<Redizad::ReporterManager>();
        viewer = object->AddComponent<LogViewer>();
        Frames(1);  // the switch hides its object when it starts
    }
    LogViewer::Layout L() const { return LogViewer::LayoutFor(400, 600); }
    void ClickAt(const platform::Rect& r) { GuiClick(r.x + r.width / 2, r.y + r.height / 2); }
    std::vector<std::string> Rows() const {
        std::vector<std::string> rows;
        for (const auto& c : GuiCommands(GuiCommandKind::Label)) {
            if (c.area.y >= L().rows.y) rows.push_back(c.text);
        }
        return rows;
    }
    void Wheel(float delta, platform::Vec2 at) {
        engine->GetInput().InjectMouseMove(at);
        engine->GetInput().InjectWheel(delta);
        Frames(1);
    }

    platform::SceneObject* object = nullptr;
    LogViewer* viewer = nullptr;
};

TEST_F(Viewer, HiddenItDrawsNothingButKeepsTheLinesOfEveryThread) {
    ASSERT_FALSE(object->ActiveSelf());
    platform::Log::Info("main thread line");
    std::thread worker([] {
        for (int i = 0; i < 50; ++i) platform::Log::Warning("worker line " + std::to_string(i));
    });
    worker.join();
    Frames(2);
    EXPECT_TRUE(engine->Gui().Commands().empty());
    const auto lines = viewer->Lines().Tail(0, 100);
    ASSERT_GE(lines.size(), 51u);
    EXPECT_EQ(lines.back().text, "worker line 49");
    EXPECT_EQ(lines.back().level, LogLevel::Warning);
    EXPECT_EQ(lines[lines.size() - 51].text, "main thread line");

    Redizad::ReporterManager::SetReporterShow(true);
    Frames(1);
    auto buttons = GuiCommands(GuiCommandKind::Button);
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(buttons[0].text, "Log");
    EXPECT_EQ(buttons[0].area, L().toggle);
    Redizad::ReporterManager::SetReporterShow(false);
    Frames(1);
    EXPECT_TRUE(engine->Gui().Commands().empty());
}

TEST_F(Viewer, OpenedItListsTheNewestLinesAtTheBottomInTheirColours) {
    Redizad::ReporterManager::SetReporterShow(true);
    platform::Log::Info("plain");
    platform::Log::Error("broken");
    platform::Log::Info("<color=yellow>identifier=x Build=1</color>");
    Frames(1);
    ClickAt(L().toggle);
    Frames(1);
    ASSERT_TRUE(viewer->IsOpen());
    const auto labels = GuiCommands(GuiCommandKind::Label);
    ASSERT_GE(labels.size(), 4u);
    const auto& newest = labels.back();
    EXPECT_EQ(newest.text, "identifier=x Build=1");
    EXPECT_EQ(newest.area.y + newest.area.height, L().rows.y + L().rowCount * LogViewer::kRowHeight);
    EXPECT_GT(newest.style.textColor.g, 0.9f);  // yellow, from the markup
    EXPECT_LT(newest.style.textColor.b, 0.1f);
    const auto& error = labels[labels.size() - 2];
    EXPECT_EQ(error.text, "broken");
    EXPECT_LT(error.style.textColor.g, 0.5f);  // red, by level
    EXPECT_EQ(labels[labels.size() - 3].text, "plain");

    // Texts that only look like markup stay as they are.
    EXPECT_EQ(LogViewer::RowFor({LogLevel::Info, "a < b <color=nope>c</color> <b>"}).text, "a < b c <b>");
}

TEST_F(Viewer, ItsButtonsAndTheWheelWorkThroughThePointer) {
    Redizad::ReporterManager::SetReporterShow(true);
    Frames(1);
    ClickAt(L().toggle);
    ClickAt(L().clear);  // only the lines of this test from here on
    EXPECT_EQ(viewer->Lines().Size(), 0u);
    for (int i = 0; i < 40; ++i) platform::Log::Info("row " + std::to_string(i));
    Frames(1);
    const int n = L().rowCount;
    ASSERT_GE(n, 3);
    auto rows = Rows();
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(n));
    EXPECT_EQ(rows.back(), "row 39");

    ClickAt(L().up);  // a page back: the view keeps one row of the last one
    Frames(1);
    EXPECT_EQ(Rows().back(), "row " + std::to_string(39 - (n - 1)));
    // A line logged meanwhile does not move a scrolled view.
    platform::Log::Info("row 40");
    Frames(1);
    EXPECT_EQ(Rows().back(), "row " + std::to_string(39 - (n - 1)));

    const platform::Vec2 overPanel{200, 600 - (L().rows.y + 10)};  // bottom-left origin
    Wheel(-1, overPanel);  // three rows towards the newest
    Frames(1);
    EXPECT_EQ(Rows().back(), "row " + std::to_string(39 - (n - 1) + LogViewer::kWheelRows));
    Wheel(-1, {200, 590});  // above the panel: nothing
    Frames(1);
    EXPECT_EQ(Rows().back(), "row " + std::to_string(39 - (n - 1) + LogViewer::kWheelRows));
    for (int i = 0; i < 20; ++i) ClickAt(L().down);  // clamped at the newest
    Frames(1);
    EXPECT_EQ(Rows().back(), "row 40");
    EXPECT_EQ(viewer->Scroll(), 0u);
    for (int i = 0; i < 30; ++i) ClickAt(L().up);  // clamped at the oldest
    Frames(1);
    EXPECT_EQ(Rows().front(), "row 0");

    ClickAt(L().clear);
    Frames(1);
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(viewer->Lines().Size(), 0u);
    ClickAt(L().close);
    Frames(1);
    EXPECT_FALSE(viewer->IsOpen());
    const auto buttons = GuiCommands(GuiCommandKind::Button);
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(buttons[0].text, "Log");
}

TEST_F(Viewer, TheOpenPanelKeepsThePointerFromTheGameBelow) {
    auto* below = ImageBox("Below", root, 100, 200, 200, 100)->AddComponent<platform::ui::Button>();
    int clicks = 0;
    const platform::Subscription s = below->onClick.AddListener([&] { ++clicks; });
    Redizad::ReporterManager::SetReporterShow(true);
    Frames(1);
    GuiClick(200, 350);  // on the game's button, inside the rows of the panel once open
    EXPECT_EQ(clicks, 1);
    ClickAt(L().toggle);
    GuiClick(200, 350);
    EXPECT_EQ(clicks, 1) << "the panel took the click";
    ClickAt(L().close);
    GuiClick(200, 350);
    EXPECT_EQ(clicks, 2);
}

TEST_F(Viewer, TheBoundHoldsForAFloodFromSeveralThreads) {
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([t] {
            for (int i = 0; i < 400; ++i) platform::Log::Info("t" + std::to_string(t) + " " + std::to_string(i));
        });
    }
    for (auto& w : workers) w.join();
    EXPECT_EQ(viewer->Lines().Size(), LogRing::kDefaultCapacity);
    EXPECT_GE(viewer->Lines().Added(), 1600u);
    engine->Destroy(object);
    Frames(1);
    platform::Log::Info("after the viewer is gone");  // its sink went with it
}

}  // namespace
