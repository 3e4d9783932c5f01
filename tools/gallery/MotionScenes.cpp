// The gallery's animated components, each a strip of snaps taken on the virtual clock.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <string>

#include "platform/engine/Engine.h"
#include "platform/engine/Scene3D.h"
#include "platform/engine/SceneObject.h"
#include "platform/media/Animator.h"
#include "platform/media/Effects.h"
#include "platform/media/Skeleton.h"
#include "platform/ui/Graphic.h"
#include "shell/ui/motion/MotionWidgets.h"
#include "shell/ui/motion/ParticleMovement.h"
#include "shell/ui/skeletal/SkeletalControllers.h"
#include "tools/gallery/ComponentScenes.h"

namespace gallery {

using namespace platform;
using namespace platform::ui;

namespace {

const Color kGold = Rgb(250, 190, 40);

// Steps the frame loop to `seconds` after the scene's start.
void StepTo(Stage& s, float seconds) {
    const int frame = static_cast<int>(seconds * 60 + 0.5f);
    s.Frames(frame - static_cast<int>(s.Engine().FrameCount()));
}

void SnapAt(Stage& s, float seconds) {
    StepTo(s, seconds);
    s.Snap();
}

}  // namespace

// Coins burst from a chest, float for a moment, then fly one after another to the counter, which
// counts each one in as it lands (the game's arrival listener) and pops.
void FlyToTargetScene(Stage& s) {
    SceneObject* root = s.Root();
    auto* counter = s.Panel("Counter", root, 96, 112, 64, 24, Rgb(255, 246, 220));
    counter->GetUiRect()->pivot = {0.5f, 0.5f};
    counter->GetUiRect()->SetAnchoredPosition({128, 124});
    auto* amount = s.Label("Amount", &counter->Owner(), 0, 0, 64, 24, "1200", 14, kInk);
    SceneObject* slot = s.Box("Slot", &counter->Owner(), 32, 12, 0, 0);  // the counter's middle
    s.Panel("Chest", root, 20, 14, 44, 30, Rgb(170, 110, 60));
    // The particles are drawn with their object's graphic, here an invisible one.
    auto* effect = &s.Panel("Burst", root, 42, 40, 1, 1, {1, 1, 1, 0})->Owner();
    auto* coins = effect->AddComponent<media::ParticleSystem>();
    coins->playOnAwake = false;
    coins->loop = false;
    coins->duration = 0.2f;
    coins->rate = 50;
    coins->speed = 40;
    coins->lifetime = 10;
    coins->startSize = coins->endSize = 9;
    coins->startColor = coins->endColor = kGold;
    auto* movement = effect->AddComponent<Redizad::ParticleMovement>();
    movement->movePrticles.Set(coins);
    movement->stayTime = 0.6f;
    movement->speed = 9;
    movement->intervalTime = 0.08f;
    movement->stopRange = 6;  // a coin lands once it touches the counter
    auto total = std::make_shared<int>(1200);
    movement->OnArrivePoint = [total, amount, counter](int, bool end) {
        if (end) return;
        *total += 25;
        amount->text = std::to_string(*total);
        counter->Owner().localScale = {1.25f, 1.25f, 1};
    };
    // The pop settles back within a few frames.
    struct Settle final : Component {
        void OnFrame() override {
            Vec3& k = Owner().localScale;
            k.x = k.y = std::max(1.0f, k.x - 0.05f);
        }
    };
    counter->Owner().AddComponent<Settle>();
    s.Frames(1);
    movement->Play(slot, true);
    for (float t : {0.3f, 0.75f, 1.0f, 1.3f, 2.2f}) SnapAt(s, t);
}

// The slide show: a slide, the fade-out, the next slide fading in, the next slide.
void SlideShowScene(Stage& s) {
    SceneObject* root = s.Root();
    auto* image = s.Panel("Slides", root, 20, 20, 120, 80, kWhite);
    auto* slides = image->Owner().AddComponent<Redizad::ImageScroller>();
    // Three views at the slide's own size: a morning sky, a meadow, a sunset over the sea.
    Scenery morning{Rgb(90, 160, 245), Rgb(190, 225, 255), Rgb(255, 236, 150), Rgb(120, 190, 110)};
    morning.sunX = 0.25f, morning.sunY = 0.3f, morning.sunRadius = 0.14f, morning.groundLevel = 0.8f, morning.waves = 3;
    Scenery meadow{Rgb(150, 205, 250), Rgb(225, 240, 255), Rgb(255, 220, 90), Rgb(70, 160, 80)};
    meadow.sunX = 0.8f, meadow.sunY = 0.22f, meadow.sunRadius = 0.12f, meadow.groundLevel = 0.55f, meadow.waves = 9;
    Scenery sunset{Rgb(250, 150, 90), Rgb(255, 215, 140), Rgb(255, 250, 220), Rgb(60, 90, 160)};
    sunset.sunX = 0.5f, sunset.sunY = 0.66f, sunset.sunRadius = 0.2f, sunset.groundLevel = 0.66f, sunset.waves = 1;
    slides->sprites = {Paint("morning", 120, 80, morning), Paint("meadow", 120, 80, meadow), Paint("sunset", 120, 80, sunset)};
    s.Label("Caption", root, 0, 104, 160, 20, "every 2 s", 12, kInk);
    for (float t : {1.0f, 2.3f, 3.0f, 4.0f, 5.5f}) SnapAt(s, t);
}

// A panel popping in after its delay, a spinning wheel and a bobbing badge.
void PopInScene(Stage& s) {
    SceneObject* root = s.Root();
    auto* panel = s.Panel("Panel", root, 20, 20, 80, 60, Rgb(64, 120, 230));
    panel->GetUiRect()->pivot = {0.5f, 0.5f};
    panel->GetUiRect()->SetAnchoredPosition({60, 50});
    s.Label("Text", &panel->Owner(), 0, 20, 80, 20, "Reward!", 13, kWhite);
    panel->Owner().AddComponent<Redizad::CommonAnim>();  // the default 1 s delay and 0.3 s pop
    auto* wheel = s.Panel("Wheel", root, 130, 40, 28, 28, kWhite);
    wheel->SetSprite(Gradient("wheel", 4, 28, Rgb(250, 120, 90), Rgb(250, 210, 90)));
    wheel->GetUiRect()->pivot = {0.5f, 0.5f};
    wheel->GetUiRect()->SetAnchoredPosition({144, 54});
    wheel->Owner().AddComponent<Redizad::ImageSpiner>();
    auto* badge = s.Panel("Badge", root, 136, 90, 16, 16, kWhite);
    badge->SetSprite(Disc("badge", 16, Rgb(230, 70, 90)));
    badge->Owner().AddComponent<Redizad::UIFloatAnim>()->offset = 0;
    for (float t : {0.9f, 1.1f, 1.2f, 1.5f}) SnapAt(s, t);
}

// A skeleton frozen on its intro's first frame while it fades in, the intro, the looping idle, and
// the fade-out.
void UiSkeletonScene(Stage& s) {
    SceneObject* root = s.Root();
    auto* hero = s.Box("Hero", root, 40, 30, 80, 80);
    auto* graphic = hero->AddComponent<media::SkeletonGraphic>();
    // The stand-in skeleton draws as its sprite.
    const Sprite body = Disc("hero", 80, Rgb(120, 90, 220));
    SpriteLibrary::AddImage(body.texture);
    graphic->imageName = "hero";
    graphic->state.animations = {{"intro", 0.6f}, {"idle", 0.5f}};
    auto* controller = hero->AddComponent<Redizad::UISkeletonController>();
    controller->startDelay = 0.4f;
    controller->animations = {{"intro", false}, {"idle", true}};
    auto* caption = s.Label("Caption", root, 0, 6, 160, 20, "", 12, kInk);
    const auto snap = [&](float t) {
        StepTo(s, t);
        const media::TrackEntry* e = graphic->state.GetCurrent(0);
        char text[64];
        std::snprintf(text, sizeof text, "%s%s", e ? e->animationName.c_str() : "-", e && e->timeScale == 0 ? " (frozen)" : "");
        caption->text = text;
        s.Snap();
    };
    for (float t : {0.15f, 0.7f, 1.4f}) snap(t);
    controller->DoFadeOut();
    snap(1.55f);
}

namespace {

// Stands in for the skinning: swings the figure's arms while its animation controller is in "wave"
// (one swing per play-through), and lets them hang in any other state.
class WavingArms final : public Component {
public:
    Handle<media::Animator> animator;
    Handle<SceneObject> left, right;

    void OnLateFrame() override {
        const auto* a = animator.Get();
        if (!a || !left || !right) return;
        const media::AnimatorStateInfo info = a->GetCurrentAnimatorStateInfo();
        const float swing = info.name == "wave" ? 70 + 50 * std::sin(info.normalizedTime * 2 * std::numbers::pi_v<float>) : 8;
        left->localRotation = Quat::AroundZ(-swing);
        right->localRotation = Quat::AroundZ(swing);
    }
};

}  // namespace

// A figure of boxes that all share the material "figure", sequenced by an animation controller: idle
// in its own colour, then enabled again (its state restarts at "wave" and the shared material fades
// in from alpha 0 over 0.3 s on real time), and one picture of the fade-out with the game paused.
void MeshSkeletonScene(Stage& s) {
    SceneObject* eye = s.Engine().CreateObject("Camera");
    eye->localPosition = {0, 0.95f, -6};
    auto* camera = eye->AddComponent<SceneCamera>();
    camera->fieldOfView = 40;
    camera->background = Rgb(118, 158, 210);
    const auto box = [&](SceneObject* o, Vec3 size) {
        auto* r = o->AddComponent<MeshRenderer>();
        r->size = size;
        r->sharedMaterial = Material::Shared("figure");
        return r;
    };
    const auto part = [&](const std::string& name, SceneObject* parent, Vec3 at, Vec3 size) {
        SceneObject* o = s.Engine().CreateObject(name, parent);
        o->localPosition = at;
        box(o, size);
    };
    // The body carries the controller, beside its renderer and the animation controller.
    SceneObject* figure = s.Engine().CreateObject("Figure");
    figure->localPosition = {0, 1.25f, 0};
    MeshRenderer* body = box(figure, {0.8f, 1, 0.4f});
    body->sharedMaterial->baseColor = Rgb(236, 120, 60);
    part("Head", figure, {0, 0.8f, 0}, {0.5f, 0.5f, 0.45f});
    part("LegL", figure, {-0.22f, -0.85f, 0}, {0.3f, 0.75f, 0.3f});
    part("LegR", figure, {0.22f, -0.85f, 0}, {0.3f, 0.75f, 0.3f});
    // The arms turn about their shoulders: each box hangs below a pivot object.
    auto* arms = figure->AddComponent<WavingArms>();
    SceneObject* shoulders[2] = {s.Engine().CreateObject("ShoulderL", figure), s.Engine().CreateObject("ShoulderR", figure)};
    for (int i = 0; i < 2; ++i) {
        // The pivot just outside the body's top corner and the arm's top end past it, so an arm hangs
        // beside the body and a raised one stays joined to the shoulder.
        shoulders[i]->localPosition = {i == 0 ? -0.47f : 0.47f, 0.42f, 0};
        part(i == 0 ? "ArmL" : "ArmR", shoulders[i], {0, -0.34f, 0}, {0.22f, 0.84f, 0.22f});
    }
    arms->left = Handle<SceneObject>(shoulders[0]);
    arms->right = Handle<SceneObject>(shoulders[1]);
    auto* animator = figure->AddComponent<media::Animator>();
    animator->AddState("idle", 2, true);
    animator->AddState("wave", 1, true);
    arms->animator = Handle<media::Animator>(animator);
    auto* controller = figure->AddComponent<Redizad::SkeletonAnimatorController>();
    controller->startAnim = "wave";

    auto* state = s.Label("State", s.Root(), 0, 18, 150, 16, "", 11, kWhite);
    auto* alpha = s.Label("Alpha", s.Root(), 0, 3, 150, 16, "", 11, kWhite);
    const auto snap = [&](float t, const char* note) {
        StepTo(s, t);
        const media::AnimatorStateInfo info = animator->GetCurrentAnimatorStateInfo();
        char text[80];
        std::snprintf(text, sizeof text, "%s %.2f", info.name.c_str(), info.normalizedTime);
        state->text = text;
        std::snprintf(text, sizeof text, "alpha %.2f%s", body->sharedMaterial->color.a, note);
        alpha->text = text;
        s.Snap();
    };
    snap(0.5f, "");
    figure->SetActive(false);
    figure->SetActive(true);  // enabled again: the state restarts and the fade-in begins
    for (float t : {0.6f, 0.7f, 0.8f}) snap(t, "");
    s.Engine().SetTimeScale(0);
    controller->DoFadeOut();
    snap(0.95f, ", paused");
}

}  // namespace gallery
