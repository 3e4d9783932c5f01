// The skeletal animation controllers on the virtual clock: the frozen first frame, the sequence, the
// restart on re-enable (with no second delayed start left behind), and fades on real time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/Scene3D.h"
#include "platform/engine/SceneObject.h"
#include "platform/media/Animator.h"
#include "platform/media/Skeleton.h"
#include "platform/ui/UiRect.h"
#include "shell/ui/skeletal/SkeletalControllers.h"
#include "tests/support/EngineFixture.h"

using namespace platform;
using Redizad::SkeletonAnimatorController;
using Redizad::UISkeletonController;

namespace {

// A power of two, so sums of steps carry no rounding error and a delay ends on a predictable
// frame.
constexpr float kDt = 0.125f;  // exact steps: 0.5 s is four frames

// A hero with a one-second intro and a half-second idle loop, played in that order after a delay
// of 0.5 s. Nothing starts until the first frame runs, so a test can still change the controller's
// settings after SetUp.
class UISkeletonTest : public rztest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        object = engine->CreateObject("Hero");
        object->AddComponent<ui::UiRect>();
        graphic = object->AddComponent<media::SkeletonGraphic>();
        graphic->state.animations = {{"intro", 1.0f}, {"idle", 0.5f}};
        // One slot whose current and setup attachments are both "open"; a test changes the current
        // one to see whether the setup pose is restored.
        graphic->skeleton.slots = {{"eye", "open", {}, "open", {}}};
        controller = object->AddComponent<UISkeletonController>();
        controller->startDelay = 0.5f;
        controller->animations = {{"intro", false}, {"idle", true}};
        // Records each completed play-through by name, loops included, in the order reported.
        completions = graphic->state.onComplete.AddListener([this](const media::TrackEntry& e) { completed.push_back(e.animationName); });
    }
    const media::TrackEntry* Current() const { return graphic->state.GetCurrent(0); }
    // Gives an empty string when the track has no entry, so comparisons need no null check.
    std::string Playing() const { return Current() ? Current()->animationName : ""; }

    SceneObject* object = nullptr;
    media::SkeletonGraphic* graphic = nullptr;
    UISkeletonController* controller = nullptr;
    std::vector<std::string> completed;
    // Declared after the list its listener writes to, and therefore destroyed before it.
    Subscription completions;
};

// The phases in frames of 0.125 s: one to start, four for the delay, eight for the one-second
// intro and twelve for three half-second idle loops.
TEST_F(UISkeletonTest, TheIntroWaitsFrozenThenPlaysOnceAndTheLoopRunsOn) {
    Frames(1, kDt);  // starts: the intro frozen on its first frame
    ASSERT_EQ(Playing(), "intro");
    EXPECT_EQ(Current()->timeScale, 0);
    EXPECT_TRUE(controller->inited);
    Frames(3, kDt);
    EXPECT_EQ(Current()->trackTime, 0) << "frozen for the whole delay";
    Frames(1, kDt);  // the delayed start
    EXPECT_EQ(Current()->timeScale, 1);
    Frames(8, kDt);  // the one play-through of the intro
    EXPECT_EQ(Playing(), "idle");
    EXPECT_EQ(completed, (std::vector<std::string>{"intro"}));
    // Keeping the pointer shows that the very same entry goes on looping; a restarted idle would
    // have the same name but be another entry.
    const media::TrackEntry* idle = Current();
    Frames(12, kDt);  // three idle loops: each completion finds the sequence exhausted
    EXPECT_EQ(Current(), idle) << "idle keeps running";
    EXPECT_EQ(completed, (std::vector<std::string>{"intro", "idle", "idle", "idle"}));
    // The index rises by one on each completion, once for the intro and three times for idle, so
    // it runs past the two-entry list. Code that uses it must check the range before indexing.
    EXPECT_EQ(controller->animationIdx, 4);
    EXPECT_TRUE(Current()->loop);
}

// The controller starts on the first frame, so its first delay would end on the fifth. The object
// is switched off after three frames and on again after the fourth, which moves the end of the
// delay to the eighth.
TEST_F(UISkeletonTest, AReEnableInsideTheDelayRestartsItAndLeavesOneDelayedStart) {
    Frames(3, kDt);  // 0.25 s into the delay
    object->SetActive(false);
    Frames(1, kDt);
    object->SetActive(true);  // restarts: frozen again, the delay from now
    EXPECT_TRUE(controller->IsInvoking("DelayStartPlay"));
    // This reaches the sixth frame: a start left over from the first delay would have set the time
    // scale to 1 by now.
    Frames(2, kDt);  // past the first delay's end
    ASSERT_EQ(Playing(), "intro");
    EXPECT_EQ(Current()->timeScale, 0) << "the first delayed start was withdrawn";
    // Four frames after the re-enable, its own delay of 0.5 s is over.
    Frames(2, kDt);
    EXPECT_EQ(Current()->timeScale, 1);
    EXPECT_FALSE(controller->IsInvoking("DelayStartPlay"));
}

TEST_F(UISkeletonTest, AReEnableRestartsAtTheIntroWithAFadeIn) {
    // Thirteen frames cover the start, the delay and the intro, so idle is well under way.
    Frames(20, kDt);
    ASSERT_EQ(Playing(), "idle");
    EXPECT_NEAR(graphic->color.a, 1, 1e-5f);
    // Moves the slot away from its setup pose, so that finding "open" again proves a reset took
    // place.
    graphic->skeleton.slots[0].attachment = "closed";
    controller->delaySlotsToSetupPose = true;
    object->SetActive(false);
    // No frame runs before the next checks: the restart, the pose reset and the zero alpha all
    // happen inside this call.
    object->SetActive(true);
    EXPECT_EQ(Playing(), "intro");
    EXPECT_EQ(controller->animationIdx, 0);
    EXPECT_EQ(graphic->skeleton.slots[0].attachment, "open") << "the setup pose before the frozen frame";
    EXPECT_EQ(graphic->color.a, 0);
    // Half of the 0.3 s fade. The out-quad curve gives 1 - (1 - 0.5)^2 = 0.75.
    Frames(1, 0.15f);
    EXPECT_NEAR(graphic->color.a, 0.75f, 1e-4f) << "half way along the out-quad curve";
    Frames(1, 0.15f);
    EXPECT_NEAR(graphic->color.a, 1, 1e-5f);
}

TEST_F(UISkeletonTest, FadesRunOnRealTimeAndAlphaTimeZeroTurnsThemOff) {
    Frames(2, kDt);
    // Stops game time. A fade driven by the scaled clock would never move from here.
    engine->SetTimeScale(0);
    controller->DoFadeOut();
    // The fade-out starts at full alpha and changes it only as frames pass.
    EXPECT_EQ(graphic->color.a, 1);
    Frames(4, 0.1f);
    EXPECT_NEAR(graphic->color.a, 0, 1e-5f) << "paused game, fade done in 0.3 s";

    engine->SetTimeScale(1);
    controller->alphaTime = 0;
    // A value that neither fade would end on, so any effect of the two calls would show.
    graphic->color.a = 0.25f;
    controller->DoFadeIn();
    controller->DoFadeOut();
    Frames(4, 0.1f);
    EXPECT_EQ(graphic->color.a, 0.25f);
}

TEST_F(UISkeletonTest, ANoDelaySequenceStartsAtOnceAndAnEmptyOnePlaysNothing) {
    controller->startDelay = 0;
    controller->slotsToSetupPose = true;
    Frames(1, kDt);
    EXPECT_EQ(Playing(), "intro");
    // Without a delay there is no frozen phase: the first frame already runs at normal speed.
    EXPECT_EQ(Current()->timeScale, 1);

    controller->animations.clear();
    object->SetActive(false);
    object->SetActive(true);
    // The entry seen here is the one left from before the list was emptied.
    EXPECT_EQ(Playing(), "intro") << "an empty list plays nothing and changes nothing";
    controller->startDelay = 0.5f;
    object->SetActive(false);
    object->SetActive(true);
    // The complaint belongs to the pairing of a delay with an empty list; the re-enable without a
    // delay above added none.
    EXPECT_EQ(capture->Count("a start delay needs at least one animation"), 1);
    // One second, twice the delay, so a start scheduled in spite of the empty list would fire
    // within the test.
    Frames(8, kDt);
}

// Two renderers use one material by name, but only the first object has a controller. Whatever a
// fade does to the twin therefore reaches it through the material.
class SkeletonAnimatorTest : public rztest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        object = engine->CreateObject("Dragon");
        animator = object->AddComponent<media::Animator>();
        animator->AddState("idle", 1, true);
        animator->AddState("show", 2);
        renderer = object->AddComponent<MeshRenderer>();
        renderer->sharedMaterial = Material::Shared("dragon-skin");
        twin = engine->CreateObject("Twin")->AddComponent<MeshRenderer>();
        twin->sharedMaterial = Material::Shared("dragon-skin");
        controller = object->AddComponent<SkeletonAnimatorController>();
        // This state is not the one the animator begins in, so a test can tell whether the
        // controller or the animator chose it.
        controller->startAnim = "show";
    }
    SceneObject* object = nullptr;
    media::Animator* animator = nullptr;
    MeshRenderer* renderer = nullptr;
    MeshRenderer* twin = nullptr;
    SkeletonAnimatorController* controller = nullptr;
};

// The first start leaves the animator alone; only a re-enable plays the configured state and fades
// it in.
TEST_F(SkeletonAnimatorTest, ItPlaysNothingAtStartAndRestartsItsStateWithAFadeOnReEnable) {
    // The colour lives in the shared material, not in this fixture, so it is set to a known value
    // before any fade is measured.
    renderer->sharedMaterial->color = {1, 1, 1, 1};
    Frames(3, kDt);
    EXPECT_TRUE(animator->IsInState("idle")) << "the default state runs";
    EXPECT_TRUE(controller->inited);
    object->SetActive(false);
    object->SetActive(true);
    EXPECT_EQ(renderer->sharedMaterial->color.a, 0);
    Frames(1, 0.15f);
    EXPECT_TRUE(animator->IsInState("show"));
    // The frame that switches to the state leaves its time at 0, although the fade has already
    // advanced by 0.15 s.
    EXPECT_EQ(animator->GetCurrentAnimatorStateInfo().normalizedTime, 0);
    EXPECT_NEAR(twin->sharedMaterial->color.a, 0.75f, 1e-4f) << "the shared material fades for both";
    Frames(1, 0.15f);
    EXPECT_NEAR(renderer->sharedMaterial->color.a, 1, 1e-5f);

    // The fade-out has to finish with game time stopped; three frames of 0.1 s make up its 0.3 s.
    engine->SetTimeScale(0);
    controller->DoFadeOut();
    Frames(3, 0.1f);
    EXPECT_NEAR(twin->sharedMaterial->color.a, 0, 1e-5f);
}

}  // namespace
