#include "platform/VariantTime.h"

#include <cmath>
#include <cstdint>

namespace {

constexpr std::int64_t SECONDS_PER_DAY = 86400;
constexpr int MIN_YEAR = 100;
constexpr int MAX_YEAR = 9999;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's days_from_civil).
constexpr std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

struct CCivilDate {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

// The inverse of DaysFromCivil, by the same eras of 400 years or 146097 days.
constexpr CCivilDate CivilFromDays(std::int64_t days) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    // The corrections take out leap days before dividing. On the last day of an era, 146096, the
    // final term keeps the result at 399 instead of 400.
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned shiftedMonth = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    const unsigned month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    const std::int64_t year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2);
    return {year, month, day};
}

// This is -25569.
constexpr std::int64_t EPOCH_DAYS = DaysFromCivil(1899, 12, 30);
constexpr std::int64_t FIRST_DAY = DaysFromCivil(MIN_YEAR, 1, 1) - EPOCH_DAYS;
constexpr std::int64_t LAST_DAY = DaysFromCivil(MAX_YEAR, 12, 31) - EPOCH_DAYS;

// month must be 1 to 12, since it indexes the table; IsValid tests it before calling.
unsigned DaysInMonth(int year, unsigned month) {
    static constexpr unsigned DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : DAYS[month - 1];
}

bool IsValid(const SYSTEMTIME& st) {
    return st.wYear >= MIN_YEAR && st.wYear <= MAX_YEAR && st.wMonth >= 1 && st.wMonth <= 12 &&
           st.wDay >= 1 && st.wDay <= DaysInMonth(st.wYear, st.wMonth) && st.wHour <= 23 &&
           st.wMinute <= 59 && st.wSecond <= 59;
}

}  // namespace

extern "C" {

INT SystemTimeToVariantTime(SYSTEMTIME* st, double* out) {
    if (st == nullptr || out == nullptr || !IsValid(*st)) {
        return FALSE;
    }
    const std::int64_t days = DaysFromCivil(st->wYear, st->wMonth, st->wDay) - EPOCH_DAYS;
    const std::int64_t seconds = st->wHour * 3600 + st->wMinute * 60 + st->wSecond;
    const double fraction = static_cast<double>(seconds) / SECONDS_PER_DAY;
    // Before the epoch the fraction still counts forward, so it carries the integer part's sign.
    *out = days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
    return TRUE;
}

INT VariantTimeToSystemTime(double vtime, SYSTEMTIME* st) {
    // Both limits are exclusive, so each time of day on the first and last day passes. The test
    // also keeps the cast to an integer below in range.
    if (st == nullptr || !std::isfinite(vtime) || vtime <= static_cast<double>(FIRST_DAY - 1) ||
        vtime >= static_cast<double>(LAST_DAY + 1)) {
        return FALSE;
    }
    // Truncating toward zero splits -1.25 into day -1 and 0.25, or 06:00. Rounding down would give
    // day -2.
    const double wholeDays = std::trunc(vtime);
    auto days = static_cast<std::int64_t>(wholeDays);
    auto seconds = static_cast<std::int64_t>(std::llround(std::fabs(vtime - wholeDays) * 86400.0));
    if (seconds >= SECONDS_PER_DAY) {
        // Rounded up to the next midnight, which is the following calendar day either side of
        // the epoch.
        seconds -= SECONDS_PER_DAY;
        ++days;
    }
    // Checked again because the carry can pass the end: half a second or less before midnight on
    // the last day rounds into year 10000.
    if (days < FIRST_DAY || days > LAST_DAY) {
        return FALSE;
    }
    const CCivilDate date = CivilFromDays(days + EPOCH_DAYS);
    st->wYear = static_cast<WORD>(date.year);
    st->wMonth = static_cast<WORD>(date.month);
    st->wDay = static_cast<WORD>(date.day);
    // 30 December 1899 was a Saturday.
    st->wDayOfWeek = static_cast<WORD>(((days + 6) % 7 + 7) % 7);
    // seconds is now 0 to 86399; 45296 gives 12:34:56.
    st->wHour = static_cast<WORD>(seconds / 3600);
    st->wMinute = static_cast<WORD>(seconds / 60 % 60);
    st->wSecond = static_cast<WORD>(seconds % 60);
    st->wMilliseconds = 0;
    return TRUE;
}

}  // extern "C"
