/*
 * Checks the conversions between UTC seconds and local calendar fields, and the current zone bias,
 * under time zones chosen by the test. A CScopedTimeZone is set up before the code under test is
 * called, so the expected values do not depend on the machine's own zone. One case table drives
 * both directions of the conversion.
 */
#include "platform/LocalTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include "tests/support/ScopedTimeZone.h"

namespace {

using corvelin::test::CScopedTimeZone;

// Summer time runs from the last Sunday of March to the last Sunday of October, so the June and
// December dates below fall on different sides.
constexpr const char* CET = "CET-1CEST,M3.5.0,M10.5.0/3";
// Daylight saving from 1 January 00:00 to 31 December 25:00, so in force whenever the test runs.
constexpr const char* ALWAYS_SUMMER = "<+01>-1<+02>,0/0,J365/25";

TEST(LocalTimeTest, BiasFollowsTzAndIncludesDaylightSavingInForce) {
    const struct {
        const char* zone;
        // Minutes to add to local time to reach UTC, so zones east of Greenwich are negative:
        // +05:30 gives -(5 * 60 + 30) = -330.
        LONG bias;
    } cases[] = {
        {"UTC", 0},       {"<+0530>-5:30", -330}, {"<-0330>3:30", 210},
        {"<+01>-1", -60}, {ALWAYS_SUMMER, -120},
    };
    for (const auto& c : cases) {
        CScopedTimeZone zone(c.zone);
        EXPECT_EQ(corvelin::CurrentTimeZoneBias(), c.bias) << c.zone;
    }
}

TEST(LocalTimeTest, DaylightSavingIsDecidedByTheDateConverted) {
    CScopedTimeZone zone(CET);
    const struct {
        std::int64_t utc;
        int month;  // 0-based, as in std::tm
        int hour;
        int isDst;
    } cases[] = {
        {1056614400, 5, 10, 1},   // 2003-06-26 08:00 UTC
        {1072429200, 11, 10, 0},  // 2003-12-26 09:00 UTC
    };
    for (const auto& c : cases) {
        std::tm fields{};
        ASSERT_TRUE(corvelin::ToLocalTime(c.utc, fields));
        // tm_year counts from 1900, so 103 is 2003.
        EXPECT_EQ(fields.tm_year, 103);
        EXPECT_EQ(fields.tm_mon, c.month);
        EXPECT_EQ(fields.tm_mday, 26);
        EXPECT_EQ(fields.tm_hour, c.hour);
        EXPECT_EQ(fields.tm_isdst, c.isDst);

        // The daylight flag of the input is ignored: the date decides.
        fields.tm_isdst = 1 - c.isDst;
        EXPECT_EQ(corvelin::FromLocalTime(fields), c.utc);
    }
}

TEST(LocalTimeTest, TimesWhoseYearOverflowsFail) {
    CScopedTimeZone zone("UTC");
    std::tm fields{};
    // The largest 64-bit second count lies billions of years ahead, beyond what the int tm_year
    // can hold.
    EXPECT_FALSE(corvelin::ToLocalTime(std::numeric_limits<std::int64_t>::max(), fields));
}

}  // namespace
