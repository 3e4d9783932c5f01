/*
 * Turns pulling a list past its ends into requests and stacks the list's items. InitPanels
 * connects both wait panels to the content; until then their drag handlers do nothing. A panel
 * goes from 0 to 1 in OnDrag, and OnEndDrag then either sends 2 and keeps it pulled or sends 3 and
 * resets it. A pulled panel's height counts in Layout, which is why the Clear methods of the list
 * also restack.
 */
#include "shell/ui/lists/LoopScrollRect.h"

#include "platform/engine/ComponentRegistry.h"
#include "platform/ui/UiTypes.h"

namespace Redizad {

using platform::ui::UiRect;

// ---- RequestPanel ----------------------------------------------------------------------------------

void RequestPanel::Init(LoopScrollRect* _o, UiRect* _content, UiRect* _panel) {
    owner = _o;
    rectTransform = _o->Owner().GetComponent<UiRect>();
    content = _content;
    // A panel assigned beforehand wins over the one passed in.
    if (!requestPanel) requestPanel = _panel;
    if (UiRect* panel = requestPanel.Get()) {
        requestPanelHeight = panel->Size().y;
        panel->Owner().SetActive(false);
    }
}

void RequestPanel::OnDrag() {
    // The status test makes the listener hear 1 once per pull instead of on each drag event.
    if (!Live() || requestOffsetStatus != 0 || !InRequestRange()) return;
    requestOffsetStatus = 1;
    requestPanel->Owner().SetActive(true);
    Notify(1);
}

void RequestPanel::OnEndDrag() {
    if (!Live() || requestOffsetStatus != 1 || requested) return;
    if (InRequestRange()) {
        // Stays pulled until the module clears it.
        requested = true;
        // The requested flag is already set when the listener gets 2, so a listener that clears
        // the panel at once leaves the flag false, ready for the next pull.
        UpdateVerticalNormalizedPosition();
        return;
    }
    Notify(3);
    ClearStatus();
}

void RequestPanel::ClearStatus() {
    if (UiRect* panel = requestPanel.Get()) {
        panel->Owner().SetActive(false);
        requestOffsetStatus = 0;
        requested = false;
    }
}

bool RequestTopPanel::InRequestRange() const {
    const UiRect* c = content.Get();
    // Pulling down makes y negative. With a panel height of 100, y = -120 is in range and -100 is
    // not yet.
    return c && c->AnchoredPosition().y < -requestPanelHeight;
}

void RequestTopPanel::UpdateVerticalNormalizedPosition() {
    const UiRect* c = content.Get();
    if (!c || !owner) return;
    const float height = c->Size().y;
    // Converts the position, where 1 is the top, into a distance that survives a height change.
    // Position 1.12 at height 1000 gives 120; with a panel of 100 and a new height of 2000 the
    // result is (120 - 100) / 2000 + 1 = 1.01.
    beforeHeight = (owner->VerticalNormalizedPosition() - 1) * height;
    Notify(2);
    // The listener may have added items: the content's height is read again. An empty content has
    // no position to keep.
    const UiRect* after = content.Get();
    const float newHeight = after ? after->Size().y : 0;
    if (newHeight > 0) owner->SetVerticalNormalizedPosition((beforeHeight - requestPanelHeight) / newHeight + 1);
}

bool RequestBottomPanel::InRequestRange() const {
    const UiRect* c = content.Get();
    const UiRect* view = rectTransform.Get();
    if (!c || !view) return false;
    const float h = c->Size().y, v = view->Size().y, y = c->AnchoredPosition().y;
    // Content taller than the view ends at y = h - v. With h 1000, v 600 and a panel of 100, y
    // must pass 500; content of 300 fits the view, so y must only pass 100.
    return h > v ? y > h - v + requestPanelHeight : y > requestPanelHeight;
}

void RequestBottomPanel::UpdateVerticalNormalizedPosition() { Notify(2); }

// ---- LoopScrollRect --------------------------------------------------------------------------------

void LoopScrollRect::OnWake() { InitPanels(); }

void LoopScrollRect::OnStart() {
    InitPanels();
    ScrollView::OnStart();
}

void LoopScrollRect::InitPanels() {
    UiRect* c = Content();
    // The flag stays unset while there is no content, which lets OnStart try again after a wake
    // that came too early.
    if (panelsInited || !c) return;
    panelsInited = true;
    // The wait panels are the named children of the scroll view; a missing one stays uninitialised.
    if (platform::SceneObject* top = Owner().FindChild("Viewport/TopWaitPanel")) {
        requestTopPanel.Init(this, c, top->GetComponent<UiRect>());
    }
    if (platform::SceneObject* bottom = Owner().FindChild("Viewport/BottomWaitPanel")) {
        requestBottomPanel.Init(this, c, bottom->GetComponent<UiRect>());
    }
}

void LoopScrollRect::OnDrag(platform::ui::PointerData& e) {
    // The base class goes first, so the panels test the content position it leaves behind.
    ScrollView::OnDrag(e);
    requestTopPanel.OnDrag();
    requestBottomPanel.OnDrag();
}

void LoopScrollRect::OnEndDrag(platform::ui::PointerData& e) {
    ScrollView::OnEndDrag(e);
    requestTopPanel.OnEndDrag();
    requestBottomPanel.OnEndDrag();
}

void LoopScrollRect::Layout(const std::vector<UiRect*>& items) {
    sizeFixed = RequestTopHeight();
    for (UiRect* item : items) {
        // Null entries, such as dead handles or children without a UiRect, and inactive items take
        // up no room.
        if (!item || !item->Owner().ActiveSelf()) continue;
        // Down is negative y. With no padding, no pulled panel and a space of 50, items of 100 and
        // 200 land at 0 and -150, and the content becomes 400 high because the last item is
        // followed by a space too.
        item->SetAnchoredPosition({item->AnchoredPosition().x, -sizeFixed});
        sizeFixed += item->Size().y + panelSpace;
    }
    sizeFixed += RequestBottomHeight();
    if (UiRect* c = Content()) c->SetSizeWithCurrentAnchors(platform::ui::Axis::Vertical, sizeFixed);
}

void LoopScrollRect::UpdateControledContentSize() {
    std::vector<UiRect*> items;
    for (const auto& h : controlPanels) items.push_back(h.Get());
    Layout(items);
}

void LoopScrollRect::UpdateAutoContentSize() {
    std::vector<UiRect*> items;
    if (UiRect* c = Content()) {
        for (const auto& child : c->Owner().Children()) {
            if (!child->IsDestroyed()) items.push_back(child->GetComponent<UiRect>());
        }
    }
    Layout(items);
}

void LoopScrollRect::ClearTopStatus() {
    // The status has to be reset before restacking, as Layout would otherwise still reserve the
    // panel's height.
    requestTopPanel.ClearStatus();
    UpdateControledContentSize();
}

void LoopScrollRect::ClearBottomStatus() {
    requestBottomPanel.ClearStatus();
    UpdateControledContentSize();
}

void RegisterListTypes() {
    using L = LoopScrollRect;
    auto& type = platform::ComponentRegistry::Register<L>(L::kTypeName);
    platform::ui::ScrollViewFields<L>(type);
    type.Field("panelSpace", &L::panelSpace).Field("padding", &L::padding);
}

}  // namespace Redizad
