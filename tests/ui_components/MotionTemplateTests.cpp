// The motion, effect and skeletal types built from a template with their fields.
#include <gtest/gtest.h>

#include "platform/engine/Scene3D.h"
#include "platform/media/MediaTypes.h"
#include "platform/ui/UiTypes.h"
#include "shell/ui/motion/MotionWidgets.h"
#include "shell/ui/motion/ParticleMovement.h"
#include "shell/ui/registry/UiComponentTypes.h"
#include "shell/ui/skeletal/SkeletalControllers.h"
#include "tests/support/EngineFixture.h"

using namespace platform;

namespace {

// Relies on the engine fixture for the scene and for the captured log, which the template check
// reads.
class MotionTemplates : public rztest::EngineTest {};

TEST_F(MotionTemplates, EveryMotionTypeIsKnownWithItsFields) {
    // All three registrations have to come before Instantiate, because the tree names its
    // components by strings such as UI.Rect, Media.Skeleton and Redizad.Spinner.
    ui::RegisterUiTypes();
    media::RegisterMediaTypes();
    Redizad::RegisterUiComponentTypes();
    // One tree holds both plain types and types with fields, so a single build covers them all.
    // The movePrticles field names Coins, a child that stands further down in the same tree.
    const Json tree = Json::parse(R"({"name": "Screen", "components": [{"type": "UI.Rect"},
        {"type": "Redizad.ImageSpiner", "fields": {"speed": 90}},
        {"type": "Redizad.Spinner", "fields": {"EulersPerSecond": [0, 10, 0]}},
        {"type": "Redizad.UIFloatAnim", "fields": {"height": 4, "period": 2}},
        {"type": "Redizad.CommonAnim", "fields": {"delayShow": 0.5, "animTime": 0.2, "ease": "outBounce"}},
        {"type": "UI.Image"},
        {"type": "Redizad.ImageScroller", "fields": {"interval": 3, "sprites": [{"image": "a"}, {"image": "b"}]}},
        {"type": "Redizad.UIBounder"},
        {"type": "Media.ParticleSystem"},
        {"type": "Redizad.ParticleMovement", "fields": {"speed": 5, "stayTime": 0.5, "intervalTime": 0.2, "stopRange": 1,
          "particleCount": 12, "movePrticles": "Coins"}}],
      "children": [{"name": "Coins", "components": [{"type": "Media.ParticleSystem"}]},
        {"name": "Hero", "components": [{"type": "UI.Rect"}, {"type": "Media.Skeleton", "fields": {"animations": [{"name": "idle"}]}},
          {"type": "Redizad.UISkeletonController", "fields": {"alphaTime": 0.5, "startDelay": 1, "slotsToSetupPose": true,
            "delaySlotsToSetupPose": true, "animations": [{"name": "idle", "loop": true}]}}]},
        {"name": "Dragon", "components": [{"type": "Media.Animator", "fields": {"states": [{"name": "fly"}], "defaultState": "fly"}},
          {"type": "Media.MeshRenderer", "fields": {"material": "scales", "color": "#FF000080"}},
          {"type": "Redizad.SkeletonAnimatorController", "fields": {"startAnim": "fly", "alphaTime": 0.1}}]}]})");
    SceneObject* screen = engine->Instantiate(tree);
    ASSERT_NE(screen, nullptr);
    // A non-null screen does not show that the template was read without complaint. Each captured
    // line containing "Template:" therefore becomes a failure of its own that prints the line, and
    // the loop goes on so that one run lists them all.
    for (const auto& line : capture->Texts()) {
        if (line.find("Template:") != std::string::npos) ADD_FAILURE() << line;
    }
    EXPECT_EQ(screen->GetComponent<Redizad::ImageSpiner>()->speed, 90);
    // The array [0, 10, 0] fills the vector in x, y, z order, so the 10 lands in y.
    EXPECT_EQ(screen->GetComponent<Redizad::Spinner>()->EulersPerSecond.y, 10);
    EXPECT_EQ(screen->GetComponent<Redizad::UIFloatAnim>()->period, 2);
    // The ease is text in the template and an enum value in the component, so this covers the
    // conversion from "outBounce".
    EXPECT_EQ(screen->GetComponent<Redizad::CommonAnim>()->ease, media::Ease::OutBounce);
    EXPECT_EQ(screen->GetComponent<Redizad::ImageScroller>()->sprites.size(), 2u);
    auto* movement = screen->GetComponent<Redizad::ParticleMovement>();
    EXPECT_EQ(movement->particleCount, 12);
    // The screen has a particle system of its own as well. Comparing with the one on Coins shows
    // that the name leads to the child and not to the nearest system.
    EXPECT_EQ(movement->movePrticles.Get(*screen), screen->FindChild("Coins")->GetComponent<media::ParticleSystem>());
    auto* skeleton = screen->FindChild("Hero")->GetComponent<Redizad::UISkeletonController>();
    // The size is asserted, not just expected, because the next line indexes element 0.
    ASSERT_EQ(skeleton->animations.size(), 1u);
    EXPECT_TRUE(skeleton->animations[0].loop);
    EXPECT_EQ(screen->FindChild("Dragon")->GetComponent<Redizad::SkeletonAnimatorController>()->startAnim, "fly");
    // This compares pointers: the renderer must hold the same shared material object that a lookup
    // of "scales" returns, not an equal copy.
    EXPECT_EQ(screen->FindChild("Dragon")->GetComponent<MeshRenderer>()->sharedMaterial, Material::Shared("scales"));
}

}  // namespace
