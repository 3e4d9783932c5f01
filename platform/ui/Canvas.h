#pragma once
// Canvases, canvas groups and clippers: the components that decide where, in which order and how a
// subtree of UI elements is drawn and hit.
//
// A root canvas (no enabled canvas above it) maps its rectangle onto the screen (overlay) or onto the
// main camera's viewport (camera mode) and scales it with its scaler: with a reference size the scale
// blends the width and height ratios (matchWidthOrHeight 0 = width, 1 = height); without one it is
// `scaleFactor`. A nested canvas with `overrideSorting` is drawn as its own batch at its own sorting
// order; other nested canvases are drawn inline with their parent.
//
// Draw order: camera canvases first (by sorting order, then farther plane first), then overlay
// canvases by sorting order; inside a batch, depth-first in child order. Raycasts go the other way.
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/SceneObject.h"

namespace platform::ui {

enum class RenderMode { Overlay = 0, Camera = 1 };

class Canvas final : public Component {
public:
    RenderMode renderMode = RenderMode::Overlay;
    float planeDistance = 100;
    int sortingOrder = 0;
    bool overrideSorting = false;
    Vec2 referenceSize{0, 0};
    float matchWidthOrHeight = 0;
    float scaleFactor = 1;
    // Whether pointer raycasts see this canvas's graphics.
    bool raycastEnabled = true;

    bool IsRootCanvas() const;
    // The root canvas this one belongs to (itself when root).
    const Canvas* RootCanvas() const;
    // The scale from canvas units to pixels.
    float EffectiveScale() const;
    // The pixel rectangle the root canvas covers (bottom-left origin).
    Rect ScreenRect() const;
    // Draws as its own batch (root canvases and nested ones that override sorting).
    bool IsBatchRoot() const { return IsRootCanvas() || overrideSorting; }
    // The sorting order this canvas is drawn at (inherited from the batch it is drawn in).
    int EffectiveSortingOrder() const;
};

// Alpha and interaction for a subtree. Groups multiply down the tree until one ignores its parents.
class CanvasGroup final : public Component {
public:
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;
};

// Clips every graphic below it to its own rectangle (drawing and raycasts alike); nested clippers
// intersect.
class RectClip final : public Component {
public:
    // Extra pixels kept inside the clip on each side (negative values shrink it).
    float padding = 0;
};

// Clips every graphic below it to the rectangle of the graphic on its own object; the mask's own
// graphic is drawn only with showMaskGraphic. Shapes clip by their rectangle.
class Mask final : public Component {
public:
    bool showMaskGraphic = true;
};

// Alpha and interaction state of `object`'s canvas groups, combined up the tree.
struct GroupState {
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;
};
GroupState GroupStateOf(const SceneObject& object);

}  // namespace platform::ui
