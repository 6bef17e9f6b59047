// Dates of messages: the text of a received "Date" field, and the two conversions behind the
// Date property (automation dates in local time <-> seconds since 1970 UTC).
//
// Local time is the C library's, honouring TZ at every call; no state is kept.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/Types.h"

// "No date": what DateToTime gives for a date it cannot convert, and the stored time of a
// message without one (the second before 1970 cannot be told from it).
constexpr std::int64_t NO_TIME = -1;

// Seconds since 1970 UTC of a "Date" field value such as "Thu, 26 Jun 2003 10:00:00 +0200" (RFC
// 5322 §3.3, with the obsolete forms of §4.3): comments and white space may stand between the
// items, the weekday (with or without its comma, a space after it or not) may be missing, the
// seconds too; a year of two digits is 1950 to 2049, of three digits 1900 and more; the month
// is "Jan" .. "Dec" or its English name, in any case; the zone is "+hhmm" or "-hhmm" (four
// digits, mm up to 59) or a name RFC 5322 keeps. Text after the zone is ignored. False, utcSeconds
// unchanged, for anything else: an impossible calendar field, a zone of another form ("+01",
// "+99999"), a moment before the year 100 or after 3000.
bool ParseMailTime(std::string_view text, std::int64_t& utcSeconds);

// The automation date, in local time at that moment (daylight saving as in force then), of
// ParseMailTime; 0.0 (no date) when it does not read.
DATE ParseMailDate(std::string_view text);

// Seconds since 1970 UTC of an automation date read as local time, the C library deciding
// whether daylight saving applies on that date; dates before 1970 give negative seconds. NO_TIME
// for values that are no automation date and for dates after the year 3000.
std::int64_t DateToTime(DATE date);

// The automation date, in local time at that moment, of seconds since 1970 UTC. 0.0 for NO_TIME,
// for times outside the years 100 to 3000, and for times the C library cannot express in local
// time.
DATE TimeToDate(std::int64_t time);
