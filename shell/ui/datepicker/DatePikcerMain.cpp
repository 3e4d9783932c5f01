/*
 * Coordinates up to three wheels through their SelectedValue, which serves as the picker's state.
 * Year and month decide how many days the day wheel offers, so they are settled first wherever a
 * date is set. When a drag ends, the year or month wheel calls OnChangeYear or OnChangeMonth, and
 * the day wheel's range is rebuilt from there. GetDate reads the selections back.
 */
#include "shell/ui/datepicker/DatePikcerMain.h"

#include <algorithm>

#include "platform/engine/ComponentRegistry.h"
#include "platform/ui/UiTypes.h"
#include "shell/ui/datepicker/DateControl.h"

namespace LoopDatePikcer {

float DatePikcerMain::mainPanelHeight() const {
    const platform::ui::UiRect* r = Owner().GetComponent<platform::ui::UiRect>();
    return r ? r->Size().y : 0;
}

// std::clamp requires ordered bounds, so with a reversed range the value passes through unchanged.
int DatePikcerMain::Clamp(const DatePikcerScrollRect& wheel, int value) {
    return wheel.endValue >= wheel.startValue ? std::clamp(value, wheel.startValue, wheel.endValue) : value;
}

// The year and month wheels are set up before the day wheel because OnChangeMonth reads their
// selections to count the days. A wheel whose Init fails gets no range.
void DatePikcerMain::OnStart() {
    rectTransform = Owner().GetComponent<platform::ui::UiRect>();
    if (DatePikcerScrollRect* y = Year(); y && y->Init()) {
        y->SetDateValues(startYear, endYear > 0 ? endYear : Redizad::CurrentYear(), defaultYear);
    }
    if (DatePikcerScrollRect* m = Month(); m && m->Init()) m->SetDateValues(1, 12, defaultMonth);
    if (DatePikcerScrollRect* d = Day(); d && d->Init()) OnChangeMonth();
}

// The wheels need their ranges first: one still at its initial 0..0 would clamp a year to 0.
void DatePikcerMain::SetDate(int _y, int _m, int _d) {
    if (DatePikcerScrollRect* y = Year()) y->MoveTo(Clamp(*y, _y), false);
    if (DatePikcerScrollRect* m = Month()) m->MoveTo(Clamp(*m, _m), false);
    DatePikcerScrollRect* d = Day();
    if (!d) return;
    // The day wheel takes the new month's length before the day is placed on it.
    DatePikcerScrollRect* y = Year();
    DatePikcerScrollRect* m = Month();
    if (y && m) {
        // MoveTo has already updated both selections, so this counts the new month. SetDate(2023,
        // 2, 31) gives n = 28 and selects day 28.
        const int n = Redizad::DaysInMonth(y->SelectedValue, m->SelectedValue);
        if (n > 0) d->SetDateValues(1, n, std::clamp(_d, 1, n));
        return;
    }
    d->MoveTo(Clamp(*d, _d), false);
}

Redizad::Date DatePikcerMain::GetDate() const {
    const DatePikcerScrollRect* y = Year();
    const DatePikcerScrollRect* m = Month();
    const DatePikcerScrollRect* d = Day();
    // An absent wheel is replaced by the default year, the default month or day 1.
    return Redizad::ClampDate(y ? y->SelectedValue : defaultYear, m ? m->SelectedValue : defaultMonth, d ? d->SelectedValue : 1);
}

void DatePikcerMain::Show(platform::Vec2 _pos) {
    if (auto* r = Owner().GetComponent<platform::ui::UiRect>()) r->SetAnchoredPosition(_pos);
    Owner().SetActive(true);
}

void DatePikcerMain::OnChangeYear() {
    DatePikcerScrollRect* m = Month();
    if (!m) return;
    m->MoveTo(m->SelectedValue, true);
    // A new year can change February's length: with 29 February 2024 selected, turning to 2023
    // leaves day 28.
    OnChangeMonth();
}

void DatePikcerMain::OnChangeMonth() {
    DatePikcerScrollRect* d = Day();
    DatePikcerScrollRect* m = Month();
    DatePikcerScrollRect* y = Year();
    if (!d || !m || !y) return;
    const int n = Redizad::DaysInMonth(y->SelectedValue, m->SelectedValue);
    if (n <= 0) return;
    if (d->SelectedValue < 1) d->SelectedValue = 1;  // a day wheel the scene left at 0
    // The old day is passed on even if it is now too large, so that the next line can scroll it
    // back visibly. Going from 31 January to April selects 31 in a range of 30, then moves to 30
    // over 0.2 s.
    d->SetDateValues(1, n, d->SelectedValue);
    if (d->SelectedValue > n) d->MoveTo(n, true);
}

void RegisterDatePickerTypes() {
    using platform::ui::PathField;
    using M = DatePikcerMain;
    platform::ComponentRegistry::Register<M>(M::kTypeName)
        .Field("MaxShowItem", &M::MaxShowItem)
        .Field("YearSR", PathField(&M::YearSR))
        .Field("MonthSR", PathField(&M::MonthSR))
        .Field("DaySR", PathField(&M::DaySR))
        .Field("startYear", &M::startYear)
        .Field("defaultYear", &M::defaultYear)
        .Field("defaultMonth", &M::defaultMonth)
        .Field("endYear", &M::endYear);
    using W = DatePikcerScrollRect;
    auto& wheel = platform::ComponentRegistry::Register<W>(W::kTypeName);
    platform::ui::ScrollViewFields<W>(wheel);
    // A SelectedValue from the template matters for the day wheel, which starts from it; OnStart
    // overwrites those of the year and month wheels with the picker's defaults.
    wheel.Field("type", platform::ui::EnumField(&W::type, {"Year", "Month", "Day"})).Field("SelectedValue", &W::SelectedValue);
    Redizad::RegisterDateControlTypes();
}

}  // namespace LoopDatePikcer
