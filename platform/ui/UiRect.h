#pragma once
// The rectangle of a UI element: anchors (a sub-rectangle of the parent's rectangle, normalised),
// a pivot (normalised point of the own rectangle that sits at the anchored position), an anchored
// position (pivot offset from the anchor reference point) and a size delta (size beyond the anchors'
// span). Geometry follows the scene object's transform: the rectangle owns the x/y of localPosition
// and writes it whenever it is asked about geometry; a localPosition moved by other code is taken
// over as a change of the anchored position.
//
// Units: world units are screen pixels, origin at the bottom-left of the screen, y up. A root canvas
// maps its rectangle onto the screen (or the main camera's viewport) through its scale factor.
#include <array>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Affine.h"

namespace platform::ui {

enum class Axis { Horizontal = 0, Vertical = 1 };

class UiRect final : public Component {
public:
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 sizeDelta{100, 100};

    Vec2 AnchoredPosition() const;
    void SetAnchoredPosition(Vec2 value);
    // The rectangle in the element's own space: the pivot is at (0, 0).
    Rect GetRect() const;
    Vec2 Size() const {
        const Rect r = GetRect();
        return {r.width, r.height};
    }
    // Changes sizeDelta so that the rectangle gets this size with the current anchors.
    void SetSizeWithCurrentAnchors(Axis axis, float size);
    void SetSize(Vec2 size) {
        SetSizeWithCurrentAnchors(Axis::Horizontal, size.x);
        SetSizeWithCurrentAnchors(Axis::Vertical, size.y);
    }
    // Edges relative to the anchors: offsetMin is the lower-left corner's offset from anchorMin's
    // point, offsetMax the upper-right's from anchorMax's.
    Vec2 OffsetMin() const;
    Vec2 OffsetMax() const;
    void SetOffsetMin(Vec2 value);
    void SetOffsetMax(Vec2 value);
    // Anchors (0,0)-(1,1) with zero offsets: fills the parent.
    void Stretch();

    // Corners in world space, counter-clockwise from the bottom-left: bl, tl, tr, br.
    std::array<Vec3, 4> WorldCorners() const;
    std::array<Vec3, 4> LocalCorners() const;
    Affine LocalToWorld() const;
    Affine WorldToLocal() const { return LocalToWorld().Inverse(); }
    // Moves the element so that its pivot sits at `world` (x, y; z kept in localPosition.z).
    void SetWorldPosition(Vec3 world);
    Vec3 WorldPosition() const;

    // The parent's rectangle (zero-sized at the origin when the parent has none).
    Rect ParentRect() const;
    // Writes the x/y of localPosition from the anchored position (taking over outside moves first).
    void Sync() const;

private:
    Vec2 AnchorReference() const;
    mutable Vec2 anchoredPosition{0, 0};
    mutable Vec2 lastWritten{0, 0};
    mutable bool written = false;
};

// Local-to-world matrix of any scene object (UI or not), the scene graph's parents included; a root
// canvas starts a new chain at the screen.
Affine WorldMatrix(const SceneObject& object);
// Screen point (pixels, bottom-left origin) to the element's local space; false when the element is
// degenerate (zero scale).
bool ScreenToLocal(const UiRect& rect, Vec2 screen, Vec2& local);
// Whether a screen point lies inside the element's rectangle.
bool RectContainsScreenPoint(const UiRect& rect, Vec2 screen);
// World point of a screen point on the element's plane (the plane is z = the element's world z).
bool ScreenToWorldInRect(const UiRect& rect, Vec2 screen, Vec3& world);
// Screen point of a world point (world units are screen pixels).
inline Vec2 WorldToScreen(Vec3 world) { return {world.x, world.y}; }
// Axis-aligned bounds of `child`'s rectangle in `relativeTo`'s local space.
Rect RelativeBounds(const UiRect& relativeTo, const UiRect& child);
// The rectangle on `object`, or nullptr.
UiRect* RectOf(const SceneObject& object);

}  // namespace platform::ui
