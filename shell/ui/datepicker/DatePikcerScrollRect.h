#pragma once
// One wheel of the three-wheel date picker: a vertical scroll view over the values of one unit (year,
// month or day) with OffsetSize blank filler rows at each end, so that every value can sit in the
// middle row. It recycles a pool of cells made from the content's child "CellTemp" (one more than
// fit the viewport) and snaps to the nearest value row when a drag ends, then tells the picker.
#include <array>
#include <vector>

#include "platform/engine/Object.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/UiRect.h"

namespace LoopDatePikcer {

class DatePikcerMain;

enum class DatePikcerType { Year = 0, Month = 1, Day = 2 };

class DatePikcerScrollRect final : public platform::ui::ScrollView {
public:
    static constexpr const char* kTypeName = "LoopDatePikcer.DatePikcerScrollRect";
    // Values of filler rows: before the first value, after the last.
    static constexpr int kBlankBefore = 0;
    static constexpr int kBlankAfter = 2147483647;
    // Cells beyond this are never made, whatever the viewport; values beyond this never shown.
    static constexpr int kMaxCells = 64;
    static constexpr int kMaxValues = 10000;

    struct Cell {
        platform::Handle<platform::ui::UiRect> rectTransform;
        platform::Handle<platform::SceneObject> transform;
        int Id = 0;
        int value = 0;
        platform::Handle<platform::ui::Text> text;
        static const std::array<const char*, 12> MonthEns;
    };

    DatePikcerScrollRect() {
        horizontal = false;
        movementType = platform::ui::MovementType::Elastic;
    }

    DatePikcerType type = DatePikcerType::Year;
    int SelectedValue = 0;
    int startValue = 0, endValue = 0, defaultValue = 0;
    DatePikcerMain* datePikcerMain = nullptr;
    platform::Handle<platform::SceneObject> cellTemp;
    float cellSpace = 0;
    float cellHeight = 0;
    float cellHeightEx = 0;
    int itemCount = 0;
    std::vector<Cell> cells;
    float currContentHeight = 0;
    int ConstraintCount = 0;
    float ConstraintLength = 0;
    bool IsNeedLoopUse = false;
    float maxMoveDist = 0, minMoveDist = 0;
    int posoff = 0, lencount = 0, idxoff = 0;
    float currPos = 0;
    int realIndex = 0;
    bool BeginDrag = false;

    // Makes the cell pool; false (logged) when the wheel lacks its parts.
    bool Init();
    void SetDateValues(int _s, int _e, int _d);
    void SetItemCount(int _count);
    // Puts `_value` in the middle row (over 0.2 s with `anim`); SelectedValue changes at once.
    void MoveTo(int _value, bool anim);
    int CellCount() const { return static_cast<int>(cells.size()); }
    std::vector<platform::ui::UiRect*> RtfCells() const;
    // Repositions and refills the cells for the current scroll offset.
    void Refresh(bool force);

    void OnBeginDrag(platform::ui::PointerData& e) override;
    void OnEndDrag(platform::ui::PointerData& e) override;
    void OnDestroyed() override;

private:
    int OffsetSize() const;
    void SetValue(Cell& cell, int row);
    void PlaceCell(Cell& cell, int row, float y, bool force);
    float NormalizedFor(float offset) const;
    platform::Subscription valueChangedListener;
    bool inited = false;
};

}  // namespace LoopDatePikcer
