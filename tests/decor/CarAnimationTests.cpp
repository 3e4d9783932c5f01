#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/media/Tween.h"
#include "shell/decor/CarAnimation.h"
#include "tests/support/EngineFixture.h"

using namespace platform;
using Redizad::CarAnimation;

namespace {

constexpr float kFrame = 1.0f / 60.0f;

class Cars : public rztest::EngineTest {};

// The loop's legs: (0,0,0) -> (10,0,0) -> (10,0,10) -> back, at 5 units per second.
TEST_F(Cars, DriveEachLegInItsLengthOverSpeedAndTurnAtTheCorners) {
    SceneObject* car = engine->CreateObject("Car");
    car->localPosition = {2, 0, 3};
    auto* anim = car->AddComponent<CarAnimation>();
    anim->Shake = false;
    anim->speed = 5;
    anim->movePoints = {{10, 0, 0}, {10, 0, 10}};

    struct Arrival {
        float time;
        int point;
    };
    std::vector<Arrival> arrivals;
    int last = 0;
    for (int frame = 0; frame < 60 * 14 && arrivals.size() < 6; ++frame) {
        Frames(1);
        if (anim->pointIdx != last) {
            last = anim->pointIdx;
            arrivals.push_back({engine->Time(), last});
        }
    }
    ASSERT_EQ(anim->Path().size(), 3u);
    EXPECT_NEAR(anim->distance, 20, 1e-3);  // start to the last point; the way back is not counted
    // The first leg starts in the first frame; every arrival sets off the next leg, which starts
    // counting one frame later (the tweens' rule), so each leg may end up to a frame late.
    const float legs[] = {2, 2, std::sqrt(200.0f) / 5, 2, 2};
    const int points[] = {1, 2, 0, 1, 2, 0};
    ASSERT_EQ(arrivals.size(), 6u);
    float previous = arrivals[0].time;
    EXPECT_NEAR(arrivals[0].time, 0, 2 * kFrame);  // the first leg is chosen at start
    EXPECT_EQ(arrivals[0].point, 1);
    for (std::size_t i = 1; i < arrivals.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(arrivals[i].point, points[i]);
        EXPECT_NEAR(arrivals[i].time - previous, legs[i - 1], 1.5f * kFrame);
        previous = arrivals[i].time;
    }
    EXPECT_NEAR(arrivals[3].time - arrivals[0].time, 4 + std::sqrt(200.0f) / 5, 4 * kFrame);  // about 6.83 s
}

TEST_F(Cars, FaceTheirWayWithinAQuarterSecondOfEachCorner) {
    SceneObject* map = engine->CreateObject("Map");
    map->localRotation = Quat::AroundY(30);  // the turn is in world space, under a turned parent
    SceneObject* car = engine->CreateObject("Car", map);
    auto* anim = car->AddComponent<CarAnimation>();
    anim->Shake = false;
    anim->speed = 5;
    anim->movePoints = {{10, 0, 0}, {10, 0, 10}};
    Frames(1);
    const Vec3 firstLeg = Vec3{10, 0, 0};
    Frames(8);  // half the turn
    const float halfway = Quat::Angle(car->WorldRotation(), Quat::LookRotation(firstLeg));
    EXPECT_GT(halfway, 20);
    EXPECT_LT(halfway, 70);
    Frames(8);
    EXPECT_LT(Vec3::Distance(car->Forward(), firstLeg.Normalized()), 1e-3);
    // At the first corner the car turns to the second leg's direction, +z.
    engine->RunUntil([&] { return anim->pointIdx == 2; }, 200);
    Frames(16);
    EXPECT_LT(Vec3::Distance(car->Forward(), Vec3::Forward()), 1e-3);
    EXPECT_NEAR(Vec3::Distance(car->WorldPosition(), {10, 0, 0}), 16 * kFrame * 5, 1.5f * kFrame * 5);
}

TEST_F(Cars, ShakeTheirScaleWithinTheStrengthAndStandStillWithoutPoints) {
    SceneObject* car = engine->CreateObject("Car");
    car->localPosition = {1, 2, 3};
    auto* anim = car->AddComponent<CarAnimation>();  // shaking, no points: it never moves
    float lo = 1, hi = 1;
    for (int i = 0; i < 60 * 11; ++i) {
        Frames(1);
        lo = std::min(lo, car->localScale.x);
        hi = std::max(hi, car->localScale.x);
        EXPECT_EQ(car->localScale.x, car->localScale.z);
    }
    EXPECT_LE(hi, 1.015f + 1e-5f);
    EXPECT_GE(lo, 0.985f - 1e-5f);
    EXPECT_GT(hi, 1.011f);
    EXPECT_LT(lo, 0.989f);
    EXPECT_EQ(car->localPosition, (Vec3{1, 2, 3}));
    EXPECT_EQ(anim->distance, 0);
    EXPECT_GT(media::Tweens::CountOf(car), 0);  // still looping after twice its 5 s

    // A car whose speed is not positive is parked instead of driving an endless leg.
    SceneObject* parked = engine->CreateObject("Parked");
    auto* p = parked->AddComponent<CarAnimation>();
    p->Shake = false;
    p->speed = 0;
    p->movePoints = {{1, 0, 0}};
    Frames(30);
    EXPECT_EQ(parked->localPosition, Vec3{});
    // Removing the component stops its tweens with it.
    engine->Destroy(anim);
    Frames(1);
    EXPECT_EQ(media::Tweens::CountOf(car), 0);
}

}  // namespace
