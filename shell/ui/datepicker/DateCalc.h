#pragma once
// Calendar arithmetic shared by the date pickers and the calendar: proleptic Gregorian dates, as the
// pickers show them.
#include <optional>
#include <string>
#include <string_view>

namespace Redizad {

struct Date {
    int year = 1970;
    int month = 1;  // 1..12
    int day = 1;    // 1..DaysInMonth
    friend bool operator==(const Date&, const Date&) = default;
};

// Days of a month; 0 for a month outside 1..12.
int DaysInMonth(int year, int month);
// 0 Sunday .. 6 Saturday.
int DayOfWeek(int year, int month, int day);
// Moves by whole months or years, keeping the day unless the new month is shorter (then its last day).
Date AddMonths(Date date, int months);
inline Date AddYears(Date date, int years) { return AddMonths(date, years * 12); }
// A real date: the day is clamped into the month, the month into 1..12.
Date ClampDate(int year, int month, int day);
// "MM/dd/yyyy" and "MM/yyyy" (the invariant culture's separators).
std::string FormatMMddyyyy(const Date& date);
std::string FormatMMyyyy(const Date& date);
// Exactly "yyyy-MM-dd" (four, two and two digits) naming a real date; nullopt otherwise.
std::optional<Date> ParseYYYYMMDD(std::string_view text);
// Today on the device: the local date in its time zone.
Date Today();
int CurrentYear();

}  // namespace Redizad
