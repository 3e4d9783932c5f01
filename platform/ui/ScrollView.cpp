/*
 * Scrolls a content rect inside a viewport in answer to drags, the wheel, scrollbars or code. The
 * handlers turn input into a new anchored position; OnLateFrame then adds spring and glide,
 * measures the drag speed and reports changes. Both bounds are cached in the viewport's local
 * space and need UpdateBounds after either rect changes, because the limits, the normalized
 * position and the scrollbar sizes are worked out from them.
 */
#include "platform/ui/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Engine.h"

namespace platform::ui {
namespace {

float Get(Vec2 v, int axis) { return axis == 0 ? v.x : v.y; }
float& Ref(Vec2& v, int axis) { return axis == 0 ? v.x : v.y; }

// Critically damped spring towards `target` (a smoothing time of about `smoothTime` seconds).
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
    smoothTime = std::max(0.0001f, smoothTime);
    const float omega = 2.0f / smoothTime;
    const float x = omega * dt;
    // Approximates e to the power of -x and stays between 0 and 1, so a long frame cannot make the
    // spring explode. From 0 at rest towards 10, with smoothTime 0.2 and dt 0.1, x is 1, exp about
    // 0.368 and the output about 2.63.
    const float exp = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    const float change = current - target;
    const float temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * exp;
    float output = target + (change + temp) * exp;
    // True once the output has passed the target from either side; the motion then ends exactly
    // there. From 0 towards 10, an output of 10.5 becomes 10.
    if ((target - current > 0) == (output > target)) {
        output = target;
        velocity = dt > 0 ? (output - target) / dt : 0;
    }
    return output;
}

}  // namespace

UiRect* ScrollView::Viewport() const {
    if (UiRect* v = viewport.Get(Owner())) return v;
    return Owner().GetComponent<UiRect>();
}

// Grows ever more slowly and stays below viewSize: 100 past the edge of a view of 100 gives (1 - 1
// / 1.55) * 100, about 35.5, with the sign of the input.
float ScrollView::RubberDelta(float overStretching, float viewSize) {
    if (viewSize <= 0) return 0;
    return (1 - 1 / (std::fabs(overStretching) * 0.55f / viewSize + 1)) * viewSize * (overStretching < 0 ? -1.0f : 1.0f);
}

void ScrollView::UpdateBounds() {
    UiRect* view = Viewport();
    UiRect* c = Content();
    if (!view) return;
    const Rect vr = view->GetRect();
    viewBounds = {{vr.x, vr.y}, {vr.x + vr.width, vr.y + vr.height}};
    if (!c) {
        contentBounds = viewBounds;
        return;
    }
    const Rect cr = RelativeBounds(*view, *c);
    contentBounds = {{cr.x, cr.y}, {cr.x + cr.width, cr.y + cr.height}};
    // Content smaller than the view behaves as if it were the view's size, placed by its pivot.
    const Vec2 excess = viewBounds.Size() - contentBounds.Size();
    for (int axis = 0; axis < 2; ++axis) {
        const float e = Get(excess, axis);
        if (e > 0) {
            const float p = Get(c->pivot, axis);
            // Content of 60 in a view of 100 leaves an excess of 40: pivot 0.5 adds 20 on both
            // sides, pivot 0 adds all 40 at the max side.
            Ref(contentBounds.min, axis) -= e * p;
            Ref(contentBounds.max, axis) += e * (1 - p);
        }
    }
}

// The shift that would bring the content back over the view after a move by delta. For a view
// 0..100, content at 20..170 gives -20 and content at -80..70 gives 30. UpdateBounds makes the
// content at least as large as the view, so both gaps cannot open on one axis.
Vec2 ScrollView::CalculateOffset(Vec2 delta) const {
    Vec2 offset{0, 0};
    if (movementType == MovementType::Unrestricted) return offset;
    Vec2 mn = contentBounds.min + delta, mx = contentBounds.max + delta;
    const bool enabled[2] = {horizontal, vertical};
    for (int axis = 0; axis < 2; ++axis) {
        if (!enabled[axis]) continue;
        const float vmin = Get(viewBounds.min, axis), vmax = Get(viewBounds.max, axis);
        if (Get(mn, axis) > vmin) Ref(offset, axis) = vmin - Get(mn, axis);
        else if (Get(mx, axis) < vmax) Ref(offset, axis) = vmax - Get(mx, axis);
    }
    return offset;
}

void ScrollView::SetContentAnchoredPosition(Vec2 position) {
    UiRect* c = Content();
    if (!c) return;
    const Vec2 current = c->AnchoredPosition();
    if (!horizontal) position.x = current.x;
    if (!vertical) position.y = current.y;
    if (position == current) return;
    c->SetAnchoredPosition(position);
    UpdateBounds();
}

// 0 means the min edges meet, 1 the max edges. View 0..100 and content -50..250 hide 200, of which
// 50 lie below the view: 0.25. Content pulled past an edge gives values outside 0..1.
Vec2 ScrollView::NormalizedPosition() {
    UpdateBounds();
    Vec2 out{0, 0};
    for (int axis = 0; axis < 2; ++axis) {
        const float hidden = Get(contentBounds.Size(), axis) - Get(viewBounds.Size(), axis);
        const float under = Get(viewBounds.min, axis) - Get(contentBounds.min, axis);
        if (hidden <= 0.0001f) Ref(out, axis) = under > 0.001f ? 1.0f : 0.0f;
        else Ref(out, axis) = under / hidden;
    }
    return out;
}

void ScrollView::SetNormalizedPosition(Vec2 value) {
    SetNormalizedPositionOn(0, value.x);
    SetNormalizedPositionOn(1, value.y);
}

void ScrollView::SetNormalizedPositionOn(int axis, float value) {
    UiRect* c = Content();
    if (!c) return;
    UpdateBounds();
    const float hidden = Get(contentBounds.Size(), axis) - Get(viewBounds.Size(), axis);
    // The reverse of NormalizedPosition: with the view at 0 and 200 hidden, value 0.5 wants the
    // content's min at -100, so content at -50 moves by -50.
    const float wantedMin = Get(viewBounds.min, axis) - value * hidden;
    Vec2 pos = c->AnchoredPosition();
    const float next = Get(pos, axis) + wantedMin - Get(contentBounds.min, axis);
    if (std::fabs(Get(pos, axis) - next) > 0.01f) {
        Ref(pos, axis) = next;
        c->SetAnchoredPosition(pos);
        // A glide still under way would carry the content off the position just set.
        Ref(velocity, axis) = 0;
        UpdateBounds();
    }
}

void ScrollView::OnInitializeDrag(PointerData& e) {
    if (e.button == PointerButton::Left) velocity = {0, 0};
}

void ScrollView::OnBeginDrag(PointerData& e) {
    if (e.button != PointerButton::Left || !IsActiveAndEnabled()) return;
    UiRect* view = Viewport();
    UiRect* c = Content();
    if (!view || !c) return;
    UpdateBounds();
    pointerStartLocal = {0, 0};
    ScreenToLocal(*view, e.position, pointerStartLocal);
    // OnDrag measures from these two starting points throughout, so errors do not add up from
    // event to event. The pointer's place at begin-drag is used, not the press point, so the
    // content does not jump by the drag threshold.
    contentStartPosition = c->AnchoredPosition();
    dragging = true;
}

void ScrollView::OnDrag(PointerData& e) {
    if (!dragging || e.button != PointerButton::Left || !IsActiveAndEnabled()) return;
    UiRect* view = Viewport();
    UiRect* c = Content();
    if (!view || !c) return;
    Vec2 local;
    if (!ScreenToLocal(*view, e.position, local)) return;
    UpdateBounds();
    // The pointer moved this far in the view's space; the content's parent may be scaled differently.
    Vec2 delta = local - pointerStartLocal;
    if (c->Owner().Parent() && c->Owner().Parent() != &view->Owner()) {
        const Affine toParent = WorldMatrix(*c->Owner().Parent()).Inverse() * view->LocalToWorld();
        delta = toParent.ApplyVector(delta);
    }
    Vec2 position = contentStartPosition + delta;
    const Vec2 offset = CalculateOffset(position - c->AnchoredPosition());
    // The full correction puts the content at its limit, where Clamped leaves it. Elastic then
    // gives part back: 100 too far in a view of 100 makes the offset -100, RubberDelta about
    // -35.5, and the content rests 35.5 past the edge.
    position = position + offset;
    if (movementType == MovementType::Elastic) {
        for (int axis = 0; axis < 2; ++axis) {
            if (Get(offset, axis) != 0) Ref(position, axis) -= RubberDelta(Get(offset, axis), Get(viewBounds.Size(), axis));
        }
    }
    SetContentAnchoredPosition(position);
}

void ScrollView::OnEndDrag(PointerData& e) {
    if (e.button != PointerButton::Left) return;
    dragging = false;
}

void ScrollView::OnScroll(PointerData& e) {
    if (!IsActiveAndEnabled()) return;
    UiRect* c = Content();
    if (!c) return;
    UpdateBounds();
    Vec2 delta = e.scrollDelta;
    delta.y *= -1;  // wheel up moves the content down (towards the top)
    if (vertical && !horizontal) {
        // With one axis enabled, the stronger wheel direction drives it, so a plain vertical wheel
        // can scroll a horizontal view.
        if (std::fabs(delta.x) > std::fabs(delta.y)) delta.y = delta.x;
        delta.x = 0;
    }
    if (horizontal && !vertical) {
        if (std::fabs(delta.y) > std::fabs(delta.x)) delta.x = delta.y;
        delta.y = 0;
    }
    Vec2 position = c->AnchoredPosition() + delta * scrollSensitivity;
    // Elastic content may overshoot here; OnLateFrame springs it back.
    if (movementType == MovementType::Clamped) position = position + CalculateOffset(position - c->AnchoredPosition());
    SetContentAnchoredPosition(position);
}

void ScrollView::OnStart() {
    if (Scrollbar* h = horizontalScrollbar.Get(Owner())) {
        hScrollListener = h->onValueChanged.AddListener([this](float v) { SetNormalizedPositionOn(0, v); });
    }
    if (Scrollbar* v = verticalScrollbar.Get(Owner())) {
        vScrollListener = v->onValueChanged.AddListener([this](float value) { SetNormalizedPositionOn(1, value); });
    }
    UpdateBounds();
    if (UiRect* c = Content()) prevPosition = c->AnchoredPosition();
    UpdateScrollbars();
}

void ScrollView::OnDisabled() {
    dragging = false;
    velocity = {0, 0};
}

void ScrollView::UpdateScrollbars() {
    const Vec2 n = NormalizedPosition();
    const Vec2 view = viewBounds.Size(), cont = contentBounds.Size();
    if (Scrollbar* h = horizontalScrollbar.Get(Owner())) {
        h->SetSize(cont.x > 0 ? std::clamp(view.x / cont.x, 0.0f, 1.0f) : 1);
        // OnStart ties the scrollbar's onValueChanged to SetNormalizedPositionOn, so a notifying
        // setter would feed the view's own position back and stop its glide.
        h->SetValueWithoutNotify(n.x);
    }
    if (Scrollbar* v = verticalScrollbar.Get(Owner())) {
        v->SetSize(cont.y > 0 ? std::clamp(view.y / cont.y, 0.0f, 1.0f) : 1);
        v->SetValueWithoutNotify(n.y);
    }
}

void ScrollView::OnLateFrame() {
    UiRect* c = Content();
    if (!c) return;
    UpdateBounds();
    const float dt = Engine::Get().UnscaledDeltaTime();
    const Vec2 offset = CalculateOffset({0, 0});
    if (!dragging && (offset.x != 0 || offset.y != 0 || velocity.x != 0 || velocity.y != 0)) {
        Vec2 position = c->AnchoredPosition();
        for (int axis = 0; axis < 2; ++axis) {
            float& v = Ref(velocity, axis);
            if (movementType == MovementType::Elastic && Get(offset, axis) != 0) {
                Ref(position, axis) = SmoothDamp(Get(position, axis), Get(position, axis) + Get(offset, axis), v, elasticity, dt);
                if (std::fabs(v) < 1) v = 0;
            } else if (inertia) {
                // The rate is the share of speed left after one second, whatever the frame rate:
                // 0.25 slows 200 to 100 in half a second.
                v *= std::pow(decelerationRate, dt);
                if (std::fabs(v) < 1) v = 0;
                Ref(position, axis) += v * dt;
            } else {
                v = 0;
            }
        }
        if (movementType == MovementType::Clamped) {
            const Vec2 o = CalculateOffset(position - c->AnchoredPosition());
            position = position + o;
        }
        SetContentAnchoredPosition(position);
    }
    if (dragging && inertia && dt > 0) {
        const Vec2 now = (c->AnchoredPosition() - prevPosition) / dt;
        // Blends towards the latest drag speed so that one uneven frame does not decide the glide
        // after release: a dt of 0.02 takes over 20 percent of the difference.
        const float t = std::min(1.0f, dt * 10);
        velocity = velocity + (now - velocity) * t;
    }
    const Vec2 position = c->AnchoredPosition();
    // Bounds are compared too, because a resized view or content changes the scrollbars even if
    // the anchored position stays put.
    const bool moved = !hasPrevious || !(position == prevPosition) || !(viewBounds.min == prevViewBounds.min) ||
                       !(viewBounds.max == prevViewBounds.max) || !(contentBounds.min == prevContentBounds.min) ||
                       !(contentBounds.max == prevContentBounds.max);
    if (moved) {
        UpdateScrollbars();
        if (hasPrevious) onValueChanged.Invoke(NormalizedPosition());
    }
    // Read again after the listeners ran: if one of them moved the content, that move is not
    // reported a second time next frame.
    prevPosition = c->AnchoredPosition();
    prevViewBounds = viewBounds;
    prevContentBounds = contentBounds;
    hasPrevious = true;
}

}  // namespace platform::ui
