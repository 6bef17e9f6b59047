/*
 * Checks the conversion between SYSTEMTIME fields and a double that counts days from 30 December
 * 1899, with the time of day as its fraction. Fixed tables pin down known dates, rounding and
 * refusals, and a seeded random loop covers the years 100 to 9999. The tests share no state: they
 * build their input with Fields, and most compare the output through ExpectFields.
 */
#include "platform/VariantTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace {

// The casts do no range check, so values such as month 13 or hour 24 reach the conversion as
// given; the rejection test depends on that. Weekday and milliseconds stay zero.
SYSTEMTIME Fields(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(year);
    st.wMonth = static_cast<WORD>(month);
    st.wDay = static_cast<WORD>(day);
    st.wHour = static_cast<WORD>(hour);
    st.wMinute = static_cast<WORD>(minute);
    st.wSecond = static_cast<WORD>(second);
    return st;
}

// The weekday is not compared, because Fields leaves it at zero; KnownDatesBothWays checks it on
// its own.
void ExpectFields(const SYSTEMTIME& st, int year, int month, int day, int hour, int minute,
                  int second) {
    EXPECT_EQ(st.wYear, year);
    EXPECT_EQ(st.wMonth, month);
    EXPECT_EQ(st.wDay, day);
    EXPECT_EQ(st.wHour, hour);
    EXPECT_EQ(st.wMinute, minute);
    EXPECT_EQ(st.wSecond, second);
    EXPECT_EQ(st.wMilliseconds, 0);
}

TEST(VariantTimeTest, KnownDatesBothWays) {
    // For negative dates the whole part counts days back while the fraction still counts forward:
    // -1.25 is day -1, 29 December, plus a quarter of a day, so 06:00. Weekdays run from 0 for
    // Sunday, which makes 30 December 1899 a Saturday, 6.
    const struct {
        double date;
        SYSTEMTIME fields;
        int dayOfWeek;
    } cases[] = {
        {0.0, Fields(1899, 12, 30), 6},
        {2.0, Fields(1900, 1, 1), 1},
        {37798.5, Fields(2003, 6, 26, 12), 4},
        {-1.25, Fields(1899, 12, 29, 6), 5},
        {-2.75, Fields(1899, 12, 28, 18), 4},
        {-657434.0, Fields(100, 1, 1), 5},
        {2958465.0 + 86399.0 / 86400.0, Fields(9999, 12, 31, 23, 59, 59), 5},
    };
    for (const auto& c : cases) {
        SYSTEMTIME fields = c.fields;
        double date = 0;
        ASSERT_TRUE(SystemTimeToVariantTime(&fields, &date)) << c.date;
        EXPECT_DOUBLE_EQ(date, c.date);
        SYSTEMTIME back{};
        ASSERT_TRUE(VariantTimeToSystemTime(c.date, &back)) << c.date;
        ExpectFields(back, c.fields.wYear, c.fields.wMonth, c.fields.wDay, c.fields.wHour,
                     c.fields.wMinute, c.fields.wSecond);
        EXPECT_EQ(back.wDayOfWeek, c.dayOfWeek) << c.date;
    }
}

// Every second of the range must survive fields -> date -> fields, the negative dates included.
TEST(VariantTimeTest, RoundTripsToTheSecondOverTheWholeRange) {
    std::mt19937 random(20030626);
    // Days stop at 28 so that any drawn year and month make a valid date, February included.
    std::uniform_int_distribution<int> year(100, 9999), month(1, 12), day(1, 28), hour(0, 23),
        minute(0, 59), second(0, 59);
    for (int i = 0; i < 50000; ++i) {
        SYSTEMTIME fields = Fields(year(random), month(random), day(random), hour(random),
                                   minute(random), second(random));
        double date = 0;
        ASSERT_TRUE(SystemTimeToVariantTime(&fields, &date));
        SYSTEMTIME back{};
        ASSERT_TRUE(VariantTimeToSystemTime(date, &back)) << date;
        ExpectFields(back, fields.wYear, fields.wMonth, fields.wDay, fields.wHour, fields.wMinute,
                     fields.wSecond);
        // ExpectFields does not stop the test by itself; this ends the loop at the first bad date
        // and prints it, instead of reporting up to 50000 of them.
        if (testing::Test::HasFailure()) {
            FAIL() << "date " << date;
        }
    }
}

TEST(VariantTimeTest, RoundsToTheNearestSecond) {
    const struct {
        double date;
        SYSTEMTIME expected;
    } cases[] = {
        {1.4 / 86400, Fields(1899, 12, 30, 0, 0, 1)},
        {1.6 / 86400, Fields(1899, 12, 30, 0, 0, 2)},
        {1.0 - 0.2 / 86400, Fields(1899, 12, 31)},
        // The fraction counts forward before the epoch too, so rounding up reaches the next day.
        {-1.0 - (1.0 - 0.2 / 86400), Fields(1899, 12, 30)},
        {-0.5, Fields(1899, 12, 30, 12)},
    };
    for (const auto& c : cases) {
        SYSTEMTIME st{};
        ASSERT_TRUE(VariantTimeToSystemTime(c.date, &st)) << c.date;
        ExpectFields(st, c.expected.wYear, c.expected.wMonth, c.expected.wDay, c.expected.wHour,
                     c.expected.wMinute, c.expected.wSecond);
    }
}

TEST(VariantTimeTest, RejectsFieldsOutOfRange) {
    const SYSTEMTIME rejected[] = {
        Fields(99, 12, 31),         Fields(10000, 1, 1),
        Fields(2003, 0, 1),         Fields(2003, 13, 1),
        Fields(2003, 6, 0),         Fields(2003, 4, 31),
        Fields(1900, 2, 29),        Fields(2003, 6, 26, 24),
        Fields(2003, 6, 26, 0, 60), Fields(2003, 6, 26, 0, 0, 60),
    };
    for (SYSTEMTIME st : rejected) {
        double date = 1.0;
        EXPECT_FALSE(SystemTimeToVariantTime(&st, &date))
            << st.wYear << "-" << st.wMonth << "-" << st.wDay << " " << st.wHour << ":"
            << st.wMinute << ":" << st.wSecond;
    }
    // 2000 is a leap year because 400 divides it, unlike 1900 in the table above. The same valid
    // fields then serve the null checks, so the null pointer is the one reason left to refuse.
    SYSTEMTIME leap = Fields(2000, 2, 29);
    double date = 0;
    EXPECT_TRUE(SystemTimeToVariantTime(&leap, &date));
    EXPECT_FALSE(SystemTimeToVariantTime(nullptr, &date));
    EXPECT_FALSE(SystemTimeToVariantTime(&leap, nullptr));
}

TEST(VariantTimeTest, RejectsDatesOutsideTheRange) {
    // The last valid day is 2958465, 31 December 9999. The row 0.1 seconds before its end rounds
    // up to 2958466, so the limit has to hold after rounding as well. NaN compares false with
    // everything, so a check that looks just for values outside the limits would let it pass.
    const double rejected[] = {
        std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(),
        2958466.0,
        2958465.0 + 1.0 - 0.1 / 86400,
        -657435.0,
        1e300,
    };
    for (double date : rejected) {
        SYSTEMTIME st{};
        EXPECT_FALSE(VariantTimeToSystemTime(date, &st)) << date;
    }
    SYSTEMTIME st{};
    // Day -657434 at noon is still 1 January 100.
    EXPECT_TRUE(VariantTimeToSystemTime(-657434.5, &st));
    ExpectFields(st, 100, 1, 1, 12, 0, 0);
    EXPECT_FALSE(VariantTimeToSystemTime(0.0, nullptr));
}

}  // namespace
