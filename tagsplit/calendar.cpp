// SPDX-License-Identifier: GPL-2.0-or-later
// Dates from a count of seconds since 1970.
#include "tagsplit/calendar.hpp"

namespace tagsplit {

namespace {

// Floor division: the day of a negative count is the one before.
int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

} // namespace

int64_t days_from_civil(int64_t year, int month, int day) {
    const int64_t y = month <= 2 ? year - 1 : year;
    const int64_t era = floor_div(y, 400);
    const int64_t year_of_era = y - era * 400;
    const int64_t day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + day_of_era - 719468;
}

CivilTime civil_utc(int64_t seconds) {
    CivilTime t;
    const int64_t days = floor_div(seconds, 86400);
    const int64_t in_day = seconds - days * 86400;
    t.hour = static_cast<int>(in_day / 3600);
    t.minute = static_cast<int>(in_day / 60 % 60);
    t.second = static_cast<int>(in_day % 60);
    t.weekday = static_cast<int>(days - floor_div(days + 4, 7) * 7 + 4) % 7; // 1970-01-01 was a Thursday
    // Days to a date in eras of 400 years, counted from 0000-03-01 (so that the leap day
    // ends a year).
    const int64_t z = days + 719468;
    const int64_t era = floor_div(z, 146097);
    const int64_t of_era = z - era * 146097;
    const int64_t year_of_era = (of_era - of_era / 1460 + of_era / 36524 - of_era / 146096) / 365;
    const int64_t day_of_year = of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const int64_t shifted_month = (5 * day_of_year + 2) / 153; // 0 = March
    t.day = static_cast<int>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
    t.month = static_cast<int>(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
    t.year = year_of_era + era * 400 + (t.month <= 2 ? 1 : 0);
    return t;
}

} // namespace tagsplit
