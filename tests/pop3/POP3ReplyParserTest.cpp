/*
 * Runs the reply parser's static functions on literal replies, with no client or connection
 * involved. Status lines and capability data go through plain loops over small tables. STAT lines,
 * size listings and id listings use parameterized tests, where a named row holds the input and the
 * values expected. The two listing suites share one row type and look results up by message
 * number, so a gap, a duplicate or a junk line shows up under the number it affects.
 */
#include "pop3/POP3ReplyParser.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Status indicators (RFC 1939 §3): the positive one in any case, nothing else.
TEST(POP3ReplyParserTest, PositiveIsPlusOKInAnyCase) {
    const std::pair<const char*, bool> cases[] = {
        {"+OK", true}, {"+OK 2 messages", true}, {"+ok", true}, {"+Ok\r\n", true},
        {"+O", false}, {"-ERR no", false},       {"", false},   {" +OK", false},
        {"OK", false},
    };
    for (const auto& [reply, positive] : cases) {
        EXPECT_EQ(CPOP3ReplyParser::IsPositive(reply), positive) << reply;
    }
}

// CAPA data (RFC 2449 §5): a capability is the first word of its line, in any case; a word
// that only begins or ends with the name, or stands later on a line, is another one.
TEST(POP3ReplyParserTest, AnnouncesFindsACapabilityByItsWholeName) {
    // In the first row STLS is the third of four lines, so the search has to go on past lines that
    // do not match. The row of bare line ends has lines without a first word.
    const std::pair<const char*, bool> cases[] = {
        {"TOP\r\nUIDL\r\nSTLS\r\nUSER", true},
        {"STLS", true},
        {"stls", true},
        {"SASL PLAIN\r\nSTLS\r\n", true},
        {"STLS extra-argument", true},
        {"STLSX\r\nXSTLS", false},
        {"SASL STLS", false},
        {"", false},
        {"\r\n\r\n", false},
    };
    for (const auto& [data, announced] : cases) {
        EXPECT_EQ(CPOP3ReplyParser::Announces(data, "STLS"), announced) << data;
    }
}

// One STAT reply and the whole result expected from it. The number of an absent field is compared
// too, so "+OK 7" pins a size of 0 as well as the cleared flag.
struct StatCase {
    const char* name;
    std::string line;
    CPOP3ReplyParser::SStat expected;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name instead of
// dumping its bytes.
void PrintTo(const StatCase& c, std::ostream* out) {
    *out << c.name;
}

class StatLineTest : public ::testing::TestWithParam<StatCase> {};

TEST_P(StatLineTest, ReadsCountAndSize) {
    const StatCase& c = GetParam();
    const CPOP3ReplyParser::SStat stat = CPOP3ReplyParser::ParseStat(c.line);
    EXPECT_EQ(stat.hasCount, c.expected.hasCount);
    EXPECT_EQ(stat.count, c.expected.count);
    EXPECT_EQ(stat.hasSize, c.expected.hasSize);
    EXPECT_EQ(stat.size, c.expected.size);
}

// A blank after the count is what makes a size present: "+OK 7" has none, while "+OK 1 " has one
// that reads as 0. Numbers out of range are held at the nearer bound: +2147483648, one past the
// maximum, gives 2147483647, and -99999999999 gives 0.
INSTANTIATE_TEST_SUITE_P(
    Lines, StatLineTest,
    ::testing::Values(StatCase{"Standard", "+OK 3 4500", {true, 3, true, 4500}},
                      StatCase{"TabsAndTrailingText", "+OK\t2\t320 octets", {true, 2, true, 320}},
                      // The size is the number after the count, not after the second blank.
                      StatCase{"TwoBlanksBeforeCount", "+OK  2 320", {true, 2, true, 320}},
                      StatCase{"TwoBlanksBeforeSize", "+OK 2  320", {true, 2, true, 320}},
                      StatCase{"CountOnly", "+OK 7", {true, 7, false, 0}},
                      StatCase{"NoNumbers", "+OK", {false, 0, false, 0}},
                      StatCase{"BlankAfterCountThenNothing", "+OK 1 ", {true, 1, true, 0}},
                      StatCase{"WordsReadAsZero", "+OK maildrop ready", {true, 0, true, 0}},
                      // Neither number is ever negative.
                      StatCase{"HeldWithinZeroAndLongMax",
                               "+OK 99999999999 -99999999999",
                               {true, INT32_MAX, true, 0}},
                      StatCase{"NegativeCountReadsAsZero", "+OK -5 -0", {true, 0, true, 0}},
                      StatCase{"LargestCountKept",
                               "+OK 2147483647 +2147483648",
                               {true, INT32_MAX, true, INT32_MAX}}),
    [](const ::testing::TestParamInfo<StatCase>& row) { return std::string(row.param.name); });

// Serves sizes and ids alike, so expected values are text and a size is written in decimal. In a
// lookup, {} means that Find must return null, whereas "" means that the message is listed with an
// empty id.
struct ListingCase {
    const char* name;
    std::string body;
    // Lookups by message number: the size or id expected, or none.
    std::vector<std::pair<LONG, std::optional<std::string>>> lookups;
};

void PrintTo(const ListingCase& c, std::ostream* out) {
    *out << c.name;
}

class SizeListingTest : public ::testing::TestWithParam<ListingCase> {};

TEST_P(SizeListingTest, OneSizePerLine) {
    CPOP3Listing<DWORD> sizes;
    CPOP3ReplyParser::ParseSizes(GetParam().body, sizes);
    for (const auto& [number, expected] : GetParam().lookups) {
        const DWORD* found = sizes.Find(number);
        if (!expected) {
            EXPECT_EQ(found, nullptr) << number;
        } else {
            // Ends the test on a null pointer, which the next line would otherwise dereference.
            ASSERT_NE(found, nullptr) << number;
            EXPECT_EQ(std::to_string(*found), *expected) << number;
        }
    }
}

// Numbers 0, -1 and 99999999999 cannot name a message, so their lines drop out while "2 8" after
// them is still read. Of two lines for message 2 the first wins, giving 10 and not 11. A size of
// 99999999999 is held at 4294967295, the largest DWORD.
INSTANTIATE_TEST_SUITE_P(
    Listings, SizeListingTest,
    ::testing::Values(
        ListingCase{"Standard", "1 120\r\n2 3400", {{1, "120"}, {2, "3400"}, {3, {}}, {0, {}}}},
        ListingCase{"Empty", "", {{1, {}}}},
        // Extra blanks give no extra sizes: message 2 keeps its own.
        ListingCase{"ExtraBlanks",
                    "1  120 \t\r\n2\t\t3400 x y\r\n3 5",
                    {{1, "120"}, {2, "3400"}, {3, "5"}}},
        // A listing read after DELE 2 leaves message 2 out (RFC 1939 §5).
        ListingCase{"GapAfterDeletion", "1 120\r\n3 77", {{1, "120"}, {2, {}}, {3, "77"}}},
        ListingCase{"MissingSizeIsZero", "1\r\n2 9", {{1, "0"}, {2, "9"}}},
        ListingCase{"JunkLinesLeftOut",
                    "x 5\r\n\r\n-1 4\r\n0 3\r\n99999999999 2\r\n2 8",
                    {{1, {}}, {2, "8"}, {0, {}}, {-1, {}}}},
        ListingCase{"FirstOfTwiceListedNumberCounts", "2 10\r\n1 5\r\n2 11", {{1, "5"}, {2, "10"}}},
        ListingCase{"HugeSizeHeld", "1 99999999999", {{1, "4294967295"}}}),
    [](const ::testing::TestParamInfo<ListingCase>& row) { return std::string(row.param.name); });

class UidListingTest : public ::testing::TestWithParam<ListingCase> {};

TEST_P(UidListingTest, OneIdPerLine) {
    CPOP3UidListing uids;
    // Find gives access to string_views, which own no text. The body belongs to the test
    // parameter, so it outlives the lookups below.
    CPOP3ReplyParser::ParseUids(GetParam().body, uids);
    for (const auto& [number, expected] : GetParam().lookups) {
        const std::string_view* found = uids.Find(number);
        if (!expected) {
            EXPECT_EQ(found, nullptr) << number;
        } else {
            ASSERT_NE(found, nullptr) << number;
            EXPECT_EQ(*found, *expected) << number;
        }
    }
}

// An id starts after the run of blanks behind the number and ends at the next blank. One of 5000
// characters is cut to MAX_UID_LENGTH, and its message stays listed.
INSTANTIATE_TEST_SUITE_P(
    Listings, UidListingTest,
    ::testing::Values(
        ListingCase{"Standard",
                    "1 whqtswO00WBw418f9t5JxYwZ\r\n2 QhdPYR:00WBw1Ph7x7",
                    {{1, "whqtswO00WBw418f9t5JxYwZ"}, {2, "QhdPYR:00WBw1Ph7x7"}, {3, {}}}},
        ListingCase{"MissingIdIsEmpty", "1\r\n2 \r\n3 c", {{1, ""}, {2, ""}, {3, "c"}}},
        ListingCase{"IdEndsAtBlank", "1 abc def\r\n2\t\tghi", {{1, "abc"}, {2, "ghi"}}},
        // A message number longer than any number leaves its line out, instead of lending its
        // tail to the id.
        ListingCase{"OverlongNumber", "1234567890123456789 x\r\n2 y", {{2, "y"}}},
        ListingCase{"LongIdCut",
                    "1 " + std::string(5000, 'u'),
                    {{1, std::string(CPOP3ReplyParser::MAX_UID_LENGTH, 'u')}}},
        ListingCase{"GapAfterDeletion", "1 a\r\n3 c", {{1, "a"}, {2, {}}, {3, "c"}}}),
    [](const ::testing::TestParamInfo<ListingCase>& row) { return std::string(row.param.name); });

}  // namespace
