/*
 * Does the pickers' calendar arithmetic on plain year, month and day numbers, and converts dates
 * to and from text. AddMonths relies on ClampDate, which relies on DaysInMonth, so month lengths
 * and leap years are decided in one place.
 */
#include "shell/ui/datepicker/DateCalc.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>

namespace Redizad {

namespace chr = std::chrono;

int DaysInMonth(int year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    // Century years are leap only when divisible by 400: February has 28 days in 1900 and 29 in
    // 2000.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

int DayOfWeek(int year, int month, int day) {
    const chr::year_month_day ymd{chr::year{year}, chr::month{static_cast<unsigned>(month)}, chr::day{static_cast<unsigned>(day)}};
    return static_cast<int>(chr::weekday{chr::sys_days{ymd}}.c_encoding());
}

// Counts months from year 0, so year carries need no special case: 31 January 2024 plus 1 gives
// index 24289, hence year 2024, month 2, and the day clamped to 29. Subtracting 11 rounds negative
// indexes down, so -1 is December of year -1.
Date AddMonths(Date date, int months) {
    const long long index = static_cast<long long>(date.year) * 12 + (date.month - 1) + months;
    const int year = static_cast<int>(index >= 0 ? index / 12 : (index - 11) / 12);
    const int month = static_cast<int>(index - static_cast<long long>(year) * 12) + 1;
    return ClampDate(year, month, date.day);
}

Date ClampDate(int year, int month, int day) {
    month = std::clamp(month, 1, 12);
    // The month must be clamped first: DaysInMonth returns 0 for a bad month, and std::clamp
    // requires its upper bound not to be below the lower.
    return {year, month, std::clamp(day, 1, DaysInMonth(year, month))};
}

std::string FormatMMddyyyy(const Date& date) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02d/%02d/%04d", date.month, date.day, date.year);
    return buffer;
}

std::string FormatMMyyyy(const Date& date) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02d/%04d", date.month, date.year);
    return buffer;
}

std::optional<Date> ParseYYYYMMDD(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    auto number = [&](std::size_t at, std::size_t length) -> std::optional<int> {
        int value = 0;
        for (std::size_t i = at; i < at + length; ++i) {
            if (text[i] < '0' || text[i] > '9') return std::nullopt;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    const auto y = number(0, 4), m = number(5, 2), d = number(8, 2);
    // Refuses year 0 and days the month lacks, such as "2023-02-29".
    if (!y || !m || !d || *y < 1 || *m < 1 || *m > 12 || *d < 1 || *d > DaysInMonth(*y, *m)) return std::nullopt;
    return Date{*y, *m, *d};
}

Date Today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&now, &local)) {
        // No local time to be had (a broken zone setting): the UTC date rather than none.
        const chr::year_month_day ymd{chr::floor<chr::days>(chr::system_clock::now())};
        return {static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
                static_cast<int>(static_cast<unsigned>(ymd.day()))};
    }
    // std::tm counts years from 1900 and months from 0.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

int CurrentYear() { return Today().year; }

}  // namespace Redizad
