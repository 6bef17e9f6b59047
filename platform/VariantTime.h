// Automation dates: days since 30 December 1899 00:00 as a double, the fraction being the time of
// day. Before that day the integer part counts days back while the fraction still counts forward
// from midnight, so -1.25 is 29 December 1899 06:00. The range is 1 January 100 to 31 December
// 9999, to the second.
#pragma once

#include "platform/Types.h"

extern "C" {
// The automation date of the calendar fields (wDayOfWeek and wMilliseconds are ignored).
// 0 (FALSE) when a pointer is null or a field is out of range: year outside 100..9999, month
// outside 1..12, a day the month does not have, hour above 23, minute or second above 59.
INT SystemTimeToVariantTime(SYSTEMTIME* st, double* out);

// The calendar fields of an automation date, rounded to the nearest second (milliseconds 0,
// day of week filled in, 0 = Sunday). 0 (FALSE) when st is null or the date is not finite or lies
// outside the range once rounded.
INT VariantTimeToSystemTime(double vtime, SYSTEMTIME* st);
}
