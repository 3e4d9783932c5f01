#pragma once
// The three-wheel date picker (year, month, day wheels on child objects; any may be absent). It sets
// the wheels' ranges when it starts, keeps the day wheel as long as the selected month, and gives the
// module SetDate and GetDateMMDDYYYY. A selection is always a real date: SetDate recounts the days
// and clamps each value into its wheel, snapping never selects a filler row, and GetDate clamps the
// day into the month as a last guard.
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Object.h"
#include "platform/ui/ObjectRef.h"
#include "platform/ui/UiRect.h"
#include "shell/ui/datepicker/DateCalc.h"
#include "shell/ui/datepicker/DatePikcerScrollRect.h"

namespace LoopDatePikcer {

class DatePikcerMain final : public platform::Component {
public:
    static constexpr const char* kTypeName = "LoopDatePikcer.DatePikcerMain";

    int MaxShowItem = 7;
    platform::ui::ObjectRef<DatePikcerScrollRect> YearSR;
    platform::ui::ObjectRef<DatePikcerScrollRect> MonthSR;
    platform::ui::ObjectRef<DatePikcerScrollRect> DaySR;
    int startYear = 1900;
    int defaultYear = 1980;
    int defaultMonth = 1;
    // The last year on the year wheel; 0: the current year.
    int endYear = 0;
    platform::Handle<platform::ui::UiRect> rectTransform;

    int OffsetSize() const { return (MaxShowItem - 1) / 2; }
    float mainPanelHeight() const;

    void SetDate(int _y, int _m, int _d);
    Redizad::Date GetDate() const;
    std::string GetDateMMDDYYYY() const { return Redizad::FormatMMddyyyy(GetDate()); }
    void Show(platform::Vec2 _pos);
    void OnChangeYear();
    void OnChangeMonth();

    // Sets the wheels up (runs at start, so a picker built in code can set its wheels first).
    void OnStart() override;

private:
    DatePikcerScrollRect* Year() const { return YearSR.Get(Owner()); }
    DatePikcerScrollRect* Month() const { return MonthSR.Get(Owner()); }
    DatePikcerScrollRect* Day() const { return DaySR.Get(Owner()); }
    static int Clamp(const DatePikcerScrollRect& wheel, int value);
};

void RegisterDatePickerTypes();

}  // namespace LoopDatePikcer
