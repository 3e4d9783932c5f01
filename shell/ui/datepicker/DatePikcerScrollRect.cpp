/*
 * Shows a long list of values with a small pool of cells that are moved and refilled as the view
 * scrolls. Init must succeed first, as it builds the pool; SetDateValues then fixes the range,
 * SetItemCount derives the scroll limits, and Refresh maps pool cells to rows. Later scroll
 * changes reach Refresh through the onValueChanged listener. A selection is made by MoveTo or at
 * the end of a drag, where the middle cell wins and the picker is told of a new year or month.
 */
#include "shell/ui/datepicker/DatePikcerScrollRect.h"

#include <cmath>
#include <limits>
#include <string>

#include "platform/engine/Log.h"
#include "platform/media/Tween.h"
#include "platform/ui/CloneUi.h"
#include "shell/ui/datepicker/DatePikcerMain.h"

namespace LoopDatePikcer {

using platform::ui::UiRect;

const std::array<const char*, 12> DatePikcerScrollRect::Cell::MonthEns = {
    "January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November", "December"};

int DatePikcerScrollRect::OffsetSize() const { return datePikcerMain ? datePikcerMain->OffsetSize() : 3; }

// Can be called again: after a success it returns at once, and after a failure it retries, since
// inited is set only once the parts are found. A parent without a DatePikcerMain is accepted, and
// OffsetSize then falls back to 3.
bool DatePikcerScrollRect::Init() {
    if (inited) return true;
    platform::SceneObject* parent = Owner().Parent();
    datePikcerMain = parent ? parent->GetComponent<DatePikcerMain>() : nullptr;
    UiRect* c = Content();
    UiRect* view = Viewport();
    platform::SceneObject* temp = c ? c->Owner().FindChild("CellTemp") : nullptr;
    UiRect* tempRect = temp ? temp->GetComponent<UiRect>() : nullptr;
    if (!c || !view || !tempRect || !(tempRect->Size().y > 0)) {
        platform::Log::Warning("DatePikcerScrollRect: " + Owner().Name() + " has no content, viewport or \"CellTemp\" row; wheel stays empty");
        return false;
    }
    inited = true;
    cellTemp = temp;
    cellHeight = tempRect->Size().y;
    cellSpace = 0;
    cellHeightEx = cellHeight + cellSpace;
    // The listener captures this, so OnDestroyed drops the subscription before the base class is
    // torn down.
    valueChangedListener = onValueChanged.AddListener([this](platform::Vec2) { Refresh(false); });
    itemCount = 0;
    // The extra cell covers the moment when a row is cut at both edges: a viewport of 210 with
    // cells of 30 fits 7 and gets 8.
    const int pool = std::min(kMaxCells, static_cast<int>(std::ceil(view->Size().y / cellHeightEx)) + 1);
    for (int i = 0; i < pool; ++i) {
        // The template itself becomes cell 0 and is renamed with the others, so "CellTemp" can no
        // longer be found by name afterwards.
        platform::SceneObject* o = i == 0 ? temp : platform::ui::CloneUiTree(*temp, &c->Owner());
        o->SetName(std::to_string(i));
        Cell cell;
        cell.transform = o;
        cell.rectTransform = o->GetComponent<UiRect>();
        if (platform::SceneObject* v = o->FindChild("Value")) cell.text = v->GetComponent<platform::ui::Text>();
        cells.push_back(cell);
    }
    c->SetSizeWithCurrentAnchors(platform::ui::Axis::Vertical, view->Size().y);
    return true;
}

void DatePikcerScrollRect::OnDestroyed() {
    valueChangedListener.Reset();
    ScrollView::OnDestroyed();
}

void DatePikcerScrollRect::SetDateValues(int _s, int _e, int _d) {
    // A range from a template is bounded: at least one value, at most kMaxValues.
    if (_e < _s) _e = _s;
    // Widened before subtracting, as the difference of two extreme ints would overflow. A range of
    // 1..20000 becomes 10001..20000.
    if (static_cast<long long>(_e) - _s >= kMaxValues) {
        platform::Log::Warning("DatePikcerScrollRect: " + Owner().Name() + " range cut to its last " + std::to_string(kMaxValues) + " values");
        _s = _e - (kMaxValues - 1);
    }
    startValue = _s;
    endValue = _e;
    defaultValue = _d;
    // One row per value plus MaxShowItem - 1 fillers: 12 months with 7 shown give 18 rows, 3 blank
    // at each end. The ends match when MaxShowItem is odd.
    SetItemCount(_e - _s + (datePikcerMain ? datePikcerMain->MaxShowItem : 2 * OffsetSize() + 1));
    MoveTo(defaultValue, false);
}

void DatePikcerScrollRect::SetItemCount(int _count) {
    if (!inited) return;
    itemCount = std::max(0, _count);
    currContentHeight = cellHeightEx * itemCount;
    if (UiRect* c = Content()) c->SetSizeWithCurrentAnchors(platform::ui::Axis::Vertical, currContentHeight);
    const int pool = CellCount();
    // With more rows than cells, the whole pool is recycled; otherwise each row has its own cell
    // and the spare ones are hidden.
    if (pool < itemCount) {
        for (auto& cell : cells) {
            if (auto* o = cell.transform.Get()) o->SetActive(true);
        }
        ConstraintCount = pool;
        IsNeedLoopUse = true;
    } else {
        for (int i = 0; i < pool; ++i) {
            if (auto* o = cells[i].transform.Get()) o->SetActive(i < itemCount);
        }
        ConstraintCount = itemCount;
        IsNeedLoopUse = false;
    }
    minMoveDist = 0;
    ConstraintLength = cellHeightEx * ConstraintCount;
    const UiRect* view = Viewport();
    // One row less than the real scroll range, so the pool ends on the last row. With 18 rows of
    // 30 and a viewport of 210 this is 300, where 8 cells show rows 10..17; at the full 330 they
    // would run on to row 18, which does not exist.
    maxMoveDist = cellHeightEx * itemCount - (view ? view->Size().y : 0) - cellHeightEx;
    // Forced, because the same row number can stand for another value once the range has changed.
    Refresh(true);
}

// Turns a row into its value: with 3 fillers and a start of 1, row 5 is 3, shown as "March".
// Filler rows get an empty text, which clears what a recycled cell showed before.
void DatePikcerScrollRect::SetValue(Cell& cell, int row) {
    const int o = OffsetSize();
    std::string shown;
    if (row < o) {
        cell.value = kBlankBefore;
    } else if (row >= itemCount - o) {
        cell.value = kBlankAfter;
    } else {
        const int v = row + startValue - o;
        cell.value = v;
        shown = type == DatePikcerType::Month && v >= 1 && v <= 12 ? Cell::MonthEns[v - 1] : std::to_string(v);
    }
    if (auto* t = cell.text.Get()) t->text = shown;
}

void DatePikcerScrollRect::PlaceCell(Cell& cell, int row, float y, bool force) {
    if (UiRect* r = cell.rectTransform.Get()) r->SetAnchoredPosition({0, y});
    // The position is always renewed, but the text only for a new row. A fresh cell has Id 0, so
    // row 0 is first filled only through force.
    if (cell.Id != row || force) {
        cell.Id = row;
        SetValue(cell, row);
    }
}

void DatePikcerScrollRect::Refresh(bool force) {
    if (itemCount == 0 || ConstraintCount == 0) return;
    if (!IsNeedLoopUse) {
        for (int i = 0; i < ConstraintCount; ++i) PlaceCell(cells[i], i, -cellHeightEx * i, force);
        return;
    }
    const UiRect* c = Content();
    if (!c) return;
    // An elastic pull can take the content past either end, so the position is held within the
    // limits. The inner max keeps the bounds ordered when the list is shorter than the view.
    currPos = std::clamp(c->AnchoredPosition().y, minMoveDist, std::max(minMoveDist, maxMoveDist));
    posoff = static_cast<int>(std::floor(currPos / cellHeightEx));
    lencount = static_cast<int>(std::floor(currPos / ConstraintLength));
    idxoff = posoff % ConstraintCount;
    // Cells above the window are reused below it. With 8 cells of 30 at position 90, idxoff is 3:
    // cells 3..7 show rows 3..7, and cells 0..2 jump to rows 8..10.
    for (int i = 0; i < ConstraintCount; ++i) {
        if (i < idxoff) {
            realIndex = i + ConstraintCount * (lencount + 1);
            PlaceCell(cells[i], realIndex, -(cellHeightEx * i + ConstraintLength * (lencount + 1)), force);
        } else {
            realIndex = i + ConstraintCount * lencount;
            PlaceCell(cells[i], realIndex, -(ConstraintLength * lencount + cellHeightEx * i), force);
        }
    }
}

// Turns a distance from the top into the scroll view's scale, where 1 is the top and 0 the bottom:
// 90 of 330 hidden units gives about 0.73.
float DatePikcerScrollRect::NormalizedFor(float offset) const {
    const UiRect* c = Content();
    const UiRect* view = Viewport();
    const float hidden = (c ? c->Size().y : 0) - (view ? view->Size().y : 0);
    // A wheel of one value does not scroll: it is always at its top.
    if (!(hidden > 0)) return 1;
    return 1 - offset / hidden;
}

void DatePikcerScrollRect::MoveTo(int _value, bool anim) {
    // A tween still running would go on scrolling toward its old target.
    platform::media::Tweens::Kill(this);
    const int o = OffsetSize();
    // The fillers cancel out, leaving the value's distance from the start: March in 1..12 with
    // cells of 30 is offset 60, which puts row 5 in the middle of 7. The value is not checked
    // against the range, so callers clamp it.
    const float target = NormalizedFor(cellHeight * static_cast<float>(_value + o - startValue) - cellHeight * static_cast<float>(o));
    if (anim) {
        platform::media::Tweens::VerticalScrollTo(this, target, 0.2f);
    } else {
        SetVerticalNormalizedPosition(target);
        Refresh(false);
    }
    SelectedValue = _value;
}

std::vector<UiRect*> DatePikcerScrollRect::RtfCells() const {
    std::vector<UiRect*> out;
    for (const auto& cell : cells) out.push_back(cell.rectTransform.Get());
    return out;
}

void DatePikcerScrollRect::OnBeginDrag(platform::ui::PointerData& e) {
    ScrollView::OnBeginDrag(e);
    BeginDrag = true;
}

void DatePikcerScrollRect::OnEndDrag(platform::ui::PointerData& e) {
    ScrollView::OnEndDrag(e);
    BeginDrag = false;
    UiRect* view = Viewport();
    if (!view || ConstraintCount == 0) return;
    // The value cell nearest the viewport's middle wins (ties: the lower index). Filler rows are never
    // chosen: pulled past an end, the wheel snaps back to its first or last value.
    const platform::Rect vr = view->GetRect();
    const float middle = vr.y + vr.height * 0.5f;
    const Cell* best = nullptr;
    float bestDistance = std::numeric_limits<float>::infinity();
    for (int i = 0; i < ConstraintCount; ++i) {
        const Cell& cell = cells[i];
        UiRect* r = cell.rectTransform.Get();
        // Fillers are recognised by value alone, so a real 0 would be passed over too; ranges have
        // to start above 0.
        if (!r || cell.value == kBlankBefore || cell.value == kBlankAfter) continue;
        const platform::Rect b = platform::ui::RelativeBounds(*view, *r);
        const float d = std::fabs(b.y + b.height * 0.5f - middle);
        if (d < bestDistance) {
            bestDistance = d;
            best = &cell;
        }
    }
    if (!best) return;
    // Leftover scroll speed and any older tween are stopped first, so that only the snap moves the
    // content.
    StopMovement();
    platform::media::Tweens::Kill(this);
    const float y = best->rectTransform->AnchoredPosition().y;
    // The cell's y is minus its row times the height: row 5 at -150 with 3 fillers of 30 gives
    // offset 60, the same as MoveTo computes for that value.
    platform::media::Tweens::VerticalScrollTo(this, NormalizedFor(-y - cellHeight * static_cast<float>(OffsetSize())), 0.2f);
    // Set before the picker is called, because its handlers read SelectedValue to count the days.
    // A day change needs no call, as no other wheel depends on it.
    SelectedValue = best->value;
    if (!datePikcerMain) return;
    if (type == DatePikcerType::Year) datePikcerMain->OnChangeYear();
    else if (type == DatePikcerType::Month) datePikcerMain->OnChangeMonth();
}

}  // namespace LoopDatePikcer
