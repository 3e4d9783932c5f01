/*
 * Lays out an object's active children in one row or column inside its padded rectangle. It
 * gathers and measures the child rectangles, optionally shares the space equally or fits the group
 * to its content, then places the items with a moving cursor. `vertical` decides which dimension
 * is the main axis and which the cross axis.
 */
#include <algorithm>
#include <vector>

#include "platform/ui/ScrollView.h"

namespace platform::ui {

void LayoutGroup::Apply() {
    UiRect* own = Owner().GetComponent<UiRect>();
    if (!own) return;
    std::vector<UiRect*> items;
    for (const auto& child : Owner().Children()) {
        // Skipped children take up neither room nor a spacing gap.
        if (!child->ActiveSelf() || child->IsDestroyed()) continue;
        if (UiRect* r = child->GetComponent<UiRect>()) items.push_back(r);
    }
    if (reverseArrangement) std::reverse(items.begin(), items.end());
    const bool vertical = axis == LayoutAxis::Vertical;
    const int a = static_cast<int>(childAlignment);
    // The alignment is a cell of a 3x3 grid, a % 3 the column and a / 3 the row. For a = 5 a
    // vertical group gets cross 1 (right) and main 0.5 (middle).
    const float crossAlign = vertical ? (a % 3) * 0.5f : 1.0f - (a / 3) * 0.5f;  // 0 left/bottom .. 1 right/top
    const float mainAlign = vertical ? (a / 3) * 0.5f : (a % 3) * 0.5f;         // 0 top/left .. 1 bottom/right

    Rect r = own->GetRect();
    // Sizes along the main axis.
    std::vector<float> sizes;
    float total = 0;
    for (UiRect* item : items) {
        const Vec2 s = item->Size();
        sizes.push_back(vertical ? s.y : s.x);
        total += sizes.back();
    }
    if (!items.empty()) total += spacing * static_cast<float>(items.size() - 1);
    const float available = vertical ? r.height - padding.top - padding.bottom : r.width - padding.left - padding.right;
    const bool controlMain = vertical ? controlChildHeight : controlChildWidth;
    const bool expandMain = vertical ? forceExpandHeight : forceExpandWidth;
    if (controlMain && expandMain && !items.empty()) {
        // With 320 available, spacing 10 and three items, each gets (320 - 20) / 3 = 100.
        const float each = std::max(0.0f, (available - spacing * static_cast<float>(items.size() - 1)) / static_cast<float>(items.size()));
        for (float& s : sizes) s = each;
        total = available;
    }
    if (fitContent) {
        const float wanted = total + (vertical ? padding.top + padding.bottom : padding.left + padding.right);
        own->SetSizeWithCurrentAnchors(vertical ? Axis::Vertical : Axis::Horizontal, wanted);
        // Read again because the resize changed it, and the space left below depends on it.
        r = own->GetRect();
    }
    const float mainAvailable = vertical ? r.height - padding.top - padding.bottom : r.width - padding.left - padding.right;
    // Clamped so that overflowing content begins at the start edge instead of before it.
    float cursor = std::max(0.0f, mainAvailable - total) * mainAlign;
    const float crossAvailable = vertical ? r.width - padding.left - padding.right : r.height - padding.top - padding.bottom;
    const bool controlCross = vertical ? controlChildWidth : controlChildHeight;
    const bool expandCross = vertical ? forceExpandWidth : forceExpandHeight;

    for (std::size_t i = 0; i < items.size(); ++i) {
        UiRect* item = items[i];
        // Children are placed from the parent's top-left corner.
        item->anchorMin = {0, 1};
        item->anchorMax = {0, 1};
        Vec2 size = item->Size();
        if (controlMain) (vertical ? size.y : size.x) = sizes[i];
        if (controlCross && expandCross) (vertical ? size.x : size.y) = crossAvailable;
        item->sizeDelta = size;
        const float cross = vertical ? size.x : size.y;
        const float crossPos = std::max(0.0f, crossAvailable - cross) * crossAlign;
        Vec2 topLeft;  // offset of the item's top-left from the parent's top-left (x right, y down)
        if (vertical) topLeft = {padding.left + crossPos, padding.top + cursor};
        else topLeft = {padding.left + cursor, padding.top + (crossAvailable - cross - crossPos)};
        // The position is that of the pivot, with y upwards: offset (10, 20), size 100x50 and a
        // centred pivot give (60, -45).
        item->SetAnchoredPosition({topLeft.x + size.x * item->pivot.x, -topLeft.y - size.y * (1 - item->pivot.y)});
        cursor += sizes[i] + spacing;
    }
}

}  // namespace platform::ui
