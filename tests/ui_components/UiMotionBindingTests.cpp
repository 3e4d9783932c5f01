// The fly-to-target effect and the UI skeleton controller driven from module code through the real
// host: the module plays the effect towards a counter, hears the arrivals and fades a skeleton out.
#include <string>

#include "platform/media/Effects.h"
#include "platform/media/Skeleton.h"
#include "platform/ui/UiRect.h"
#include "shell/ui/motion/ParticleMovement.h"
#include "shell/ui/skeletal/SkeletalControllers.h"
#include "tests/hotfix_host/HostFixture.h"

namespace {

using namespace platform;

// Prepares the two motion cases side by side: a Reward whose effect flies to the Counter, and a
// Hero whose skeleton can be faded. No particle is emitted by the setup, so the effect has to end
// without one.
class UiMotionBindings : public rztest::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        engine->CreateObject("Counter")->localPosition = {300, 200, 0};
        auto* reward = engine->CreateObject("Reward");
        movement = reward->AddComponent<Redizad::ParticleMovement>();
        auto* coins = engine->CreateObject("Coins", reward)->AddComponent<media::ParticleSystem>();
        // Keeps the particle system from starting by itself, leaving the start to Play.
        coins->playOnAwake = false;
        movement->movePrticles.Set(coins);
        auto* hero = engine->CreateObject("Hero");
        hero->AddComponent<ui::UiRect>();
        graphic = hero->AddComponent<media::SkeletonGraphic>();
        graphic->state.animations = {{"idle", 1}};
        hero->AddComponent<Redizad::UISkeletonController>()->animations = {{"idle", true}};
    }
    Redizad::ParticleMovement* movement = nullptr;
    media::SkeletonGraphic* graphic = nullptr;
};

TEST_F(UiMotionBindings, TheModulePlaysTheEffectAndFadesTheSkeleton) {
    // The script calls Play twice while the effect is running and then once with nil. The nil call
    // is wrapped in pcall because it raises an error, which would otherwise end Run before the
    // last log line.
    Install({{"Hotfix.lua", "Hotfix = Hotfix or {}\n"},
             {"Hotfix/AppEnterPoint.lua", R"lua(
Hotfix.AppEnterPoint = {}
function Hotfix.AppEnterPoint.Run(host, json)
    local pm = SceneObject.Find("Reward"):GetComponent("Redizad.ParticleMovement")
    pm.intervalTime = 0.25
    pm.OnArrivePoint = function(id, done) Log.Info("arrived " .. id .. " " .. tostring(done)) end
    pm:Play(SceneObject.Find("Counter"), true)
    pm:Play(SceneObject.Find("Reward"), false)
    Log.Info("playing " .. tostring(pm.isPlaying) .. " " .. pm.intervalTime)
    SceneObject.Find("Hero"):GetComponent("Redizad.UISkeletonController"):DoFadeOut()
    local ok, err = pcall(function() pm:Play(nil, true) end)
    Log.Info("nil target " .. tostring(ok))
end
)lua"}});
    StartHost();
    EXPECT_EQ(capture->Count("playing true 0.25"), 1);
    EXPECT_EQ(capture->Count("nil target false"), 1);
    // The two accepted-looking calls differ in both arguments, Counter with true and Reward with
    // false. Checking the target and usePos together shows that nothing of the second call was
    // taken over.
    EXPECT_EQ(movement->moveTarget.Get(), engine->Find("Counter")) << "the second Play was ignored";
    EXPECT_TRUE(movement->usePos);
    // Stepping goes on until the effect reports its own end, so the arrival and the fade are
    // checked only after both have had time to finish.
    ASSERT_TRUE(engine->RunUntil([&] { return !movement->isPlaying(); }, 200, 0.1f));
    EXPECT_EQ(capture->Count("arrived 0 true"), 1) << "no particles: the end after the float";
    // The alpha is the result of many small float steps, hence a tolerance instead of an exact
    // zero.
    EXPECT_NEAR(graphic->color.a, 0, 1e-5f);
}

}  // namespace
