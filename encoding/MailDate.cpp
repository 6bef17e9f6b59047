#include "encoding/MailDate.h"

#include <array>
#include <climits>
#include <cmath>
#include <ctime>
#include <string_view>
#include <utility>

#include "platform/LocalTime.h"
#include "platform/VariantTime.h"

namespace {

// 3000-12-31 23:59:59 UTC, the last second a stored message time may hold.
constexpr std::int64_t LAST_TIME = 32535215999;
constexpr double MINUTES_PER_DAY = 1440.0;

constexpr std::array<std::string_view, 12> MONTHS = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Equal but for the case of ASCII letters.
bool SameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) {
            return false;
        }
    }
    return true;
}

// Reads text the way sscanf reads its conversions: %s and %d skip white space first, a literal
// ':' must come next, and words run to the next white space whatever their length.
class CScanner {
public:
    explicit CScanner(std::string_view text) : m_text(text) {}

    bool Word(std::string_view& out) {
        SkipSpace();
        const std::size_t start = m_pos;
        while (m_pos < m_text.size() && !IsSpace(m_text[m_pos])) {
            ++m_pos;
        }
        out = m_text.substr(start, m_pos - start);
        return !out.empty();
    }

    // A decimal number with optional sign; fails on one that does not fit an int.
    bool Number(int& out) {
        SkipSpace();
        const bool negative = m_pos < m_text.size() && m_text[m_pos] == '-';
        if (m_pos < m_text.size() && (m_text[m_pos] == '-' || m_text[m_pos] == '+')) {
            ++m_pos;
        }
        long long value = 0;
        const std::size_t start = m_pos;
        while (m_pos < m_text.size() && m_text[m_pos] >= '0' && m_text[m_pos] <= '9') {
            value = value * 10 + (m_text[m_pos] - '0');
            if (value > static_cast<long long>(INT_MAX) + 1) {
                return false;
            }
            ++m_pos;
        }
        value = negative ? -value : value;
        if (m_pos == start || value > INT_MAX) {
            return false;
        }
        out = static_cast<int>(value);
        return true;
    }

    // A zone: a signed number (+0200 reads as 200) or a name that RFC 5322 §4.3 keeps readable.
    bool Zone(int& out) {
        const std::size_t start = m_pos;
        if (Number(out)) {
            return true;
        }
        m_pos = start;
        std::string_view word;
        return Word(word) && ZoneByName(word, out);
    }

    bool Colon() {
        if (m_pos < m_text.size() && m_text[m_pos] == ':') {
            ++m_pos;
            return true;
        }
        return false;
    }

private:
    // UT, GMT and the North American zones; a military letter says nothing reliable about the
    // offset, and RFC 5322 has it read as +0000.
    static bool ZoneByName(std::string_view word, int& out) {
        static constexpr std::pair<std::string_view, int> NAMES[] = {
            {"UT", 0},     {"GMT", 0},    {"EST", -500}, {"EDT", -400}, {"CST", -600},
            {"CDT", -500}, {"MST", -700}, {"MDT", -600}, {"PST", -800}, {"PDT", -700}};
        for (const auto& [name, zone] : NAMES) {
            if (SameLetters(word, name)) {
                out = zone;
                return true;
            }
        }
        const char letter = Lower(word.empty() ? '\0' : word[0]);
        if (word.size() == 1 && letter >= 'a' && letter <= 'z' && letter != 'j') {
            out = 0;
            return true;
        }
        return false;
    }

    static bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
    void SkipSpace() {
        while (m_pos < m_text.size() && IsSpace(m_text[m_pos])) {
            ++m_pos;
        }
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
};

struct CDateFields {
    int day = 0;
    std::string_view month;
    int year = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int zone = 0;
};

// Layout A, "%s %d %s %d %d:%d:%d %d", or with withWeekday false layout B, "%d %s %d %d:%d:%d %d".
// RFC 5322 makes the seconds optional (0 without them) and keeps zone names readable; a text
// in either layout as written reads as it always did.
bool ReadLayout(std::string_view text, bool withWeekday, CDateFields& out) {
    CScanner scan(text);
    std::string_view weekday;
    return (!withWeekday || scan.Word(weekday)) && scan.Number(out.day) && scan.Word(out.month) &&
           scan.Number(out.year) && scan.Number(out.hour) && scan.Colon() &&
           scan.Number(out.minute) && (!scan.Colon() || scan.Number(out.second)) &&
           scan.Zone(out.zone);
}

int MonthNumber(std::string_view word) {
    for (std::size_t i = 0; i < MONTHS.size(); ++i) {
        if (SameLetters(word, MONTHS[i])) {
            return static_cast<int>(i) + 1;
        }
    }
    return 0;
}

// The automation date of the fields; false when a field is impossible or beyond a WORD.
bool BuildDate(const CDateFields& fields, int month, DATE& out) {
    const int values[] = {fields.year, fields.day, fields.hour, fields.minute, fields.second};
    for (int value : values) {
        if (value < 0 || value > 0xFFFF) {
            return false;
        }
    }
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(fields.year);
    st.wMonth = static_cast<WORD>(month);
    st.wDay = static_cast<WORD>(fields.day);
    st.wHour = static_cast<WORD>(fields.hour);
    st.wMinute = static_cast<WORD>(fields.minute);
    st.wSecond = static_cast<WORD>(fields.second);
    return SystemTimeToVariantTime(&st, &out) != 0;
}

// Subtracts a span of minutes on the linear time line: a negative date's fraction counts forward
// from its (negative) day, so -1.25 is made -0.75 first and turned back afterwards.
DATE SubtractMinutes(DATE date, std::int64_t minutes) {
    double linear = date;
    if (date < 0) {
        const double day = std::trunc(date);
        linear = day + (day - date);
    }
    linear -= static_cast<double>(minutes) / MINUTES_PER_DAY;
    if (linear < 0) {
        const double day = std::floor(linear);
        return day + (day - linear);
    }
    return linear;
}

}  // namespace

DATE ParseMailDate(std::string_view text) {
    CDateFields fields;
    if (!ReadLayout(text, true, fields)) {
        fields = CDateFields{};
        if (!ReadLayout(text, false, fields)) {
            return 0.0;
        }
    }
    const int month = MonthNumber(fields.month);
    DATE date = 0.0;
    if (month == 0 || !BuildDate(fields, month, date)) {
        return 0.0;
    }
    // +0530 is 5 hours 30 minutes, -0330 minus 3 hours 30 minutes.
    const int hours = fields.zone / 100;
    const int minutes = fields.zone - 100 * hours;
    date = SubtractMinutes(date, static_cast<std::int64_t>(hours) * 60 + minutes);
    // UTC = local + bias, so local = UTC - bias.
    return SubtractMinutes(date, corvelin::CurrentTimeZoneBias());
}

std::int64_t DateToTime(DATE date) {
    SYSTEMTIME st{};
    if (!VariantTimeToSystemTime(date, &st) || st.wYear < 1900) {
        return 0;
    }
    std::tm fields{};
    fields.tm_year = st.wYear - 1900;
    fields.tm_mon = st.wMonth - 1;
    fields.tm_mday = st.wDay;
    fields.tm_hour = st.wHour;
    fields.tm_min = st.wMinute;
    fields.tm_sec = st.wSecond;
    const std::int64_t time = corvelin::FromLocalTime(fields);
    return time < 0 || time > LAST_TIME ? -1 : time;
}

DATE TimeToDate(std::int64_t time) {
    std::tm fields{};
    if (time < 0 || time > LAST_TIME || !corvelin::ToLocalTime(time, fields)) {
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
