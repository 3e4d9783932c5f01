#pragma once
// A transparent element over a scrolling form: every drag goes to the form's scroll view (or to its
// vertical scrollbar when the drag starts on an element named "...Scrollbar..."), and a click goes on
// to the nearest input field or button under the pointer inside the scroll view.
#include "platform/engine/Component.h"
#include "platform/ui/ObjectRef.h"
#include "platform/ui/PointerEvents.h"
#include "platform/ui/ScrollView.h"

namespace Redizad {

class InputFieldScrollRectPass final : public platform::Component,
                                       public platform::ui::BeginDragHandler,
                                       public platform::ui::DragHandler,
                                       public platform::ui::EndDragHandler,
                                       public platform::ui::PointerClickHandler {
public:
    platform::ui::ObjectRef<platform::ui::ScrollView> scrollRect;
    bool isDraggingScrollbar = false;

    void OnBeginDrag(platform::ui::PointerData& e) override;
    void OnDrag(platform::ui::PointerData& e) override;
    void OnEndDrag(platform::ui::PointerData& e) override;
    void OnPointerClick(platform::ui::PointerData& e) override;

private:
    void Pass(platform::ui::PointerEventKind kind, platform::ui::PointerData& e, bool toScrollbar);
};

void RegisterInputPassTypes();

}  // namespace Redizad
