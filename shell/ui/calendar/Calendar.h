#pragma once
// The month-and-year caption of the calendar pop-up: it holds the displayed month, writes the
// caption ("MM/yyyy"), steps the month or year (the pop-up's arrow buttons) and formats the chosen
// day. Every change renumbers the day buttons of its DatePicker.
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Object.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/ObjectRef.h"
#include "shell/ui/datepicker/DateCalc.h"

namespace Redizad {

class DatePicker;

class Calendar final : public platform::Component {
public:
    static constexpr const char* kTypeName = "Redizad.Calendar";
    static constexpr const char* MMyyyy = "MM/yyyy";

    int selectedYear = 1970;
    int selectedMonth = 1;
    int daysInMonth = 0;
    Date dtSelected;
    platform::Handle<platform::ui::Text> monthYearText;
    platform::ui::ObjectRef<DatePicker> datePicker;

    void BackMonth() { Move(-1); }
    void ForwardMonth() { Move(1); }
    void BackYears() { Move(-12); }
    void ForwardYear() { Move(12); }
    // Sunday 1 .. Saturday 7, for the first day of the displayed month.
    int FirstOfMonthDay() const;
    int DaysInMonth() const;
    // Shows the month of an exact "yyyy-MM-dd" date; false (nothing changed) for any other text.
    bool SetDateFromYYYYMMDD(const std::string& yyyymmdd);
    void SetDate(Date _date);
    // "MM/dd/yyyy" of a day of the displayed month.
    std::string ReturnDate(int selectedDay) const;

    void OnWake() override;

private:
    void Move(int months);
    void UpdateCaption();
    void Refresh();
};

}  // namespace Redizad
