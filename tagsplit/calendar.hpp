// SPDX-License-Identifier: GPL-2.0-or-later
// Dates from a count of seconds since 1970, worked out here rather than by the C
// library, whose range differs between systems (some refuse counts before 1970): the
// same count gives the same text on every host.
#pragma once

#include <cstdint>

namespace tagsplit {

// A moment in the proleptic Gregorian calendar.
struct CivilTime {
    int64_t year = 1970;
    int month = 1; // 1 to 12
    int day = 1;   // 1 to 31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int weekday = 4; // 0 Sunday to 6 Saturday
};

// The days from 1970-01-01 to the given date (negative before it).
int64_t days_from_civil(int64_t year, int month, int day);

// The moment seconds after 1970-01-01 00:00:00 (before it where negative), in UTC.
CivilTime civil_utc(int64_t seconds);

} // namespace tagsplit
