/*
 * Checks two components that adapt UI to the device screen: one shifts a rectangle's edges to
 * clear a notch, the other enlarges a picture until it covers the screen. The notch tests depend
 * on the global AppConfig instance, which has to be in place before the component is added because
 * it reads the setting as it wakes. The picture test sets the screen and canvas sizes first and
 * lets a frame pass before measuring. Tear-down clears the global configuration so that no test
 * inherits another's.
 */
#include <gtest/gtest.h>

#include <memory>

#include "shell/boot/AppConfig.h"
#include "shell/ui/fitting/ScreenFitting.h"
#include "tests/ui/UiTestScene.h"

using namespace platform;
using namespace platform::ui;
using Redizad::AutoFitNotchScreen;
using Redizad::FitNotchScreenType;
using Redizad::ImageAutofitScreen;

namespace {

class ScreenFittingTest : public rztest::UiTest {
protected:
    // The configuration is static and outlives the fixture, so it is dropped here, before the base
    // class tears down the scene.
    void TearDown() override {
        AppConfig::ResetForTests();
        AppConfig::inst.reset();
        UiTest::TearDown();
    }
    // Replaces the global configuration with one holding a single enabled entry. The entry carries
    // the key of the running application, which is what lets it be picked as the current one. Call
    // this before adding the component under test.
    void NotchFitting(bool on) {
        AppConfig::ResetForTests();
        auto config = std::make_shared<AppConfig>();
        AppConfig::GSCfg entry;
        entry.enabled = true;
        entry.identifierKey = AppConfig::IdentifierKey();
        entry.autoFitNotchScreen = on;
        config->gameSrevers.push_back(entry);
        AppConfig::inst = config;
    }
    // An opaque white picture with four bytes per pixel. The width is widened to size_t first, so
    // the whole product is computed in that type and not in int.
    std::shared_ptr<Texture> Picture(int w, int h) {
        auto t = std::make_shared<Texture>();
        t->name = "bg";
        t->width = w;
        t->height = h;
        t->rgba.assign(static_cast<std::size_t>(w) * h * 4, 255);
        return t;
    }
};

TEST_F(ScreenFittingTest, NotchAdjustmentsApplyOnceAndOnlyWhenConfigured) {
    NotchFitting(true);
    auto* o = Box("Bar", root, 0, 100, 200, 50);
    auto* rect = o->GetComponent<UiRect>();
    auto* fit = o->AddComponent<AutoFitNotchScreen>();  // wakes at once: no adjustments yet
    EXPECT_TRUE(fit->isFitted);
    // Waking with an empty list already marked the component as fitted, and a fitted component
    // ignores DoFit, so the mark is cleared before real adjustments are given. With autoDestroy
    // off the component stays alive for the second call.
    fit->isFitted = false;
    fit->autoDestroy = false;
    fit->fitDatas = {{FitNotchScreenType::Top, -20}, {FitNotchScreenType::Height, 10}, {FitNotchScreenType::Bottom, 5}};
    const Vec2 top = rect->OffsetMax();
    fit->DoFit();
    // The repeat must change nothing: applied twice, the adjustments would leave a height of 20
    // instead of 35.
    fit->DoFit();
    // The top comes down 20, the height grows 10 (upwards, the pivot at the bottom), the bottom goes up 5.
    EXPECT_NEAR(rect->OffsetMax().y, top.y - 20 + 10, 1e-3);
    // Raising the bottom edge takes 5 off the height, which gives 35.
    EXPECT_NEAR(rect->Size().y, 50 - 20 + 10 - 5, 1e-3);

    NotchFitting(false);
    auto* other = Box("Other", root, 0, 0, 200, 50);
    auto* off = other->AddComponent<AutoFitNotchScreen>();
    // With fitting switched off the component neither marks itself as fitted nor removes itself.
    EXPECT_FALSE(off->isFitted);
    Frames(1);
    EXPECT_NE(other->GetComponent<AutoFitNotchScreen>(), nullptr);
}

TEST_F(ScreenFittingTest, PicturesCoverTheScreenKeepingTheirAspect) {
    engine->Screen().width = 1080;
    engine->Screen().height = 2340;
    canvas->referenceSize = {1080, 1920};
    struct Case {
        int w, h;
        Vec2 size;
    };
    // The wide picture is scaled to the screen height, 2340 / 1080, and becomes 4160 wide. The
    // tall one already covers 1080 x 2340 and keeps its size, with 60 units of height to spare.
    for (const Case& c : {Case{1920, 1080, {2340 * 1920.f / 1080, 2340}}, Case{1080, 2400, {1080, 2400}}}) {
        SCOPED_TRACE(c.w);
        auto* o = Box("Background", root, 0, 0, 10, 10);
        auto* image = o->AddComponent<Image>();
        image->SetSprite(Sprite{"bg", Picture(c.w, c.h), Rect{0, 0, static_cast<float>(c.w), static_cast<float>(c.h)}});
        o->AddComponent<ImageAutofitScreen>()->UseMaskCut = true;
        Frames(1);
        EXPECT_NEAR(o->GetComponent<UiRect>()->Size().x, c.size.x, 0.5f);
        EXPECT_NEAR(o->GetComponent<UiRect>()->Size().y, c.size.y, 0.5f);
        // The mask cut puts a new masker object between the picture and its old parent, so
        // Parent() is no longer the root here.
        ASSERT_NE(o->Parent(), nullptr);
        EXPECT_EQ(o->Parent()->Name(), "Background_masker");
        EXPECT_NE(o->Parent()->GetComponent<Mask>(), nullptr);
        EXPECT_TRUE(image->maskable);
        // Destroying the masker takes the picture inside it along, and the extra frame lets that
        // finish before the next case.
        engine->Destroy(o->Parent());
        Frames(1);
    }
    // An image with no sprite has no aspect to keep, so the component reports failure with the
    // object's path.
    auto* bare = Box("Bare", root, 0, 0, 10, 10);
    bare->AddComponent<Image>();
    bare->AddComponent<ImageAutofitScreen>();
    Frames(1);
    EXPECT_TRUE(capture->Contains("ImageAutofitScreen Fail => Canvas/Bare"));
}

}  // namespace
