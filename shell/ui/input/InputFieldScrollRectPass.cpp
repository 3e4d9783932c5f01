/*
 * Forwards pointer events from one element to others. OnBeginDrag picks the receiver for the drag
 * and keeps the choice in isDraggingScrollbar, which OnDrag reads, so moving off the scrollbar
 * midway does not switch receivers. Drag events go through Pass, which resolves the scroll view on
 * each call; clicks make their own raycast and do not use the flag.
 */
#include "shell/ui/input/InputFieldScrollRectPass.h"

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Controls.h"
#include "platform/ui/UiTypes.h"

namespace Redizad {

using platform::SceneObject;
using platform::ui::PointerData;
using platform::ui::PointerEventKind;

void InputFieldScrollRectPass::Pass(PointerEventKind kind, PointerData& e, bool toScrollbar) {
    auto* scroll = scrollRect.Get(Owner());
    if (!scroll) return;
    if (toScrollbar) {
        // Without a vertical scrollbar the event is dropped; it does not fall back to the scroll
        // view.
        if (auto* bar = scroll->verticalScrollbar.Get(scroll->Owner())) platform::ui::ExecuteEvent(&bar->Owner(), kind, e);
        return;
    }
    platform::ui::ExecuteEvent(&scroll->Owner(), kind, e);
}

void InputFieldScrollRectPass::OnBeginDrag(PointerData& e) {
    if (!scrollRect.Get(Owner())) return;
    isDraggingScrollbar = false;
    // All hits are examined, not just the first, because other elements can lie over the
    // scrollbar. The name match is case-sensitive.
    for (const auto& hit : platform::ui::RaycastAll(e.position)) {
        if (auto* o = hit.object.Get(); o && o->Name().find("Scrollbar") != std::string::npos) isDraggingScrollbar = true;
    }
    if (isDraggingScrollbar) Pass(PointerEventKind::InitializeDrag, e, true);
    Pass(PointerEventKind::BeginDrag, e, isDraggingScrollbar);
}

void InputFieldScrollRectPass::OnDrag(PointerData& e) { Pass(PointerEventKind::Drag, e, isDraggingScrollbar); }

void InputFieldScrollRectPass::OnEndDrag(PointerData& e) {
    isDraggingScrollbar = false;
    Pass(PointerEventKind::EndDrag, e, false);
}

void InputFieldScrollRectPass::OnPointerClick(PointerData& e) {
    auto* scroll = scrollRect.Get(Owner());
    if (!scroll) return;
    const SceneObject* form = &scroll->Owner();
    for (const auto& hit : platform::ui::RaycastAll(e.position)) {
        SceneObject* o = hit.object.Get();
        // Skipping this element keeps the click from being sent back to it.
        if (!o || o == &Owner() || !o->ActiveSelf()) continue;
        bool inside = false;
        // The walk starts at the parent, so the scroll view's own object does not count as inside.
        for (auto* p = o->Parent(); p && !inside; p = p->Parent()) inside = p == form;
        if (!inside) continue;
        if (!o->GetComponent<platform::ui::InputField>() && !o->GetComponent<platform::ui::Button>()) continue;
        // Returning after the first match lets one click reach at most one control.
        platform::ui::ExecuteEvent(o, PointerEventKind::Click, e);
        return;
    }
}

void RegisterInputPassTypes() {
    platform::ComponentRegistry::Register<InputFieldScrollRectPass>("Redizad.InputFieldScrollRectPass")
        .Field("scrollRect", platform::ui::PathField(&InputFieldScrollRectPass::scrollRect));
}

}  // namespace Redizad
