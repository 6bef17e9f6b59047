// The text forms of variant values: numbers in the C locale whatever the process locale, dates
// in the ISO form "YYYY-MM-DD HH:MM:SS", booleans as "True" and "False".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Types.h"

namespace corvelin::varianttext {

enum class ParseResult { OK, MISMATCH, OUT_OF_RANGE };

// A number read from the whole text (leading and trailing white space allowed, an optional sign,
// decimal digits with optional fraction and exponent). An integer literal that fits 64 bits is
// kept exact in integer (isInteger true, negative literals in signed form); any other number is
// given as real. Not a number: MISMATCH; beyond the range of a double: OUT_OF_RANGE.
struct CNumber {
    bool isInteger = false;
    bool isNegative = false;
    std::uint64_t magnitude = 0;
    double real = 0;
};
ParseResult ParseNumber(std::u16string_view text, CNumber& out);

// "True" or "False", ignoring case and surrounding white space; MISMATCH otherwise.
ParseResult ParseBool(std::u16string_view text, bool& out);

// "YYYY-MM-DD", "YYYY-MM-DD HH:MM[:SS]" (a 'T' may stand for the space) or "HH:MM[:SS]" alone
// (a time on day 0) as an automation date; MISMATCH for any other text or impossible fields.
ParseResult ParseDate(std::u16string_view text, DATE& out);

// 15 significant digits for a double, 7 for a float, exponent as "E+20": the shortest text
// that reads back to the value at that precision.
std::u16string FormatReal(double value, int significantDigits);

std::u16string FormatSigned(std::int64_t value);
std::u16string FormatUnsigned(std::uint64_t value);

// The ISO form of an automation date; false when the date is outside the automation range.
bool FormatDate(DATE value, std::u16string& out);

}  // namespace corvelin::varianttext
