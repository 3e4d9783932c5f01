#include "shell/ui/buttons/PressButtons.h"

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/SceneObject.h"

namespace Redizad {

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

void RegisterPressButtonTypes() {
    using platform::ComponentRegistry;
    ComponentRegistry::Register<PointerButton>("Redizad.PointerButton");
    ComponentRegistry::Register<CustomPointerButton>("Redizad.CustomPointerButton");
    ComponentRegistry::Register<LongClickButton>("Redizad.LongClickButton").Field("longClickTime", &LongClickButton::longClickTime);
    ComponentRegistry::Register<CustomPointerClick>("Redizad.CustomPointerClick");
    ComponentRegistry::Register<PointerChecker>("Redizad.PointerChecker");
}

}  // namespace Redizad
