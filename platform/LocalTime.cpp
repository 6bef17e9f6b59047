/*
 * Converts between UTC seconds and local calendar fields through the C library, which supplies the
 * zone rules.
 */
#include "platform/LocalTime.h"

#include <limits>

namespace corvelin {

LONG CurrentTimeZoneBias() {
    tzset();
    const std::time_t now = std::time(nullptr);
    std::tm fields{};
    if (localtime_r(&now, &fields) == nullptr) {
        return 0;
    }
    // tm_gmtoff is seconds east of UTC, the opposite sign of the bias.
    return static_cast<LONG>(-fields.tm_gmtoff / 60);
}

bool ToLocalTime(std::int64_t utcSeconds, std::tm& out) {
    // Stops a time_t narrower than 64 bits from silently truncating the value.
    if (utcSeconds < std::numeric_limits<std::time_t>::min() ||
        utcSeconds > std::numeric_limits<std::time_t>::max()) {
        return false;
    }
    tzset();
    const auto seconds = static_cast<std::time_t>(utcSeconds);
    return localtime_r(&seconds, &out) != nullptr;
}

std::int64_t FromLocalTime(const std::tm& fields) {
    tzset();
    // mktime normalises its argument in place, so it gets a copy.
    std::tm copy = fields;
    copy.tm_isdst = -1;
    const std::time_t result = std::mktime(&copy);
    // One second before 1970 UTC also gives -1, the failure value.
    return static_cast<std::int64_t>(result);
}

}  // namespace corvelin
