/*
 * Checks easing curves and the tweens built on them: values, scales, colours and rotations that
 * move towards a target over time. A tween is made by a static call, shaped by chained setters and
 * then advanced by the frame loop, on game time or on real time. Running tweens sit in one list
 * shared by the whole process, so the counts also see what earlier steps of a test left running,
 * and endless tweens are killed by hand. Expected values come from the elapsed fraction of the
 * duration, mostly with linear easing so they can be worked out directly.
 */
#include <gtest/gtest.h>

#include "platform/media/Tween.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "tests/support/EngineFixture.h"

using namespace platform;
using namespace platform::media;

namespace {

// The step Frames takes when none is given. Expected values below are computed from it, so the two
// must stay equal.
constexpr float kFrame = 1.0f / 60.0f;

class Tweening : public rztest::EngineTest {};

TEST(Easing, CurvesHitTheirEndsAndShapes) {
    // Walks the enum by number up to InOutBounce, so a curve placed after that one would not be
    // covered here.
    for (int e = 0; e <= static_cast<int>(Ease::InOutBounce); ++e) {
        SCOPED_TRACE(e);
        EXPECT_FLOAT_EQ(Evaluate(static_cast<Ease>(e), 0), 0);
        EXPECT_FLOAT_EQ(Evaluate(static_cast<Ease>(e), 1), 1);
    }
    EXPECT_FLOAT_EQ(Evaluate(Ease::Linear, 0.25f), 0.25f);
    EXPECT_FLOAT_EQ(Evaluate(Ease::InQuad, 0.5f), 0.25f);
    EXPECT_FLOAT_EQ(Evaluate(Ease::OutCubic, 0.5f), 0.875f);
    EXPECT_NEAR(Evaluate(Ease::InOutSine, 0.5f), 0.5f, 1e-6);
    EXPECT_GT(Evaluate(Ease::OutBack, 0.7f), 1.0f);   // overshoots
    EXPECT_LT(Evaluate(Ease::InBack, 0.2f), 0.0f);    // pulls back first
    // The third argument sets how far the curve overshoots, and a larger one goes further than the
    // default.
    EXPECT_GT(Evaluate(Ease::OutBack, 0.7f, 3.0f), Evaluate(Ease::OutBack, 0.7f));
}

TEST_F(Tweening, OutBackPopOnRealTimeIgnoresTimeScaleZero) {
    SceneObject* panel = engine->CreateObject("Pop_Main");
    SceneObject* other = engine->CreateObject("Other");
    panel->localScale = {0.3f, 0.3f, 0.3f};
    other->localScale = {0.3f, 0.3f, 0.3f};
    int completed = 0;
    Tweens::ScaleTo(panel, 1.0f, 0.3f).SetEase(Ease::OutBack).SetRealTime().OnComplete([&] { ++completed; });
    Tweens::ScaleTo(other, 1.0f, 0.3f).SetEase(Ease::OutBack);  // game time
    engine->SetTimeScale(0);
    float peak = 0;
    // 0.3 s are 18 frames, so after 17 the tween is still short of its end.
    for (int i = 1; i <= 17; ++i) {
        Frames(1);
        peak = std::max(peak, panel->localScale.x);
    }
    EXPECT_EQ(completed, 0);
    EXPECT_GT(peak, 1.0f);  // the pop overshoots before settling
    EXPECT_NEAR(panel->localScale.x, 0.3f + 0.7f * Evaluate(Ease::OutBack, 17 * kFrame / 0.3f), 1e-4);
    // Two frames instead of one, because 18 float steps of 1/60 may add up to slightly less than
    // 0.3.
    Frames(2);
    EXPECT_EQ(completed, 1);
    EXPECT_FLOAT_EQ(panel->localScale.x, 1.0f);
    EXPECT_FLOAT_EQ(panel->localScale.y, 1.0f);
    EXPECT_FLOAT_EQ(other->localScale.x, 0.3f);  // game time stood still
    Frames(30);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(Tweens::CountOf(panel), 0);
    EXPECT_EQ(Tweens::CountOf(other), 1);
}

TEST_F(Tweening, LoopsRestartYoyoAndEndless) {
    // The value runs from 0 to 10 in one second. The field at is the time of the first look,
    // expected the value then, and final the resting value, with a negative one marking a tween
    // that does not end.
    struct Case { const char* what; int loops; LoopType type; float at; float expected; bool activeAfter; float final; };
    // Yoyo runs each second pass backwards: at 1.25 s it is a quarter of the way back, 10 - 2.5 =
    // 7.5. Two passes therefore rest at 0 and three at 10.
    const Case cases[] = {
        {"restart, mid second loop", 3, LoopType::Restart, 1.5f, 5.0f, true, 10.0f},
        {"yoyo, coming back", 2, LoopType::Yoyo, 1.25f, 7.5f, true, 0.0f},
        {"yoyo, odd count ends at the end", 3, LoopType::Yoyo, 2.5f, 5.0f, true, 10.0f},
        {"endless restart", -1, LoopType::Restart, 7.25f, 2.5f, true, -1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        float value = 0;
        int steps = 0, completes = 0;
        auto h = Tweens::FloatTo([&] { return value; }, [&](float v) { value = v; }, 10.0f, 1.0f)
                     .SetEase(Ease::Linear)
                     .SetLoops(c.loops, c.type)
                     .OnStepComplete([&] { ++steps; })
                     .OnComplete([&] { ++completes; });
        const int frames = static_cast<int>(std::lround(c.at / 0.0625f));
        Frames(frames, 0.0625f);
        EXPECT_NEAR(value, c.expected, 1e-3);
        EXPECT_EQ(h.IsActive(), c.activeAfter);
        // One step callback for each finished pass, so 7.25 s give 7. The cast drops the
        // unfinished pass.
        EXPECT_EQ(steps, static_cast<int>(c.at));
        Frames(64, 0.0625f);  // 4 more seconds
        if (c.final >= 0) {
            EXPECT_FALSE(h.IsActive());
            EXPECT_FLOAT_EQ(value, c.final);
            EXPECT_EQ(completes, 1);
        } else {
            EXPECT_TRUE(h.IsActive());
            EXPECT_EQ(completes, 0);
            h.Kill();
        }
    }
}

// An endless tween of a tiny duration passes any int of loops within a frame: the loop count was once
// converted from infinity (undefined), and each step must still land inside the range.
TEST_F(Tweening, EndlessTweensOfATinyDurationStayWithinTheirRange) {
    struct Case { const char* what; float duration; float step; LoopType type; };
    // A frame divided by 1e-45 is beyond the largest float, and 3e38 passes of one second fit a
    // float but no int. Both ways a pass count can overflow are covered.
    const Case cases[] = {
        {"smallest duration there is", 1e-45f, kFrame, LoopType::Restart},
        {"yoyo, smallest duration", 1e-45f, kFrame, LoopType::Yoyo},
        {"a long frame", 1e-30f, 3e38f, LoopType::Restart},
        {"a second", 1.0f, 3e38f, LoopType::Yoyo},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting at -1 makes the range -1 to 10, so both bounds below mean something.
        float value = -1;
        int steps = 0;
        auto h = Tweens::FloatTo([&] { return value; }, [&](float v) { value = v; }, 10.0f, c.duration)
                     .SetEase(Ease::Linear)
                     .SetLoops(-1, c.type)
                     .OnStepComplete([&] { ++steps; });
        Frames(1);  // a tween runs from the frame after the one that made it
        // Then stepped on the tweens alone: the frame loop's host never takes a frame of 3e38 seconds.
        for (int i = 0; i < 3; ++i) Tweens::Update(c.step, c.step);
        EXPECT_TRUE(h.IsActive());
        EXPECT_GE(value, -1.0f);
        EXPECT_LE(value, 10.0f);
        EXPECT_GE(steps, 1);
        h.Kill();
    }
}

TEST_F(Tweening, KillWithAndWithoutCompleting) {
    SceneObject* o = engine->CreateObject("Box");
    auto* g = o->AddComponent<ui::Image>();
    g->color = {1, 1, 1, 1};
    int completes = 0, kills = 0;
    auto fade = Tweens::FadeTo(g, 0.0f, 1.0f).SetEase(Ease::Linear).OnComplete([&] { ++completes; }).OnKill([&] { ++kills; });
    // The alpha falls from 1 to 0 in one second, so 0.0625 is left after 0.9375 s. Kill(false)
    // must leave it there, run the kill callback and skip the completion callback.
    Frames(15, 0.0625f);  // 0.9375 s: nearly there
    fade.Kill(false);
    EXPECT_NEAR(g->color.a, 0.0625f, 1e-4);
    EXPECT_EQ(completes, 0);
    EXPECT_EQ(kills, 1);
    Frames(10, 0.0625f);
    EXPECT_NEAR(g->color.a, 0.0625f, 1e-4);

    auto colour = Tweens::ColorTo(g, {0, 0.5f, 1, 1}, 2.0f).SetEase(Ease::Linear).OnComplete([&] { ++completes; });
    Frames(16, 0.0625f);  // half way
    EXPECT_NEAR(g->color.g, 0.75f, 1e-4);
    // The returned count of 1 also shows that the fade killed earlier is no longer listed for this
    // target.
    EXPECT_EQ(Tweens::Kill(g, true), 1);  // complete: jump to the end, callback once
    EXPECT_EQ(g->color, (Color{0, 0.5f, 1, 1}));
    EXPECT_EQ(completes, 1);
    // The handle outlives its tween, and completing it again must do nothing.
    colour.Complete();
    EXPECT_EQ(completes, 1);

    // A tween whose target is destroyed dies quietly.
    Tweens::ScaleTo(o, 2.0f, 1.0f).OnComplete([&] { ++completes; });
    engine->Destroy(o);
    // Half a second is less than the tween's duration, so the list is empty because the target
    // went, not because the tween finished.
    Frames(30);
    EXPECT_EQ(Tweens::ActiveCount(), 0);
    EXPECT_EQ(completes, 1);
}

TEST_F(Tweening, DelayFromAndStartReadAfterTheDelay) {
    float value = 2;
    Tweens::FloatTo([&] { return value; }, [&](float v) { value = v; }, 10.0f, 1.0f).SetEase(Ease::Linear).SetDelay(0.5f);
    Frames(4, 0.0625f);
    EXPECT_FLOAT_EQ(value, 2);
    value = 6;  // changed during the delay: the tween starts from here
    Frames(12, 0.0625f);  // 0.5 s of delay gone, 0.5 s of tween
    // Halfway from 6 to 10 is 8. Had the start been read when the tween was made, halfway from 2
    // to 10 would give 6.
    EXPECT_NEAR(value, 8, 1e-4);

    SceneObject* o = engine->CreateObject("Badge");
    o->localScale = {1, 1, 1};
    Tweens::ScaleTo(o, 0.0f, 1.0f).SetEase(Ease::Linear).From();  // jumps to 0 at once, grows back to 1
    EXPECT_FLOAT_EQ(o->localScale.x, 0);
    Frames(8, 0.0625f);
    EXPECT_NEAR(o->localScale.x, 0.5f, 1e-4);
    Frames(8, 0.0625f);
    EXPECT_FLOAT_EQ(o->localScale.x, 1);
}

TEST_F(Tweening, TweensOfAnEarlierEngineAreDropped) {
    float value = 0;
    // Both captured values outlive the engine change, so a stale tween that still ran would show
    // up as a change of value.
    Tweens::FloatTo([&] { return value; }, [&](float v) { value = v; }, 1.0f, 10.0f);
    Frames(1);
    StartEngine();  // a new process: the old tweens must not run (their targets are gone)
    float other = 0;
    Tweens::FloatTo([&] { return other; }, [&](float v) { other = v; }, 1.0f, 1.0f).SetEase(Ease::Linear);
    EXPECT_EQ(Tweens::ActiveCount(), 1);
    const float before = value;
    Frames(30);
    EXPECT_FLOAT_EQ(value, before);
    EXPECT_NEAR(other, 0.5f, 1e-3);
}

}  // namespace

namespace {

TEST_F(Tweening, ShakesStayWithinTheirStrengthAndEndOnTheStartScale) {
    struct Case {
        float strength;
        int vibrato;
        bool fadeOut;
    };
    const Case cases[] = {{0.1f, 10, false}, {0.1f, 10, true}, {0.5f, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.strength << " " << c.vibrato << " " << c.fadeOut);
        SceneObject* o = engine->CreateObject("Shaken");
        o->localScale = {2, 2, 2};
        // The shake lasts one second around a resting scale of 2, and strength is the furthest it
        // may swing from there.
        Tweens::ShakeScale(o, 1, c.strength, c.vibrato, 0, c.fadeOut);
        float hi = 2, late = 0;
        for (int i = 0; i < 59; ++i) {
            Frames(1);
            hi = std::max(hi, o->localScale.x);
            // Looks only at the last frames before the end, where a fading shake must have dropped
            // below 30% of its strength.
            if (i > 50) late = std::max(late, std::fabs(o->localScale.y - 2));
        }
        EXPECT_LE(hi, 2 + c.strength + 1e-5f);
        EXPECT_GT(hi, 2 + c.strength * 0.5f);
        if (c.fadeOut) {
            EXPECT_LT(late, c.strength * 0.3f);
        }
        // Passes the one-second mark. The scale is compared exactly, so the tween has to write the
        // start scale back and not merely come close to it.
        Frames(2);
        EXPECT_EQ(o->localScale, (Vec3{2, 2, 2}));
        EXPECT_EQ(Tweens::CountOf(o), 0);
    }
}

TEST_F(Tweening, LocalRotationsTurnTheShortWay) {
    SceneObject* o = engine->CreateObject("Turned");
    o->localRotation = Quat::AroundY(-170);
    Tweens::LocalRotateTo(o, Quat::AroundY(170), 1).SetEase(Ease::Linear);
    // From -170 to 170 is 20 degrees through 180 but 340 through 0. One frame turns a third of a
    // degree, so the extra frame stays within the tolerance of 1.
    Frames(31);  // half way: through 180, not through 0
    EXPECT_LT(Quat::Angle(o->localRotation, Quat::AroundY(180)), 1);
    Frames(30);
    EXPECT_LT(Quat::Angle(o->localRotation, Quat::AroundY(170)), 1e-2);
}

}  // namespace
