/*
 * Feeds literal server answers, list lines and button presses to the update classes and compares
 * what comes out: parsed members, derived file names, callbacks run and text shown. Refused input
 * is recognised by the value returned, such as an empty result or an entry without a name. Tests
 * that need paths or a component run on an engine fixture whose home folder is the base of the
 * expected paths; the others build what they need on the spot.
 */
#include <gtest/gtest.h>

#include "shell/update/HotfixFile.h"
#include "shell/update/UpgradeResponse.h"
#include "shell/update/VersionMsgBox.h"
#include "shell/update/VersionUpdater.h"
#include "tests/support/EngineFixture.h"

using Redizad::HotfixFile;
using namespace Redizad::NetWork;

namespace {

TEST(UpgradeAnswer, ReadsMembersByNameAndRefusesWhatDoesNotFit) {
    const auto r = UpgradeResponse::FromJsonText(R"({"code":0,"time":1700000000,"message":"m","unknown":1,
        "data":{"upgrade":4,"url":"http://h/","version":3,"support_email":"s@x","ui_tags":[{"name":"login","ui":1}],
        "sdk_config":{"max_ad_key":"k"}},"popup_notice":{"id":2,"describe":"hello"}})");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->time, 1700000000);
    ASSERT_TRUE(r->data);
    EXPECT_EQ(r->data->upgrade, 4);
    EXPECT_EQ(r->data->url, "http://h/");
    EXPECT_EQ(r->data->sdk_config["max_ad_key"], "k");
    ASSERT_TRUE(r->popup_notice);
    EXPECT_EQ(r->popup_notice->describe, "hello");

    // A non-zero code is still a readable answer, so parsing succeeds. A member left out and one
    // given as null both read as not there.
    const auto bare = UpgradeResponse::FromJsonText(R"({"code":1129,"popup_notice":null})");
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->data);
    EXPECT_FALSE(bare->popup_notice);

    // `reported` separates broken text and wrong types, which come with a message, from a bare
    // null, which is refused with an empty one.
    struct Bad { const char* text; bool reported; };
    const Bad bad[] = {{"", true}, {"{", true}, {"[1]", true}, {R"({"code":"zero"})", true},
                       {R"({"data":5})", true}, {"null", false}};
    for (const auto& b : bad) {
        SCOPED_TRACE(b.text);
        const auto refused = Response::ToObject<UpgradeResponse>(b.text);
        ASSERT_FALSE(refused);
        EXPECT_EQ(!refused.error().message.empty(), b.reported);
    }
}

TEST(UpgradeAnswer, CredentialsAreMaskedAndEverythingElseKept) {
    const std::string body = R"({"code":0,"data":{"sdk_config":{"payment_center_client_as":"S1",)"
                             R"("payment_center_app_key":"S2","max_ad_key":"pub"}}})";
    const std::string masked = MaskSecrets(body);
    EXPECT_EQ(masked.find("S1"), std::string::npos);
    EXPECT_EQ(masked.find("S2"), std::string::npos);
    EXPECT_NE(masked.find(R"("max_ad_key":"pub")"), std::string::npos);
    EXPECT_NE(masked.find(R"("payment_center_client_as":"***")"), std::string::npos);
    // With no credential to mask, the text must come back unchanged, even when it is not JSON.
    for (const char* unchanged : {"not json", R"({"code":0})", R"({"data":{"sdk_config":{"max_ad_key":"x"}}})"}) {
        EXPECT_EQ(MaskSecrets(unchanged), unchanged);
    }
}

class HotfixFileTest : public rztest::EngineTest {};

TEST_F(HotfixFileTest, LinesAndDerivedNames) {
    const auto bundle = HotfixFile::FromLine("ui|ABCDEF0123456789ABCDEF0123456789ABCDEF01|1.25|ab");
    EXPECT_EQ(bundle.ToFileName(), "ui.ab");
    EXPECT_FLOAT_EQ(bundle.sizeMb, 1.25f);
    EXPECT_EQ(bundle.ToLocalFullFileName(), (Home() / "persistent").string() + "/ui.ab");

    // For an apk the second field is a version and becomes part of the file name, while
    // ToPackageName keeps only its whole part: 12.3 gives 12.
    const auto apk = HotfixFile::FromLine("brivo|12.3|40|apk");
    EXPECT_EQ(apk.ToFileName(), "brivo_12.3.apk");
    EXPECT_EQ(apk.intVersion(), 12);
    EXPECT_EQ(apk.ToPackageName(), "brivo_12.apk");
    // The extension is matched without regard to case but written back as it came.
    EXPECT_EQ(HotfixFile::FromLine("x|D|1|APK").ToFileName(), "x_D.APK");

    // Empty fields are dropped before counting; any other count leaves the entry empty.
    EXPECT_EQ(HotfixFile::FromLine("a||D|0.5|dll").ToFileName(), "a.dll");
    // Without their empty fields these lines have 3, 5, 0 and 0 fields, and only 4 make an entry.
    for (const char* line : {"a|D|0.5", "a|D|0.5|ab|extra", "", "|||"}) {
        SCOPED_TRACE(line);
        const auto e = HotfixFile::FromLine(line);
        EXPECT_TRUE(e.name.empty());
        EXPECT_EQ(e.sizeMb, 0);
        EXPECT_FALSE(e.HasSafeFileName());
    }
    EXPECT_FALSE(HotfixFile::FromLine("../x|D|1|ab").HasSafeFileName());
    EXPECT_EQ(Redizad::SplitListLines("a\r\nb\n\n\rc").ToVector(), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(MessageBox, ShowOKAfterShowHidesCancelAndDropsItsCallback) {
    Redizad::VersionMsgBox box;
    int ok = 0, cancel = 0;
    box.Show("q", [&](std::any) { ++ok; }, [&](std::any) { ++cancel; });
    EXPECT_TRUE(box.CancelShown());
    // Adding the parameter instead of 1 shows which callback ran: the first one would leave a
    // total other than 10.
    box.ShowOK("n", [&](std::any p) { ok += std::any_cast<int>(p); }, 10);
    EXPECT_FALSE(box.CancelShown());
    box.PressCancel();
    EXPECT_EQ(cancel, 0);
    box.PressOK();
    EXPECT_EQ(ok, 10);
    EXPECT_FALSE(box.IsVisible());
    box.PressOK();  // closed: nothing
    EXPECT_EQ(ok, 10);
}

TEST_F(HotfixFileTest, ProgressTextRoundsHalvesToEven) {
    auto* updater = engine->CreateObject("u")->AddComponent<Redizad::VersionUpdater>();
    struct Case { float per; const char* text; };
    // 0.125 is exactly 12.5 percent and goes down to the even 12, where rounding halves up would
    // give 13; 0.135 is about 13.5 and goes to 14.
    for (const Case c : {Case{0.125f, "12%"}, Case{0.135f, "14%"}, Case{0.2f, "20%"}, Case{0, "0%"}, Case{1, "100%"}}) {
        updater->UpdateProgressBox(c.per);
        EXPECT_EQ(updater->ProgressText(), c.text) << c.per;
    }
    // The last case left "100%", so this also shows that opening the box resets the text.
    updater->ShowProgressBox(true);
    EXPECT_EQ(updater->ProgressText(), "0%");
    EXPECT_EQ(updater->GetLanString(424242), "id=424242 text=null");
    EXPECT_EQ(Redizad::VersionUpdater::ToPlatformDLLPath("hotfix"), (Home() / "persistent").string() + "/hotfix.dll");
}

}  // namespace
