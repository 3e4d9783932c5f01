// The fading on-screen log, fed from worker threads. Also built with ThreadSanitizer around the
// printer (diagnostics_fading_tsan).
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/engine/Gui.h"
#include "shell/diagnostics/VersionScreenLogPrinter.h"
#include "tests/support/EngineFixture.h"

namespace {

// ---- Fading log ------------------------------------------------------------------------------------

class FadingLog : public rztest::EngineTest {
protected:
    void SetUp() override {
        // Pending lines are static and would carry over from an earlier test. The reset comes
        // before the engine starts and again after it has shut down.
        DEVPLOPING::VersionScreenLogPrinter::ResetForTests();
        EngineTest::SetUp();
        engine->Screen().width = 400;
        engine->Screen().height = 300;
        printer = engine->CreateObject("Fading")->AddComponent<DEVPLOPING::VersionScreenLogPrinter>();
        Frames(1);
    }
    void TearDown() override {
        EngineTest::TearDown();
        DEVPLOPING::VersionScreenLogPrinter::ResetForTests();
    }
    // Takes the labels of the latest GUI pass, so the result changes only when a frame runs.
    std::vector<platform::GuiCommand> Labels() const {
        std::vector<platform::GuiCommand> out;
        for (const auto& c : engine->Gui().Commands()) {
            if (c.kind == platform::GuiCommandKind::Label) out.push_back(c);
        }
        return out;
    }
    // The log is drawn as one label holding all lines, each ended by a line break. No label means
    // nothing is shown and gives an empty text.
    std::string Shown() const {
        auto labels = Labels();
        return labels.empty() ? std::string() : labels.front().text;
    }
    DEVPLOPING::VersionScreenLogPrinter* printer = nullptr;
};

TEST_F(FadingLog, WorkerLinesShowNextFrameAndFadeAfterFiveSecondsOfGameTime) {
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w) {
        workers.emplace_back([w] {
            for (int i = 0; i < 50; ++i) DEVPLOPING::VersionScreenLogPrinter::Log("w" + std::to_string(w) + ":" + std::to_string(i));
        });
    }
    // Joining first makes sure all 200 lines are queued before the frame that collects them.
    for (auto& t : workers) t.join();
    EXPECT_TRUE(engine->Gui().Commands().empty()) << "nothing before the next frame";
    Frames(1);
    // Every line, one per line, each worker's in the order it logged them.
    const std::string shown = "\n" + Shown();
    for (int w = 0; w < 4; ++w) {
        std::size_t at = 0;
        for (int i = 0; i < 50; ++i) {
            // Line breaks on both sides keep "w0:1" from matching inside "w0:10". The leading
            // break added to the text above lets the first line match too.
            const std::size_t found = shown.find("\nw" + std::to_string(w) + ":" + std::to_string(i) + "\n");
            ASSERT_NE(found, std::string::npos) << w << ":" << i;
            // Each search starts from the beginning, so a position before the previous one would
            // mean that a worker's lines were reordered. Lines of different workers may mix
            // freely.
            EXPECT_GE(found, at);
            at = found;
        }
    }
    ASSERT_FALSE(Labels().empty());
    const platform::GuiCommand label = Labels().front();
    EXPECT_EQ(label.area, (platform::Rect{20, 20, 400, 300}));
    EXPECT_EQ(label.style.textColor, (platform::Color{1, 1, 0, 1}));
    EXPECT_EQ(label.style.fontSize, 26);
    EXPECT_EQ(label.style.border.left, 10);

    // A later line keeps its own five seconds.
    Frames(60, 0.05f);  // 3 s
    DEVPLOPING::VersionScreenLogPrinter::Log("later");
    // 60 + 39 frames of 0.05 s are 4.95 s, just inside the five seconds; two more make 5.05 s and
    // remove the first lines.
    Frames(39, 0.05f);  // 4.95 s for the first lines
    EXPECT_NE(Shown().find("w0:0"), std::string::npos);
    Frames(2, 0.05f);  // past 5 s
    EXPECT_EQ(Shown(), "later\n");
    // "later" was logged at 3 s and is now about 5.5 s old, so the label disappears together with
    // the last item.
    Frames(70, 0.05f);
    EXPECT_TRUE(Labels().empty());
    EXPECT_TRUE(printer->logitems.empty());
}

TEST_F(FadingLog, LinesStayWhileTheGameIsPaused) {
    DEVPLOPING::VersionScreenLogPrinter::Log("paused line");
    Frames(1);
    // A time scale of 0 lets frames run while game time stands still, and a line's age is measured
    // in game time.
    engine->SetTimeScale(0);
    Frames(600);  // ten seconds of frames, no game time
    EXPECT_EQ(Shown(), "paused line\n");
    engine->SetTimeScale(1);
    // 301 frames are just over five seconds, enough for the line to expire once time moves again.
    Frames(301);
    EXPECT_EQ(Shown(), "");
}

TEST_F(FadingLog, SecondPrinterRemovesItselfAndTakesNothing) {
    auto* second = engine->CreateObject("Second")->AddComponent<DEVPLOPING::VersionScreenLogPrinter>();
    (void)second;
    DEVPLOPING::VersionScreenLogPrinter::Log("only once");
    Frames(2);
    // The object stays and only its second printer is gone. One label with the line once shows
    // that it did not take or repeat anything from the shared queue before leaving.
    EXPECT_EQ(engine->Find("Second")->GetComponent<DEVPLOPING::VersionScreenLogPrinter>(), nullptr);
    EXPECT_EQ(Labels().size(), 1u);
    EXPECT_EQ(Shown(), "only once\n");
}

TEST_F(FadingLog, QueueIsBoundedWhileNoFrameRuns) {
    // Five lines over the limit push out l0 to l4, so l5 becomes the oldest one kept.
    const std::size_t n = DEVPLOPING::VersionScreenLogPrinter::kMaxPendingLines + 5;
    for (std::size_t i = 0; i < n; ++i) DEVPLOPING::VersionScreenLogPrinter::Log("l" + std::to_string(i));
    Frames(1);
    EXPECT_EQ(printer->logitems.size(), DEVPLOPING::VersionScreenLogPrinter::kMaxPendingLines);
    EXPECT_EQ(printer->logitems.front().txt, "l5") << "the oldest lines are dropped";
}

}  // namespace
