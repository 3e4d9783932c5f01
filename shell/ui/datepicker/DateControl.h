#pragma once
// A looping drum wheel (one per unit): the rows under the child "Content" wrap around endlessly while
// dragged, one row pitch per step, and are shrunk and faded by their distance from the parent's
// "HighlightTarget" line. The row on the line publishes its number in the shared statics, read back
// by GetDateInfo ("2024-3-7"). Rows are made at start from the content's child "Text".
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Object.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/PointerEvents.h"
#include "platform/ui/UiRect.h"

namespace Redizad {

// A curve through (time, value) keys, linear between them and flat outside; 0 without keys.
struct FloatCurve {
    std::vector<platform::Vec2> keys;
    float Evaluate(float t) const;
};

class DateControl final : public platform::Component,
                          public platform::ui::BeginDragHandler,
                          public platform::ui::DragHandler,
                          public platform::ui::EndDragHandler {
public:
    static constexpr const char* kTypeName = "Redizad.DateControl";
    enum class ItemType { _year = 0, _month = 1, _day = 2 };

    ItemType _itemtype = ItemType::_day;
    platform::Handle<platform::ui::UiRect> conentRect;
    platform::Handle<platform::ui::UiRect> targetRec;
    platform::Vec3 oldDragPos, newDragPos;
    FloatCurve curve_scale, curve_color;
    std::vector<platform::Handle<platform::ui::Text>> textList;
    platform::Handle<platform::ui::Button> testBtn;
    float itemHeight = 0;
    float contentParentHeight = 0;
    float itemNum = 0;
    float itemHeight_min = 0, itemHeight_max = 0;
    float conentLimit = 0;
    float conentSpacing = 0;
    float deltaX = 0, deltaY = 0;
    int dateItemNum = 0;
    platform::Color itemColor_hig{1, 1, 1, 1};
    // The last year on the year wheel; 0: the current year.
    int endYear = 0;

    static int _year, _month, _day;
    static std::string GetDateInfo();

    void OnWake() override;
    void OnStart() override;
    void OnEnabled() override;
    void OnBeginDrag(platform::ui::PointerData& e) override;
    void OnDrag(platform::ui::PointerData& e) override;
    void OnEndDrag(platform::ui::PointerData& e) override;

    // Restyles the rows against the highlight line now (also runs 0.05 s after start and enabling).
    void StyleRows();

private:
    void Step(const platform::ui::PointerData& e);
    void WrapUp();
    void WrapDown();
    void MoveContent(float dy);
    void Relayout();
    bool built = false;
};

void RegisterDateControlTypes();

}  // namespace Redizad
