// The motion and effect widgets on the virtual clock: the fly-to-target effect's phases and departure
// schedule, the slide show, the bobbing, the pop-in and the spinners.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "platform/engine/SceneObject.h"
#include "platform/media/Effects.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/UiRect.h"
#include "shell/ui/motion/MotionWidgets.h"
#include "shell/ui/motion/ParticleMovement.h"
#include "tests/support/EngineFixture.h"

using namespace platform;
using Redizad::ParticleMovement;

namespace {

using Arrival = std::pair<int, bool>;

// The target is the Counter object. Reward carries the movement and an emitter, and its child
// Coins holds the particles that fly. Tests place particles with Emit, call Play, step the clock
// and then read the recorded arrivals.
class ParticleMovementTest : public rztest::EngineTest {
protected:
    // Everything is wired before the single frame at the end, so a test calls Play on components
    // that have already lived through one frame.
    void SetUp() override {
        EngineTest::SetUp();
        target = engine->CreateObject("Counter");
        target->localPosition = {500, 300, 0};
        auto* effect = engine->CreateObject("Reward");
        effect->AddComponent<media::ParticleSystem>()->playOnAwake = false;
        movement = effect->AddComponent<ParticleMovement>();
        move = engine->CreateObject("Coins", effect)->AddComponent<media::ParticleSystem>();
        move->playOnAwake = false;
        // With no emission and no play on awake, the system holds just what Emit puts there, which
        // keeps the indexes and counts predictable.
        move->rate = 0;
        movement->movePrticles.Set(move);
        // Records the particle's index and whether this arrival ended the effect, in the order
        // reported.
        movement->OnArrivePoint = [this](int id, bool end) { arrivals.push_back({id, end}); };
        Frames(1);
    }
    // `count` resting particles at the emitter, far from the target.
    void Emit(int count) {
        std::vector<media::Particle> list(count);
        // A lifetime of 1000 s outlasts every run here, so a particle that disappears was removed
        // by the movement and did not expire.
        for (auto& p : list) p.lifetime = 1000;
        move->SetParticles(list);
    }
    // Works because particles start at x = 0 and the target lies at x = 500, so the first step
    // towards it changes x. The checked at() throws if the particle is already gone, so call this
    // before arrivals remove it.
    bool Moved(int i) const { return move->Particles().at(i).position.x != 0; }

    SceneObject* target = nullptr;
    ParticleMovement* movement = nullptr;
    media::ParticleSystem* move = nullptr;
    std::vector<Arrival> arrivals;
};

// With nothing to fly there is still one report, index 0 with the end flag set, so a caller
// waiting for the end is not left hanging.
TEST_F(ParticleMovementTest, WithNoParticlesItEndsInTheFirstFrameAfterTheFloat) {
    EXPECT_FALSE(movement->isPlaying());
    movement->Play(target, false);
    EXPECT_EQ(movement->Status, 1);
    Frames(3, 0.25f);  // 0.75 s of the 1 s float
    EXPECT_TRUE(arrivals.empty());
    EXPECT_TRUE(movement->isPlaying());
    Frames(1, 0.25f);
    EXPECT_EQ(arrivals, (std::vector<Arrival>{{0, true}}));
    EXPECT_FALSE(movement->isPlaying());
    // Two more seconds would expose a second report.
    Frames(8, 0.25f);
    EXPECT_EQ(arrivals.size(), 1u) << "the end is reported once";
}

// The float of 0.5 s is 16 frames of 1/32 s. Fifteen are run first, so frame 1 of the loop is the
// one that ends the float and releases particle 2. Particles 1 and 0 follow at frames 5 and 9,
// four frames apart each time.
TEST_F(ParticleMovementTest, TheLastParticleLeavesFirstAndTheOthersFollowIntervalTimeApart) {
    movement->stayTime = 0.5f;
    movement->intervalTime = 0.125f;  // exact on a 1/32 s clock
    Emit(3);
    movement->Play(target, false);
    Frames(15, 1.0f / 32);  // the float, up to its last frame
    EXPECT_EQ(movement->Status, 1);
    std::vector<int> departedAt(3, -1);
    for (int frame = 1; frame <= 12; ++frame) {
        Frames(1, 1.0f / 32);
        for (int i = 0; i < 3; ++i) {
            // The test for a negative value keeps the first frame in which a particle is seen away
            // from its start; later frames would otherwise overwrite it.
            if (departedAt[i] < 0 && Moved(i)) departedAt[i] = frame;
        }
    }
    EXPECT_EQ(movement->Status, 2);
    EXPECT_EQ(departedAt, (std::vector<int>{9, 5, 1})) << "0.125 s (four frames) between departures";

    // The limit of 600 frames turns an effect that never ends into a failed assertion instead of
    // an endless loop.
    ASSERT_TRUE(engine->RunUntil([&] { return !movement->isPlaying(); }, 600, 1.0f / 32));
    Frames(4, 1.0f / 32);
    // Arrivals follow the order of departure, so index 0 comes last and is the one that carries
    // the end flag. The four extra frames before this would reveal any late report.
    EXPECT_EQ(arrivals, (std::vector<Arrival>{{2, false}, {1, false}, {0, true}}));
    EXPECT_EQ(move->ParticleCount(), 0);
}

// Play is a no-op in both running states, floating (1) and travelling (2), and each is tried with
// a different target.
TEST_F(ParticleMovementTest, PlayWhileRunningChangesNeitherTargetNorSchedule) {
    Emit(2);
    movement->speed = 2;
    movement->Play(target, false);
    // This is a copy, so a schedule rebuilt by the second Play would show up as a difference.
    const auto schedule = movement->startTimes;
    Frames(6, 0.1f);
    auto* other = engine->CreateObject("Elsewhere");
    // Changed before the second Play so that a rebuilt schedule could not happen to equal the
    // copy.
    movement->intervalTime = 0.5f;
    movement->Play(other, true);  // floating: ignored
    EXPECT_EQ(movement->moveTarget.Get(), target);
    EXPECT_FALSE(movement->usePos);
    EXPECT_EQ(movement->startTimes, schedule);
    // Six frames of 0.1 s have used 0.6 s of the 1 s float, which leaves 0.4 s. A restarted float
    // would show 1 s again.
    EXPECT_NEAR(movement->waitTime, 0.4f, 1e-5f) << "the float goes on";
    // Brings the total to 1.1 s, just past the float, so the effect is now travelling.
    Frames(5, 0.1f);
    ASSERT_EQ(movement->Status, 2);
    movement->Play(other, true);  // travelling: ignored
    EXPECT_EQ(movement->moveTarget.Get(), target);
    ASSERT_TRUE(engine->RunUntil([&] { return !movement->isPlaying(); }, 600, 0.05f));
    EXPECT_EQ(arrivals.back(), (Arrival{0, true}));
    EXPECT_TRUE(move->Particles().empty());
}

// The schedule is sized by the larger of the two limits: particleCount is 2 and maxParticles is 5,
// so there are five start times and all five particles arrive.
TEST_F(ParticleMovementTest, TheScheduleCoversEveryParticleTheSystemCanHold) {
    movement->particleCount = 2;
    move->maxParticles = 5;
    // Without a float the departures begin at once, so the three short frames at the end are
    // enough to see particle 4 move.
    movement->stayTime = 0;
    Emit(5);
    movement->Play(target, false);
    ASSERT_EQ(movement->startTimes.size(), 5u);
    ASSERT_TRUE(engine->RunUntil([&] { return !movement->isPlaying(); }, 600, 0.05f));
    EXPECT_EQ(arrivals.size(), 5u);
    EXPECT_EQ(arrivals.back(), (Arrival{0, true}));

    // A system allowed more particles after Play: those past the schedule stay where they are.
    arrivals.clear();
    move->maxParticles = 3;
    Emit(3);
    movement->Play(target, false);
    ASSERT_EQ(movement->startTimes.size(), 3u);
    // The schedule keeps the three entries made by Play. Departures count from the last particle,
    // so 4, 3 and 2 use those entries, while 1 and 0 have none and must stay put.
    move->maxParticles = 5;
    Emit(5);
    Frames(3, 0.05f);
    EXPECT_FALSE(Moved(0));
    EXPECT_FALSE(Moved(1));
    EXPECT_TRUE(Moved(4));
}

// Having no particle system is different from having an empty one: the empty one ends after the
// float, while here ten seconds pass with neither an end nor a report.
TEST_F(ParticleMovementTest, WithoutMovingParticlesItNeverEnds) {
    movement->movePrticles.Set(nullptr);
    movement->Play(target, true);
    Frames(40, 0.25f);
    EXPECT_TRUE(movement->isPlaying());
    EXPECT_TRUE(arrivals.empty());
}

// SetUp turned playOnAwake off, so reactivating the object would not start the emitter by itself;
// Play has to do both.
TEST_F(ParticleMovementTest, PlayRestartsTheEmitter) {
    auto* emitter = movement->Owner().GetComponent<media::ParticleSystem>();
    emitter->Owner().SetActive(false);
    movement->Play(target, false);
    EXPECT_TRUE(emitter->Owner().ActiveSelf());
    EXPECT_TRUE(emitter->IsPlaying());
}

class MotionTest : public rztest::EngineTest {};

// Eight readings, one per second, cover a full round of three sprites and the wrap back to the
// first. The slides run on their default interval.
TEST_F(MotionTest, TheSlideShowShowsEachSpriteInTurnEveryInterval) {
    auto* o = engine->CreateObject("Slides");
    o->AddComponent<ui::UiRect>();
    auto* image = o->AddComponent<ui::Image>();
    auto* slides = o->AddComponent<Redizad::ImageScroller>();
    // The sprites have a name and no texture, since the test identifies a slide by name alone.
    for (const char* name : {"a", "b", "c"}) slides->sprites.push_back(Sprite{name, nullptr, {}});
    std::string shown;
    float faintest = 1;
    for (int second = 0; second < 8; ++second) {
        for (int frame = 0; frame < 4; ++frame) {
            Frames(1, 0.25f);
            // Sampled in every frame and not once a second, because the image is fully transparent
            // only around the moment of a change.
            faintest = std::min(faintest, image->color.a);
        }
        shown += image->MainSprite() ? image->MainSprite()->name : "-";
    }
    // Read at the end of each second: a slide changes when its fade-out ends (2.75 s, 4.75 s, 6.75 s).
    EXPECT_EQ(shown, "aabbccaa");
    EXPECT_EQ(faintest, 0) << "each change happens fully faded out";
    EXPECT_NEAR(image->color.a, 1.0f, 1e-4f);

    auto* empty = engine->CreateObject("Empty");
    empty->AddComponent<ui::Image>();
    empty->AddComponent<Redizad::ImageScroller>();
    // Three seconds reach past 2.75 s, the time at which the filled show makes its first change.
    Frames(12, 0.25f);  // nothing to show, nothing breaks
}

// The offset is the starting phase, somewhere from -1 to 1, so the test may not assume where the
// bob begins. It runs for 15 s and looks at the extremes instead.
TEST_F(MotionTest, TheFloatingElementStaysWithinItsHeight) {
    auto* o = engine->CreateObject("Badge");
    auto* rect = o->AddComponent<ui::UiRect>();
    // Placed before the component is added; this position is the centre of the bob, and x must
    // stay untouched.
    rect->SetAnchoredPosition({40, 100});
    auto* anim = o->AddComponent<Redizad::UIFloatAnim>();
    EXPECT_GE(anim->offset, -1.0f);
    EXPECT_LE(anim->offset, 1.0f);
    float low = 100, high = 100;
    for (int i = 0; i < 300; ++i) {
        Frames(1, 0.05f);
        const Vec2 p = rect->AnchoredPosition();
        EXPECT_EQ(p.x, 40);
        low = std::min(low, p.y);
        high = std::max(high, p.y);
    }
    // The default height allows 6 units either side of 100, hence 94 and 106.
    EXPECT_GE(low, 94 - 1e-3f);
    EXPECT_LE(high, 106 + 1e-3f);
    // The full swing is 12. The slightly lower bound allows for frames that fall just beside a
    // peak.
    EXPECT_GT(high - low, 11.5f) << "it does bob the whole way";
}

// Adding the component already hides the object by scaling it to 0. With the default values it
// waits 1 s and then pops in over 0.3 s, and each enable starts this again.
TEST_F(MotionTest, CommonAnimPopsInAfterItsDelayEachTimeItIsEnabled) {
    auto* o = engine->CreateObject("Panel");
    auto* anim = o->AddComponent<Redizad::CommonAnim>();
    EXPECT_EQ(o->localScale.x, 0);
    Frames(4, 0.25f);
    EXPECT_EQ(o->localScale.x, 0) << "still waiting at 1 s";
    Frames(1, 0.3f);
    EXPECT_NEAR(o->localScale.x, 1.0f, 1e-4f);
    EXPECT_NEAR(o->localScale.y, 1.0f, 1e-4f);

    Frames(2, 0.25f);
    o->SetActive(false);
    o->SetActive(true);
    EXPECT_EQ(o->localScale.x, 0) << "a re-enable pops in again";
    Frames(4, 0.25f);
    // 0.15 s is half of the pop, where the out-back curve is above its end value. The test leaves
    // the pop unfinished here on purpose for the next step.
    Frames(1, 0.15f);
    EXPECT_GT(o->localScale.x, 1.0f) << "out-back overshoots half way";

    // Without a delay the object appears at full scale at once, with no pop. The half-finished pop
    // from above must end with the disable, or it would keep changing the scale during the next
    // 2.5 s.
    anim->delayShow = 0;
    o->SetActive(false);
    o->SetActive(true);
    EXPECT_EQ(o->localScale.x, 1);
    Frames(10, 0.25f);
    EXPECT_EQ(o->localScale.x, 1) << "the earlier pop was stopped";
}

// Four frames of 0.125 s make half a second, so each result is half of the rate per second.
TEST_F(MotionTest, SpinnersTurnAtTheirRates) {
    auto* image = engine->CreateObject("Wheel");
    image->AddComponent<Redizad::ImageSpiner>();
    auto* spinner = engine->CreateObject("Cube")->AddComponent<Redizad::Spinner>();
    spinner->EulersPerSecond = {90, 0, 0};
    auto* turner = engine->CreateObject("Dial")->AddComponent<Redizad::Spinner>();
    turner->EulersPerSecond = {0, 0, 45};
    Frames(4, 0.125f);
    // The default speed turns the image by -200 degrees a second about z, which gives -100 here.
    EXPECT_NEAR(image->localRotation.ZDegrees(), -100.0f, 1e-3f);
    const Quat q = spinner->Owner().localRotation;
    // A quaternion stores the half angle: 90 degrees a second for 0.5 s is 45 degrees, so x is the
    // sine of 22.5 degrees, pi / 8.
    EXPECT_NEAR(q.x, std::sin(3.14159265f / 8), 1e-4f) << "45 degrees about x";
    EXPECT_NEAR(q.w, std::cos(3.14159265f / 8), 1e-4f);
    EXPECT_NEAR(turner->Owner().localRotation.ZDegrees(), 22.5f, 1e-3f);
}

// The callbacks run inside the calls, since the list is compared with no frame in between. Exactly
// two entries also show that the early call was dropped and not kept for later, and that the frame
// in between reported nothing.
TEST_F(MotionTest, TheBounderReportsOnlyWhenItsOperationsAreCalled) {
    auto* o = engine->CreateObject("Bounder");
    o->AddComponent<ui::UiRect>();
    auto* bounder = o->AddComponent<Redizad::UIBounder>();
    bounder->OnPointerEnter();  // no listeners yet: skipped
    std::vector<std::string> got;
    bounder->OnPointerEnterCall = [&] { got.push_back("enter"); };
    bounder->OnPointerExitCall = [&] { got.push_back("exit"); };
    Frames(1);
    bounder->OnPointerEnter();
    bounder->OnPointerExit();
    EXPECT_EQ(got, (std::vector<std::string>{"enter", "exit"}));
    EXPECT_TRUE(bounder->rtf);
}

}  // namespace
