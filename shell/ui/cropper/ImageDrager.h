#pragma once
// Makes an image cell draggable over a panel: while dragged it hangs under `parentPanel` (parked far
// away while the pointer is outside the panel) and lets raycasts through, so the drop target can be
// seen; on release it reports the drop (another cell: exchange; a "Recovery" area: recovery) and
// always returns to its own slot, raycasts restored, whatever it was dropped on. The listeners
// rearrange the data.
#include <functional>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Object.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/ObjectRef.h"
#include "platform/ui/PointerEvents.h"
#include "platform/ui/UiRect.h"

namespace Redizad {

class ImageDrager final : public platform::Component,
                          public platform::ui::BeginDragHandler,
                          public platform::ui::DragHandler,
                          public platform::ui::EndDragHandler,
                          public platform::ui::PointerEnterHandler,
                          public platform::ui::PointerExitHandler {
public:
    static constexpr const char* kTypeName = "Redizad.ImageDrager";
    static constexpr const char* CellTag = "Cell";
    static constexpr const char* RecoveryTag = "Recovery";
    static constexpr platform::Vec2 outParentPanelPosition{-1000, -1000};

    using _OnSelfCall = std::function<void(ImageDrager*)>;
    using _OnSelfTargetCall = std::function<void(ImageDrager*, ImageDrager*)>;
    // OnDragingCall is never raised.
    _OnSelfCall OnBeginDragCall, OnDragingCall, OnEndDragCall, OnPointerEnterCall, OnPointerExitCall, OnRecoveryCall;
    _OnSelfTargetCall OnExchangeCellCall;

    platform::Handle<platform::SceneObject> srcParent;
    platform::Handle<platform::ui::CanvasGroup> cg;
    platform::Vec3 newPosition;
    platform::Handle<platform::ui::UiRect> rectTransform;
    int cellId = 0;
    platform::ui::ObjectRef<platform::ui::UiRect> parentPanel;
    int siblingIndex = 0;
    bool disableDrag = false;
    bool isForceOutParentPanel = false;

    void OnWake() override;
    void OnBeginDrag(platform::ui::PointerData& e) override;
    void OnDrag(platform::ui::PointerData& e) override;
    void OnEndDrag(platform::ui::PointerData& e) override;
    void OnPointerEnter(platform::ui::PointerData& e) override;
    void OnPointerExit(platform::ui::PointerData& e) override;

private:
    // A drag that began is always finished, even when disableDrag is set in between.
    bool dragging = false;
};

}  // namespace Redizad
