/*
 * Carries a cell through one drag, from its slot to the panel and back, and registers the
 * component types of both croppers. OnBeginDrag records the slot, and `dragging` then lets OnDrag
 * and OnEndDrag act; a drag refused at the start is ignored by both. OnEndDrag reports the drop
 * first and restores the hierarchy afterwards, so exchange and recovery listeners run while the
 * cell still hangs under the panel.
 */
#include "shell/ui/cropper/ImageDrager.h"

#include "platform/engine/ComponentRegistry.h"
#include "platform/ui/Tag.h"
#include "platform/ui/UiTypes.h"
#include "shell/ui/cropper/AvatarImageDrager.h"

namespace Redizad {

using platform::ui::UiRect;

void ImageDrager::OnWake() {
    // Without its own canvas group the cell would hide the drop target from the release's raycast.
    cg = Owner().GetComponent<platform::ui::CanvasGroup>();
    if (!cg) cg = Owner().AddComponent<platform::ui::CanvasGroup>();
    rectTransform = Owner().GetComponent<UiRect>();
}

void ImageDrager::OnBeginDrag(platform::ui::PointerData&) {
    UiRect* rect = rectTransform.Get();
    UiRect* panel = parentPanel.Get(Owner());
    if (disableDrag || !rect || !panel) return;
    dragging = true;
    // Parent and sibling index are read before SetParent, which replaces both.
    srcParent = Owner().Parent();
    siblingIndex = Owner().SiblingIndex();
    if (auto* group = cg.Get()) group->blocksRaycasts = false;
    // The world position is carried across the change of parent, so the cell stays put on screen
    // until the first OnDrag.
    const platform::Vec3 world = rect->WorldPosition();
    Owner().SetParent(&panel->Owner());
    rect->SetWorldPosition(world);
    if (OnBeginDragCall) OnBeginDragCall(this);
}

// Setting `disableDrag` during a drag leaves the cell where it is until release.
// `isForceOutParentPanel` parks it even while the pointer is over the panel.
void ImageDrager::OnDrag(platform::ui::PointerData& e) {
    UiRect* rect = rectTransform.Get();
    UiRect* panel = parentPanel.Get(Owner());
    if (!dragging || disableDrag || !rect || !panel) return;
    if (!isForceOutParentPanel && platform::ui::RectContainsScreenPoint(*panel, e.position) &&
        platform::ui::ScreenToWorldInRect(*panel, e.position, newPosition)) {
        rect->SetWorldPosition(newPosition);
        return;
    }
    rect->SetWorldPosition({outParentPanelPosition.x, outParentPanelPosition.y, 0});
}

void ImageDrager::OnEndDrag(platform::ui::PointerData& e) {
    if (!dragging) return;
    dragging = false;
    if (platform::SceneObject* t = e.currentRaycast.object.Get()) {
        const std::string& tag = platform::ui::TagOf(*t);
        if (tag == CellTag) {
            // The second argument is null when the object tagged as a cell has no ImageDrager, so
            // listeners have to check it.
            if (OnExchangeCellCall) OnExchangeCellCall(this, t->GetComponent<ImageDrager>());
        } else if (tag == RecoveryTag) {
            if (OnRecoveryCall) OnRecoveryCall(this);
        }
    }
    // Back into the slot, dropped on anything or nothing.
    if (platform::SceneObject* slot = srcParent.Get(); slot && !slot->IsDestroyed()) {
        Owner().SetParent(slot);
        // Set after the parent, because the index counts among the slot's children. If the slot is
        // gone, both steps are skipped and the cell stays under its present parent.
        Owner().SetSiblingIndex(siblingIndex);
    }
    Owner().localPosition = {0, 0, 0};
    if (UiRect* rect = rectTransform.Get()) rect->SetAnchoredPosition({0, 0});
    // Raised once the cell is back in its slot, but before it blocks raycasts again.
    if (OnEndDragCall) OnEndDragCall(this);
    if (auto* group = cg.Get()) group->blocksRaycasts = true;
}

void ImageDrager::OnPointerEnter(platform::ui::PointerData&) {
    if (!disableDrag && OnPointerEnterCall) OnPointerEnterCall(this);
}

void ImageDrager::OnPointerExit(platform::ui::PointerData&) {
    if (!disableDrag && OnPointerExitCall) OnPointerExitCall(this);
}

void RegisterCropperTypes() {
    using platform::ui::PathField;
    using A = AvatarImageDrager;
    platform::ComponentRegistry::Register<A>(A::kTypeName)
        .Field("rtf_Avatar_Back", PathField(&A::rtf_Avatar_Back))
        .Field("rtf_Avatar_Front", PathField(&A::rtf_Avatar_Front))
        .Field("rtf_Avatar_Region", PathField(&A::rtf_Avatar_Region))
        .Field("rtf_Dragtemp", PathField(&A::rtf_Dragtemp))
        .Field("rtf_ScaleTemps", [](platform::Component& c, const platform::Json& v) {
            // Reads into a local list first, so a value that isn't exactly two paths returns false
            // and leaves both references as they were. The first path belongs to finger 0, the
            // second to finger 1.
            std::vector<std::string> paths;
            if (!platform::detail::ReadField(v, paths) || paths.size() != 2) return false;
            for (int i = 0; i < 2; ++i) static_cast<A&>(c).rtf_ScaleTemps[i].SetPath(paths[i]);
            return true;
        })
        .Field("maxScaleTimes", &A::maxScaleTimes)
        .Field("scaleMouseSpeed", &A::scaleMouseSpeed)
        .Field("scaleTouchSpeed", &A::scaleTouchSpeed);
    using I = ImageDrager;
    platform::ComponentRegistry::Register<I>(I::kTypeName)
        .Field("cellId", &I::cellId)
        .Field("parentPanel", PathField(&I::parentPanel))
        .Field("disableDrag", &I::disableDrag)
        .Field("isForceOutParentPanel", &I::isForceOutParentPanel);
}

}  // namespace Redizad
