#include "encoding/MailDate.h"

#include <array>
#include <ctime>
#include <string_view>
#include <utility>

#include "encoding/AsciiCase.h"
#include "encoding/AsciiCharacters.h"
#include "encoding/DecimalNumber.h"
#include "platform/LocalTime.h"
#include "platform/VariantTime.h"

namespace {

using corvelin::AsciiLower;
using corvelin::EqualsIgnoringCase;
using corvelin::IsAsciiDigit;
using corvelin::IsAsciiLetter;
using corvelin::IsCSpace;
using corvelin::ReadDigits;

// 0100-01-01 00:00:00 UTC and 3000-12-31 23:59:59 UTC: the first second an automation date can
// name and the last second a stored message time may hold.
constexpr std::int64_t FIRST_TIME = -59011459200;
constexpr std::int64_t LAST_TIME = 32535215999;
constexpr std::int64_t SECONDS_PER_DAY = 86400;

constexpr std::array<std::string_view, 12> MONTHS = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<std::string_view, 12> MONTH_NAMES = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

// Reads the items of a date-time (RFC 5322 §3.3): white space and comments may stand between
// any two of them (CFWS, §3.2.2, and the obsolete forms of §4.3).
class CScanner {
public:
    explicit CScanner(std::string_view text) : m_text(text) {}

    // A run of letters, after white space and comments.
    std::string_view Letters() {
        SkipCfws();
        const std::size_t start = m_pos;
        while (m_pos < m_text.size() && IsAsciiLetter(m_text[m_pos])) {
            ++m_pos;
        }
        return m_text.substr(start, m_pos - start);
    }

    // A run of digits, after white space and comments, its value in out (at most 9 digits);
    // the number of digits, or 0.
    std::size_t Digits(int& out) {
        SkipCfws();
        std::uint64_t value = 0;
        const std::size_t count = ReadDigits(m_text, m_pos, value);
        if (count > 9) {
            return 0;
        }
        out = static_cast<int>(value);
        return count;
    }

    // The character c, after white space and comments; false (nothing taken) when another
    // stands there.
    bool Take(char c) {
        SkipCfws();
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }

    // The zone in minutes east of UTC: "+hhmm" or "-hhmm", four digits with mm up to 59 (RFC
    // 5322 §3.3; a sign missing reads as "+"), or a name that §4.3 keeps readable.
    bool Zone(int& minutes) {
        SkipCfws();
        int sign = 1;
        if (m_pos < m_text.size() && (m_text[m_pos] == '+' || m_text[m_pos] == '-')) {
            sign = m_text[m_pos] == '-' ? -1 : 1;
            ++m_pos;
            if (m_pos >= m_text.size() || !IsAsciiDigit(m_text[m_pos])) {
                return false;
            }
        }
        if (m_pos < m_text.size() && IsAsciiDigit(m_text[m_pos])) {
            int hhmm = 0;
            if (Digits(hhmm) != 4 || hhmm % 100 > 59) {
                return false;
            }
            minutes = sign * (hhmm / 100 * 60 + hhmm % 100);
            return true;
        }
        return ZoneByName(Letters(), minutes);
    }

private:
    // UT, GMT and the North American zones; a military letter says nothing reliable about the
    // offset, and RFC 5322 has it read as +0000.
    static bool ZoneByName(std::string_view word, int& minutes) {
        static constexpr std::pair<std::string_view, int> NAMES[] = {
            {"UT", 0},     {"GMT", 0},    {"EST", -500}, {"EDT", -400}, {"CST", -600},
            {"CDT", -500}, {"MST", -700}, {"MDT", -600}, {"PST", -800}, {"PDT", -700}};
        for (const auto& [name, zone] : NAMES) {
            if (EqualsIgnoringCase(word, name)) {
                minutes = zone / 100 * 60;
                return true;
            }
        }
        const char letter = AsciiLower(word.empty() ? '\0' : word[0]);
        if (word.size() == 1 && letter >= 'a' && letter <= 'z' && letter != 'j') {
            minutes = 0;
            return true;
        }
        return false;
    }

    // Skips white space and comments, nested ones included; an unclosed comment runs to the end.
    void SkipCfws() {
        int depth = 0;
        for (; m_pos < m_text.size(); ++m_pos) {
            const char c = m_text[m_pos];
            if (c == '(') {
                ++depth;
            } else if (c == ')' && depth > 0) {
                --depth;
            } else if (c == '\\' && depth > 0 && m_pos + 1 < m_text.size()) {
                ++m_pos;  // a quoted pair (RFC 5322 §3.2.1); a last backslash quotes nothing
            } else if (depth == 0 && !IsCSpace(c)) {
                return;
            }
        }
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
};

struct CDateFields {
    int day = 0;
    int month = 0;
    int year = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int zoneMinutes = 0;
};

int MonthNumber(std::string_view word) {
    for (std::size_t i = 0; i < MONTHS.size(); ++i) {
        if (EqualsIgnoringCase(word, MONTHS[i]) || EqualsIgnoringCase(word, MONTH_NAMES[i])) {
            return static_cast<int>(i) + 1;
        }
    }
    return 0;
}

// A year of two digits is 1950 to 2049, one of three digits counts from 1900 (RFC 5322 §4.3).
int FullYear(int year, std::size_t digits) {
    if (digits == 2) {
        return year < 50 ? 2000 + year : 1900 + year;
    }
    return digits == 3 ? 1900 + year : year;
}

// "[day-name [","]] day month year hour ":" minute [":" second] zone": the day name may be
// followed by its comma without a space, and is not checked against the date.
bool ReadFields(std::string_view text, CDateFields& out) {
    CScanner scan(text);
    if (!scan.Letters().empty()) {
        scan.Take(',');
    }
    const std::size_t dayDigits = scan.Digits(out.day);
    out.month = MonthNumber(scan.Letters());
    const std::size_t yearDigits = scan.Digits(out.year);
    if (dayDigits == 0 || dayDigits > 2 || out.month == 0 || yearDigits < 2) {
        return false;
    }
    out.year = FullYear(out.year, yearDigits);
    const std::size_t hourDigits = scan.Digits(out.hour);
    if (hourDigits == 0 || hourDigits > 2 || !scan.Take(':') || scan.Digits(out.minute) != 2) {
        return false;
    }
    if (scan.Take(':') && scan.Digits(out.second) != 2) {
        return false;
    }
    return scan.Zone(out.zoneMinutes);
}

bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
    constexpr int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : DAYS[month - 1];
}

// Days from 1970-01-01 to the date in the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t year, int month, int day) {
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

}  // namespace

bool ParseMailTime(std::string_view text, std::int64_t& utcSeconds) {
    CDateFields f;
    if (!ReadFields(text, f) || f.day < 1 || f.day > DaysInMonth(f.year, f.month) || f.hour > 23 ||
        f.minute > 59 || f.second > 60) {
        return false;
    }
    // A leap second (:60) is the first second of the next minute: no stored time names it.
    const std::int64_t time = DaysFromCivil(f.year, f.month, f.day) * SECONDS_PER_DAY +
                              f.hour * 3600 + f.minute * 60 + f.second -
                              std::int64_t{f.zoneMinutes} * 60;
    if (time < FIRST_TIME || time > LAST_TIME) {
        return false;
    }
    utcSeconds = time;
    return true;
}

DATE ParseMailDate(std::string_view text) {
    std::int64_t time = 0;
    return ParseMailTime(text, time) ? TimeToDate(time) : 0.0;
}

std::int64_t DateToTime(DATE date) {
    SYSTEMTIME st{};
    if (!VariantTimeToSystemTime(date, &st)) {
        return NO_TIME;
    }
    std::tm fields{};
    fields.tm_year = st.wYear - 1900;
    fields.tm_mon = st.wMonth - 1;
    fields.tm_mday = st.wDay;
    fields.tm_hour = st.wHour;
    fields.tm_min = st.wMinute;
    fields.tm_sec = st.wSecond;
    const std::int64_t time = corvelin::FromLocalTime(fields);
    return time < FIRST_TIME || time > LAST_TIME ? NO_TIME : time;
}

DATE TimeToDate(std::int64_t time) {
    std::tm fields{};
    if (time == NO_TIME || time < FIRST_TIME || time > LAST_TIME ||
        !corvelin::ToLocalTime(time, fields) || fields.tm_year + 1900 < 100) {
        return 0.0;
    }
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(fields.tm_year + 1900);
    st.wMonth = static_cast<WORD>(fields.tm_mon + 1);
    st.wDay = static_cast<WORD>(fields.tm_mday);
    st.wHour = static_cast<WORD>(fields.tm_hour);
    st.wMinute = static_cast<WORD>(fields.tm_min);
    st.wSecond = static_cast<WORD>(fields.tm_sec);
    DATE date = 0.0;
    return SystemTimeToVariantTime(&st, &date) ? date : 0.0;
}
