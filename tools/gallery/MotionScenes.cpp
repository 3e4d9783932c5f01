// The gallery's animated components, each a strip of snaps taken on the virtual clock.
#include <cstdio>

#include "platform/engine/SceneObject.h"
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

// Coins burst from a chest, float for a moment, then fly one after another to the counter.
void FlyToTargetScene(Stage& s) {
    SceneObject* root = s.Root();
    auto* counter = s.Panel("Counter", root, 96, 112, 60, 24, Rgb(255, 246, 220));
    s.Label("Amount", &counter->Owner(), 0, 0, 60, 24, "1200", 14, kInk);
    SceneObject* slot = s.Box("Slot", &counter->Owner(), 30, 12, 0, 0);  // the counter's middle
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
    movement->speed = 5;
    movement->intervalTime = 0.08f;
    s.Frames(1);
    movement->Play(slot, true);
    for (float t : {0.3f, 0.75f, 0.95f, 1.3f}) SnapAt(s, t);
}

// The slide show: a slide, the fade-out, the next slide fading in, the next slide.
void SlideShowScene(Stage& s) {
    SceneObject* root = s.Root();
    auto* image = s.Panel("Slides", root, 20, 20, 120, 80, kWhite);
    auto* slides = image->Owner().AddComponent<Redizad::ImageScroller>();
    slides->sprites = {Gradient("sky", 4, 40, Rgb(120, 190, 250), Rgb(40, 110, 210)),
                       Gradient("meadow", 4, 40, Rgb(170, 230, 120), Rgb(60, 150, 70)),
                       Gradient("sunset", 4, 40, Rgb(250, 200, 110), Rgb(220, 90, 80))};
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

}  // namespace gallery
