#include "encoding/DecimalNumber.h"

#include "encoding/AsciiCharacters.h"

namespace corvelin {

std::size_t ReadDigits(std::string_view text, std::size_t& pos, std::uint64_t& value,
                       std::uint64_t limit) {
    const std::size_t start = pos;
    std::uint64_t number = 0;
    for (; pos < text.size() && IsAsciiDigit(text[pos]); ++pos) {
        const auto digit = static_cast<std::uint64_t>(text[pos] - '0');
        number = digit > limit || number > (limit - digit) / 10 ? limit : number * 10 + digit;
    }
    value = number;
    return pos - start;
}

bool ParseDigits(std::string_view text, std::uint64_t& value, std::uint64_t limit) {
    std::size_t pos = 0;
    std::uint64_t number = 0;
    if (ReadDigits(text, pos, number, limit) == 0 || pos != text.size()) {
        return false;
    }
    value = number;
    return true;
}

bool ReadSignedDecimal(std::string_view text, std::size_t& pos, std::int64_t min, std::int64_t max,
                       std::int64_t& value) {
    std::size_t at = pos;
    while (at < text.size() && IsCSpace(text[at])) {
        ++at;
    }
    const bool negative = at < text.size() && text[at] == '-';
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
        ++at;
    }
    // The magnitude is held at the bound of its side, so it always fits the signed result.
    const std::uint64_t bound = negative ? std::uint64_t{0} - static_cast<std::uint64_t>(min)
                                         : static_cast<std::uint64_t>(max);
    std::uint64_t magnitude = 0;
    if (ReadDigits(text, at, magnitude, bound) == 0) {
        return false;
    }
    value = negative ? static_cast<std::int64_t>(std::uint64_t{0} - magnitude)
                     : static_cast<std::int64_t>(magnitude);
    pos = at;
    return true;
}

}  // namespace corvelin
