// Gallery scenes of the buttons, sounds, fitting, number labels, the hollow-out mask and the
// sprite-sheet animation.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/media/Animator.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Controls.h"
#include "shell/boot/AppConfig.h"
#include "shell/ui/animation/SpriteAnimPlayer.h"
#include "shell/ui/buttons/PressButtons.h"
#include "shell/ui/fitting/ScreenFitting.h"
#include "shell/ui/masks/HollowOutMask.h"
#include "shell/ui/sound/ButtonSounds.h"
#include "shell/ui/units/GoldNumTool.h"
#include "tools/gallery/ComponentScenes.h"

namespace gallery {

using namespace platform;
using namespace platform::ui;

namespace {

// A button's face: an image with a centred caption.
Image* Face(Stage& s, const std::string& name, SceneObject* parent, float x, float y, float w, float h, Color color,
            const std::string& caption) {
    Image* face = s.Panel(name, parent, x, y, w, h, color);
    s.Label("Caption", &face->Owner(), 0, 0, w, h, caption, 14, kWhite);
    return face;
}

// A gold coin turned by `angle` about its vertical axis: an ellipse with a darker rim.
Sprite CoinFrame(const std::string& name, int size, float angle) {
    auto t = std::make_shared<Texture>();
    t->name = name;
    t->width = t->height = size;
    t->rgba.assign(static_cast<std::size_t>(size) * size * 4, 0);
    const float r = size * 0.5f - 1;
    const float rx = std::max(1.5f, r * std::fabs(std::cos(angle)));
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const float dx = (x + 0.5f - size * 0.5f) / rx, dy = (y + 0.5f - size * 0.5f) / r;
            const float d = std::sqrt(dx * dx + dy * dy);
            const float a = std::clamp((1 - d) * r, 0.0f, 1.0f);
            const bool rim = d > 0.78f;
            std::uint8_t* p = &t->rgba[(static_cast<std::size_t>(y) * size + x) * 4];
            p[0] = rim ? 214 : 250;
            p[1] = rim ? 150 : 196;
            p[2] = rim ? 30 : 60;
            p[3] = static_cast<std::uint8_t>(a * 255);
        }
    }
    return Sprite{name, t, {0, 0, static_cast<float>(size), static_cast<float>(size)}};
}

// A 16:9 picture with a round sun in the middle over green hills, so a distorted fit would show.
Sprite Landscape(int w, int h) {
    return Paint("landscape", w, h, {Rgb(110, 170, 250), Rgb(200, 225, 255), Rgb(255, 210, 80), Rgb(90, 170, 100)});
}

}  // namespace

// Colour-tint and sprite-swap buttons at rest and with their disabled look, and a repeating button
// held for 0.7 s (pressed tint; its counter shows the long clicks so far).
void PressButtonsScene(Stage& s) {
    SceneObject* root = s.Root();
    s.Label("Title", root, 20, 180, 380, 30, "Press buttons", 20, kInk);
    auto* normal = Face(s, "Tint", root, 20, 110, 120, 44, kAccent, "Colour tint");
    normal->Owner().AddComponent<Redizad::ColorTintButton>();
    auto* dimmed = Face(s, "TintOff", root, 150, 110, 120, 44, kAccent, "Disabled look");
    dimmed->Owner().AddComponent<Redizad::ColorTintButton>()->SetInteractableColor(false);
    auto* held = Face(s, "Hold", root, 280, 110, 120, 44, kAccent, "Held");
    auto* repeat = held->Owner().AddComponent<Redizad::LongClickCTButton>();
    auto* counter = s.Label("Count", root, 280, 84, 120, 22, "", 13, kMuted);
    int longClicks = 0;
    const auto sub = repeat->onLongClick.AddListener([&] {
        ++longClicks;
        counter->text = std::to_string(longClicks) + " long clicks";
    });

    const Sprite blue = Gradient("blue", 4, 44, Rgb(110, 170, 250), Rgb(40, 100, 210));
    const Sprite grey = Gradient("grey", 4, 44, Rgb(200, 202, 208), Rgb(150, 152, 160));
    for (int k = 0; k < 2; ++k) {
        auto* face = Face(s, k ? "SwapOff" : "Swap", root, 20 + 130.0f * k, 30, 120, 44, kWhite,
                          k ? "Sprite, disabled" : "Sprite swap");
        face->SetSprite(blue);
        auto* swap = face->Owner().AddComponent<Redizad::SpriteSwapButton>();
        swap->transition = Transition::SpriteSwap;
        swap->spriteState.disabled = grey;
        if (k) swap->SetInteractableColor(false);
    }
    s.Label("Note", root, 280, 30, 120, 44, "tint, sprite swap,\nrepeat on hold", 12, kMuted);
    s.Frames(1);
    s.Press({340, 132});
    s.Frames(42);
}

// A feedback button held (scaled up while down) beside plain sound buttons.
void SoundButtonsScene(Stage& s) {
    SceneObject* root = s.Root();
    s.Label("Title", root, 20, 120, 320, 30, "Sound buttons", 20, kInk);
    auto* feedback = Face(s, "Feedback", root, 30, 40, 130, 50, kAccent, "Feedback (held)");
    auto* fb = feedback->Owner().AddComponent<Redizad::FeedbackButton>();
    fb->doScale = true;
    fb->playSound = false;
    feedback->Owner().AddComponent<Button>();
    Face(s, "Sound", root, 200, 40, 130, 50, Rgb(88, 180, 140), "Sound button")
        ->Owner()
        .AddComponent<Redizad::SoundButton>();
    s.Label("Note", root, 20, 8, 320, 24, "a click plays the row's clip", 12, kMuted);
    s.Frames(1);
    s.Press({95, 65});
    s.Frames(20);
}

// Two screens of different shapes: the same wide picture covers each without distortion, the
// overflow cut by its mask.
void ScreenFittingScene(Stage& s) {
    SceneObject* root = s.Root();
    s.Label("Title", root, 20, 206, 320, 30, "Screen fitting", 20, kInk);
    const struct {
        const char* name;
        float x, y, w, h;
    } screens[] = {{"Portrait", 40, 20, 110, 180}, {"Landscape", 180, 60, 150, 100}};
    for (const auto& f : screens) {
        auto* frame = s.Panel(f.name, root, f.x, f.y, f.w, f.h, kInk);
        // Centred in its screen, as backgrounds are: the overflow is cut evenly on both sides.
        auto* picture = s.Centred("Picture", &frame->Owner(), 10, 10)->Owner().AddComponent<Image>();
        picture->SetSprite(Landscape(320, 180));  // as large as the tallest screen shows it
        auto* fit = picture->Owner().AddComponent<Redizad::ImageAutofitScreen>();
        fit->useParentRect = true;
        fit->UseMaskCut = true;
        auto* label = s.Label("Name", root, f.x, f.y - 18, f.w, 16, f.name, 12, kMuted);
        label->raycastTarget = false;
    }
    s.Frames(2);
}

// Two phones with a notch: the top bar as laid out, and the same bar moved down by its notch fitting
// (the app configuration's server entry asks for it).
void NotchFittingScene(Stage& s) {
    auto config = std::make_shared<AppConfig>();
    AppConfig::GSCfg entry;
    entry.enabled = true;
    entry.identifierKey = AppConfig::IdentifierKey();
    entry.autoFitNotchScreen = true;
    config->gameSrevers.push_back(entry);
    AppConfig::inst = config;
    SceneObject* root = s.Root();
    s.Label("Title", root, 20, 186, 260, 30, "Notch fitting", 20, kInk);
    const struct {
        const char* name;
        float x;
        bool fitted;
    } phones[] = {{"As laid out", 30, false}, {"Fitted", 160, true}};
    for (const auto& p : phones) {
        auto* phone = s.Panel(p.name, root, p.x, 26, 110, 150, kWhite);
        SceneObject* bar = &s.Panel("Bar", &phone->Owner(), 0, 120, 110, 30, kAccent)->Owner();
        s.Label("BarText", bar, 0, 0, 110, 30, "Lobby", 12, kWhite);
        if (p.fitted) {
            auto* fit = bar->AddComponent<Redizad::AutoFitNotchScreen>();
            fit->fitDatas = {{Redizad::FitNotchScreenType::Top, -14}, {Redizad::FitNotchScreenType::Bottom, -14}};
            fit->isFitted = false;
            fit->DoFit();
        }
        s.Panel("Notch", &phone->Owner(), 35, 136, 40, 14, kInk);
        auto* label = s.Label("Name", root, p.x, 4, 110, 18, p.name, 12, kMuted);
        label->raycastTarget = false;
    }
    s.Frames(2);
    AppConfig::inst.reset();
}

// Large numbers with their unit labels.
void NumberLabelsScene(Stage& s) {
    SceneObject* root = s.Root();
    s.Label("Title", root, 20, 200, 260, 30, "Number units", 20, kInk);
    const double values[] = {999, 1500, 1234567, 2.5e9, 3.75e12, 1e21, 1e93};
    for (int i = 0; i < 7; ++i) {
        const float y = 172 - 24.0f * i;
        char raw[32];
        std::snprintf(raw, sizeof raw, "%.4g", values[i]);
        s.Label("Value", root, 20, y, 130, 22, raw, 14, kMuted, TextAnchor::MiddleLeft);
        s.Label("Unit", root, 150, y, 130, 22, Redizad::GoldNumTool::NumUnit(values[i]), 16, kInk, TextAnchor::MiddleRight);
    }
}

// A screen dimmed by the mask with a hole over one button, the frame around the hole and a hint.
void HollowOutMaskScene(Stage& s) {
    SceneObject* root = s.Root();
    s.Panel("Bar", root, 0, 316, 300, 44, kAccent);
    s.Label("Title", root, 0, 316, 300, 44, "Shop", 20, kWhite);
    const char* names[] = {"Daily bonus", "Lucky wheel", "Invite friends"};
    UiRect* spotlight = nullptr;
    for (int i = 0; i < 3; ++i) {
        auto* b = Face(s, names[i], root, 40, 230 - 80.0f * i, 220, 56, Rgb(88, 180, 140), names[i]);
        if (i == 1) spotlight = b->GetUiRect();
    }
    auto* maskRect = s.Centred("Mask", root, 300, 360);
    auto* mask = maskRect->Owner().AddComponent<Redizad::HollowOutMask>();
    mask->color = {0, 0, 0, 0.62f};
    auto* frame = s.Centred("Frame", root, 10, 10);
    const struct {
        Vec2 min, max, size;
    } edges[] = {{{0, 1}, {1, 1}, {0, 3}}, {{0, 0}, {1, 0}, {0, 3}}, {{0, 0}, {0, 1}, {3, 0}}, {{1, 0}, {1, 1}, {3, 0}}};
    for (const auto& e : edges) {
        auto* edge = s.Centred("Edge", &frame->Owner(), 0, 0);
        edge->anchorMin = e.min;
        edge->anchorMax = e.max;
        edge->pivot = {e.min.x == e.max.x ? e.min.x : 0.5f, e.min.y == e.max.y ? e.min.y : 0.5f};
        edge->sizeDelta = e.size;
        edge->SetAnchoredPosition({0, 0});
        edge->Owner().AddComponent<Image>()->color = Rgb(255, 214, 90);
    }
    mask->_frame.Set(frame);
    // The target is moved onto the centred anchors, so the frame (centred too) shares its place.
    const Rect r = spotlight->GetRect();
    const Vec3 centre = spotlight->WorldPosition();
    auto* target = s.Centred("Spot", root, r.width, r.height);
    mask->SetTarget(target);
    mask->SetTarget(Vec2{centre.x + r.width * 0.5f - 150, centre.y + r.height * 0.5f - 180}, Vec2{r.width, r.height});
    s.Label("Hint", root, 40, 8, 220, 30, "Tap the wheel!", 18, kWhite);
    s.Frames(2);
}

// Five copies of one looping coin clip (8 frames at 8 per second), each a fifth of a turn further on:
// a strip of successive frames.
void SpriteAnimationScene(Stage& s) {
    SceneObject* root = s.Root();
    s.Label("Title", root, 20, 100, 380, 26, "Sprite-sheet animation", 18, kInk);
    std::vector<media::Animator*> animators;
    for (int i = 0; i < 5; ++i) {
        auto* cell = s.Panel("Cell", root, 20 + 78.0f * i, 24, 64, 64, kWhite);
        auto* coin = s.Panel("Coin", &cell->Owner(), 8, 8, 48, 48, kWhite);
        auto* animator = coin->Owner().AddComponent<media::Animator>();
        media::SpriteClip clip;
        clip.name = "spin";
        clip.frameRate = 8;
        clip.loop = true;
        for (int k = 0; k < 8; ++k) clip.frames.push_back(CoinFrame("coin" + std::to_string(k), 48, k * 3.14159265f / 8));
        animator->AddClip(std::move(clip));
        coin->Owner().AddComponent<Redizad::SpriteAnimPlayer>()->playOnAwake = true;
        animators.push_back(animator);
    }
    s.Frames(1);
    for (int i = 0; i < 5; ++i) animators[static_cast<std::size_t>(i)]->Play("spin", 0, 0.2f * static_cast<float>(i));
    s.Frames(1);
    for (int i = 0; i < 5; ++i) {
        char caption[32];
        std::snprintf(caption, sizeof caption, "frame %d", animators[static_cast<std::size_t>(i)]->CurrentFrame());
        s.Label("Frame", root, 20 + 78.0f * i, 4, 64, 18, caption, 12, kMuted);
    }
}

}  // namespace gallery
