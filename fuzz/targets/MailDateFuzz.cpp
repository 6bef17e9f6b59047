// ParseMailDate: any text gives a finite date; a date that reads is kept when a comment follows
// its zone (text after the zone is ignored); and a date between 1970 and 3000 survives the trip
// through seconds since 1970 to the second. Local time is UTC here, so no zone rule interferes.
#include <stdlib.h>
#include <time.h>

#include <cmath>

#include "encoding/MailDate.h"
#include "fuzz/FuzzTarget.h"

namespace {

constexpr double SECOND = 1.0 / 86400;
// 1 January 1970 and 1 January 3000 as automation dates.
constexpr double FIRST_TIME_DATE = 25569;
constexpr double LAST_TIME_DATE = 401769;

bool UseUtc() {
    setenv("TZ", "UTC", 1);
    tzset();
    return true;
}

}  // namespace

CORVELIN_FUZZ_TARGET(mail_date) {
    static const bool utc = UseUtc();
    (void)utc;
    const DATE date = ParseMailDate(input);
    FUZZ_CHECK(std::isfinite(date));
    if (date == 0) {
        return;
    }
    FUZZ_CHECK(ParseMailDate(std::string(input) + " (a comment)") == date);
    if (date >= FIRST_TIME_DATE && date < LAST_TIME_DATE) {
        FUZZ_CHECK(std::fabs(TimeToDate(DateToTime(date)) - date) < SECOND / 2);
    }
}
