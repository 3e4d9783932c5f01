// The update screen built from the sample release: its dialogs through the real pointer path
// (injected input, raycasts, buttons), the pop tween on the virtual clock, the screen's tables.
#include <algorithm>
#include <set>

#include "ScreenFixture.h"
#include "platform/media/Skeleton.h"

using namespace screentest;
using Redizad::VersionUpdater;

namespace {

// Runs the same start for two configuration entries, which differ in the app type and so in the
// logo that remains.
TEST_F(ScreenTest, StartShowsOnlyTheLogoOfTheAppTypeAndTheNotice) {
    struct Case { const char* key; const char* logo; };
    for (const Case c : {Case{"com.redizad.brivo", "GP"}, Case{"brivo_sms_test", "SMS"}}) {
        SCOPED_TRACE(c.key);
        // From the second pass on, the earlier screen must go first. The host object goes too,
        // since BuildScreen creates another one that Find could confuse with it. A frame lets the
        // destruction happen before the statics are cleared for the next configuration.
        if (screen) {
            engine->Destroy(screen);
            engine->Destroy(engine->Find("MainHostObject"));
            Frames(1);
            ResetStatics();
        }
        BuildScreen(c.key);
        const auto* logos = Find("Logos");
        // The other logos have to be gone from the tree, not merely hidden. The assert also
        // protects the Child(0) call that follows.
        ASSERT_EQ(logos->ChildCount(), 1);
        EXPECT_EQ(logos->Child(0)->Name(), c.logo);
        EXPECT_EQ(Find("Notice")->GetComponent<ui::Text>()->text, "Welcome to Brivo! Updates keep the game fresh.");
        // The status line waits for the early answer with the spinner; the boxes are hidden.
        EXPECT_EQ(Find("Status/DescText")->GetComponent<ui::Text>()->text, "Checking for updates...");
        EXPECT_TRUE(Active("Status/Spinner"));
        EXPECT_FALSE(Active("ProgressBox"));
        EXPECT_FALSE(Active("MessageBoxUI"));
        EXPECT_FALSE(Active("QuitBoxUI"));
        EXPECT_EQ(Find("MessageBoxUI/Pop_Main/_Title_/Text")->GetComponent<ui::Text>()->text, "Notice");
        EXPECT_EQ(Find("MessageBoxUI/Pop_Main/OnOK/Text")->GetComponent<ui::Text>()->text, "OK");
        EXPECT_EQ(Find("MessageBoxUI/Pop_Main/OnCancel/Text")->GetComponent<ui::Text>()->text, "Cancel");
        EXPECT_EQ(Redizad::SDKInstance::rewardText, "Reward");
        // Every field the template gives the screen's components fits them.
        for (const auto& line : capture->Texts()) {
            EXPECT_EQ(line.find("has no field"), std::string::npos) << line;
            EXPECT_EQ(line.find("does not fit"), std::string::npos) << line;
        }
        // The screen's canvas follows the main camera; the message box draws above it.
        const auto* canvas = screen->GetComponent<ui::Canvas>();
        EXPECT_EQ(canvas->renderMode, ui::RenderMode::Camera);
        EXPECT_EQ(canvas->planeDistance, 10);
        const auto* boxCanvas = Find("MessageBoxUI")->GetComponent<ui::Canvas>();
        ASSERT_NE(boxCanvas, nullptr);
        EXPECT_TRUE(boxCanvas->overrideSorting);
        EXPECT_EQ(boxCanvas->sortingOrder, 21);
    }
}

TEST_F(ScreenTest, WithoutALanguageTableEveryTextIsItsPlaceholder) {
    // The edit works on a copy of the stored tree before it is instantiated, so the bundle's own
    // asset stays as it was. It changes the table name and nothing else.
    BuildScreen("com.redizad.brivo", [](platform::Json& tree) {
        for (auto& component : tree["components"]) {
            if (component["type"] == "Redizad.VersionUpdater") component["fields"]["appLanTextAsset"] = "no_such_table";
        }
    });
    EXPECT_TRUE(capture->Contains("language table no_such_table not found"));
    // The placeholder contains the id that was looked up, so these checks also pin the id behind
    // each text: 20018 for the notice, 20001 for the status line and 20019 for OK.
    EXPECT_EQ(Find("Notice")->GetComponent<ui::Text>()->text, "id=20018 text=null");
    EXPECT_EQ(Find("Status/DescText")->GetComponent<ui::Text>()->text, "id=20001 text=null");
    EXPECT_EQ(Find("MessageBoxUI/Pop_Main/OnOK/Text")->GetComponent<ui::Text>()->text, "id=20019 text=null");
    EXPECT_TRUE(VersionUpdater::srcTipStrings.empty());
    // The pipeline goes on: the box still works.
    int ok = 0;
    VersionUpdater::VersionMsgBoxInst()->ShowOK("n", [&](std::any) { ++ok; });
    // The button is clicked at its centre, so the pop has to finish before that point is computed.
    SettlePop();
    Click("MessageBoxUI/Pop_Main/OnOK");
    EXPECT_EQ(ok, 1);
}

TEST_F(ScreenTest, TheRemainingLogoPlaysItsEntranceThenIdles) {
    BuildScreen();
    auto* logo = Find("Logos/GP")->GetComponent<platform::media::SkeletonGraphic>();
    ASSERT_NE(logo, nullptr);
    // GetCurrent returns null for a track on which nothing plays, hence the assert before the
    // pointer is used.
    ASSERT_NE(logo->state.GetCurrent(0), nullptr);
    EXPECT_EQ(logo->state.GetCurrent(0)->animationName, "idel-front");
    // Imitates an entrance that has swapped the badge's picture. The change to the idle animation
    // must put the set-up picture back, which is checked below.
    logo->skeleton.FindSlot("badge")->attachment = "badge_flash";
    Frames(72);  // 1.2 s
    ASSERT_NE(logo->state.GetCurrent(0), nullptr);
    EXPECT_EQ(logo->state.GetCurrent(0)->animationName, "idel");
    EXPECT_TRUE(logo->state.GetCurrent(0)->loop);
    EXPECT_EQ(logo->skeleton.FindSlot("badge")->attachment, "badge");
    // At 60 frames a second this is 4 s, enough for the idle animation to complete again and set
    // off a wrong transition if there were one.
    Frames(240);  // idle loops; its completions change nothing
    EXPECT_EQ(logo->state.GetCurrent(0)->animationName, "idel");
}

TEST_F(ScreenTest, ClicksOnOkAndCancelReachTheirCallbacksOnce) {
    BuildScreen();
    auto* box = VersionUpdater::VersionMsgBoxInst();
    ASSERT_NE(box, nullptr);
    int ok = 0, cancel = 0;
    std::vector<int> params;
    // OK records the parameter as it is and Cancel records its negative, so a single list shows
    // the order, the button and the value. The any_cast throws unless the box hands the parameter
    // on as an int.
    auto onOk = [&](std::any p) { ++ok; params.push_back(std::any_cast<int>(p)); };
    auto onCancel = [&](std::any p) { ++cancel; params.push_back(-std::any_cast<int>(p)); };

    box->Show("Update now?", onOk, onCancel, 7);
    SettlePop();
    EXPECT_TRUE(Active("MessageBoxUI/Pop_Main/OnCancel"));
    EXPECT_EQ(Find("MessageBoxUI/Pop_Main/Desc")->GetComponent<ui::Text>()->text, "Update now?");
    // Taken once while the box has its full size and reused afterwards, because the button shrinks
    // with the panel and is later hidden.
    const auto okAt = CentreOf(Find("MessageBoxUI/Pop_Main/OnOK"));
    ClickAt(okAt);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(cancel, 0);
    // A second click while the box shrinks away, and one after it is gone, reach nothing.
    ClickAt(okAt);
    SettlePop();
    EXPECT_FALSE(Active("MessageBoxUI"));
    ClickAt(okAt);
    EXPECT_EQ(ok, 1);

    // The same box is used again with another parameter: a value left over from the first round
    // would appear as -7 instead of -9.
    box->Show("Again?", onOk, onCancel, 9);
    SettlePop();
    Click("MessageBoxUI/Pop_Main/OnCancel");
    SettlePop();
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(cancel, 1);
    EXPECT_EQ(params, (std::vector<int>{7, -9}));
    EXPECT_FALSE(Active("MessageBoxUI"));
}

TEST_F(ScreenTest, ShowOkAfterShowHidesCancelCentresOkAndDropsTheCancelCallback) {
    BuildScreen();
    auto* box = VersionUpdater::VersionMsgBoxInst();
    // Separate counters show which set of callbacks a click reaches, the one from Show or the one
    // from ShowOK.
    int firstOk = 0, firstCancel = 0, secondOk = 0;
    box->Show("Question", [&](std::any) { ++firstOk; }, [&](std::any) { ++firstCancel; });
    SettlePop();
    // Both centres are read while both buttons show. The first is clicked later, when Cancel is
    // gone, and the second is what the layout must return to.
    const auto cancelAt = CentreOf(Find("MessageBoxUI/Pop_Main/OnCancel"));
    const auto okBefore = CentreOf(Find("MessageBoxUI/Pop_Main/OnOK"));

    box->ShowOK("Notice only", [&](std::any) { ++secondOk; });
    SettlePop();
    EXPECT_FALSE(Active("MessageBoxUI/Pop_Main/OnCancel"));
    auto* okRect = ui::RectOf(*Find("MessageBoxUI/Pop_Main/OnOK"));
    EXPECT_EQ(okRect->AnchoredPosition().x, 0);
    const auto okNow = CentreOf(Find("MessageBoxUI/Pop_Main/OnOK"));
    EXPECT_NEAR(okNow.x, kWidth / 2.0f, 0.5f);
    EXPECT_NE(okNow.x, okBefore.x);

    ClickAt(cancelAt);  // where Cancel was: the panel, nothing else
    EXPECT_TRUE(box->IsVisible());
    ClickAt(okNow);
    SettlePop();
    EXPECT_EQ(secondOk, 1);
    // The first question was never answered. ShowOK replaces its callbacks without calling them,
    // so both counters stay at 0.
    EXPECT_EQ(firstOk, 0);
    EXPECT_EQ(firstCancel, 0);

    // The next Show lays both buttons out as authored again.
    box->Show("Question", nullptr, nullptr);
    SettlePop();
    EXPECT_TRUE(Active("MessageBoxUI/Pop_Main/OnCancel"));
    // Compares with the place from before ShowOK, so a centred position that was kept as the new
    // layout would fail here.
    EXPECT_NEAR(CentreOf(Find("MessageBoxUI/Pop_Main/OnOK")).x, okBefore.x, 0.5f);
}

TEST_F(ScreenTest, PopGrowsFromSmallToFullOnRealTimeWithOvershoot) {
    BuildScreen();
    // At scale 0 game time stands still, so movement seen below has to come from real time.
    engine->SetTimeScale(0);
    auto* box = VersionUpdater::VersionMsgBoxInst();
    auto* panel = Find("MessageBoxUI/Pop_Main");
    box->ShowOK("n", nullptr);
    // No frame has run yet: ShowOK itself sets the small starting scale, so the panel cannot
    // appear at full size for a moment.
    EXPECT_FLOAT_EQ(panel->localScale.x, 0.3f);
    float peak = 0;
    std::vector<float> seen;
    for (int i = 0; i < 30; ++i) {  // 0.3 s in steps of 0.01 s
        engine->Step(0.01f);
        seen.push_back(panel->localScale.x);
        peak = std::max(peak, panel->localScale.x);
    }
    // Thirty steps of 0.01f need not add up to exactly 0.3, so two more make sure that the tween
    // has reached its end.
    Frames(2, 0.01f);
    EXPECT_GT(seen[4], 0.3f);            // moving from the first frames on
    EXPECT_GT(peak, 1.02f);              // out-back overshoots before settling
    EXPECT_FLOAT_EQ(panel->localScale.x, 1.0f);
    EXPECT_FLOAT_EQ(panel->localScale.y, 1.0f);
    // Just the first ten samples, up to 0.1 s, have to rise steadily. After the overshoot the
    // scale falls back to 1, so the whole list is not sorted.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.begin() + 10));

    // Closing shrinks back to 0.3 in 0.3 s and then hides the box, also with the game paused.
    box->PressOK();
    // 29 steps stop at 0.29 s, just short of the end, where the box must still be active. The
    // three steps after that pass 0.3 s.
    for (int i = 0; i < 29; ++i) engine->Step(0.01f);
    EXPECT_TRUE(Active("MessageBoxUI"));
    Frames(3, 0.01f);
    EXPECT_FLOAT_EQ(panel->localScale.x, 0.3f);
    EXPECT_FALSE(Active("MessageBoxUI"));
}

// Follows one download through two openings of the quit box: the first is cancelled and must leave
// the download running, the second is confirmed and must request the quit.
TEST_F(ScreenTest, BackKeyOpensOneQuitBoxAndCancelLetsTheDownloadGoOn) {
    BuildScreen();
    // A download in flight: the driver advances the estimate while the file is outstanding.
    updater->ShowProgressBox(true);
    // These fields put the updater in the middle of a download by hand: nothing is fetched, and
    // the progress rises with time alone. The status of 1 has to survive the dialog and is checked
    // again after Cancel.
    updater->allSizeMb = 1;
    updater->speedSizeMb = VersionUpdater::kVirtualSpeedMbPerSecond;
    updater->SrcHotfixFileCount = updater->HotfixFileCount = 1;
    updater->DownloadHotfixFileIdx = updater->DownloadHotfixFileCount = 1;
    updater->HotfixFileStatus = 1;
    Frames(10);
    const float before = updater->ProgressValue();
    EXPECT_GT(before, 0.2f);

    PressBack();
    ASSERT_NE(VersionUpdater::quitMsgBox, nullptr);
    EXPECT_TRUE(Active("QuitBoxUI"));
    auto* panel = Find("QuitBoxUI/Pop_Main");
    Frames(3);
    // Read three frames into the pop, when the panel has left its starting scale of 0.3. A second
    // press that started the pop over would drop it back to 0.3, below this value.
    const float grown = panel->localScale.x;
    EXPECT_GT(grown, 0.3f);
    PressBack();  // while the box is visible: nothing starts over
    EXPECT_GE(panel->localScale.x, grown);
    // The static pointer, the search from the screen and the component count must agree on a
    // single box, so the second press may not have added another.
    EXPECT_EQ(screen->GetComponentInChildren<Redizad::QuitBoxUI>(), VersionUpdater::quitMsgBox);
    EXPECT_EQ(Find("QuitBoxUI")->GetComponents<Redizad::QuitBoxUI>().size(), 1u);
    EXPECT_EQ(Find("QuitBoxUI/Pop_Main/_Title_/Text")->GetComponent<ui::Text>()->text, "Quit");
    EXPECT_EQ(Find("QuitBoxUI/Pop_Main/Desc")->GetComponent<ui::Text>()->text, "Do you really want to quit the game?");
    EXPECT_EQ(Find("QuitBoxUI/Pop_Main/OnOK/Text")->GetComponent<ui::Text>()->text, "OK");
    EXPECT_EQ(Find("QuitBoxUI/Pop_Main/OnCancel/Text")->GetComponent<ui::Text>()->text, "Cancel");

    SettlePop();
    Click("QuitBoxUI/Pop_Main/OnCancel");
    SettlePop();
    EXPECT_FALSE(Active("QuitBoxUI"));
    EXPECT_FALSE(engine->QuitRequested());
    // Being above `before`, this value shows that the progress kept rising behind the open box.
    // The 30 frames that follow show that it goes on after Cancel.
    const float afterCancel = updater->ProgressValue();
    Frames(30);
    EXPECT_GT(updater->ProgressValue(), afterCancel);
    EXPECT_GT(afterCancel, before);
    EXPECT_EQ(updater->HotfixFileStatus, 1);

    // Opened again, OK quits at once.
    PressBack();
    SettlePop();
    EXPECT_TRUE(Active("QuitBoxUI"));
    Click("QuitBoxUI/Pop_Main/OnOK");
    // The request must be there right after the two frames of the click, without waiting for a
    // closing tween.
    EXPECT_TRUE(engine->QuitRequested());
}

TEST_F(ScreenTest, QuitBoxMovesToTheStartCanvasWhenThereIsOne) {
    // Created before BuildScreen because the quit box is moved while the screen starts.
    auto* start = engine->CreateObject("StartCanvas");
    start->AddComponent<ui::UiRect>();
    start->AddComponent<ui::Canvas>()->sortingOrder = 30;
    BuildScreen();
    auto* quit = start->FindChild("QuitBoxUI");
    ASSERT_NE(quit, nullptr);
    // The search from the screen must come back empty: the box was moved, not copied.
    EXPECT_EQ(Find("QuitBoxUI"), nullptr);
    EXPECT_FALSE(quit->ActiveSelf());
    // A change of parent can leave a compensating scale or size behind. Scale 1 and a sizeDelta of
    // 0 show that the box still fits its new canvas as it did the old one.
    EXPECT_EQ(quit->localScale.x, 1);
    EXPECT_EQ(ui::RectOf(*quit)->sizeDelta.x, 0);
    // Back must still reach the box although it no longer lies below the screen object.
    PressBack();
    EXPECT_TRUE(quit->ActiveInHierarchy());
}

TEST_F(ScreenTest, ProgressTextBarAndGlowFollowTheValue) {
    BuildScreen();
    updater->ShowProgressBox(true);
    Frames(1);
    auto* slider = Find("ProgressBox/Slider")->GetComponent<ui::Slider>();
    auto* percent = Find("ProgressBox/Slider/PercentText")->GetComponent<ui::Text>();
    // The glow's x is measured from the middle of the bar, so half the width is subtracted: at 0.6
    // of 560 it is 336 - 280 + 5 = 61.
    auto* glow = ui::RectOf(*Find("ProgressBox/Slider/eff_Load_pre"));
    auto* fill = ui::RectOf(*Find("ProgressBox/Slider/Fill"));
    // This width is in canvas units, not pixels. The bar measures 560 on a screen 540 pixels wide,
    // and the canvas scales it down.
    const float w = ui::RectOf(*Find("ProgressBox/Slider"))->Size().x;
    EXPECT_EQ(w, 560);
    EXPECT_TRUE(Active("ProgressBox"));
    EXPECT_EQ(percent->text, "0%");
    struct Case { float per; const char* text; };
    // Percentages are rounded to the nearest whole number, with exact halves going to the even
    // one: 12.5 gives 12 and 62.5 gives 62, but 37.5 gives 38. Plain rounding up at halves would
    // fail the first case.
    const Case cases[] = {{0.125f, "12%"}, {0.135f, "14%"}, {0.375f, "38%"}, {0.625f, "62%"}, {0.6f, "60%"}, {1, "100%"}};
    for (const Case c : cases) {
        SCOPED_TRACE(c.per);
        updater->UpdateProgressBox(c.per);
        // The frame lets the new value reach the layout before the corners are read.
        Frames(1);
        EXPECT_EQ(percent->text, c.text);
        EXPECT_FLOAT_EQ(slider->Value(), c.per);
        // The glow sits 5 units past the fill's leading edge, at its own height.
        EXPECT_FLOAT_EQ(glow->AnchoredPosition().x, c.per * w - w * 0.5f + 5);
        EXPECT_FLOAT_EQ(glow->AnchoredPosition().y, 0);
        const auto fillCorners = fill->WorldCorners();
        const auto glowCentre = CentreOf(&glow->Owner());
        // The corners are in screen pixels while the gap of 5 is in canvas units, so the gap is
        // multiplied by the scale before comparing.
        const float scale = screen->GetComponent<ui::Canvas>()->EffectiveScale();
        EXPECT_NEAR(glowCentre.x - fillCorners[2].x, 5 * scale, 0.01f);
    }
    updater->ShowProgressBox(false);
    EXPECT_FALSE(Active("ProgressBox"));
    // Hiding the box resets the text and the slider from 100% to 0, so the next showing does not
    // start with the old value.
    EXPECT_EQ(percent->text, "0%");
    EXPECT_EQ(slider->Value(), 0);
}

TEST_F(ScreenTest, TipsComeFromTheIdRangeWithoutRepeats) {
    BuildScreen();
    ASSERT_EQ(VersionUpdater::srcTipStrings.size(), 5u);  // ids 30001 .. 30005
    // Five draws use up the pool and the following draw refills it, so three rounds cover two
    // refills. A set drops duplicates, so equality with the five source tips means that none came
    // twice.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::set<std::string> drawn;
        for (int i = 0; i < 5; ++i) drawn.insert(VersionUpdater::GenTipString());
        EXPECT_EQ(drawn, std::set<std::string>(VersionUpdater::srcTipStrings.begin(), VersionUpdater::srcTipStrings.end()));
    }
    // A pool of three: each once in the first three calls, for many shuffles.
    VersionUpdater::srcTipStrings = {"a", "b", "c"};
    for (int trial = 0; trial < 50; ++trial) {
        // Emptying the remaining tips forces the next draw to refill from the new source list,
        // which gives each trial a fresh order.
        VersionUpdater::leftTipStrings.clear();
        std::set<std::string> drawn;
        for (int i = 0; i < 3; ++i) drawn.insert(VersionUpdater::GenTipString());
        ASSERT_EQ(drawn.size(), 3u) << trial;
    }
    VersionUpdater::srcTipStrings.clear();
    VersionUpdater::leftTipStrings.clear();
    // With both lists empty there is nothing to refill from, and the result is an empty string.
    EXPECT_EQ(VersionUpdater::GenTipString(), "");
}

TEST_F(ScreenTest, TipLineChangesAtTheIntervalWhileTheProgressBoxShows) {
    BuildScreen();
    updater->ShowProgressBox(true);
    auto* tip = Find("ProgressBox/TipText")->GetComponent<ui::Text>();
    const std::set<std::string> pool(VersionUpdater::srcTipStrings.begin(), VersionUpdater::srcTipStrings.end());
    // The tip shown on opening counts as the first. Four changes make five, the size of the pool,
    // so a missed change would repeat a tip and leave the set one short.
    std::vector<std::string> shown{tip->text};
    for (int i = 0; i < 4; ++i) {
        Frames(90);  // 1.5 s
        shown.push_back(tip->text);
    }
    EXPECT_EQ(std::set<std::string>(shown.begin(), shown.end()), pool);
}

TEST_F(ScreenTest, SupportMailEscapesItsPartsAndFallsBackToTheDeviceIdentifier) {
    BuildScreen();
    // The part of the body after the ID, already escaped: %0A is a line break, %3A a colon and %20
    // a space. It is the same in both addresses below, which differ in recipient and ID.
    const std::string tail =
        "%0AVersion%3A1.0.0%0ACountryCode%3AUS%0AModel%3ADesktop%0AAndroid%20OS%2013%20%2F%20API-33"
        "%0A------------------------------%0APlease%20tell%20us%20how%20can%20we%20help%20you%3A%0A";
    Redizad::SDKInstance::CurrentRegionName = "US";
    // Never logged in: the device identifier; the GP build's default address.
    EXPECT_EQ(VersionUpdater::UID(), "device-7");
    EXPECT_EQ(VersionUpdater::ServiceEmailUrl(),
              "mailto:gp-support@example.com?subject=Contact%20us&body=ID%3Adevice-7" + tail);
    // Logged in, with the address from the upgrade answer; a hostile address cannot add fields.
    engine->Preferences().SetInt(VersionUpdater::PrefUserUid, 4242);
    // The ?, = and & in the address come out as %3F, %3D and %26, while @ is kept. The whole
    // string thus remains the recipient and no cc field begins.
    VersionUpdater::SetSupportEmail("help@x.test?cc=evil@y.test&a b");
    EXPECT_EQ(VersionUpdater::UserId(), 4242);
    EXPECT_EQ(VersionUpdater::ServiceEmailUrl(),
              "mailto:help@x.test%3Fcc%3Devil@y.test%26a%20b?subject=Contact%20us&body=ID%3A4242" + tail);
    // The Service button opens it through the system.
    VersionUpdater::SetSupportEmail("");
    // The empty address set before brings the default one back, while the stored user id 4242
    // still stands in the body.
    Click("Service");
    ASSERT_EQ(engine->OpenedUrls().size(), 1u);
    // An rfind limited to position 0 tests for a prefix: it returns 0 when the text starts with
    // the given string, and npos otherwise.
    EXPECT_EQ(engine->OpenedUrls()[0].rfind("mailto:gp-support@example.com?subject=Contact%20us&body=ID%3A4242", 0), 0u);
    // Escaping works on UTF-8 bytes, so é gives two escapes, C3 and A9.
    EXPECT_EQ(VersionUpdater::EscapeUriComponent("é&=\r\n"), "%C3%A9%26%3D%0D%0A");
}

TEST_F(ScreenTest, SupportAddressesAreBuildSettingsByAppType) {
    BuildScreen("brivo_sms_test");
    EXPECT_EQ(VersionUpdater::SupportEmail(), "sms-support@example.com");
    VersionUpdater::SetSupportEmail("answer@x.test");
    // An address that was set takes precedence over the build setting. That is why it is cleared
    // again before the next default is checked.
    EXPECT_EQ(VersionUpdater::SupportEmail(), "answer@x.test");
    // Without a configuration record, the default address.
    VersionUpdater::SetSupportEmail("");
    AppConfig::ResetForTests();
    EXPECT_EQ(VersionUpdater::SupportEmail(), "support@example.com");
}

TEST_F(ScreenTest, HandOverAddsTheSelectorToTheHostObject) {
    BuildScreen();
    updater->GoEnterpoint();
    Frames(1);
    // The fixture registers SelectorProbe under the type name "EnterpointSelecter", and its OnWake
    // counts. One hand-over must therefore wake exactly one probe.
    EXPECT_EQ(SelectorProbe::added, 1);
    EXPECT_NE(engine->Find("MainHostObject")->GetComponentByTypeName("EnterpointSelecter"), nullptr);
    // Without the host object a second hand-over has nowhere to put the selector: it logs the
    // missing object and the count stays at 1. The frame in between lets the destruction take
    // effect.
    engine->Destroy(engine->Find("MainHostObject"));
    Frames(1);
    updater->GoEnterpoint();
    EXPECT_EQ(SelectorProbe::added, 1);
    EXPECT_TRUE(capture->Contains("MainHostObject not found"));
}

TEST(LanTexts, LinesFieldsAndTheSelectedLanguage) {
    using Table = VersionUpdater::LanTexts;
    // Comment, $ and @ lines and blank lines yield no entry, and \r\n, \n or a lone \r ends a
    // line. The id must be a whole number from the first character on, so x1, 12x and " 7" drop
    // out while -5 counts.
    const std::string text =
        "#comment\t1\r\n$id\ten\tzh\r@def\n\n   \t \n20019\tOK\t确定\r\n20020\t\tCancel2\n"
        "x1\tbad id\n12x\tbad id\n 7\tspace before the id\n20021\tonly one\n-5\tneg\t负\n";
    const Table first = Table::Parse(text, 1);
    // Column 1 is the first field after the id. The empty field of 20020 is there, so it is kept
    // as an empty string.
    EXPECT_EQ(first.languages, (std::map<std::int32_t, std::string>{
                                   {20019, "OK"}, {20020, ""}, {20021, "only one"}, {-5, "neg"}}));
    const Table second = Table::Parse(text, 2);
    EXPECT_EQ(second.languages,
              (std::map<std::int32_t, std::string>{{20019, "确定"}, {20020, "Cancel2"}, {-5, "负"}}));
    EXPECT_TRUE(Table::Parse("", 1).languages.empty());
}

// Needs no packed release: the test builds a bare updater with one logo by hand. Tear-down keeps
// the order of the screen fixture, the base first and then the statics.
class LogoTest : public rztest::EngineTest {
protected:
    void TearDown() override {
        rztest::EngineTest::TearDown();
        ResetStatics();
    }
};

TEST_F(LogoTest, FrontAnimationEndsInTheLoopingIdleFromTheSetupPose) {
    // This fixture has no SetUp of its own, so the statics are put in a known state here, before
    // the updater is added.
    ResetStatics();
    auto* root = engine->CreateObject("VersionUpdater");
    root->AddComponent<ui::UiRect>();
    root->AddComponent<ui::Canvas>();
    auto* logoObject = engine->CreateObject("Logo", root);
    logoObject->AddComponent<ui::UiRect>();
    auto* logo = logoObject->AddComponent<platform::media::SkeletonGraphic>();
    // The lengths set the timing below: "wave" ends at 0.25 s and the entrance at 0.5 s.
    logo->state.animations = {{"idel-front", 0.5f}, {"idel", 1}, {"wave", 0.25f}};
    logo->skeleton.slots = {{"eye", "eye_open", {1, 1, 1, 1}, "eye_open", {1, 1, 1, 1}}};
    Redizad::Starter::IsPreGetUpgrade = true;
    auto* updater = root->AddComponent<VersionUpdater>();
    // The path is relative to the updater's own object and is set before the first frame runs, so
    // that the updater finds the logo when it starts.
    updater->logoSkeleton.SetPath("Logo");
    Frames(1);
    logo->state.SetAnimation(1, "wave", false);
    // Starting the entrance again makes its 0.5 s count from here, in step with "wave" on the
    // second track.
    logo->state.SetAnimation(0, "idel-front", false);
    logo->skeleton.slots[0].attachment = "eye_closed";
    // 20 frames are about 0.33 s, after the end of "wave" and before that of the entrance. The
    // closed eye shows that the end of another animation does not reset the pose.
    Frames(20);  // "wave" completes first and changes nothing
    EXPECT_EQ(logo->skeleton.slots[0].attachment, "eye_closed");
    ASSERT_NE(logo->state.GetCurrent(0), nullptr);
    EXPECT_EQ(logo->state.GetCurrent(0)->animationName, "idel-front");
    // 35 frames in all are about 0.58 s, past the end of the entrance. Now the idle animation must
    // have taken over and the eye be open again.
    Frames(15);
    ASSERT_NE(logo->state.GetCurrent(0), nullptr);
    EXPECT_EQ(logo->state.GetCurrent(0)->animationName, "idel");
    EXPECT_TRUE(logo->state.GetCurrent(0)->loop);
    EXPECT_EQ(logo->state.GetCurrent(1), nullptr);  // every track was cleared first
    EXPECT_EQ(logo->skeleton.slots[0].attachment, "eye_open");
}

}  // namespace
