#pragma once
// A dimming layer with a rectangular hole over a target element: the mask draws its rectangle in its
// colour except over the target, and pointer input lands on it only outside the hole (a click there
// raises onClick); inside the hole it falls through to whatever lies below. The hole follows the
// target every frame; the mesh is rebuilt only when the hole's corners change. An optional frame
// element is placed around the hole by SetTarget(pos, size).
#include <functional>

#include "platform/engine/Math.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/ObjectRef.h"
#include "platform/ui/PointerEvents.h"

namespace Redizad {

class HollowOutMask final : public platform::ui::Graphic, public platform::ui::PointerClickHandler {
public:
    static constexpr const char* kTypeName = "Redizad.HollowOutMask";

    std::function<void()> onClick;
    platform::ui::ObjectRef<platform::ui::UiRect> _target;
    platform::ui::ObjectRef<platform::ui::UiRect> _frame;
    // The hole's corners in the mask's local space; both zero means no hole.
    platform::Vec3 _targetMin;
    platform::Vec3 _targetMax;
    bool _canRefresh = true;

    // Exposes `target` and recomputes the hole now.
    void SetTarget(platform::ui::UiRect* target);
    // Moves and sizes the current target (and the frame, 1.2 times as large, at the same place) and
    // shows the mask; the hole follows on the next frame. Does nothing without a target.
    void SetTarget(platform::Vec2 pos, platform::Vec2 size);

    void PopulateMesh(platform::ui::UiMesh& mesh) const override;
    // Hits outside the hole only (everywhere when there is no target).
    bool IsRaycastLocationValid(platform::Vec2 screenPoint) const override;
    void OnPointerClick(platform::ui::PointerData& e) override;
    void OnLateFrame() override;

private:
    void RefreshView();
};

void RegisterHollowOutMaskType();

}  // namespace Redizad
