/*
 * Steps skeleton animation tracks, particle systems and a spinning component through time and
 * compares the results with figures worked out by hand. Some tests call Update or Simulate
 * directly on a bare object. The others put the component on a scene object and let the fixture's
 * frame loop drive it, so start frames and time scale count too. Listeners record the events an
 * animation state raises, and one of them changes that state while it is being updated. Many steps
 * are 0.0625 s, a power of two that adds up without rounding, so a duration is reached on an exact
 * step.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/engine/ComponentRegistry.h"
#include "platform/media/Effects.h"
#include "platform/media/MediaTypes.h"
#include "platform/media/Skeleton.h"
#include "tests/support/EngineFixture.h"

using namespace platform;
using namespace platform::media;

namespace {

class Animation : public rztest::EngineTest {};

// Durations are in seconds. SetAnimation looks names up in this list and gives null for one that
// is not here. Each caller gets a state of its own with empty tracks.
AnimationState LogoState() {
    AnimationState s;
    s.animations = {{"idel-front", 1.0f}, {"idel", 2.0f}, {"blink", 0.5f}};
    return s;
}

TEST_F(Animation, CompletionRestartsLoopFromSetupPose) {
    Skeleton skeleton;
    skeleton.slots = {{"eye", "eye_open", {1, 1, 1, 1}, "eye_open", {1, 1, 1, 1}}};
    AnimationState state = LogoState();
    std::vector<std::string> completed, ended, started;
    const auto starting = state.onStart.AddListener([&](const TrackEntry& e) { started.push_back(e.animationName); });
    const auto ending = state.onEnd.AddListener([&](const TrackEntry& e) { ended.push_back(e.animationName); });
    // This runs inside Update, so the state has to stand having its tracks cleared and refilled by
    // its own completion event. ClearTracks raises the end of "idel-front", and SetAnimation then
    // finds an empty track, which is why that end is recorded once and not twice.
    const auto completing = state.onComplete.AddListener([&](const TrackEntry& e) {
        completed.push_back(e.animationName);
        if (e.animationName == "idel-front") {
            skeleton.SetSlotsToSetupPose();
            state.ClearTracks();
            state.SetAnimation(0, "idel", true);
        }
    });
    ASSERT_NE(state.SetAnimation(0, "idel-front", false), nullptr);
    // Moves the slot away from its setup attachment, so that finding "eye_open" later proves the
    // listener's reset ran.
    skeleton.FindSlot("eye")->attachment = "eye_closed";
    for (int i = 0; i < 15; ++i) state.Update(0.0625f);  // 0.9375 s
    EXPECT_TRUE(completed.empty());
    state.Update(0.0625f);
    EXPECT_EQ(completed, (std::vector<std::string>{"idel-front"}));
    EXPECT_EQ(skeleton.FindSlot("eye")->attachment, "eye_open");
    ASSERT_NE(state.GetCurrent(0), nullptr);
    EXPECT_EQ(state.GetCurrent(0)->animationName, "idel");
    EXPECT_TRUE(state.GetCurrent(0)->loop);
    // A looping entry completes on every pass but does not end: passes finish at 2 s and 4 s,
    // giving two more completions and no new entry in ended.
    for (int i = 0; i < 64; ++i) state.Update(0.0625f);  // 4 s of a 2 s loop
    EXPECT_EQ(completed, (std::vector<std::string>{"idel-front", "idel", "idel"}));
    EXPECT_EQ(ended, (std::vector<std::string>{"idel-front"}));
    EXPECT_EQ(started, (std::vector<std::string>{"idel-front", "idel"}));
    // A non-looping entry completes once and holds.
    state.SetAnimation(0, "blink", false);
    // 40 steps make 2.5 s, five times the length of "blink", so an entry that kept completing
    // would be counted more than once.
    for (int i = 0; i < 40; ++i) state.Update(0.0625f);
    EXPECT_EQ(std::count(completed.begin(), completed.end(), "blink"), 1);
    EXPECT_EQ(state.GetCurrent(0)->animationName, "blink");
    EXPECT_EQ(state.SetAnimation(0, "missing", true), nullptr);
}

TEST_F(Animation, QueuedEntriesFollowTheirPredecessor) {
    AnimationState state = LogoState();
    std::vector<std::string> started;
    const auto starting = state.onStart.AddListener([&](const TrackEntry& e) { started.push_back(e.animationName); });
    state.SetAnimation(1, "blink", false);
    // A positive delay counts from the start of the entry before it, so "idel" cuts "blink" off at
    // 0.25 s although it lasts 0.5 s. A delay of 0 waits for the predecessor's full duration
    // instead.
    state.AddAnimation(1, "idel", true, 0.25f);  // 0.25 s after blink began
    state.AddAnimation(1, "idel-front", false, 0);  // after idel's 2 s
    state.Update(0.125f);
    state.Update(0.125f);
    EXPECT_EQ(started, (std::vector<std::string>{"blink", "idel"}));
    state.Update(1.875f);
    EXPECT_EQ(state.GetCurrent(1)->animationName, "idel");
    // The track now stands at 2.375 s. "idel" began at 0.25 s and ran out at 2.25 s, and the 0.125
    // s left over must go to the next entry instead of being lost.
    state.Update(0.25f);
    EXPECT_EQ(state.GetCurrent(1)->animationName, "idel-front");
    EXPECT_NEAR(state.GetCurrent(1)->trackTime, 0.125f, 1e-5);
    EXPECT_EQ(state.GetCurrent(0), nullptr);
}

TEST_F(Animation, SkeletonGraphicRunsOnTheFrameLoop) {
    // The type names in the template are known only after registration, so this comes before
    // Instantiate.
    RegisterMediaTypes();
    const Json tree = Json::parse(R"({"name": "Logo", "components": [{"type": "Media.Skeleton", "fields": {
        "animations": [{"name": "idel-front", "duration": 0.5}, {"name": "idel", "duration": 1}],
        "slots": [{"name": "body", "attachment": "body"}], "startAnimation": "idel-front", "loop": false}}]})");
    SceneObject* logo = engine->Instantiate(tree);
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(capture->Count("Template:"), 0);
    auto* graphic = logo->GetComponent<SkeletonGraphic>();
    int completes = 0;
    const auto completing = graphic->state.onComplete.AddListener([&](const TrackEntry&) { ++completes; });
    Frames(31);  // started in the first frame, 0.5 s of stepping after it
    EXPECT_EQ(completes, 1);
    engine->SetTimeScale(0);
    graphic->state.SetAnimation(0, "idel", true);
    // Two seconds of frames would complete the 1 s loop twice if the graphic ran on real time.
    Frames(120);
    EXPECT_EQ(completes, 1);  // game time stands still
}

TEST_F(Animation, ParticlesEmitAtRateAndDieAfterLifetime) {
    SceneObject* o = engine->CreateObject("eff_Load_pre");
    auto* ps = o->AddComponent<ParticleSystem>();
    ps->rate = 20;
    ps->lifetime = 0.6f;
    ps->speed = 100;
    Frames(61);  // 1 s of emission after the start frame
    EXPECT_TRUE(ps->IsPlaying());
    // Births and deaths balance at rate times lifetime: 20 * 0.6 = 12 particles, give or take one
    // at the edges of a step.
    EXPECT_NEAR(ps->ParticleCount(), 12, 1);
    for (const auto& p : ps->Particles()) {
        EXPECT_LE(p.age, 0.6f);
        EXPECT_NEAR(p.position.Magnitude(), p.age * 100, 0.5f);
    }
    ps->Stop();
    // 40 frames are about 0.67 s, longer than the 0.6 s lifetime, so the last particle born before
    // Stop has died too.
    Frames(40);
    EXPECT_EQ(ps->ParticleCount(), 0);
    EXPECT_FALSE(ps->IsAlive());

    // Same seed, same particles.
    ParticleSystem a, b;
    a.Play();
    b.Play();
    for (int i = 0; i < 20; ++i) {
        a.Simulate(0.05f);
        b.Simulate(0.05f);
    }
    ASSERT_EQ(a.ParticleCount(), b.ParticleCount());
    EXPECT_EQ(a.Particles().back().position, b.Particles().back().position);
}

// A template rate past 2^24 particles a second once left the emission loop unable to pay off its debt
// (subtracting one from such a float changes nothing): the frame never ended.
TEST_F(Animation, HugeRatesAndCountsFromATemplateAreClampedAndEmitAtMostAFullSystemPerStep) {
    RegisterMediaTypes();
    // The huge lifetime keeps particles from dying during the test, so the count depends on the
    // rate and the cap alone.
    const Json tree = Json::parse(R"({"name": "Burst", "components": [{"type": "Media.ParticleSystem",
        "fields": {"rate": 1.1e9, "maxParticles": 2000000000, "lifetime": 1e30}}]})");
    SceneObject* o = engine->Instantiate(tree);
    ASSERT_NE(o, nullptr);
    auto* ps = o->GetComponent<ParticleSystem>();
    EXPECT_EQ(ps->rate, ParticleSystem::kMaxRate);
    EXPECT_EQ(ps->maxParticles, ParticleSystem::kMaxParticles);
    Frames(3);
    EXPECT_NEAR(ps->ParticleCount(), ParticleSystem::kMaxRate * 3 / 60, 1);
    Frames(60);
    EXPECT_EQ(ps->ParticleCount(), ParticleSystem::kMaxParticles);

    // Set in code (by the module, say), past every clamp: each step still ends, and the system stays
    // within both bounds (at most kMaxRate a second, at most kMaxParticles).
    struct Case { const char* what; float rate; int maxParticles; float seconds; int count; };
    // Huge but finite rates fill the system to its limit. A negative, NaN or infinite rate emits
    // nothing, and neither does a step that is NaN or infinite. The product of 3e38 and 3e38 no
    // longer fits a float, so the amount to emit must be bounded before it is turned into a count.
    const Case cases[] = {
        {"rate 1.1e9, one frame", 1.1e9f, 100, 1.0f / 60, 100},
        {"rate 3e38, a long step", 3e38f, 100, 3e38f, 100},
        {"rate and maxParticles past their caps", 1e9f, 2000000000, 2.0f, ParticleSystem::kMaxParticles},
        {"negative rate", -1e9f, 100, 1.0f, 0},
        {"NaN rate", std::nanf(""), 100, 1.0f, 0},
        {"infinite rate", INFINITY, 100, 1.0f / 60, 0},
        {"NaN step", 20, 100, std::nanf(""), 0},
        {"infinite step", 20, 100, INFINITY, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ParticleSystem system;
        system.rate = c.rate;
        system.maxParticles = c.maxParticles;
        system.lifetime = 1e30f;
        system.Play();
        system.Simulate(c.seconds);
        EXPECT_EQ(system.ParticleCount(), c.count);
        // A second step shows that a full system stays at its limit and that a bad value leaves
        // nothing behind to be emitted later.
        system.Simulate(c.seconds);
        EXPECT_EQ(system.ParticleCount(), c.count);
    }

    // Replacing the particles keeps the cap as well.
    ParticleSystem replaced;
    replaced.maxParticles = 2000000000;
    replaced.SetParticles(std::vector<Particle>(ParticleSystem::kMaxParticles + 5));
    EXPECT_EQ(replaced.ParticleCount(), ParticleSystem::kMaxParticles);
}

TEST_F(Animation, SpinTurnsAtItsRate) {
    SceneObject* o = engine->CreateObject("Spinner");
    o->AddComponent<Spin>()->degreesPerSecond = -360;
    // Four steps make 0.25 s, and -360 * 0.25 = -90 degrees.
    Frames(4, 0.0625f);  // the spinner turns from its first frame on
    EXPECT_NEAR(o->localRotation.ZDegrees(), -90, 1e-3);
}

}  // namespace
