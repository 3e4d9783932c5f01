/*
 * Turns pointer events and typed text into control state, visuals and change callbacks. Selectable
 * tracks whether the pointer is inside and pressed, and ApplyState shows the resulting state on
 * the target graphic; the other controls build on it. Slider and Scrollbar map a screen point to a
 * value along their axis and show the value by moving anchors, so the layout does the positioning.
 * InputField keeps one focused field for the whole program, and typed text passes through its
 * filter before it is stored.
 */
#include "platform/ui/Controls.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Canvas.h"

namespace platform::ui {
namespace {

// Alpha is multiplied too, and each channel is capped at 1: with multiplier 2, 0.3 becomes 0.6 and
// 0.6 becomes 1.
Color Scaled(Color c, float m) { return {std::min(1.0f, c.r * m), std::min(1.0f, c.g * m), std::min(1.0f, c.b * m), std::min(1.0f, c.a * m)}; }

bool Reversed(SlideDirection d) { return d == SlideDirection::RightToLeft || d == SlideDirection::TopToBottom; }
// 0 is horizontal and 1 vertical, as the axis helpers below expect.
int AxisOf(SlideDirection d) { return d == SlideDirection::LeftToRight || d == SlideDirection::RightToLeft ? 0 : 1; }
float& AxisRef(Vec2& v, int axis) { return axis == 0 ? v.x : v.y; }
float ComponentOf(Vec2 v, int axis) { return axis == 0 ? v.x : v.y; }

// Normalised position of a screen point along `rect`'s axis (0..1, clamped); false when degenerate.
bool NormalisedAlong(const UiRect& rect, Vec2 screen, int axis, float& out) {
    Vec2 local;
    // On failure `out` is left untouched, so callers must check the result.
    if (!ScreenToLocal(rect, screen, local)) return false;
    const Rect r = rect.GetRect();
    const float start = axis == 0 ? r.x : r.y;
    const float length = axis == 0 ? r.width : r.height;
    if (length <= 0) return false;
    // With a start of -100 and a length of 200, local 50 gives 150 / 200 = 0.75.
    out = std::clamp((ComponentOf(local, axis) - start) / length, 0.0f, 1.0f);
    return true;
}

}  // namespace

// ---- Selectable ------------------------------------------------------------------------------------

void Selectable::SetInteractable(bool value) {
    interactable = value;
    // Drops a held press, so enabling the control again doesn't show it as pressed.
    if (!value) pointerDown = false;
    ApplyState();
}

// A canvas group above can disable the control without changing its own flag.
bool Selectable::IsInteractable() const { return interactable && GroupStateOf(Owner()).interactable; }

// Disabled wins over the pointer flags. A press dragged off the control shows Normal, and shows
// Pressed again if the pointer returns while still held.
SelectionState Selectable::CurrentState() const {
    if (!IsInteractable()) return SelectionState::Disabled;
    if (pointerDown && pointerInside) return SelectionState::Pressed;
    if (pointerInside) return SelectionState::Highlighted;
    return SelectionState::Normal;
}

Graphic* Selectable::TargetGraphic() const {
    if (Graphic* g = targetGraphic.Get(Owner())) return g;
    return Owner().GetComponent<Graphic>();
}

void Selectable::ApplyState() {
    if (!IsActiveAndEnabled()) return;
    Graphic* g = TargetGraphic();
    if (!g) return;
    const SelectionState state = CurrentState();
    if (transition == Transition::ColorTint) {
        Color c = colors.normal;
        if (state == SelectionState::Highlighted) c = colors.highlighted;
        else if (state == SelectionState::Pressed) c = colors.pressed;
        else if (state == SelectionState::Disabled) c = colors.disabled;
        // Written to the tint, so the graphic's own colour survives state changes.
        g->tint = Scaled(c, colors.colorMultiplier);
    } else if (transition == Transition::SpriteSwap) {
        auto* image = dynamic_cast<Image*>(g);
        if (!image) return;
        // The sprite shown at the first swap is remembered before anything replaces it, and is
        // what the normal state returns to. It is taken once, so a sprite set on the image later
        // does not become the normal one.
        if (!normalSpriteKept) {
            if (const Sprite* s = image->MainSprite()) normalSprite = *s;
            normalSpriteKept = true;
        }
        // A state without a sprite of its own falls back to the normal sprite.
        const std::optional<Sprite>* wanted = &normalSprite;
        if (state == SelectionState::Highlighted && spriteState.highlighted) wanted = &spriteState.highlighted;
        else if (state == SelectionState::Pressed && spriteState.pressed) wanted = &spriteState.pressed;
        else if (state == SelectionState::Disabled && spriteState.disabled) wanted = &spriteState.disabled;
        const Sprite* current = image->MainSprite();
        // Sprites count as equal by name and rectangle, which avoids setting the same one again on
        // each pointer event.
        const bool same = (*wanted && current && current->name == (*wanted)->name && current->rect == (*wanted)->rect) ||
                          (!*wanted && !current);
        if (!same && *wanted) image->SetSprite(*wanted);
    }
}

void Selectable::OnPointerDown(PointerData& e) {
    if (e.button != PointerButton::Left) return;
    if (IsInteractable()) pointerDown = true;
    ApplyState();
}

void Selectable::OnPointerUp(PointerData& e) {
    if (e.button != PointerButton::Left) return;
    // Cleared even when the control is not interactable, so a press can't outlive the button's
    // release.
    pointerDown = false;
    ApplyState();
}

void Selectable::OnPointerEnter(PointerData&) {
    pointerInside = true;
    ApplyState();
}

void Selectable::OnPointerExit(PointerData&) {
    pointerInside = false;
    ApplyState();
}

void Selectable::OnDisabled() {
    pointerDown = false;
    pointerInside = false;
    // ApplyState does nothing on an inactive component, so the normal tint is written here
    // directly.
    if (Graphic* g = TargetGraphic(); g && transition == Transition::ColorTint) g->tint = Scaled(colors.normal, colors.colorMultiplier);
}

void Button::OnPointerClick(PointerData& e) {
    if (e.button != PointerButton::Left || !IsActiveAndEnabled() || !IsInteractable()) return;
    onClick.Invoke();
}

// ---- Slider ----------------------------------------------------------------------------------------

float Slider::NormalizedValue() const {
    // An empty range would divide by zero below.
    if (maxValue == minValue) return 0;
    // Also works when the range runs backwards: min 10, max 0 and value 2 give -8 / -10 = 0.8.
    return std::clamp((value - minValue) / (maxValue - minValue), 0.0f, 1.0f);
}

void Slider::Set(float v, bool notify) {
    // The bounds are sorted because std::clamp needs low before high, while minValue may be the
    // larger one.
    float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    v = std::clamp(v, lo, hi);
    if (wholeNumbers) v = std::round(v);
    const bool changed = v != value;
    value = v;
    // Visuals are refreshed even for an unchanged value, since the range or direction may have
    // changed. Listeners hear only real changes, after the new value is stored.
    UpdateVisuals();
    if (changed && notify) onValueChanged.Invoke(value);
}

// Only the anchors on the slide axis change. At n = 0.25 the fill spans 0 to 0.25 and the handle
// sits at 0.25; reversed, the fill spans 0.75 to 1 and the handle sits at 0.75.
void Slider::UpdateVisuals() {
    const float n = NormalizedValue();
    const int axis = AxisOf(direction);
    if (UiRect* fill = fillRect.Get(Owner())) {
        Vec2 mn = fill->anchorMin, mx = fill->anchorMax;
        if (Reversed(direction)) {
            AxisRef(mn, axis) = 1 - n;
            AxisRef(mx, axis) = 1;
        } else {
            AxisRef(mn, axis) = 0;
            AxisRef(mx, axis) = n;
        }
        fill->anchorMin = mn;
        fill->anchorMax = mx;
    }
    if (UiRect* handle = handleRect.Get(Owner())) {
        Vec2 mn = handle->anchorMin, mx = handle->anchorMax;
        const float at = Reversed(direction) ? 1 - n : n;
        AxisRef(mn, axis) = at;
        AxisRef(mx, axis) = at;
        handle->anchorMin = mn;
        handle->anchorMax = mx;
    }
}

void Slider::SetFromPointer(Vec2 screen) {
    UiRect* track = Owner().GetComponent<UiRect>();
    // The fill's anchors are relative to its parent, so the pointer is measured against that same
    // rectangle; the slider's own rectangle is the fallback.
    if (UiRect* fill = fillRect.Get(Owner()); fill && fill->Owner().Parent()) {
        if (UiRect* area = fill->Owner().Parent()->GetComponent<UiRect>()) track = area;
    }
    if (!track) return;
    float n = 0;
    if (!NormalisedAlong(*track, screen, AxisOf(direction), n)) return;
    SetNormalizedValue(Reversed(direction) ? 1 - n : n);
}

void Slider::OnPointerDown(PointerData& e) {
    // The base call updates the pressed look; the value then jumps to the pointer at once, without
    // waiting for a drag.
    Selectable::OnPointerDown(e);
    if (e.button == PointerButton::Left && IsInteractable()) SetFromPointer(e.position);
}

void Slider::OnDrag(PointerData& e) {
    if (e.button == PointerButton::Left && IsInteractable()) SetFromPointer(e.position);
}

// ---- Scrollbar -------------------------------------------------------------------------------------

void Scrollbar::Set(float v, bool notify) {
    v = std::clamp(v, 0.0f, 1.0f);
    const bool changed = v != value;
    value = v;
    UpdateVisuals();
    if (changed && notify) onValueChanged.Invoke(value);
}

void Scrollbar::SetSize(float v) {
    // The value stays as it is; only the handle's extent and position change.
    size = std::clamp(v, 0.0f, 1.0f);
    UpdateVisuals();
}

void Scrollbar::UpdateVisuals() {
    UiRect* handle = handleRect.Get(Owner());
    if (!handle) return;
    const int axis = AxisOf(direction);
    // The handle can travel only the part of the track it doesn't cover. Value 0.25 with size 0.2
    // starts at 0.2 and ends at 0.4; reversed, it starts at 0.6 and ends at 0.8.
    float start = value * (1 - size);
    if (Reversed(direction)) start = 1 - size - start;
    Vec2 mn = handle->anchorMin, mx = handle->anchorMax;
    AxisRef(mn, axis) = start;
    AxisRef(mx, axis) = start + size;
    handle->anchorMin = mn;
    handle->anchorMax = mx;
}

void Scrollbar::OnPointerDown(PointerData& e) {
    Selectable::OnPointerDown(e);
    grabOffset = {0, 0};
    UiRect* handle = handleRect.Get(Owner());
    if (!handle || !IsInteractable() || e.button != PointerButton::Left) return;
    if (RectContainsScreenPoint(*handle, e.position)) {
        Vec2 local;
        if (ScreenToLocal(*handle, e.position, local)) {
            const Rect r = handle->GetRect();
            // Distance from the handle's centre to the pointer. OnDrag subtracts it, so the handle
            // doesn't jump to centre itself under the pointer.
            grabOffset = local - Vec2{r.x + r.width * 0.5f, r.y + r.height * 0.5f};
        }
    } else {
        // A press on the track jumps one page towards the pointer.
        UiRect* track = Owner().GetComponent<UiRect>();
        float n = 0;
        if (track && NormalisedAlong(*track, e.position, AxisOf(direction), n)) {
            // The value is mirrored to compare it with the pointer on the track. Reversed with
            // value 0.25 and size 0.2, the handle counts as 0.75, so a press at 0.9 lowers the
            // value to 0.05.
            const float handleAt = Reversed(direction) ? 1 - value : value;
            const float step = size > 0 ? size : 0.1f;
            float target = n > handleAt ? value + step : value - step;
            if (Reversed(direction)) target = n > handleAt ? value - step : value + step;
            SetValue(target);
        }
    }
}

void Scrollbar::OnBeginDrag(PointerData&) {}

void Scrollbar::OnDrag(PointerData& e) {
    if (e.button != PointerButton::Left || !IsInteractable()) return;
    UiRect* handle = handleRect.Get(Owner());
    UiRect* track = handle && handle->Owner().Parent() ? handle->Owner().Parent()->GetComponent<UiRect>() : nullptr;
    if (!track) return;
    Vec2 local;
    if (!ScreenToLocal(*track, e.position, local)) return;
    const Rect r = track->GetRect();
    const int axis = AxisOf(direction);
    const float length = axis == 0 ? r.width : r.height;
    const float travel = length * (1 - size);
    // A handle as long as the track has nowhere to go, and would divide by zero below.
    if (travel <= 0) return;
    const float origin = axis == 0 ? r.x : r.y;
    // Start of the handle within the track, the inverse of UpdateVisuals. On a 200-long track with
    // size 0.2 and no grab offset, a pointer 120 from the start gives 120 - 20 = 100, and 100 /
    // 160 gives value 0.625.
    const float handleStart = ComponentOf(local, axis) - ComponentOf(grabOffset, axis) - length * size * 0.5f - origin;
    float v = std::clamp(handleStart / travel, 0.0f, 1.0f);
    if (Reversed(direction)) v = 1 - v;
    SetValue(v);
}

// ---- InputField ------------------------------------------------------------------------------------

namespace {
// Set by ActivateInputField and cleared by DeactivateInputField, together with the field's own
// `focused` flag.
InputField* gFocused = nullptr;
}

InputField* InputField::Focused() { return gFocused && !gFocused->IsDestroyed() ? gFocused : nullptr; }

void InputField::SetText(const std::string& value) {
    if (SetTextWithoutNotify(value)) onValueChanged.Invoke(text);
}

bool InputField::SetTextWithoutNotify(const std::string& value) {
    std::string filtered = Filter(value);
    // Compared after filtering, so input that consists only of rejected characters changes nothing
    // and notifies nobody.
    if (filtered == text) return false;
    text = std::move(filtered);
    UpdateLabel();
    return true;
}

void InputField::ActivateInputField() {
    if (!IsActiveAndEnabled() || !IsInteractable() || readOnly) return;
    // The previous field ends its edit, and fires its onEndEdit, before this one takes the focus.
    if (gFocused && gFocused != this) gFocused->DeactivateInputField();
    gFocused = this;
    focused = true;
}

void InputField::DeactivateInputField() {
    if (!focused) return;
    // Both focus marks are cleared before the callback, so a listener that deactivates the field
    // again returns at once and one that activates a field isn't undone here.
    focused = false;
    if (gFocused == this) gFocused = nullptr;
    onEndEdit.Invoke(text);
}

void InputField::OnDisabled() {
    Selectable::OnDisabled();
    // Disabling a focused field ends its edit, so onEndEdit fires here as well.
    DeactivateInputField();
}

void InputField::OnPointerClick(PointerData& e) {
    if (e.button != PointerButton::Left) return;
    ActivateInputField();
}

void InputField::ProcessText(const std::string& typed) {
    InputField* f = Focused();
    if (!f) return;
    // Edits a copy and commits it once, so a batch of typed characters raises at most one change
    // event.
    std::string next = f->text;
    for (char ch : typed) {
        if (ch == '\b') {
            // Erase one UTF-8 character.
            while (!next.empty() && (static_cast<unsigned char>(next.back()) & 0xC0) == 0x80) next.pop_back();
            // The loop above took the continuation bytes; this takes the lead byte, or a plain
            // ASCII character.
            if (!next.empty()) next.pop_back();
        } else if (ch == '\n' || ch == '\r') {
            // Committed before the focus goes, so onEndEdit gets the final text. Anything after
            // the line break in the same batch is dropped.
            f->SetText(next);
            f->DeactivateInputField();
            return;
        } else {
            next += ch;
        }
    }
    f->SetText(next);
}

// Rejected characters are skipped, not fatal: "1a2" as an integer gives "12". A minus is kept only
// while nothing has been accepted yet, so "-1-2" gives "-12".
std::string InputField::Filter(const std::string& typed) const {
    std::string out;
    int characters = 0;
    for (std::size_t i = 0; i < typed.size(); ++i) {
        const unsigned char ch = static_cast<unsigned char>(typed[i]);
        const bool continuation = (ch & 0xC0) == 0x80;
        bool keep = true;
        switch (contentType) {
            case ContentType::IntegerNumber: keep = std::isdigit(ch) || (ch == '-' && out.empty()); break;
            case ContentType::DecimalNumber:
                keep = std::isdigit(ch) || (ch == '-' && out.empty()) || (ch == '.' && out.find('.') == std::string::npos);
                break;
            case ContentType::Alphanumeric: keep = std::isalnum(ch) != 0; break;
            case ContentType::Email: keep = ch > 32 && ch < 127; break;
            default: keep = ch >= 32 || continuation || ch >= 0x80; break;
        }
        if (!keep) continue;
        if (!continuation) {
            // The limit counts characters, not bytes, and is tested only at a character's first
            // byte, so it never cuts one in half: limit 2 turns "aéb" into "aé". Zero or less
            // means no limit.
            if (characterLimit > 0 && characters >= characterLimit) break;
            ++characters;
        }
        out += static_cast<char>(ch);
    }
    return out;
}

void InputField::UpdateLabel() {
    if (Text* label = textComponent.Get(Owner())) {
        if (contentType == ContentType::Password) {
            std::string stars;
            for (unsigned char ch : text) {
                // One star per character, not per byte: "é1" is three bytes but shows two stars.
                if ((ch & 0xC0) != 0x80) stars += '*';
            }
            label->text = stars;
        } else {
            label->text = text;
        }
    }
    // The placeholder's whole object is switched, so it shows only while the text is empty.
    if (Graphic* p = placeholder.Get(Owner())) p->Owner().SetActive(text.empty());
}

}  // namespace platform::ui
