/*
 * Runs small scenes frame by frame and checks what decorative components do to scale, material
 * values, renderers and child objects over game time. Most tests follow one path: build objects,
 * attach a component, set its fields before the first frame, then advance a known number of frames
 * and compare with a hand-worked time. Panel prepares a star template for the random spawner, and
 * LiveStars counts the copies that appear beside it. The last test takes another route, creating
 * components from a JSON template, so type registration has to come before instantiation. Fields
 * set after the first frame are used only where a test changes a running spawner.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Scene3D.h"
#include "platform/media/Animator.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/UiRect.h"
#include "shell/decor/AuthoringMarkers.h"
#include "shell/decor/AutoDisableSkinnedMesh.h"
#include "shell/decor/CarAnimation.h"
#include "shell/decor/CloudAnim.h"
#include "shell/decor/DecorTypes.h"
#include "shell/decor/StarRandomer.h"
#include "shell/decor/UnlitTextureScrollXY.h"
#include "tests/support/EngineFixture.h"

using namespace platform;

namespace {

// Length of one simulated frame, used as tolerance where an event can only be noticed on the next
// frame.
constexpr float kFrame = 1.0f / 60.0f;

class SceneEffects : public rztest::EngineTest {};

TEST_F(SceneEffects, CloudsSwellFromTheirOwnScaleAndBack) {
    SceneObject* cloud = engine->CreateObject("Cloud");
    cloud->localScale = {1.5f, 1.5f, 1.5f};
    cloud->AddComponent<Redizad::CloudAnim>();
    // The first frame lets the component start from the scale set above. The 60 frames after it
    // are one second, so the 1.6 expected there is 1.5 plus half of the 0.2 swell.
    Frames(1);
    Frames(60);  // half way up
    EXPECT_NEAR(cloud->localScale.x, 1.6f, 1e-3);
    // Two seconds after the start the swell is complete at 1.5 + 0.2 = 1.7. A different axis is
    // read at each stage, which also shows that all three follow the same curve.
    Frames(60);
    EXPECT_NEAR(cloud->localScale.y, 1.7f, 1e-3);
    Frames(120);  // and back down
    EXPECT_NEAR(cloud->localScale.z, 1.5f, 1e-3);
}

// The scroll speeds the material shows at each time: set in bursts of 0.1 s every 2 s.
TEST_F(SceneEffects, TexturesScrollInShortBurstsOnlyOnPositiveAxes) {
    struct Case {
        float speedX, speedY;
    };
    // The pairs cover a zero, a negative and a positive speed, and both axes running together, so
    // each axis is checked on its own and beside the other.
    const Case cases[] = {{0, 0.5f}, {0.3f, 0}, {-1, 0.2f}, {0.4f, 0.6f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.speedX << ", " << c.speedY);
        // A new engine for each case puts the clock back to zero, which the burst times below rely
        // on.
        StartEngine();
        SceneObject* road = engine->CreateObject("Road");
        auto* renderer = road->AddComponent<MeshRenderer>();
        auto* scroll = road->AddComponent<Redizad::UnlitTextureScrollXY>();
        scroll->speedX = c.speedX;
        scroll->speedY = c.speedY;
        Frames(1);
        Material& m = *renderer->sharedMaterial;
        // The component must hold the very material the renderer uses, since a private copy would
        // take the writes without showing them.
        EXPECT_EQ(scroll->mat.get(), &m);
        EXPECT_TRUE(m.HasFloat("ScrollSpeedX") && m.HasFloat("ScrollSpeedY"));
        int bursts = 0, frames = 0, burstFrames = 0;
        bool wasOn = false;
        float firstOn = -1;
        // Seven seconds take in the bursts near 2, 4.1 and 6.2 s and end before a fourth, due at
        // about 8.3 s.
        for (int i = 0; i < 60 * 7; ++i) {
            Frames(1);
            const bool on = scroll->status == 1;
            // Counts only the change from off to on, so a burst lasting several frames adds one.
            if (on && !wasOn) {
                ++bursts;
                if (firstOn < 0) firstOn = engine->Time();
            }
            if (on) ++burstFrames;
            wasOn = on;
            ++frames;
            // The value must drop back to 0 between bursts. With speed 0.3 it reads 0.3 while
            // status is 1 and 0 otherwise; with -1 it reads 0 in both states, because the property
            // is missing and reads as 0.
            EXPECT_EQ(m.GetFloat("_ScrollX"), on && c.speedX > 0 ? c.speedX : 0.0f);
            EXPECT_EQ(m.GetFloat("_ScrollY"), on && c.speedY > 0 ? c.speedY : 0.0f);
        }
        EXPECT_EQ(m.HasFloat("_ScrollX"), c.speedX > 0);  // an axis at 0 or less is never touched
        EXPECT_EQ(m.HasFloat("_ScrollY"), c.speedY > 0);
        EXPECT_EQ(bursts, 3);  // at about 2, 4.1 and 6.2 s
        EXPECT_NEAR(firstOn, 2 + kFrame, 1.5f * kFrame);
        // A burst of 0.1 s is 6 frames, so three make 18. The margin of 3 lets each burst gain or
        // lose one frame through rounding of the clock.
        EXPECT_NEAR(burstFrames, 3 * 6, 3);
        // The texture moved by the bursts alone: about 3 x 0.1 s at the speed.
        EXPECT_NEAR(m.textureOffset.y, std::fmod(3 * 0.1f * std::max(c.speedY, 0.0f), 1.0f), 0.05f);
    }
}

TEST_F(SceneEffects, SkinnedModelsSwitchOffWhileNoCameraSeesThem) {
    SceneObject* eye = engine->CreateObject("Camera");
    eye->AddComponent<SceneCamera>();
    SceneObject* car = engine->CreateObject("Car");
    // Ten units ahead of the camera, which stands at the origin, so the car starts in view.
    car->localPosition = {0, 0, 10};
    car->AddComponent<MeshRenderer>();
    SceneObject* model = engine->CreateObject("Model", car);
    auto* skin1 = engine->CreateObject("Body", model)->AddComponent<SkinnedMeshRenderer>();
    auto* skin2 = engine->CreateObject("Wheels", model)->AddComponent<SkinnedMeshRenderer>();
    auto* animator = model->AddComponent<media::Animator>();
    // A second animator deeper in the same model, there to show that the search keeps one animator
    // and leaves others alone.
    auto* lonely = engine->CreateObject("Lonely", model)->AddComponent<media::Animator>();
    auto* auto1 = car->AddComponent<Redizad::AutoDisableSkinnedMesh>();
    auto1->main.SetPath("Model");
    Frames(1);
    // Only the two skinned meshes are collected; the plain MeshRenderer on the car itself is not
    // among them.
    EXPECT_EQ(auto1->skinnedMeshs.size(), 2u);
    EXPECT_EQ(auto1->animator.Get(), animator);

    // The car moves behind the camera, and a single frame must be enough to switch the model off.
    car->localPosition = {0, 0, -10};
    Frames(1);
    EXPECT_FALSE(skin1->Enabled() || skin2->Enabled() || animator->Enabled());
    EXPECT_TRUE(lonely->Enabled());  // only the first controller belongs to the model
    Frames(30);
    // After half a second switched off the car returns to view. Visibility therefore must not
    // depend on the skinned meshes, which are disabled at this point and could not report being
    // seen.
    car->localPosition = {0, 0, 10};
    Frames(1);
    EXPECT_TRUE(skin1->Enabled() && skin2->Enabled() && animator->Enabled());

    // No path is set for main here, so the component has to report the object by name and carry on
    // without a model.
    SceneObject* broken = engine->CreateObject("Truck");
    broken->AddComponent<Redizad::AutoDisableSkinnedMesh>();
    Frames(1);
    EXPECT_TRUE(capture->Contains("Truck: main=null"));
}

TEST_F(SceneEffects, AuthoringMarkersLeaveTheRunningScene) {
    SceneObject* blocker = engine->CreateObject("Blocker");
    blocker->AddComponent<Redizad::NavBlocker>();
    engine->CreateObject("Child", blocker);
    SceneObject* temp = engine->CreateObject("Temp");
    temp->AddComponent<Redizad::AutoDestroySelf>();
    SceneObject* range = engine->CreateObject("Range");
    auto* r = range->AddComponent<Redizad::RangeDefinition>();
    // The object already has a range, and asking for 5 must not change it: r still shows radius 3
    // and opaque green below.
    Redizad::RangeDefinition::AddDevpBuffRange(range, 5);
    Frames(1);
    // The search covers inactive objects too, so a null result means the marker was removed and
    // not merely hidden. The blocker goes although it has a child.
    EXPECT_EQ(engine->FindIncludingInactive("Blocker"), nullptr);
    EXPECT_EQ(engine->FindIncludingInactive("Temp"), nullptr);
    ASSERT_NE(engine->Find("Range"), nullptr);
    EXPECT_EQ(r->radius, 3);
    EXPECT_EQ(r->color, (Color{0, 1, 0, 1}));
}

class Stars : public rztest::EngineTest {
protected:
    // A panel with an inactive star template; returns the randomer on it.
    RandomStar::StarRandomer* Panel(std::uint32_t seed) {
        SceneObject* panel = engine->CreateObject("Panel");
        panel->AddComponent<ui::UiRect>();
        panel->AddComponent<ui::Canvas>();
        SceneObject* star = engine->CreateObject("Star", panel);
        star->AddComponent<ui::UiRect>()->sizeDelta = {8, 8};
        star->AddComponent<ui::Image>();
        // The template stays inactive, so LiveStars does not count it; the copies have to be
        // activated by the spawner.
        star->SetActive(false);
        auto* randomer = panel->AddComponent<RandomStar::StarRandomer>();
        randomer->seed = seed;
        // The source keeps its default ranges, waits and lifetime, and the tests below check
        // against those defaults.
        RandomStar::Spawnter source;
        source.star.SetPath("Star");
        randomer->spawnters.push_back(source);
        return randomer;
    }
    static int LiveStars(const SceneObject& panel) {
        int n = 0;
        // A star may be marked destroyed while still listed as a child, so both conditions are
        // needed for a true count.
        for (const auto& c : panel.Children()) n += c->ActiveSelf() && !c->IsDestroyed() ? 1 : 0;
        return n;
    }
};

TEST_F(Stars, FirstStarComesWithinHalfTheSpanAndEachLivesItsAnimTime) {
    // Twelve seeds give different random draws, so the limits below are not met by one lucky
    // sequence.
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        StartEngine();
        auto* randomer = Panel(seed);
        SceneObject& panel = randomer->Owner();
        float first = -1;
        // The three-second limit ends the loop if no star comes; first then stays -1 and the check
        // below fails instead of hanging.
        while (first < 0 && engine->Time() < 3) {
            Frames(1);
            if (LiveStars(panel) > 0) first = engine->Time();
        }
        // Waits run from 0.5 to 2 s and the first is halved, giving 0.25 to 1 s. One frame is
        // added above because a star can only appear on a frame.
        EXPECT_GE(first, 0.25f);
        EXPECT_LE(first, 1.0f + kFrame);
        ASSERT_EQ(randomer->Stars.size(), 1u);
        // A handle, not a pointer, because the star is destroyed later and the test still has to
        // ask whether it is gone.
        const Handle<SceneObject> star = randomer->Stars[0].star;
        // liftTime is a moment on the engine clock, not a duration: a star born at 0.8 s carries
        // 5.8.
        EXPECT_NEAR(randomer->Stars[0].liftTime, first + 5, 1e-4);
        const Vec2 at = star->GetComponent<ui::UiRect>()->AnchoredPosition();
        EXPECT_TRUE(at.x >= -500 && at.x <= 500 && at.y >= -800 && at.y <= 800);
        // After the first star the full span applies again, without the halving.
        EXPECT_GE(randomer->spawnters[0].nextTime, 0.5f);
        EXPECT_LE(randomer->spawnters[0].nextTime, 2.0f);
        // Still there a frame before its lift time, gone by the frame after it.
        engine->RunUntil([&] { return engine->Time() >= first + 5 - 1.5f * kFrame; }, 400);
        EXPECT_FALSE(star.IsGone()) << "at " << engine->Time();
        // The run above stops about a frame and a half before the lift time, so two more frames
        // are sure to pass it.
        Frames(2);
        EXPECT_TRUE(star.IsGone()) << "at " << engine->Time();
        EXPECT_TRUE(randomer->destroyStars.empty());
        // Stars keep coming, at most one per 0.5 s, and at most 5 s / 0.5 s of them live at once.
        Frames(600);
        // Ten more seconds reach a steady state. With waits of at most 2 s, a life of 5 s spans at
        // least two births; with the shortest wait it spans ten, and one more is allowed at the
        // edge.
        EXPECT_GE(LiveStars(panel), 2);
        EXPECT_LE(LiveStars(panel), 11);
    }
}

TEST_F(Stars, SourcesWithoutAUsableTemplateSpawnNothingAndTheCountIsBounded) {
    auto* randomer = Panel(7);
    randomer->spawnters[0].star.SetPath("Missing");
    // Four seconds is twice the longest wait, so a usable source would have spawned by now.
    Frames(240);
    EXPECT_TRUE(randomer->Stars.empty());
    EXPECT_EQ(randomer->Owner().ChildCount(), 1);
    // The panel itself as the star: every copy would copy the earlier ones.
    randomer->spawnters[0].star.SetPath("");
    Frames(240);
    EXPECT_TRUE(randomer->Stars.empty());
    EXPECT_TRUE(capture->Contains("StarRandomer: the star of Panel holds the randomer itself"));
    // A star every frame that never goes: the randomer stops at its bound.
    randomer->spawnters[0].star.SetPath("Star");
    // No wait and a lifetime of 1000 s make the list grow by a star a frame with none leaving. The
    // 200 frames beyond the bound would overshoot it if nothing stopped the growth.
    randomer->spawnters[0].spaceRandom = {0, 0};
    randomer->spawnters[0].animTime = 1000;
    Frames(RandomStar::kMaxStars + 200);
    EXPECT_EQ(randomer->Stars.size(), RandomStar::kMaxStars);
}

TEST_F(SceneEffects, TemplatesBuildTheMapComponentsWithTheirFields) {
    // The template names its components by string, so the types must be known before it is
    // instantiated.
    Redizad::RegisterDecorTypes();
    const Json tree = Json::parse(R"({"name": "Map", "children": [
      {"name": "Car", "components": [{"type": "Scene.MeshRenderer"}, {"type": "CarAnimation", "fields": {
         "speed": 4, "Shake": false, "movePoints": [[5, 0, 0], [5, 0, 5]]}}]},
      {"name": "Too many", "components": [{"type": "CarAnimation", "fields": {"movePoints": [[1, 2]]}},
                                          {"type": "RandomStar.StarRandomer", "fields": {"spawnters": [{"rangeX": "wide"}]}}]},
      {"name": "Cloud", "components": [{"type": "CloudAnim", "fields": {"scale": 0.5, "time": 3}}]},
      {"name": "Water", "components": [{"type": "Scene.MeshRenderer", "fields": {"shape": "quad"}},
                                       {"type": "UnlitTextureScrollXY", "fields": {"speedX": 0.2, "interval": 1}}]},
      {"name": "Sky", "components": [{"type": "RandomStar.StarRandomer", "fields": {"seed": 3, "spawnters": [
         {"star": "Star", "rangeX": [-10, 10], "spaceRandom": [1, 1], "animTime": 2}]}}]},
      {"name": "Eye", "components": [{"type": "Scene.Camera", "fields": {"fieldOfView": 40}},
         {"type": "CameraAroundTarget", "fields": {"target": "Map/Car", "aroundTarget": {"ZoomSpeed": 5, "MoveX": false}}},
         {"type": "Devp.CameraManualController", "fields": {"speed": 20}}]},
      {"name": "Marker", "components": [{"type": "NavBlocker"}, {"type": "RangeDefinition", "fields": {"radius": 6}}]}]})");
    SceneObject* map = engine->Instantiate(tree);
    ASSERT_NE(map, nullptr);
    auto* car = map->FindChild("Car")->GetComponent<Redizad::CarAnimation>();
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(car->speed, 4);
    EXPECT_FALSE(car->Shake);
    EXPECT_EQ(car->movePoints.size(), 2u);
    EXPECT_EQ(map->FindChild("Too many")->GetComponent<Redizad::CarAnimation>()->movePoints.size(), 1u);  // [x, y] is a point
    // A range given as text makes the whole source entry unusable: it is dropped, while the
    // component itself is still created.
    EXPECT_TRUE(map->FindChild("Too many")->GetComponent<RandomStar::StarRandomer>()->spawnters.empty());
    EXPECT_EQ(map->FindChild("Cloud")->GetComponent<Redizad::CloudAnim>()->time, 3);
    EXPECT_EQ(map->FindChild("Water")->GetComponent<Redizad::UnlitTextureScrollXY>()->interval, 1);
    const auto* sky = map->FindChild("Sky")->GetComponent<RandomStar::StarRandomer>();
    ASSERT_EQ(sky->spawnters.size(), 1u);
    EXPECT_EQ(sky->spawnters[0].animTime, 2);
    // rangeY is absent from the template and so keeps its default.
    EXPECT_EQ(sky->spawnters[0].rangeY, (Vec2{-800, 800}));
    EXPECT_EQ(map->FindChild("Eye")->GetComponent<SceneCamera>()->fieldOfView, 40);
    // The checks above run before any frame and see the fields as loaded. From here the components
    // act: the marker removes itself and the car heads for its first point at x = 5.
    Frames(2);
    EXPECT_EQ(map->FindChild("Marker"), nullptr);
    EXPECT_GT(map->FindChild("Car")->WorldPosition().x, 0);
}

}  // namespace
