/*
 * Turns touch or mouse state, polled each frame, into new positions and sizes for two picture
 * rectangles. OnFrame picks the touch or the mouse path, and both lead to _OnDraging, which moves,
 * or DoScale, which resizes. Screen points go through Project to world space and through
 * AnchoredAt to anchored coordinates, where EdgesAt compares the picture with the crop region. The
 * gestures need OnStart first, because Project uses the rectangle found there, and a successful
 * SetSprite, which supplies the aspect ratio and the width limit.
 */
#include "shell/ui/cropper/AvatarImageDrager.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"

namespace Redizad {

using platform::Vec2;
using platform::Vec3;
using platform::ui::UiRect;

void AvatarImageDrager::OnStart() {
    rtf_Avatar_Main = Owner().GetComponent<UiRect>();
    if (UiRect* front = rtf_Avatar_Front.Get(Owner())) src_image_front = front->Owner().GetComponent<platform::ui::Image>();
    if (UiRect* back = rtf_Avatar_Back.Get(Owner())) src_image_back = back->Owner().GetComponent<platform::ui::Image>();
    beginAnchoredPositions = {};
}

bool AvatarImageDrager::SetSprite(const platform::Sprite& spr) {
    UiRect* back = rtf_Avatar_Back.Get(Owner());
    UiRect* front = rtf_Avatar_Front.Get(Owner());
    UiRect* region = rtf_Avatar_Region.Get(Owner());
    // The negated comparisons refuse NaN as well as zero and negative sizes. Both refusals come
    // before any state of the current picture changes.
    if (!(spr.rect.width > 0) || !(spr.rect.height > 0)) {
        platform::Log::Warning("AvatarImageDrager: a picture without pixels is refused");
        return false;
    }
    if (!back || !front || !region) return false;
    if (!src_image_back) src_image_back = back->Owner().GetComponent<platform::ui::Image>();
    if (!src_image_front) src_image_front = front->Owner().GetComponent<platform::ui::Image>();
    aspect = spr.rect.width / spr.rect.height;
    if (auto* image = src_image_back.Get()) image->SetSprite(spr);
    Vec2 size{spr.rect.width, spr.rect.height};
    const Vec2 rs = region->Size();
    // Only the shorter side is compared with the region; the other follows from the aspect. A 100
    // by 200 picture over a 300 by 300 region has aspect 0.5 and becomes 300 by 600.
    if (aspect <= 1 && size.x < rs.x) size = {rs.x, rs.x / aspect};
    else if (aspect > 1 && size.y < rs.y) size = {rs.y * aspect, rs.y};
    back->SetSize(size);
    back->SetAnchoredPosition({0, 0});
    if (auto* image = src_image_front.Get()) image->SetSprite(spr);
    front->SetSize(size);
    front->SetAnchoredPosition({0, 0});
    // The zoom limit derives from the fitted size, not the native one: a fitted width of 300 with
    // maxScaleTimes 2 may grow to 600.
    max_src_sizeDelta = size * maxScaleTimes;
    if (UiRect* temp = rtf_Dragtemp.Get(Owner())) temp->SetAnchoredPosition({0, 0});
    hasSprite = true;
    return true;
}

void AvatarImageDrager::ResetSprite() {
    const platform::ui::Image* image = src_image_back.Get();
    const platform::Sprite* current = image ? image->MainSprite() : nullptr;
    if (current) {
        // SetSprite assigns to the very image this pointer came from, so it is given a copy that
        // the assignment cannot disturb.
        const platform::Sprite copy = *current;
        SetSprite(copy);
    }
}

bool AvatarImageDrager::Project(Vec2 screen, Vec3& world) const {
    const UiRect* main = rtf_Avatar_Main.Get();
    return main && platform::ui::ScreenToWorldInRect(*main, screen, world);
}

// Uses temp as a converter by really moving it, so temp must be a helper rectangle and not a
// visible one. The result compares with the picture and the region only if all of them share the
// same parent space and anchors.
Vec2 AvatarImageDrager::AnchoredAt(UiRect& temp, Vec3 world) const {
    temp.SetWorldPosition(world);
    return temp.AnchoredPosition();
}

// Signed distances from the region's edges to the picture's, taking both anchored positions as
// centres. A gap shows as left or bottom above zero, or right or top below zero. With a region 300
// wide at x 0 and a picture 400 wide at x 60, left is -140 - (-150) = 10, a gap of 10.
AvatarImageDrager::Edges AvatarImageDrager::EdgesAt(Vec2 p, Vec2 size) const {
    const UiRect* region = rtf_Avatar_Region.Get(Owner());
    const Vec2 r = region ? region->AnchoredPosition() : Vec2{};
    const Vec2 rs = region ? region->Size() : Vec2{};
    return {(p.x - size.x / 2) - (r.x - rs.x / 2), (p.x + size.x / 2) - (r.x + rs.x / 2), (p.y + size.y / 2) - (r.y + rs.y / 2),
            (p.y - size.y / 2) - (r.y - rs.y / 2)};
}

void AvatarImageDrager::_OnBeginDrag(Vec2 screenPoint) {
    UiRect* back = rtf_Avatar_Back.Get(Owner());
    if (!hasSprite || !back || !Project(screenPoint, newPosition)) return;
    // Remembers where the picture was gripped; without this offset its origin would jump to the
    // pointer on the first move.
    offsetSrcPos = back->WorldPosition() - newPosition;
    isBeginDrag = true;
}

void AvatarImageDrager::_OnDraging(Vec2 screenPoint) {
    if (!hasSprite || !Project(screenPoint, newPosition) || isScaling) return;
    UiRect* back = rtf_Avatar_Back.Get(Owner());
    UiRect* front = rtf_Avatar_Front.Get(Owner());
    UiRect* temp = rtf_Dragtemp.Get(Owner());
    if (!back || !front || !temp) return;
    newDragPosition = AnchoredAt(*temp, newPosition + offsetSrcPos);
    const Edges e = EdgesAt(newDragPosition, back->Size());
    over_left = e.left;
    over_right = e.right;
    over_top = e.top;
    over_bottom = e.bottom;
    offsetDragPosition = {0, 0};
    // Moves the picture back by the size of the gap, so a left of 10 gives -10. One correction per
    // axis is enough while the picture is at least as large as the region, since opposite sides
    // cannot then both be open.
    if (over_left > 0) offsetDragPosition.x = -over_left;
    else if (over_right < 0) offsetDragPosition.x = -over_right;
    if (over_top < 0) offsetDragPosition.y = -over_top;
    else if (over_bottom > 0) offsetDragPosition.y = -over_bottom;
    back->SetAnchoredPosition(newDragPosition + offsetDragPosition);
    front->SetAnchoredPosition(newDragPosition + offsetDragPosition);
}

void AvatarImageDrager::DoScale(float fix_w) {
    UiRect* back = rtf_Avatar_Back.Get(Owner());
    UiRect* front = rtf_Avatar_Front.Get(Owner());
    // Before a picture is set there is neither an aspect ratio nor a limit to hold.
    if (!hasSprite || !back || !front || !std::isfinite(fix_w) || fix_w == 0) return;
    const float R = Aspect();
    const Vec2 size = back->Size();
    const Vec2 pos = back->AnchoredPosition();
    float w = size.x, h = size.y, cx = 0, cy = 0;
    const Edges wide = EdgesAt(pos, {size.x + fix_w, size.y});
    over_left = wide.left;
    over_right = wide.right;
    const bool gapLeft = over_left > 0, gapRight = over_right < 0;
    if (!(gapLeft && gapRight)) {
        // The gap was measured with the full change, but a one-sided gap applies only half of it
        // and shifts the centre. With a region 300 wide at x 0, a picture 400 wide at x 40 and
        // fix_w -40, left is -140 + 150 = 10, so the width becomes 380 and x becomes 30. The left
        // edge lands at -160, still outside the region's -150.
        if (gapLeft || gapRight) {
            w = size.x + fix_w / 2;
            h = size.y + (fix_w / 2) / R;
            cx = -(gapLeft ? over_left : over_right);
        } else {
            w = size.x + fix_w;
            h = size.y + fix_w / R;
        }
        // Measured with the size just chosen, so a shift by the gap closes it exactly. Gaps at
        // both top and bottom mean the picture would be too low for the region, and the old size
        // is restored.
        const Edges tall = EdgesAt(pos, {w, h});
        over_top = tall.top;
        over_bottom = tall.bottom;
        const bool gapTop = over_top < 0, gapBottom = over_bottom > 0;
        if (gapTop && gapBottom) {
            w = size.x;
            h = size.y;
        } else if (gapTop) {
            cy = -over_top;
        } else if (gapBottom) {
            cy = -over_bottom;
        }
    }
    if (w >= max_src_sizeDelta.x) {
        w = max_src_sizeDelta.x;
        h = w / R;
    }
    back->SetSize({w, h});
    back->SetAnchoredPosition(pos + Vec2{cx, cy});
    front->SetSize({w, h});
    front->SetAnchoredPosition(front->AnchoredPosition() + Vec2{cx, cy});
}

platform::SceneObject* AvatarImageDrager::GetOverUI(const platform::SceneObject* canvasObject) const {
    if (!canvasObject) return nullptr;
    const Vec2 mouse = platform::Engine::Get().GetInput().MousePosition();
    for (const auto& hit : platform::ui::RaycastAll(mouse)) {
        platform::SceneObject* o = hit.object.Get();
        for (const platform::SceneObject* p = o; p; p = p->Parent()) {
            if (p == canvasObject) return o;
        }
    }
    return nullptr;
}

void AvatarImageDrager::OnFrame() {
    const platform::Input& input = platform::Engine::Get().GetInput();
    if (input.TouchCount() > 0) TouchInput();
    else MouseInput();
    // Updated last, because TouchInput compares it with the current count to notice fingers added
    // or lifted since the previous frame.
    previousTouchCount = input.TouchCount();
}

void AvatarImageDrager::MouseInput() {
    const platform::Input& input = platform::Engine::Get().GetInput();
    if (input.WheelDelta() != 0) DoScale(input.WheelDelta() * platform::Engine::Get().DeltaTime() * scaleMouseSpeed);
    if (input.GetMouseButtonDown(0)) {
        if (platform::SceneObject* o = GetOverUI(Owner().Parent())) {
            platform::Log::Info("_ui=" + o->Name());
            _OnBeginDrag(input.MousePosition());
        }
    } else if (input.GetMouseButtonUp(0)) {
        isBeginDrag = false;
    }
    if (isBeginDrag) _OnDraging(input.MousePosition());
}

void AvatarImageDrager::ZoomStart(int finger, Vec2 screen) {
    UiRect* temp = rtf_ScaleTemps[finger].Get(Owner());
    Vec3 world;
    if (!temp || !Project(screen, world)) return;
    beginAnchoredPositions[finger] = AnchoredAt(*temp, world);
}

void AvatarImageDrager::TouchInput() {
    const auto& touches = platform::Engine::Get().GetInput().Touches();
    using platform::TouchPhase;
    if (touches.size() == 1) {
        // One finger moves the picture; a finger left over from a zoom starts a new move.
        const platform::Touch& t = touches[0];
        isScaling = false;
        // A changed finger count needs a fresh grip, as the stored offset belongs to another
        // finger position or to the picture before the zoom.
        if (t.phase == TouchPhase::Began || previousTouchCount != 1) _OnBeginDrag(t.position);
        else if (t.phase == TouchPhase::Moved) _OnDraging(t.position);
        if (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled) _OnEndDrag();
        return;
    }
    if (touches.size() == 2) {
        _OnEndDrag();
        bool moved = false;
        for (int i = 0; i < 2; ++i) {
            if (touches[i].phase == TouchPhase::Began || previousTouchCount != 2) ZoomStart(i, touches[i].position);
            moved = moved || touches[i].phase == TouchPhase::Moved;
        }
        UiRect* a = rtf_ScaleTemps[0].Get(Owner());
        UiRect* b = rtf_ScaleTemps[1].Get(Owner());
        Vec3 wa, wb;
        if (!moved || !a || !b || !Project(touches[0].position, wa) || !Project(touches[1].position, wb)) return;
        isScaling = true;
        const Vec2 pa = AnchoredAt(*a, wa), pb = AnchoredAt(*b, wb);
        const float d = (pa - pb).Magnitude();
        // Both distances come from the same two helper rectangles and so share a scale. Fingers
        // that began 200 apart and are now 230 apart widen the picture by 30 at scaleTouchSpeed 1.
        const float d0 = (beginAnchoredPositions[0] - beginAnchoredPositions[1]).Magnitude();
        // The spread since the gesture began, applied on every frame with movement: the picture keeps
        // growing (or shrinking) while the fingers are held apart and moving, and holds still with them.
        DoScale((d - d0) * scaleTouchSpeed);
        return;
    }
    isScaling = false;
}

}  // namespace Redizad
