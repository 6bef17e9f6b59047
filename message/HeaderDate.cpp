#include "message/HeaderDate.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/LocalTime.h"

namespace corvelin {

namespace {

constexpr const char* DAYS[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The zone offset of local, in whole minutes. Before standard time a zone keeps its local mean
// time (Sao Paulo's -03:06:28 in 1800), which no zone of a Date line holds: local then becomes the
// time at the nearest whole minute of offset, so that the text still names the moment.
void WholeMinuteOffset(std::int64_t utcSeconds, std::tm& local) {
    if (local.tm_gmtoff % 60 == 0) {
        return;
    }
    const long offset = (local.tm_gmtoff + (local.tm_gmtoff < 0 ? -30 : 30)) / 60 * 60;
    const std::time_t shifted = static_cast<std::time_t>(utcSeconds + offset);
    if (gmtime_r(&shifted, &local) != nullptr) {
        local.tm_gmtoff = offset;
    }
}

}  // namespace

std::string FormatZoneOffset(LONG biasMinutes) {
    const long long offset = -static_cast<long long>(biasMinutes);
    const long long magnitude = std::llabs(offset);
    char text[32];
    std::snprintf(text, sizeof text, "%c%02lld%02lld", offset >= 0 ? '+' : '-', magnitude / 60,
                  magnitude % 60);
    return text;
}

// Day and month names come from our own tables: the C library's %a and %b follow LC_TIME, which
// a component must neither depend on nor change for the whole process. The zone is the offset in
// force at that moment (tm_gmtoff), so a July date in a zone with summer time says so.
std::string FormatHeaderDate(std::int64_t utcSeconds, const std::string& zoneText) {
    if (utcSeconds == -1) {
        utcSeconds = static_cast<std::int64_t>(std::time(nullptr));
    }
    std::tm local{};
    if (!ToLocalTime(utcSeconds, local) || local.tm_wday < 0 || local.tm_wday > 6 ||
        local.tm_mon < 0 || local.tm_mon > 11) {
        return zoneText;
    }
    WholeMinuteOffset(utcSeconds, local);
    char text[96];
    std::snprintf(text, sizeof text, "%s, %02d %s %04lld %02d:%02d:%02d ", DAYS[local.tm_wday],
                  local.tm_mday, MONTHS[local.tm_mon], local.tm_year + 1900LL, local.tm_hour,
                  local.tm_min, local.tm_sec);
    return text + FormatZoneOffset(static_cast<LONG>(-local.tm_gmtoff / 60));
}

}  // namespace corvelin
