#pragma once
// A scroll view: a content rectangle that moves inside a viewport. Dragging moves the content with
// the pointer; past an edge the content follows with rubber-band resistance (Elastic) or stops
// (Clamped). After a release it springs back within about `elasticity` seconds and, with inertia,
// keeps gliding with the release velocity, slowing by `decelerationRate` per second. The motion runs
// on real (unscaled) frame time in the late step. Normalised positions are 0 at the left/bottom and 1
// at the right/top; onValueChanged reports them whenever the content moved.
#include "platform/engine/Component.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Event.h"
#include "platform/ui/ObjectRef.h"
#include "platform/ui/PointerEvents.h"
#include "platform/ui/UiRect.h"

namespace platform::ui {

enum class MovementType { Unrestricted = 0, Elastic = 1, Clamped = 2 };

class ScrollView : public Component,
                   public InitializeDragHandler,
                   public BeginDragHandler,
                   public DragHandler,
                   public EndDragHandler,
                   public ScrollHandler {
public:
    ObjectRef<UiRect> content;
    ObjectRef<UiRect> viewport;  // unset: the scroll view's own rectangle
    ObjectRef<Scrollbar> horizontalScrollbar;
    ObjectRef<Scrollbar> verticalScrollbar;
    bool horizontal = true;
    bool vertical = true;
    MovementType movementType = MovementType::Elastic;
    float elasticity = 0.1f;
    bool inertia = true;
    float decelerationRate = 0.135f;
    float scrollSensitivity = 1;
    Event<Vec2> onValueChanged;

    UiRect* Content() const { return content.Get(Owner()); }
    UiRect* Viewport() const;
    Vec2 Velocity() const { return velocity; }
    void SetVelocity(Vec2 v) { velocity = v; }
    void StopMovement() { velocity = {0, 0}; }
    bool IsDragging() const { return dragging; }

    Vec2 NormalizedPosition();
    void SetNormalizedPosition(Vec2 value);
    float HorizontalNormalizedPosition() { return NormalizedPosition().x; }
    float VerticalNormalizedPosition() { return NormalizedPosition().y; }
    void SetHorizontalNormalizedPosition(float value) { SetNormalizedPositionOn(0, value); }
    void SetVerticalNormalizedPosition(float value) { SetNormalizedPositionOn(1, value); }

    void OnInitializeDrag(PointerData& e) override;
    void OnBeginDrag(PointerData& e) override;
    void OnDrag(PointerData& e) override;
    void OnEndDrag(PointerData& e) override;
    void OnScroll(PointerData& e) override;
    void OnLateFrame() override;
    void OnStart() override;
    void OnDisabled() override;

protected:
    struct Bounds {
        Vec2 min, max;
        Vec2 Size() const { return max - min; }
        Vec2 Center() const { return (min + max) * 0.5f; }
    };
    void UpdateBounds();
    Vec2 CalculateOffset(Vec2 delta) const;
    void SetContentAnchoredPosition(Vec2 position);
    void SetNormalizedPositionOn(int axis, float value);
    void UpdateScrollbars();
    static float RubberDelta(float overStretching, float viewSize);

    Bounds viewBounds;
    Bounds contentBounds;
    Vec2 velocity;
    Vec2 pointerStartLocal;
    Vec2 contentStartPosition;
    Vec2 prevPosition;
    Bounds prevViewBounds;
    Bounds prevContentBounds;
    bool dragging = false;
    bool hasPrevious = false;
    Subscription hScrollListener;
    Subscription vScrollListener;
};

enum class LayoutAxis { Horizontal, Vertical };

struct Padding {
    float left = 0, right = 0, top = 0, bottom = 0;
};

// Places its active children one after another (top to bottom, or left to right) inside its
// rectangle minus padding, with `spacing` between them, aligned by childAlignment on the cross axis.
// With controlChildWidth/Height the group sets the children's size (force-expand shares the free
// space); otherwise their own sizes are kept. Runs in the late step and in UpdateCanvases().
class LayoutGroup final : public Component {
public:
    LayoutAxis axis = LayoutAxis::Vertical;
    Padding padding;
    float spacing = 0;
    TextAnchor childAlignment = TextAnchor::UpperLeft;
    bool controlChildWidth = false;
    bool controlChildHeight = false;
    bool forceExpandWidth = false;
    bool forceExpandHeight = false;
    bool reverseArrangement = false;
    // Grows the own rectangle along the axis to fit the children.
    bool fitContent = false;

    void Apply();
    void OnLateFrame() override { Apply(); }
};

}  // namespace platform::ui
