// The reading of decimal numbers in mail and protocol text: header values, parameter section
// numbers, dates, sizes and counts. Only ASCII digits count, in every locale, and a number too
// large for its limit is held at the limit, never wrapped, so that no sender's digits can turn a
// large number into a small or negative one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace corvelin {

// Reads the run of ASCII digits that begins at pos and moves pos past all of them. value is the
// number they write, held at limit when it is larger. Returns the number of digits read; 0, with
// value 0 and pos unchanged, when no digit stands at pos.
std::size_t ReadDigits(std::string_view text, std::size_t& pos, std::uint64_t& value,
                       std::uint64_t limit = UINT64_MAX);

// True when text is one or more ASCII digits and nothing else (no sign, no white space), value
// as ReadDigits gives it; false, value unchanged, otherwise.
bool ParseDigits(std::string_view text, std::uint64_t& value, std::uint64_t limit = UINT64_MAX);

// The number at pos as a C conversion (strtoll) reads it: C white space (IsCSpace), an optional
// "+" or "-", then digits up to the first non-digit, the value held within min to max (min <= 0
// <= max). On success pos is past the last digit. False, value and pos unchanged, when no digit
// follows the white space and the sign.
bool ReadSignedDecimal(std::string_view text, std::size_t& pos, std::int64_t min, std::int64_t max,
                       std::int64_t& value);

}  // namespace corvelin
