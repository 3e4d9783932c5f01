// The repeating buttons and the sprite-swap button through the real pointer path, on a clock of
// 1/64 s frames and fixed steps, so every time below is exact.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/media/Effects.h"
#include "shell/ui/buttons/PressButtons.h"
#include "tests/ui/UiTestScene.h"

using namespace platform;
using namespace platform::ui;
using Redizad::LongClickCTButton;
using Redizad::LongClickSSButton;
using Redizad::SpriteSwapButton;

namespace {

constexpr float kStep = 1.0f / 64;

Sprite Named(const std::string& name) {
    auto texture = std::make_shared<Texture>();
    texture->name = name;
    texture->width = texture->height = 2;
    texture->rgba.assign(16, 255);
    return {name, texture, {0, 0, 2, 2}};
}

class RepeatButtonTest : public rztest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        engine->SetFixedDeltaTime(kStep);
    }
    void Step(int frames) { Frames(frames, kStep); }
    void Hold(Vec2 p) {
        engine->GetInput().InjectMouseMove(p);
        engine->GetInput().InjectMouseButton(0, true);
        Step(1);
    }
    void Let(Vec2 p) {
        engine->GetInput().InjectMouseMove(p);
        engine->GetInput().InjectMouseButton(0, false);
        Step(1);
    }
    void Move(Vec2 p) {
        engine->GetInput().InjectMouseMove(p);
        Step(1);
    }
    // Times of the long clicks, relative to the first one (the press).
    std::vector<float> Relative() const {
        std::vector<float> out;
        for (float t : times) out.push_back(t - times.front());
        return out;
    }
    template <class B>
    Subscription Record(B* b) {
        return b->onLongClick.AddListener([this] { times.push_back(engine->Time()); });
    }
    std::vector<float> times;
};

TEST_F(RepeatButtonTest, ClicksPlayTheEffectAndThePopAtMostOncePerInterval) {
    auto* o = ImageBox("B", root, 10, 10, 80, 40);
    auto* b = o->AddComponent<Redizad::ColorTintButton>();
    auto* effectObject = engine->CreateObject("Effect", o);
    auto* effect = effectObject->AddComponent<media::ParticleSystem>();
    effect->playOnAwake = false;
    effectObject->SetActive(false);
    b->pressedEffect.Set(effect);
    Step(1);
    // Clicks at 0, 6/64 s (within the 0.15 s interval) and 13/64 s (past it) after the first.
    const struct {
        int stepsBefore;
        bool plays;
    } clicks[] = {{0, true}, {4, false}, {5, true}};
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.stepsBefore);
        effect->Stop(true);
        Step(c.stepsBefore);
        const float before = o->localScale.x;
        Hold({50, 30});
        Let({50, 30});
        EXPECT_EQ(effect->IsPlaying(), c.plays);
        EXPECT_EQ(o->localScale.x > before + 0.05f, c.plays);
        EXPECT_TRUE(!c.plays || effectObject->ActiveSelf());
    }
}

TEST_F(RepeatButtonTest, HeldColorTintButtonRepeatsAfterTheFirstIntervalThenAtItsRate) {
    auto* o = ImageBox("B", root, 10, 10, 80, 40);
    auto* b = o->AddComponent<LongClickCTButton>();
    const auto longClicks = Record(b);
    int clicks = 0;
    const auto clickSub = b->onClick.AddListener([&] { ++clicks; });
    Step(1);
    EXPECT_FALSE(b->playDefaultPressedEffect);
    Hold({50, 30});
    Step(63);  // one second held in all
    // Once at the press, at the first step after 0.5 s, then at the first step after each 0.1 s more.
    const std::vector<float> expected{0, 33 * kStep, 40 * kStep, 47 * kStep, 54 * kStep, 61 * kStep};
    EXPECT_EQ(Relative(), expected);
    Let({50, 30});
    Step(64);
    EXPECT_EQ(times.size(), expected.size());
    EXPECT_EQ(clicks, 1);  // the toolkit's click on release over the button
    EXPECT_FLOAT_EQ(o->localScale.x, 1.0f);  // a click plays no pop
}

TEST_F(RepeatButtonTest, LeavingDisablingOrNoListenerEndsOrNeverStartsTheRepeat) {
    struct Case {
        const char* name;
        bool listener;
        int action;  // 0 drag off and back, 1 disable and enable, 2 nothing
        std::size_t longClicks;
    };
    const Case cases[] = {
        {"drag off and back", true, 0, 1},
        {"disabled while held", true, 1, 1},
        {"no listener", false, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        times.clear();
        auto* o = ImageBox(c.name, root, 10, 10, 80, 40);
        auto* b = o->AddComponent<LongClickCTButton>();
        Subscription sub;
        if (c.listener) sub = Record(b);
        Step(1);
        Hold({50, 30});
        if (c.action == 0) {
            Move({300, 200});
            Move({50, 30});
        } else if (c.action == 1) {
            b->SetEnabled(false);
            Step(1);
            b->SetEnabled(true);
        }
        Step(64);
        EXPECT_EQ(times.size(), c.longClicks);
        EXPECT_FALSE(b->isPointerDown);
        Let({50, 30});
        engine->Destroy(o);
        Step(1);
    }
}

TEST_F(RepeatButtonTest, HeldSpriteSwapButtonPopsWithEveryRepeatAtMostOncePerInterval) {
    auto* o = ImageBox("B", root, 10, 10, 80, 40);
    o->GetComponent<Image>()->SetSprite(Named("normal"));
    auto* b = o->AddComponent<LongClickSSButton>();
    b->transition = Transition::SpriteSwap;
    b->spriteState.disabled = Named("off");
    b->clickPerSec = 128;  // a repeat at every step, faster than the pop's interval
    const auto longClicks = Record(b);
    Step(1);
    Hold({50, 30});
    EXPECT_GT(o->localScale.x, 1.05f);  // the press pops
    // Long clicks at the press and at every step from the first one after 0.5 s; the pops follow
    // them, but at most one per nextIntervalTime (0.15 s: ten steps).
    std::vector<int> pops;
    float previous = o->localScale.x;
    for (int step = 1; step <= 63; ++step) {
        Step(1);
        if (o->localScale.x > previous) pops.push_back(step);
        previous = o->localScale.x;
    }
    EXPECT_EQ(times.size(), 32u);
    EXPECT_EQ(pops, (std::vector<int>{33, 43, 53, 63}));
    Let({50, 30});
}

TEST_F(RepeatButtonTest, SpriteSwapButtonShowsItsDisabledSpritesWhileStillClickable) {
    auto* o = ImageBox("B", root, 10, 10, 80, 40);
    auto* image = o->GetComponent<Image>();
    image->SetSprite(Named("normal"));
    auto* iconImage = ImageBox("Icon", o, 0, 0, 20, 20)->GetComponent<Image>();
    auto* b = o->AddComponent<SpriteSwapButton>();
    b->transition = Transition::SpriteSwap;
    b->spriteState.pressed = Named("pressed");
    b->spriteState.disabled = Named("off");
    b->icon.Set(iconImage);
    b->normalIcon = Named("icon");
    b->disabledIcon = Named("icon-off");
    int clicks = 0;
    const auto sub = b->onClick.AddListener([&] { ++clicks; });
    Step(1);

    b->SetInteractableColor(false);
    Step(2);
    EXPECT_EQ(image->MainSprite()->name, "off");
    EXPECT_EQ(iconImage->MainSprite()->name, "icon-off");
    Hold({50, 30});
    EXPECT_EQ(image->MainSprite()->name, "off");  // pressing shows the disabled sprite too
    Let({50, 30});
    Move({300, 200});
    EXPECT_EQ(image->MainSprite()->name, "off");
    EXPECT_EQ(clicks, 1);

    b->SetInteractableColor(true);
    Step(1);
    EXPECT_EQ(image->MainSprite()->name, "normal");
    EXPECT_EQ(iconImage->MainSprite()->name, "icon");
    Hold({50, 30});
    EXPECT_EQ(image->MainSprite()->name, "pressed");
    Let({50, 30});
    EXPECT_EQ(clicks, 2);
}

TEST_F(RepeatButtonTest, SpriteSwapButtonWithoutADisabledSpriteLogsItsRouteAndWorks) {
    auto* parent = Box("Panel", root, 0, 0, 200, 200);
    auto* o = ImageBox("Buy", parent, 10, 10, 80, 40);
    auto* b = o->AddComponent<SpriteSwapButton>();
    int clicks = 0;
    const auto sub = b->onClick.AddListener([&] { ++clicks; });
    Step(1);
    EXPECT_EQ(capture->Count("SpriteSwapButton: Canvas/Panel/Buy => 未设置【disabledSprite】"), 1);
    Hold({50, 30});
    Let({50, 30});
    EXPECT_EQ(clicks, 1);
    EXPECT_GT(o->localScale.x, 1.05f);  // the default press feedback
}

}  // namespace
