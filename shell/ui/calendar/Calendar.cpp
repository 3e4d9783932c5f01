/*
 * Keeps the displayed month of the calendar in step with its caption and the picker's day cells.
 * Every change sets `dtSelected` first, copies its year and month into `selectedYear` and
 * `selectedMonth`, and then rewrites the caption and renumbers the cells. The cells call back into
 * FirstOfMonthDay and DaysInMonth, which read those copies, so the copies must be current before
 * NumberDays runs.
 */
#include "shell/ui/calendar/Calendar.h"

#include "shell/ui/calendar/DatePicker.h"

namespace Redizad {

void Calendar::OnWake() {
    monthYearText = Owner().GetComponent<platform::ui::Text>();
    dtSelected = Today();
    selectedYear = dtSelected.year;
    selectedMonth = dtSelected.month;
    UpdateCaption();
}

int Calendar::FirstOfMonthDay() const { return DayOfWeek(selectedYear, selectedMonth, 1) + 1; }

int Calendar::DaysInMonth() const { return Redizad::DaysInMonth(selectedYear, selectedMonth); }

void Calendar::Move(int months) {
    dtSelected = AddMonths(dtSelected, months);
    Refresh();
}

bool Calendar::SetDateFromYYYYMMDD(const std::string& yyyymmdd) {
    const auto date = ParseYYYYMMDD(yyyymmdd);
    if (!date) return false;
    dtSelected = *date;
    Refresh();
    return true;
}

// Unlike Refresh, this runs the picker's Init before renumbering, because the cells don't exist
// until then. The year and month are set earlier still, since Init numbers each cell as it builds
// it.
void Calendar::SetDate(Date _date) {
    dtSelected = ClampDate(_date.year, _date.month, _date.day);
    selectedYear = dtSelected.year;
    selectedMonth = dtSelected.month;
    UpdateCaption();
    if (DatePicker* picker = datePicker.Get(Owner())) {
        picker->Init();
        for (auto& cell : picker->dayButtonCells) cell.NumberDays();
    }
}

std::string Calendar::ReturnDate(int selectedDay) const { return FormatMMddyyyy({selectedYear, selectedMonth, selectedDay}); }

void Calendar::UpdateCaption() {
    if (platform::ui::Text* t = monthYearText.Get()) t->text = FormatMMyyyy(dtSelected);
}

void Calendar::Refresh() {
    selectedYear = dtSelected.year;
    selectedMonth = dtSelected.month;
    UpdateCaption();
    if (DatePicker* picker = datePicker.Get(Owner())) {
        for (auto& cell : picker->dayButtonCells) cell.NumberDays();
    }
}

}  // namespace Redizad
