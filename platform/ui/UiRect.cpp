/*
 * Turns anchors, pivots and sizes into rectangles and matrices on demand: a query walks up the
 * parents each time, and no rectangle or matrix is cached. GetRect recurses through ParentRect up
 * to a root canvas, sized from the screen, or to an object without a UiRect. WorldMatrix
 * multiplies local matrices up the parents, and LocalMatrix calls Sync first so that localPosition
 * is current when read. Between calls the class remembers the position it last wrote, which lets
 * Sync tell outside moves from its own.
 */
#include "platform/ui/UiRect.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Canvas.h"

namespace platform::ui {
namespace {

float Lerp(float a, float b, float t) { return a + (b - a) * t; }

const Canvas* RootCanvasOn(const SceneObject& o) {
    const Canvas* c = o.GetComponent<Canvas>();
    return c && c->Enabled() && c->IsRootCanvas() ? c : nullptr;
}

Affine LocalMatrix(const SceneObject& o) {
    // A root canvas ignores its own localPosition and maps its origin to the screen's centre: on a
    // 1920x1080 screen at (0, 0) with scale 2, local (100, 0) lands on pixel (1160, 540).
    if (const Canvas* c = RootCanvasOn(o)) {
        const Rect screen = c->ScreenRect();
        const float s = c->EffectiveScale();
        return Affine::Translate(screen.x + screen.width * 0.5f, screen.y + screen.height * 0.5f) * Affine::Scale(s, s);
    }
    if (const UiRect* r = o.GetComponent<UiRect>()) r->Sync();
    return Affine::Translate(o.localPosition.x, o.localPosition.y) * Affine::Rotate(o.localRotation.ZDegrees()) *
           Affine::Scale(o.localScale.x, o.localScale.y);
}

}  // namespace

UiRect* RectOf(const SceneObject& object) { return object.GetComponent<UiRect>(); }

Affine WorldMatrix(const SceneObject& object) {
    Affine m = LocalMatrix(object);
    if (RootCanvasOn(object)) return m;
    for (const SceneObject* p = object.Parent(); p; p = p->Parent()) {
        // The parent goes on the left because the child's transform applies first. The loop ends
        // once the root canvas is multiplied in, so objects above it have no effect.
        m = LocalMatrix(*p) * m;
        if (RootCanvasOn(*p)) break;
    }
    return m;
}

Rect UiRect::ParentRect() const {
    const SceneObject* parent = Owner().Parent();
    if (!parent) return {};
    const UiRect* pr = parent->GetComponent<UiRect>();
    return pr ? pr->GetRect() : Rect{};
}

// The point in the parent's space from which anchoredPosition is measured. For a parent with x =
// -100 and width 200, anchors 0 to 1 and pivot 0.25 give -100 + 200 * 0.25 = -50.
Vec2 UiRect::AnchorReference() const {
    const Rect p = ParentRect();
    return {p.x + p.width * Lerp(anchorMin.x, anchorMax.x, pivot.x), p.y + p.height * Lerp(anchorMin.y, anchorMax.y, pivot.y)};
}

void UiRect::Sync() const {
    SceneObject& o = Owner();
    if (RootCanvasOn(o)) return;
    // An outside move must be folded in before lastWritten is replaced: with 10 written and 15
    // found, anchoredPosition grows by 5. Before the first write there is nothing to compare with,
    // so an initial localPosition is overwritten.
    if (written && (o.localPosition.x != lastWritten.x || o.localPosition.y != lastWritten.y)) {
        anchoredPosition = anchoredPosition + Vec2{o.localPosition.x - lastWritten.x, o.localPosition.y - lastWritten.y};
    }
    const Vec2 ref = AnchorReference();
    lastWritten = ref + anchoredPosition;
    written = true;
    o.localPosition.x = lastWritten.x;
    o.localPosition.y = lastWritten.y;
}

Vec2 UiRect::AnchoredPosition() const {
    Sync();
    return anchoredPosition;
}

void UiRect::SetAnchoredPosition(Vec2 value) {
    // Absorbs a pending outside move first; otherwise the second Sync would add it on top of the
    // new value.
    Sync();
    anchoredPosition = value;
    Sync();
}

Rect UiRect::GetRect() const {
    if (const Canvas* c = RootCanvasOn(Owner())) {
        const Rect screen = c->ScreenRect();
        const float s = c->EffectiveScale();
        const float w = s > 0 ? screen.width / s : screen.width;
        const float h = s > 0 ? screen.height / s : screen.height;
        return {-w * pivot.x, -h * pivot.y, w, h};
    }
    const Rect p = ParentRect();
    // With equal anchors the span is 0 and sizeDelta is the size; in a 400 wide parent, anchors 0
    // to 1 and sizeDelta -20 give 380.
    const float w = p.width * (anchorMax.x - anchorMin.x) + sizeDelta.x;
    const float h = p.height * (anchorMax.y - anchorMin.y) + sizeDelta.y;
    return {-w * pivot.x, -h * pivot.y, w, h};
}

void UiRect::SetSizeWithCurrentAnchors(Axis axis, float size) {
    const Rect p = ParentRect();
    if (axis == Axis::Horizontal) sizeDelta.x = size - p.width * (anchorMax.x - anchorMin.x);
    else sizeDelta.y = size - p.height * (anchorMax.y - anchorMin.y);
}

Vec2 UiRect::OffsetMin() const {
    const Vec2 ap = AnchoredPosition();
    return {ap.x - sizeDelta.x * pivot.x, ap.y - sizeDelta.y * pivot.y};
}

Vec2 UiRect::OffsetMax() const {
    const Vec2 ap = AnchoredPosition();
    return {ap.x + sizeDelta.x * (1 - pivot.x), ap.y + sizeDelta.y * (1 - pivot.y)};
}

void UiRect::SetOffsetMin(Vec2 value) {
    // The opposite corner is read before sizeDelta changes, since it depends on it. With offsets
    // -40 and 60 and pivot 0.5, a new minimum of 0 gives sizeDelta 60 and position 30, so the
    // maximum stays 60.
    const Vec2 max = OffsetMax();
    sizeDelta = max - value;
    SetAnchoredPosition({value.x + sizeDelta.x * pivot.x, value.y + sizeDelta.y * pivot.y});
}

void UiRect::SetOffsetMax(Vec2 value) {
    const Vec2 min = OffsetMin();
    sizeDelta = value - min;
    SetAnchoredPosition({min.x + sizeDelta.x * pivot.x, min.y + sizeDelta.y * pivot.y});
}

void UiRect::Stretch() {
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    sizeDelta = {0, 0};
    SetAnchoredPosition({0, 0});
}

std::array<Vec3, 4> UiRect::LocalCorners() const {
    const Rect r = GetRect();
    return {Vec3{r.x, r.y, 0}, Vec3{r.x, r.y + r.height, 0}, Vec3{r.x + r.width, r.y + r.height, 0}, Vec3{r.x + r.width, r.y, 0}};
}

std::array<Vec3, 4> UiRect::WorldCorners() const {
    const Affine m = LocalToWorld();
    const float z = Owner().WorldPosition().z;
    auto corners = LocalCorners();
    for (auto& c : corners) {
        const Vec2 p = m.Apply({c.x, c.y});
        c = {p.x, p.y, z};
    }
    return corners;
}

Affine UiRect::LocalToWorld() const { return WorldMatrix(Owner()); }

Vec3 UiRect::WorldPosition() const {
    const Vec2 p = LocalToWorld().Apply({0, 0});
    return {p.x, p.y, Owner().WorldPosition().z};
}

void UiRect::SetWorldPosition(Vec3 world) {
    SceneObject& o = Owner();
    Affine parent;
    if (o.Parent() && !RootCanvasOn(o)) parent = WorldMatrix(*o.Parent());
    // Makes lastWritten current, so that the assignment below counts as an outside move and the
    // second Sync turns it into anchoredPosition. On a rectangle never synced before, the old
    // anchored position would otherwise overwrite the new one.
    Sync();
    const Vec2 local = parent.Inverse().Apply({world.x, world.y});
    o.localPosition.x = local.x;
    o.localPosition.y = local.y;
    Sync();
}

bool ScreenToLocal(const UiRect& rect, Vec2 screen, Vec2& local) {
    const Affine m = rect.LocalToWorld();
    if (!m.Invertible()) return false;
    local = m.Inverse().Apply(screen);
    return true;
}

bool RectContainsScreenPoint(const UiRect& rect, Vec2 screen) {
    Vec2 local;
    return ScreenToLocal(rect, screen, local) && rect.GetRect().Contains(local);
}

bool ScreenToWorldInRect(const UiRect& rect, Vec2 screen, Vec3& world) {
    world = {screen.x, screen.y, rect.WorldPosition().z};
    return true;
}

Rect RelativeBounds(const UiRect& relativeTo, const UiRect& child) {
    const Affine toLocal = relativeTo.WorldToLocal();
    const Affine fromChild = child.LocalToWorld();
    float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
    for (const auto& c : child.LocalCorners()) {
        const Vec2 p = toLocal.Apply(fromChild.Apply({c.x, c.y}));
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

}  // namespace platform::ui
