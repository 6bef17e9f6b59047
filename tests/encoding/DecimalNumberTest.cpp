#include "encoding/DecimalNumber.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

namespace {

using corvelin::ParseDigits;
using corvelin::ReadDigits;
using corvelin::ReadSignedDecimal;

// A run of digits is read whole, so pos lands after the number even when its value is held at
// the limit; one digit short of the limit and the limit itself are exact, one above is held.
TEST(ReadDigits, ReadsTheWholeRunHeldAtTheLimit) {
    struct Case {
        std::string_view text;
        std::uint64_t limit;
        std::uint64_t value;
        std::size_t digits;
    };
    const Case cases[] = {
        {"0", UINT64_MAX, 0, 1},
        {"0042x", UINT64_MAX, 42, 4},
        {"x42", UINT64_MAX, 0, 0},
        {"", UINT64_MAX, 0, 0},
        {"4294967294", 4294967295u, 4294967294u, 10},
        {"4294967295", 4294967295u, 4294967295u, 10},
        {"4294967296", 4294967295u, 4294967295u, 10},
        {"99999999999999999999999", 4294967295u, 4294967295u, 23},
        {"18446744073709551615", UINT64_MAX, UINT64_MAX, 20},
        {"18446744073709551616", UINT64_MAX, UINT64_MAX, 20},
        {"7", 5, 5, 1},
        {"9", 0, 0, 1},
    };
    for (const Case& c : cases) {
        std::size_t pos = 0;
        std::uint64_t value = 12345;
        EXPECT_EQ(ReadDigits(c.text, pos, value, c.limit), c.digits) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
        EXPECT_EQ(pos, c.digits) << c.text;
    }
    std::size_t pos = 3;
    std::uint64_t value = 0;
    EXPECT_EQ(ReadDigits("to 25 of", pos, value), 2u);
    EXPECT_EQ(value, 25u);
    EXPECT_EQ(pos, 5u);
}

TEST(ParseDigits, TakesDigitsAndNothingElse) {
    for (const std::string_view text : {"", " 1", "1 ", "+1", "-1", "1a", "1.0"}) {
        std::uint64_t value = 77;
        EXPECT_FALSE(ParseDigits(text, value)) << text;
        EXPECT_EQ(value, 77u) << text;
    }
    std::uint64_t value = 0;
    EXPECT_TRUE(ParseDigits("0123", value));
    EXPECT_EQ(value, 123u);
    EXPECT_TRUE(ParseDigits("2147483648", value, 2147483647));
    EXPECT_EQ(value, 2147483647u);
}

// As strtoll reads a number, held within min and max; each bound has a row on either side.
TEST(ReadSignedDecimal, ReadsAsCDoesHeldWithinTheRange) {
    constexpr std::int64_t MIN = -2147483647 - 1;
    constexpr std::int64_t MAX = 2147483647;
    struct Case {
        std::string_view text;
        std::int64_t min;
        std::int64_t value;
        std::size_t end;
    };
    const Case cases[] = {
        {"1 (Highest)", MIN, 1, 1},
        {" \t\r\n\v\f5", MIN, 5, 7},
        {"+4", MIN, 4, 2},
        {"-2x", MIN, -2, 2},
        {"2147483646", MIN, 2147483646, 10},
        {"2147483647", MIN, MAX, 10},
        {"2147483648", MIN, MAX, 10},
        {"-2147483647", MIN, -2147483647, 11},
        {"-2147483648", MIN, MIN, 11},
        {"-2147483649", MIN, MIN, 11},
        {"-7", 0, 0, 2},
        {"-9223372036854775809", INT64_MIN, INT64_MIN, 20},
    };
    for (const Case& c : cases) {
        std::size_t pos = 0;
        std::int64_t value = 12345;
        EXPECT_TRUE(
            ReadSignedDecimal(c.text, pos, c.min, c.min == INT64_MIN ? INT64_MAX : MAX, value))
            << c.text;
        EXPECT_EQ(value, c.value) << c.text;
        EXPECT_EQ(pos, c.end) << c.text;
    }
    for (const std::string_view text : {"", "  ", "-", "+", "- 1", "+-1", "x1",
                                        "\x85"
                                        "1"}) {
        std::size_t pos = 0;
        std::int64_t value = 12345;
        EXPECT_FALSE(ReadSignedDecimal(text, pos, MIN, MAX, value)) << text;
        EXPECT_EQ(value, 12345) << text;
        EXPECT_EQ(pos, 0u) << text;
    }
}

}  // namespace
