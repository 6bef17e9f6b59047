// Dates of messages: the text of a received "Date" field, and the two conversions behind the
// Date property (automation dates in local time <-> seconds since 1970 UTC).
//
// Local time is the C library's, honouring TZ at every call; no state is kept.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/Types.h"

// The automation date, in local time, of a "Date" field value such as
// "Thu, 26 Jun 2003 10:00:00 +0200" (the weekday word may be missing; text after the zone, a
// comment for instance, is ignored). The zone is taken off to reach UTC, then the offset of the
// local zone at this moment (daylight saving included when in force now, whatever the season of
// the date) is applied. The year is used as written. 0.0 (no date) when the text does not read
// as day, month name, year, hh:mm:ss and a numeric zone, when the month is none of "Jan" ..
// "Dec" (any case), or when the calendar fields are impossible.
DATE ParseMailDate(std::string_view text);

// Seconds since 1970 UTC of an automation date read as local time, the C library deciding
// whether daylight saving applies on that date. 0 for dates before 1900 and for values that are
// no automation date; -1 for dates before 1970 UTC or after the year 3000.
std::int64_t DateToTime(DATE date);

// The automation date, in local time, of seconds since 1970 UTC. 0.0 for times outside 1970 to
// the year 3000 (the range DateToTime gives), and for times the C library cannot express in
// local time.
DATE TimeToDate(std::int64_t time);
