// Local time from the C library, honouring TZ. Every function calls tzset() first, so a TZ
// changed by the process takes effect at the next call. Nothing here touches the locale.
#pragma once

#include <cstdint>
#include <ctime>

#include "platform/Types.h"

namespace corvelin {

// Minutes with UTC = local time + bias, at this moment: daylight saving is included when it is
// in force now. A zone one hour ahead of UTC gives -60.
LONG CurrentTimeZoneBias();

// Calendar fields of utcSeconds in local time; false when the C library cannot express it.
bool ToLocalTime(std::int64_t utcSeconds, std::tm& out);

// Seconds since 1970 UTC of the local calendar fields, the C library deciding whether daylight
// saving applies on that date (fields out of range are normalised); -1 on failure.
std::int64_t FromLocalTime(const std::tm& fields);

}  // namespace corvelin
