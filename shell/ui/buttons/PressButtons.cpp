#include "shell/ui/buttons/PressButtons.h"

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Input.h"
#include "platform/engine/SceneObject.h"
#include "platform/media/Tween.h"
#include "platform/ui/UiTypes.h"

namespace Redizad {

void EffectButton::PlayPressedEffect() {
    const float now = platform::Engine::Get().Time();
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
        const platform::Vec3 rest = Owner().localScale;
        Owner().localScale = {rest.x * scaleAnim, rest.y * scaleAnim, rest.z};
        Tweens::ScaleTo(&Owner(), rest, 0.2f).SetEase(platform::media::Ease::InOutQuad);
        nextScaleAnimTime = now + nextIntervalTime;
    }
}

void ColorTintButton::OnPointerClick(platform::ui::PointerData& e) {
    Button::OnPointerClick(e);
    if (playDefaultPressedEffect) PlayPressedEffect();
}

void PointerButton::OnPointerDown(platform::ui::PointerData& e) {
    Button::OnPointerDown(e);
    if (IsInteractable()) onPointerDown.Invoke();
}

void PointerButton::OnPointerUp(platform::ui::PointerData& e) {
    Button::OnPointerUp(e);
    if (IsInteractable()) onPointerUp.Invoke();
}

CustomPointerClick* CustomPointerClick::Get(platform::SceneObject& go) {
    if (auto* c = go.GetComponent<CustomPointerClick>()) return c;
    return go.AddComponent<CustomPointerClick>();
}

void CustomPointerClick::ClearAllLister() {
    onDown = onUp = onClick = onEnter = onExit = nullptr;
}

void PointerRegionChecker::OnFrame() {
    auto* targetPanel = Owner().GetComponent<platform::ui::UiRect>();
    if (!targetPanel) return;
    const bool inside =
        platform::ui::RectContainsScreenPoint(*targetPanel, platform::Engine::Get().GetInput().MousePosition());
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

void RegisterPressButtonTypes() {
    using platform::ComponentRegistry;
    ComponentRegistry::Register<ColorTintButton>("Redizad.ColorTintButton")
        .Field("useScaleAnim", &ColorTintButton::useScaleAnim)
        .Field("pressedEffect", platform::ui::PathField(&ColorTintButton::pressedEffect))
        .Field("nextIntervalTime", &ColorTintButton::nextIntervalTime)
        .Field("playDefaultPressedEffect", &ColorTintButton::playDefaultPressedEffect)
        .Field("srcColor", &ColorTintButton::srcColor)
        .Field("disabledColor", &ColorTintButton::disabledColor);
    ComponentRegistry::Register<PointerButton>("Redizad.PointerButton");
    ComponentRegistry::Register<CustomPointerButton>("Redizad.CustomPointerButton");
    ComponentRegistry::Register<LongClickButton>("Redizad.LongClickButton").Field("longClickTime", &LongClickButton::longClickTime);
    ComponentRegistry::Register<CustomPointerClick>("Redizad.CustomPointerClick");
    ComponentRegistry::Register<PointerChecker>("Redizad.PointerChecker");
    ComponentRegistry::Register<PointerRegionChecker>("Redizad.PointerRegionChecker");
}

}  // namespace Redizad
