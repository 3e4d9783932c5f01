/*
 * Carries out press feedback, hold-to-repeat and pointer reports for the module's buttons. A click
 * goes through the toolkit's button first and then on to PlayPressedEffect, whose particle and
 * scale parts keep separate time stamps. A hold begins in Down and repeats through Step, both
 * working on the time passed in. The field templates at the end build on one another, and
 * RegisterPressButtonTypes applies them to the concrete classes.
 */
#include "shell/ui/buttons/PressButtons.h"

#include <memory>

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Input.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/media/Tween.h"
#include "platform/ui/UiTypes.h"
#include "shell/boot/Utils.h"

namespace Redizad {

void EffectButton::PlayPressedEffect() {
    const float now = platform::Engine::Get().Time();
    // The stamp starts at -1, so a first press at time 0 passes. With the default interval, a
    // burst at 2.00 blocks others until the time is past 2.15. The stamp moves only when there is
    // an effect to play.
    if (auto* effect = pressedEffect.Get(Owner()); effect && now > nextPlayPressedEffectTime) {
        effect->Owner().SetActive(true);
        effect->Stop(true);
        effect->Play();
        nextPlayPressedEffectTime = now + nextIntervalTime;
    }
    if (useScaleAnim && now > nextScaleAnimTime) {
        using platform::media::Tweens;
        // A pop still running ends at its resting scale first, so the new pop starts from the
        // button's own scale, not from a half-popped one.
        Tweens::Complete(&Owner());
        // A resting scale of 2 jumps to 2.2 and eases back to 2 within 0.2 seconds. That is longer
        // than the default interval of 0.15, so another click can arrive in the middle of a pop.
        const platform::Vec3 rest = Owner().localScale;
        Owner().localScale = {rest.x * scaleAnim, rest.y * scaleAnim, rest.z};
        Tweens::ScaleTo(&Owner(), rest, 0.2f).SetEase(platform::media::Ease::InOutQuad);
        nextScaleAnimTime = now + nextIntervalTime;
    }
}

void ColorTintButton::OnPointerClick(platform::ui::PointerData& e) {
    Button::OnPointerClick(e);
    // RepeatingButton turns this flag off at wake, so a button that repeats gives no feedback for
    // the click itself.
    if (playDefaultPressedEffect) PlayPressedEffect();
}

void SpriteSwapButton::OnWake() {
    // This only reports. The button still works, but SetInteractableColor(false) will then give
    // its image an empty sprite.
    if (!spriteState.disabled) {
        platform::Log::Error("SpriteSwapButton: " + Utils::GetRoute(Owner(), "/") + " => 未设置【disabledSprite】");
    }
}

void SpriteSwapButton::SetInteractableColor(bool value) {
    auto* image = dynamic_cast<platform::ui::Image*>(TargetGraphic());
    // The originals are captured once, before spriteState is overwritten below. Capturing again
    // after a call with false would record the disabled sprites as the normal ones.
    if (!kept) {
        kept = true;
        if (image && image->MainSprite()) normalColor = *image->MainSprite();
        normalState = {std::nullopt, spriteState.pressed, spriteState.disabled};
        // The disabled sprite also serves as the pressed one, so pressing a button that looks
        // disabled does not show its normal pressed sprite.
        disabledState = {std::nullopt, spriteState.disabled, spriteState.disabled};
    }
    if (auto* iconImage = icon.Get(Owner())) iconImage->SetSprite(value ? normalIcon : disabledIcon);
    const std::optional<platform::Sprite> shown = value ? normalColor : spriteState.disabled;
    spriteState = value ? normalState : disabledState;
    // The sprite the transition shows at rest becomes the one shown now, so the next state change
    // does not bring the old one back.
    normalSprite = shown;
    normalSpriteKept = true;
    if (image) image->SetSprite(shown);
}

void SpriteSwapButton::OnPointerClick(platform::ui::PointerData& e) {
    Button::OnPointerClick(e);
    if (playDefaultPressedEffect) PlayPressedEffect();
}

bool LongClickRepeat::Down(float now) {
    // Without listeners no hold starts, so Step stays idle and the caller plays no feedback.
    if (onLongClick.ListenerCount() == 0) return false;
    // The state is set before the listeners run: if one of them disables the button, OnDisabled
    // clears isPointerDown and the hold stays ended.
    isPointerDown = true;
    nextPressTime = now + firstInterval;
    onLongClick.Invoke();
    return true;
}

bool LongClickRepeat::Step(float now) {
    if (!isPointerDown || !(now > nextPressTime)) return false;
    // The next time counts from now, not from the time that was due, so a long frame gives one
    // repeat rather than a burst. At 10 clicks a second, a repeat raised at 3.52 makes the next
    // due after 3.62.
    nextPressTime = now + intervalTime();
    onLongClick.Invoke();
    return true;
}

void PointerButton::OnPointerDown(platform::ui::PointerData& e) {
    Button::OnPointerDown(e);
    if (IsInteractable()) onPointerDown.Invoke();
}

void PointerButton::OnPointerUp(platform::ui::PointerData& e) {
    Button::OnPointerUp(e);
    // The check is made at release and not remembered from the press, so a button turned off while
    // held reports down without up.
    if (IsInteractable()) onPointerUp.Invoke();
}

CustomPointerClick* CustomPointerClick::Get(platform::SceneObject& go) {
    if (auto* c = go.GetComponent<CustomPointerClick>()) return c;
    // The object takes ownership of the new component; the caller gets a plain pointer that it
    // must not delete.
    return static_cast<CustomPointerClick*>(go.AddComponent(std::make_unique<CustomPointerClick>(), kTypeName));
}

void CustomPointerClick::ClearAllLister() {
    onDown = onUp = onClick = onEnter = onExit = nullptr;
}

void PointerRegionChecker::OnFrame() {
    auto* targetPanel = Owner().GetComponent<platform::ui::UiRect>();
    if (!targetPanel) return;
    const bool inside =
        platform::ui::RectContainsScreenPoint(*targetPanel, platform::Engine::Get().GetInput().MousePosition());
    // Samples of outside, outside, inside give states 2, 2, 1 and one call with 2. The argument
    // names the crossing, not the new state: entering passes 2 while state becomes 1.
    if (state == 0) {
        state = inside ? 1 : 2;
    } else if (state == 1 && !inside) {
        state = 2;
        if (OnRegionCall) OnRegionCall(1);
    } else if (state == 2 && inside) {
        state = 1;
        if (OnRegionCall) OnRegionCall(2);
    }
}

namespace {

using platform::ComponentType;
using platform::Json;

// T is the concrete button class, which makes the casts in the readers valid: each reader is
// registered on T's own type.
template <class T>
void EffectFields(ComponentType& type) {
    platform::ui::SelectableFields<T>(type);
    type.Field("useScaleAnim", &T::useScaleAnim)
        .Field("pressedEffect", platform::ui::PathField(&T::pressedEffect))
        .Field("nextIntervalTime", &T::nextIntervalTime)
        .Field("playDefaultPressedEffect", &T::playDefaultPressedEffect)
        .Field("icon", platform::ui::PathField(&T::icon))
        .Field("normalIcon", [](platform::Component& c, const Json& v) {
            return platform::ui::ReadSpriteField(v, static_cast<T&>(c).normalIcon);
        })
        .Field("disabledIcon", [](platform::Component& c, const Json& v) {
            return platform::ui::ReadSpriteField(v, static_cast<T&>(c).disabledIcon);
        });
}

template <class T>
void ColorTintFields(ComponentType& type) {
    // This has to run first, so that the disabledColor below can replace the one it adds.
    EffectFields<T>(type);
    // "disabledColor" names the button's own disabled look here (the selectable field of the same name
    // is replaced); the toolkit's disabled tint keeps its default.
    type.Field("srcColor", &T::srcColor).Field("disabledColor", &T::disabledColor);
}

template <class T>
void LongClickFields(ComponentType& type) {
    // firstInterval belongs to LongClickRepeat, which is not a component, so the reader casts to T
    // to reach it.
    type.Field("firstInterval", [](platform::Component& c, const Json& v) {
            return platform::detail::ReadField(v, static_cast<T&>(c).firstInterval);
        })
        .Field("clickPerSec", [](platform::Component& c, const Json& v) {
            int n = 0;
            // A refused count leaves the old rate. With 0, intervalTime would return 0 and a held
            // button would repeat on each fixed step.
            if (!platform::detail::ReadField(v, n) || n <= 0) return false;
            static_cast<T&>(c).clickPerSec = n;
            return true;
        });
}

}  // namespace

void RegisterPressButtonTypes() {
    using platform::ComponentRegistry;
    ColorTintFields<ColorTintButton>(ComponentRegistry::Register<ColorTintButton>("Redizad.ColorTintButton"));
    EffectFields<SpriteSwapButton>(ComponentRegistry::Register<SpriteSwapButton>("Redizad.SpriteSwapButton"));
    // The reference is kept so that both field sets go onto the same registration.
    auto& ct = ComponentRegistry::Register<LongClickCTButton>("Redizad.LongClickCTButton");
    ColorTintFields<LongClickCTButton>(ct);
    LongClickFields<LongClickCTButton>(ct);
    auto& ss = ComponentRegistry::Register<LongClickSSButton>("Redizad.LongClickSSButton");
    EffectFields<LongClickSSButton>(ss);
    LongClickFields<LongClickSSButton>(ss);
    platform::ui::SelectableFields<PointerButton>(ComponentRegistry::Register<PointerButton>(PointerButton::kTypeName));
    platform::ui::SelectableFields<CustomPointerButton>(
        ComponentRegistry::Register<CustomPointerButton>(CustomPointerButton::kTypeName));
    auto& lc = ComponentRegistry::Register<LongClickButton>("Redizad.LongClickButton");
    platform::ui::SelectableFields<LongClickButton>(lc);
    lc.Field("longClickTime", &LongClickButton::longClickTime);
    ComponentRegistry::Register<CustomPointerClick>(CustomPointerClick::kTypeName);
    ComponentRegistry::Register<PointerChecker>("Redizad.PointerChecker");
    ComponentRegistry::Register<PointerRegionChecker>("Redizad.PointerRegionChecker");
}

}  // namespace Redizad
