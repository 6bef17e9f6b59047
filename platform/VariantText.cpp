/*
 * Converts numbers, booleans and dates to and from UTF-16 text. The parsers first trim and narrow
 * their input to ASCII through one helper, and they accept it only when the whole of it is used
 * up, so "12x" is a mismatch. Numbers go through from_chars and to_chars, which ignore the process
 * locale. Dates are split into fields here, but range checks and day arithmetic are left to
 * SystemTimeToVariantTime and VariantTimeToSystemTime. The parsers and FormatDate write their
 * result only on success.
 */
#include "platform/VariantText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "platform/VariantTime.h"

namespace corvelin::varianttext {

namespace {

// The range covers tab, line feed, vertical tab, form feed and carriage return. Other Unicode
// spaces, such as U+00A0, do not count and make ToAscii fail.
bool IsSpace(char16_t c) {
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

// The text without surrounding white space as ASCII; false when it holds any other character.
bool ToAscii(std::u16string_view text, std::string& out) {
    while (!text.empty() && IsSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsSpace(text.back())) {
        text.remove_suffix(1);
    }
    out.clear();
    for (char16_t c : text) {
        // A larger character would lose its upper bits in the cast and could turn into a digit. On
        // this exit out holds only the characters before it.
        if (c >= 0x80) {
            return false;
        }
        out.push_back(static_cast<char>(c));
    }
    return true;
}

// Widens char by char, which is right for ASCII only: no multi-byte sequence is decoded.
std::u16string Widen(std::string_view ascii) {
    return {ascii.begin(), ascii.end()};
}

// More than the characters of any string (a BSTR holds fewer than 2^31), far from overflow.
constexpr long long EXPONENT_BEYOND_ANY_TEXT = 1LL << 40;

// For a decimal literal from_chars found out of range: true when it is too large (rather than
// too close to zero), judged by the position of its first significant digit.
bool IsTooLarge(std::string_view literal) {
    const std::size_t e = literal.find_first_of("eE");
    long long exponent = 0;
    if (e != std::string_view::npos) {
        const char* first = literal.data() + e + 1;
        // from_chars accepts a minus but not a plus, so the plus of "1e+400" is stepped over. A
        // digit must follow, because ParseNumber passes only literals that from_chars has read to
        // the end.
        first += *first == '+' ? 1 : 0;
        if (std::from_chars(first, literal.data() + literal.size(), exponent).ec != std::errc()) {
            // The exponent itself overflowed: it outweighs any mantissa a string can hold.
            exponent = first[0] == '-' ? -EXPONENT_BEYOND_ANY_TEXT : EXPONENT_BEYOND_ANY_TEXT;
        }
        // Clamped so adding the digit position below cannot overflow.
        exponent = std::clamp(exponent, -EXPONENT_BEYOND_ANY_TEXT, EXPONENT_BEYOND_ANY_TEXT);
    }
    const std::string_view mantissa = literal.substr(0, e);
    const std::size_t firstDigit = mantissa.find_first_of("123456789");
    // Without a point, find gives npos and the minimum places the point after the last digit: 3
    // for "123".
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    // A mantissa of zeros is zero whatever its exponent, so it is never too large.
    if (firstDigit == std::string_view::npos) {
        return false;
    }
    // The value lies between 10^(position - 1) and 10^position before the exponent is applied.
    // "1e400" gives 1 + 400 = 401, too large; "0.001e-400" gives -2 - 400 = -402, too close to
    // zero.
    const long long position = firstDigit < point ? static_cast<long long>(point - firstDigit)
                                                  : -static_cast<long long>(firstDigit - point - 1);
    return position + exponent > 0;
}

// Reads exactly `digits` decimal digits at text[pos]; advances pos.
bool ReadDigits(const std::string& text, std::size_t& pos, std::size_t digits, int& out) {
    if (pos + digits > text.size()) {
        return false;
    }
    out = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        const char c = text[pos + i];
        if (c < '0' || c > '9') {
            return false;
        }
        out = out * 10 + (c - '0');
    }
    // Moves on only after every digit was good; on failure pos stays, though out may hold a
    // partial value.
    pos += digits;
    return true;
}

// "HH:MM" or "HH:MM:SS" from text[pos] to the end.
bool ReadTime(const std::string& text, std::size_t pos, SYSTEMTIME& st) {
    int hour = 0;
    int minute = 0;
    int second = 0;
    if (!ReadDigits(text, pos, 2, hour) || pos >= text.size() || text[pos++] != ':' ||
        !ReadDigits(text, pos, 2, minute)) {
        return false;
    }
    // The seconds are optional, but once a character follows the minutes it must be a colon with
    // two digits after it, so "10:30:" fails.
    if (pos < text.size() && (text[pos++] != ':' || !ReadDigits(text, pos, 2, second))) {
        return false;
    }
    // Ranges are not checked here: "25:00" is read and later refused by SystemTimeToVariantTime.
    st.wHour = static_cast<WORD>(hour);
    st.wMinute = static_cast<WORD>(minute);
    st.wSecond = static_cast<WORD>(second);
    return pos == text.size();
}

// Reads "YYYY-MM-DD" and leaves pos just behind the day, so that ParseDate can tell whether a time
// follows. Text left over is not an error here.
bool ReadCalendarDate(const std::string& text, std::size_t& pos, SYSTEMTIME& st) {
    int year = 0;
    int month = 0;
    int day = 0;
    if (!ReadDigits(text, pos, 4, year) || pos >= text.size() || text[pos++] != '-' ||
        !ReadDigits(text, pos, 2, month) || pos >= text.size() || text[pos++] != '-' ||
        !ReadDigits(text, pos, 2, day)) {
        return false;
    }
    st.wYear = static_cast<WORD>(year);
    st.wMonth = static_cast<WORD>(month);
    st.wDay = static_cast<WORD>(day);
    return true;
}

}  // namespace

ParseResult ParseNumber(std::u16string_view text, CNumber& out) {
    std::string ascii;
    if (!ToAscii(text, ascii) || ascii.empty()) {
        return ParseResult::MISMATCH;
    }
    const bool negative = ascii[0] == '-';
    const std::size_t start = ascii[0] == '-' || ascii[0] == '+' ? 1 : 0;
    const char* first = ascii.data() + start;
    const char* last = ascii.data() + ascii.size();
    // The double overload of from_chars takes a minus itself, so without this test "--5" and "+-5"
    // would pass as numbers.
    if (first == last || *first == '-' || *first == '+') {
        return ParseResult::MISMATCH;
    }
    std::uint64_t magnitude = 0;
    // Integers are tried first because a double cannot hold every 64-bit value. "1.5" stops at the
    // point and 18446744073709551616 overflows; both go on to the double reading below.
    const auto integer = std::from_chars(first, last, magnitude);
    if (integer.ec == std::errc() && integer.ptr == last) {
        out = CNumber{true, negative, magnitude, 0};
        out.real = negative ? -static_cast<double>(magnitude) : static_cast<double>(magnitude);
        return ParseResult::OK;
    }
    double real = 0;
    const auto parsed = std::from_chars(first, last, real, std::chars_format::general);
    if (parsed.ptr != last ||
        (parsed.ec != std::errc() && parsed.ec != std::errc::result_out_of_range)) {
        return ParseResult::MISMATCH;
    }
    // from_chars reports overflow and underflow with the same code. Only overflow is an error;
    // "1e-400" is accepted as zero.
    if (parsed.ec == std::errc::result_out_of_range) {
        if (IsTooLarge(std::string_view(first, static_cast<std::size_t>(last - first)))) {
            return ParseResult::OUT_OF_RANGE;
        }
        real = 0;
    }
    if (!std::isfinite(real)) {
        return ParseResult::MISMATCH;  // "inf" and "nan" are no numbers here
    }
    out = CNumber{false, negative, 0, negative ? -real : real};
    return ParseResult::OK;
}

ParseResult ParseBool(std::u16string_view text, bool& out) {
    std::string ascii;
    if (!ToAscii(text, ascii)) {
        return ParseResult::MISMATCH;
    }
    for (char& c : ascii) {
        // Folds only A to Z, by arithmetic, so the process locale plays no part.
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    if (ascii == "true" || ascii == "false") {
        out = ascii == "true";
        return ParseResult::OK;
    }
    return ParseResult::MISMATCH;
}

ParseResult ParseDate(std::u16string_view text, DATE& out) {
    std::string ascii;
    if (!ToAscii(text, ascii)) {
        return ParseResult::MISMATCH;
    }
    // The fields are year, month, day of week, day: 30 December 1899 at midnight. A time alone
    // keeps this date, so "06:00" becomes 0.25.
    SYSTEMTIME st{1899, 12, 0, 30, 0, 0, 0, 0};
    std::size_t pos = 0;
    bool valid = false;
    // The length test guards the access to ascii[4]. A time has at most 8 characters, so the two
    // forms cannot be confused.
    if (ascii.size() >= 10 && ascii[4] == '-') {
        valid = ReadCalendarDate(ascii, pos, st);
        if (valid && pos < ascii.size()) {
            valid = (ascii[pos] == ' ' || ascii[pos] == 'T') && ReadTime(ascii, pos + 1, st);
        }
    } else {
        valid = ReadTime(ascii, 0, st);
    }
    // Impossible fields, such as 2023-02-29, are refused by this call.
    return valid && SystemTimeToVariantTime(&st, &out) ? ParseResult::OK : ParseResult::MISMATCH;
}

std::u16string FormatReal(double value, int significantDigits) {
    if (value == 0) {
        return u"0";  // also for -0
    }
    char buffer[64];
    // The general format drops trailing zeros and switches to an exponent when the digits do not
    // suffice: 12345678 at 7 digits gives "1.234568e+07", whose e is then capitalised.
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value,
                                      std::chars_format::general, significantDigits);
    std::string text(buffer, result.ptr);
    for (char& c : text) {
        if (c == 'e') {
            c = 'E';
        }
    }
    return Widen(text);
}

std::u16string FormatSigned(std::int64_t value) {
    // The longest value, -9223372036854775808, takes 20 characters. to_chars adds no terminating
    // zero, so the length comes from result.ptr.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return Widen(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
}

std::u16string FormatUnsigned(std::uint64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return Widen(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
}

bool FormatDate(DATE value, std::u16string& out) {
    SYSTEMTIME st{};
    if (!VariantTimeToSystemTime(value, &st)) {
        return false;
    }
    char buffer[48];
    // Years are padded to four digits, so year 100 gives "0100", which ParseDate can read back.
    std::snprintf(buffer, sizeof(buffer), "%04u-%02u-%02u %02u:%02u:%02u", unsigned{st.wYear},
                  unsigned{st.wMonth}, unsigned{st.wDay}, unsigned{st.wHour}, unsigned{st.wMinute},
                  unsigned{st.wSecond});
    out = Widen(buffer);
    return true;
}

}  // namespace corvelin::varianttext
