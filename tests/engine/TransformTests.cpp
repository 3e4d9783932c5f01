/*
 * Checks the rotation and transform maths, then drives whole scenes one frame at a time to check
 * visibility and material scrolling. The rotation tests need no engine; the Transforms tests each
 * build objects on the fixture's engine and compare the state that follows. World positions can be
 * read straight after a change, but visibility, scrolling and destruction are read only after
 * Frames() has run. Angles are in degrees, and a positive turn about Y carries forward (+z) to
 * right (+x).
 */
#include <gtest/gtest.h>

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Scene3D.h"
#include "tests/support/EngineFixture.h"

using namespace platform;

namespace {

// Compares each component with an absolute tolerance. A failure is reported at these lines and not
// at the caller's, so loops add a SCOPED_TRACE to tell which case failed.
void ExpectNear(Vec3 got, Vec3 want, float eps = 1e-4f) {
    EXPECT_NEAR(got.x, want.x, eps);
    EXPECT_NEAR(got.y, want.y, eps);
    EXPECT_NEAR(got.z, want.z, eps);
}

// The Euler check picks angles for which the order matters: x by 90 takes up to forward, then y by
// 90 takes that to right. With y first, up would not move and the result would be forward.
TEST(Rotations, TurnAxesTheWayTheirAnglesSay) {
    ExpectNear(Quat::AroundY(90) * Vec3::Forward(), Vec3::Right());
    ExpectNear(Quat::AroundX(90) * Vec3::Up(), Vec3::Forward());
    ExpectNear(Quat::AroundZ(90) * Vec3::Right(), Vec3::Up());
    // Euler: z first, then x, then y.
    ExpectNear(Quat::Euler(90, 90, 0) * Vec3::Up(), Quat::AroundY(90) * Vec3::Forward());
    ExpectNear(Quat::AroundY(30) * Quat::AroundY(60) * Vec3::Forward(), Vec3::Right());
    ExpectNear(Quat::AroundY(90).Inverse() * Vec3::Right(), Vec3::Forward());
    EXPECT_NEAR(Quat::Angle(Quat{}, Quat::AroundY(120)), 120, 1e-3);
    // The two headings are 340 degrees apart as plain numbers but 20 the short way round, which is
    // the angle expected.
    EXPECT_NEAR(Quat::Angle(Quat::AroundY(-170), Quat::AroundY(170)), 20, 1e-3);
}

TEST(Rotations, LookRotationFacesEveryDirection) {
    // The list mixes vectors that are not of unit length with both vertical directions, so
    // LookRotation has to normalise its input and cope without a horizontal heading.
    const Vec3 directions[] = {{1, 0, 0}, {-1, 0, 0}, {0, 0, -1}, {0, 0, 1}, {10, 0, 10}, {-3, 4, -5}, {0, 1, 0}, {0, -2, 0}};
    for (const Vec3& d : directions) {
        SCOPED_TRACE(testing::Message() << d.x << "," << d.y << "," << d.z);
        const Quat q = Quat::LookRotation(d);
        ExpectNear(q * Vec3::Forward(), d.Normalized());
        EXPECT_NEAR(Quat::Dot(q, q), 1, 1e-4);
        // Looking straight up or down leaves no horizontal heading to level the right axis
        // against, so the roll check is left out for those two.
        if (d.x != 0 || d.z != 0) {
            EXPECT_NEAR((q * Vec3::Right()).y, 0, 1e-4);  // no roll
        }
    }
    // A zero vector has no direction; it must give exactly the identity, not a NaN.
    EXPECT_EQ(Quat::LookRotation({}), Quat{});
}

// Halfway between -170 and 170 has to be 180, since the short way passes behind; blending the
// plain angles would give 0. A quarter of a 90 degree turn is 22.5, and a factor of 2 counts as 1,
// so it stops at 90.
TEST(Rotations, SlerpTakesTheShortWayAndClamps) {
    const Quat a = Quat::AroundY(-170), b = Quat::AroundY(170);
    const Quat mid = Quat::Slerp(a, b, 0.5f);
    ExpectNear(mid * Vec3::Forward(), Quat::AroundY(180) * Vec3::Forward());
    EXPECT_NEAR(Quat::Angle(Quat::Slerp(Quat{}, Quat::AroundY(90), 0.25f), Quat{}), 22.5f, 1e-3);
    EXPECT_NEAR(Quat::Angle(Quat::Slerp(Quat{}, Quat::AroundY(90), 2.0f), Quat::AroundY(90)), 0, 1e-2);
}

class Transforms : public rztest::EngineTest {};

TEST_F(Transforms, ChildrenFollowTheirParentsTurnScaleAndPosition) {
    SceneObject* parent = engine->CreateObject("Parent");
    parent->localPosition = {10, 0, 0};
    parent->localRotation = Quat::AroundY(90);
    parent->localScale = {2, 2, 2};
    SceneObject* child = engine->CreateObject("Child", parent);
    child->localPosition = {0, 1, 1};
    // The child's offset is scaled, then turned, then moved: (0,1,1) doubles to (0,2,2), the
    // quarter turn makes it (2,2,0), and the parent's position brings it to (12,2,0).
    ExpectNear(child->WorldPosition(), {12, 2, 0});
    ExpectNear(child->Forward(), Vec3::Right());
    ExpectNear(child->InverseTransformPoint(child->WorldPosition()), {});

    // The setter runs the same steps backwards to find the local position: (0,0,-4) from the
    // parent, turned back to (4,0,0), halved to (2,0,0).
    child->SetWorldPosition({10, 0, -4});
    ExpectNear(child->localPosition, {2, 0, 0});
    ExpectNear(child->WorldPosition(), {10, 0, -4});
    // To face forward in the world under a parent turned by 90, the child must hold a local turn
    // of -90, which sends forward to left.
    child->SetWorldRotation(Quat{});
    ExpectNear(child->Forward(), Vec3::Forward());
    ExpectNear(child->localRotation * Vec3::Forward(), -Vec3::Right());

    // Orbiting a point keeps the distance and turns the view with it.
    SceneObject* eye = engine->CreateObject("Eye");
    eye->localPosition = {0, 0, -10};
    // The eye starts 10 behind the origin and ends 10 to its left, still facing the point it
    // circled.
    eye->RotateAround({}, Vec3::Up(), 90);
    ExpectNear(eye->WorldPosition(), {-10, 0, 0});
    ExpectNear(eye->Forward(), Vec3::Right());
}

// In a template, a rotation of three numbers is read as Euler angles and a single number as a turn
// about z. The road's (0,0,5) under the map's 90 degree turn about y lands at (5,0,0).
TEST_F(Transforms, TemplatesTakeEulerRotationsAndSceneTypes) {
    // The template names its components by type string, so the scene types are registered before
    // Instantiate looks them up.
    RegisterSceneTypes();
    const Json tree = Json::parse(R"({"name": "Map", "rotation": [0, 90, 0], "children": [
        {"name": "Road", "position": [0, 0, 5], "components": [{"type": "Scene.MeshRenderer",
          "fields": {"shape": "quad", "size": [4, 1, 20], "color": "#404040", "stripes": 8}}]},
        {"name": "Flag", "rotation": 45, "components": [{"type": "Scene.MeshRenderer", "fields": {"shape": "cone"}}]}]})");
    SceneObject* map = engine->Instantiate(tree);
    ASSERT_NE(map, nullptr);
    ExpectNear(map->Forward(), Vec3::Right());
    auto* road = map->FindChild("Road")->GetComponent<MeshRenderer>();
    ASSERT_NE(road, nullptr);
    EXPECT_EQ(road->shape, MeshRenderer::Shape::Quad);
    EXPECT_EQ(road->sharedMaterial->stripes, 8);
    ExpectNear(road->Owner().WorldPosition(), {5, 0, 0});
    EXPECT_NEAR(map->FindChild("Flag")->localRotation.ZDegrees(), 45, 1e-3);
    EXPECT_EQ(map->FindChild("Flag")->GetComponent<MeshRenderer>()->shape, MeshRenderer::Shape::Box);  // unknown shape skipped
}

// Counts the visibility notices its object receives.
class VisibilityProbe final : public Component {
public:
    int shown = 0, hidden = 0;
    void OnBecameVisible() override { ++shown; }
    void OnBecameInvisible() override { ++hidden; }
};

TEST_F(Transforms, CamerasTellRenderersWhenTheyComeIntoAndLeaveView) {
    SceneObject* eye = engine->CreateObject("Camera");
    auto* camera = eye->AddComponent<SceneCamera>();
    SceneObject* box = engine->CreateObject("Box");
    auto* renderer = box->AddComponent<MeshRenderer>();
    auto* probe = box->AddComponent<VisibilityProbe>();
    box->localPosition = {0, 0, 10};
    // Visibility is worked out during the frame, so each change below needs a frame before
    // IsVisible() is read.
    Frames(1);
    EXPECT_TRUE(renderer->IsVisible());
    EXPECT_EQ(probe->shown, 1);

    struct Case {
        const char* what;
        Vec3 position;
        bool seen;
    };
    const Case cases[] = {
        {"behind the camera", {0, 0, -10}, false},
        {"nearer than the near plane", {0, 0, 0.1f}, true},  // the box's far half reaches past it
        {"far off to the right", {100, 0, 10}, false},
        {"just inside the left edge", {-3, 0, 10}, true},
        {"above the view", {0, 20, 10}, false},
        {"beyond the far plane", {0, 0, 2000}, false},
    };
    // The cases run on one box, so their order sets the counts below. From the first sighting
    // (shown 1) the box goes hidden, seen, hidden, seen, hidden, and stays hidden for the last
    // case. That makes shown 3 and hidden 3, as a notice comes only when the state changes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        box->localPosition = c.position;
        Frames(1);
        EXPECT_EQ(renderer->IsVisible(), c.seen);
    }
    EXPECT_EQ(probe->shown, 3);
    EXPECT_EQ(probe->hidden, 3);

    // A renderer switched off still knows it is in view; an inactive object or no camera sees nothing.
    box->localPosition = {0, 0, 10};
    renderer->SetEnabled(false);
    Frames(1);
    EXPECT_TRUE(renderer->IsVisible());
    box->SetActive(false);
    Frames(1);
    EXPECT_FALSE(renderer->IsVisible());
    box->SetActive(true);
    camera->SetEnabled(false);
    Frames(1);
    EXPECT_FALSE(renderer->IsVisible());

    camera->SetEnabled(true);
    // The projection is read without running a frame after the camera is switched back on. A point
    // straight ahead falls on the centre of the screen, with its distance along the view as depth.
    const auto p = camera->WorldToScreen({0, 0, 10});
    EXPECT_TRUE(p.inFront);
    EXPECT_NEAR(p.screen.x, engine->Screen().width / 2.0f, 1e-3);
    EXPECT_NEAR(p.screen.y, engine->Screen().height / 2.0f, 1e-3);
    EXPECT_NEAR(p.depth, 10, 1e-4);
    EXPECT_GT(camera->WorldToScreen({1, 1, 10}).screen.x, p.screen.x);
}

// The scroll value is a speed per second of game time, and 60 frames make one second. Another 90
// frames add 0.75 to 0.5, and 1.25 wraps to 0.25. With the time scale at 0, frames still run but
// the offset stays.
TEST_F(Transforms, MaterialScrollAdvancesWithGameTimeAndWraps) {
    SceneObject* road = engine->CreateObject("Road");
    auto* renderer = road->AddComponent<MeshRenderer>();
    renderer->sharedMaterial->SetFloat("_ScrollY", 0.5f);
    Frames(60);
    EXPECT_NEAR(renderer->sharedMaterial->textureOffset.y, 0.5f, 1e-3);
    Frames(90);
    EXPECT_NEAR(renderer->sharedMaterial->textureOffset.y, 0.25f, 1e-3);
    EXPECT_EQ(renderer->sharedMaterial->textureOffset.x, 0);
    engine->SetTimeScale(0);
    Frames(30);
    EXPECT_NEAR(renderer->sharedMaterial->textureOffset.y, 0.25f, 1e-3);
}

// Renderers naming one material hold the same one, whichever of the two template names they use; a
// shared material scrolls at its own speed however many renderers draw with it.
TEST_F(Transforms, RenderersNamingOneMaterialShareItAndItScrollsOnce) {
    RegisterSceneTypes();
    const Json tree = Json::parse(R"({"name": "Pond", "children": [
        {"name": "A", "components": [{"type": "Scene.MeshRenderer", "fields": {"material": "water", "color": "#0000FF80"}}]},
        {"name": "B", "components": [{"type": "Media.MeshRenderer", "fields": {"material": "water"}}]},
        {"name": "C", "components": [{"type": "Scene.MeshRenderer", "fields": {"color": "#FF0000"}}]}]})");
    SceneObject* pond = engine->Instantiate(tree);
    ASSERT_NE(pond, nullptr);
    auto* a = pond->FindChild("A")->GetComponent<MeshRenderer>();
    auto* b = pond->FindChild("B")->GetComponent<MeshRenderer>();
    auto* c = pond->FindChild("C")->GetComponent<MeshRenderer>();
    ASSERT_TRUE(a && b && c);
    // Compares pointers, so two equal copies of the material would not pass.
    EXPECT_EQ(a->sharedMaterial, b->sharedMaterial);
    EXPECT_EQ(a->sharedMaterial, Material::Shared("water"));
    EXPECT_NE(c->sharedMaterial, a->sharedMaterial);
    // B's template gives no colour; it sees the alpha 0x80 (128 of 255) that A's template wrote
    // into the shared material. The template colour goes to baseColor and leaves the separate tint
    // at its default.
    EXPECT_NEAR(b->sharedMaterial->baseColor.a, 128 / 255.0f, 1e-3);
    EXPECT_EQ(b->sharedMaterial->color, Color{}) << "untinted";
    a->sharedMaterial->color = {1, 1, 1, 0.25f};
    EXPECT_EQ(b->sharedMaterial->color.a, 0.25f);
    a->sharedMaterial->SetFloat("_ScrollX", 0.25f);
    // One second at 0.25 gives 0.25. If each of the two renderers advanced the material, the
    // offset would be 0.5.
    Frames(60);
    EXPECT_NEAR(b->sharedMaterial->textureOffset.x, 0.25f, 1e-3);
    // Once no renderer holds it, the name makes a fresh material.
    std::weak_ptr<Material> water = a->sharedMaterial;
    // The weak pointer does not keep the material alive, so it shows when the last renderer lets
    // go. After this call a, b and c must not be used.
    engine->Destroy(pond);
    Frames(1);
    EXPECT_TRUE(water.expired());
    EXPECT_EQ(Material::Shared("water")->baseColor, Color{});
}

}  // namespace
