/*
 * Measures a target rectangle in the mask's own space and builds a mesh around it. Both SetTarget
 * forms and OnLateFrame raise _canRefresh; RefreshView uses it up, stores the corners and marks
 * the graphic dirty, and PopulateMesh later draws from those stored corners. Hit tests ask the
 * target rectangle directly, so they do not wait for a refresh.
 */
#include "shell/ui/masks/HollowOutMask.h"

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/UiRect.h"
#include "platform/ui/UiTypes.h"

namespace Redizad {

using platform::Vec2;
using platform::Vec3;

namespace {

bool IsZero(Vec3 v) { return v.x == 0 && v.y == 0 && v.z == 0; }
bool Same(Vec3 a, Vec3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

}  // namespace

void HollowOutMask::SetTarget(platform::ui::UiRect* target) {
    _target.Set(target);
    // Without the flag RefreshView would return at once. A null target is allowed and leads to
    // zero corners, which means no hole.
    _canRefresh = true;
    RefreshView();
}

void HollowOutMask::SetTarget(Vec2 pos, Vec2 size) {
    platform::ui::UiRect* target = _target.Get(Owner());
    if (!target) return;
    Owner().SetActive(true);
    target->SetAnchoredPosition(pos);
    target->sizeDelta = size;
    if (platform::ui::UiRect* frame = _frame.Get(Owner())) {
        frame->SetAnchoredPosition(pos);
        // A 100x50 target gets a 120x60 frame. Both receive the same anchored position, so they
        // line up only if their parents, anchors and pivots agree.
        frame->sizeDelta = {size.x * 1.2f, size.y * 1.2f};
    }
    _canRefresh = true;
}

void HollowOutMask::OnLateFrame() {
    _canRefresh = true;
    RefreshView();
}

void HollowOutMask::RefreshView() {
    if (!_canRefresh) return;
    _canRefresh = false;
    platform::ui::UiRect* target = _target.Get(Owner());
    platform::ui::UiRect* own = GetUiRect();
    if (!target || !own) {
        _targetMin = _targetMax = {};
        SetAllDirty();
        return;
    }
    const platform::Rect b = platform::ui::RelativeBounds(*own, *target);
    const Vec3 mn{b.x, b.y, 0};
    const Vec3 mx{b.x + b.width, b.y + b.height, 0};
    // The comparison is exact: any movement, however small, marks the mesh for rebuilding, while a
    // still target costs only the measurement.
    if (!Same(mn, _targetMin) || !Same(mx, _targetMax)) {
        _targetMin = mn;
        _targetMax = mx;
        SetAllDirty();
    }
}

void HollowOutMask::PopulateMesh(platform::ui::UiMesh& mesh) const {
    if (IsZero(_targetMin) && IsZero(_targetMax)) {
        Graphic::PopulateMesh(mesh);
        return;
    }
    mesh.Clear();
    const platform::ui::UiRect* own = GetUiRect();
    if (!own) return;
    const Vec2 size = own->Size();
    const float w = size.x, h = size.y, px = own->pivot.x, py = own->pivot.y;
    // Vertices 0 to 3 are the outer corners and 4 to 7 the hole's, both clockwise from the top
    // left. Local coordinates start at the pivot: a 200x100 mask with pivot 0.5, 0.5 spans -100 to
    // 100 and -50 to 50.
    const Vec2 corners[8] = {
        {-px * w, (1 - py) * h}, {(1 - px) * w, (1 - py) * h}, {(1 - px) * w, -py * h}, {-px * w, -py * h},
        {_targetMin.x, _targetMax.y}, {_targetMax.x, _targetMax.y}, {_targetMax.x, _targetMin.y},
        {_targetMin.x, _targetMin.y},
    };
    for (const Vec2& p : corners) mesh.AddVertex({p, color, {0, 0}});
    // Four bands around the hole: top, right, bottom, left.
    const int bands[8][3] = {{4, 0, 1}, {4, 1, 5}, {5, 1, 2}, {5, 2, 6}, {6, 2, 3}, {6, 3, 7}, {7, 3, 0}, {7, 0, 4}};
    // Each pair of triangles fills one band: {4, 0, 1} and {4, 1, 5} make the strip above the
    // hole. No triangle spans 4, 5, 6 and 7 alone, which leaves the hole undrawn.
    for (const auto& t : bands) mesh.AddTriangle(t[0], t[1], t[2]);
}

bool HollowOutMask::IsRaycastLocationValid(Vec2 screenPoint) const {
    const platform::ui::UiRect* target = _target.Get(Owner());
    return !target || !platform::ui::RectContainsScreenPoint(*target, screenPoint);
}

void HollowOutMask::OnPointerClick(platform::ui::PointerData&) {
    if (onClick) onClick();
}

void RegisterHollowOutMaskType() {
    using T = HollowOutMask;
    platform::ComponentRegistry::Register<T>(T::kTypeName)
        .Field("color", &T::color)
        .Field("raycastTarget", &T::raycastTarget)
        .Field("maskable", &T::maskable)
        .Field("target", platform::ui::PathField(&T::_target))
        .Field("frame", platform::ui::PathField(&T::_frame));
}

}  // namespace Redizad
