#include "encoding/MailDate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/VariantTime.h"
#include "tests/support/ScopedTimeZone.h"

namespace {

using corvelin::test::CScopedTimeZone;

constexpr const char* UTC = "UTC";
constexpr const char* PLUS_ONE = "<+01>-1";  // one hour ahead of UTC, no daylight saving
// In these POSIX zone rules the offset is what must be added to local time to reach UTC, so zones
// east of Greenwich carry a minus. Summer time runs here from the last Sunday in March, 02:00, to
// the last Sunday in October, 03:00.
constexpr const char* CET = "CET-1CEST,M3.5.0,M10.5.0/3";

// A date that cannot be converted fails the running test through EXPECT_TRUE, which does not stop
// it, and the result is whatever the call left in date.
DATE Date(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(year);
    st.wMonth = static_cast<WORD>(month);
    st.wDay = static_cast<WORD>(day);
    st.wHour = static_cast<WORD>(hour);
    st.wMinute = static_cast<WORD>(minute);
    st.wSecond = static_cast<WORD>(second);
    DATE date = 0;
    EXPECT_TRUE(SystemTimeToVariantTime(&st, &date));
    return date;
}

// Dates compare as the calendar second they name.
std::string Text(DATE date) {
    // This has to come before the conversion, because 0.0 is also a valid moment and would print
    // as 1899-12-30 00:00:00.
    if (date == 0.0) {
        return "no date";
    }
    SYSTEMTIME st{};
    if (!VariantTimeToSystemTime(date, &st)) {
        return "invalid " + std::to_string(date);
    }
    // Six 16-bit fields have at most five digits each, so with five separators and the final zero
    // 36 bytes are enough.
    char buffer[48];
    std::snprintf(buffer, sizeof(buffer), "%04u-%02u-%02u %02u:%02u:%02u", unsigned{st.wYear},
                  unsigned{st.wMonth}, unsigned{st.wDay}, unsigned{st.wHour}, unsigned{st.wMinute},
                  unsigned{st.wSecond});
    return buffer;
}

TEST(MailDateTest, ParseTakesOffTheZoneThenAddsTheLocalOffsetOfThatDate) {
    const std::string longWord(5000, 'x');
    const struct {
        const char* zone;
        std::string text;
        const char* expected;
    } cases[] = {
        {PLUS_ONE, "Thu, 26 Jun 2003 10:00:00 +0200", "2003-06-26 09:00:00"},
        {PLUS_ONE, "26 Jun 2003 10:00:00 +0200", "2003-06-26 09:00:00"},
        {PLUS_ONE, "Thu, 26 Jun 2003 10:00:00 +0200 (CEST)", "2003-06-26 09:00:00"},
        {UTC, "Thu, 26 Jun 2003 10:00:00 +0530", "2003-06-26 04:30:00"},
        {UTC, "Thu, 26 Jun 2003 10:00:00 -0500", "2003-06-26 15:00:00"},
        {UTC, "Thu, 26 Jun 2003 10:00:00 -0330", "2003-06-26 13:30:00"},
        {"<+0530>-5:30", "Thu, 26 Jun 2003 10:00:00 +0000", "2003-06-26 15:30:00"},
        {UTC, "Thu, 26 JUN 2003 10:00:00 +0000", "2003-06-26 10:00:00"},
        {UTC, "Thu, 26 jun 2003 10:00:00 +0000", "2003-06-26 10:00:00"},
        {UTC, " Thu,\t26   Jun\r\n 2003  10:00:00   +0100", "2003-06-26 09:00:00"},
        {UTC, "Wed, 31 Dec 2003 23:30:00 -0100", "2004-01-01 00:30:00"},
        // RFC 5322: the seconds may be left out, and the old zone names still read.
        {UTC, "Thu, 26 Jun 2003 10:00 +0200", "2003-06-26 08:00:00"},
        {UTC, "26 Jun 2003 10:00 GMT", "2003-06-26 10:00:00"},
        {UTC, "Thu, 26 Jun 2003 10:00:00 gmt (Greenwich)", "2003-06-26 10:00:00"},
        {UTC, "Thu, 26 Jun 2003 10:00:00 UT", "2003-06-26 10:00:00"},
        {UTC, "Thu, 26 Jun 2003 10:00:00 EST", "2003-06-26 15:00:00"},
        {UTC, "Thu, 26 Jun 2003 10:00:00 PDT", "2003-06-26 17:00:00"},
        {UTC, "Thu, 26 Jun 2003 10:00:00 Z", "2003-06-26 10:00:00"},
        {UTC, longWord + " 26 Jun 2003 10:00:00 +0000", "2003-06-26 10:00:00"},
        // Before the epoch the fraction counts forward: 29 December 1899 23:00 is -1.958333.
        {UTC, "Sat, 30 Dec 1899 02:00:00 +0300", "1899-12-29 23:00:00"},
        // The offset in force at that date, whatever the season of today.
        {CET, "Sat, 26 Jul 2003 10:00:00 +0000", "2003-07-26 12:00:00"},
        {CET, "Fri, 26 Dec 2003 10:00:00 +0000", "2003-12-26 11:00:00"},
        // The obsolete forms of RFC 5322 §4.3: two- and three-digit years, comments between the
        // items, a weekday without the space after its comma; full month names too.
        {UTC, "Thu, 26 Jun 95 10:00:00 +0000", "1995-06-26 10:00:00"},
        {UTC, "Sat, 26 Jun 49 10:00:00 +0000", "2049-06-26 10:00:00"},
        {UTC, "26 Jun 50 10:00:00 +0000", "1950-06-26 10:00:00"},
        {UTC, "Thu, 26 Jun 103 10:00:00 +0000", "2003-06-26 10:00:00"},
        {UTC, "Thu, 26 Jun 2003 16:21:03 (EDT) -0400", "2003-06-26 20:21:03"},
        {UTC, "Thu,26 Jun 2003 10:00:00 +0000", "2003-06-26 10:00:00"},
        {UTC, "(x) Thu (y), 26 (z) Jun 2003 10 : 00 : 00 +0000", "2003-06-26 10:00:00"},
        {UTC, "Thu, 26 June 2003 10:00:00 +0000", "2003-06-26 10:00:00"},
        // Before 1900 and before 1970, in the zone of the day.
        {UTC, "Mon, 1 Jun 1850 12:00:00 +0000", "1850-06-01 12:00:00"},
        {CET, "Sun, 20 Jul 1969 20:17:40 +0000", "1969-07-20 21:17:40"},
        // Four digits of zone, the hours up to 99.
        {UTC, "Tue, 5 Aug 2003 12:03:07 +2500", "2003-08-04 11:03:07"},
    };
    for (const auto& c : cases) {
        CScopedTimeZone zone(c.zone);
        EXPECT_EQ(Text(ParseMailDate(c.text)), c.expected)
            << c.zone << " | " << c.text.substr(0, 60);
    }
}

TEST(MailDateTest, ParseGivesNoDateForWhatItCannotRead) {
    CScopedTimeZone zone(UTC);
    const char* const texts[] = {
        "",
        "Thu, 26 Jun 2003 10:00:00",        // no zone
        "Thu, 26 Jun 2003 10:00:00 CET",    // a name RFC 5322 does not define
        "Thu, 26 Jun 2003 10:00:00 J",      // not a military zone letter
        "Thu, 26 Jun 2003 10:00: +0000",    // a colon without seconds
        "Thu, 26 Foo 2003 10:00:00 +0000",  // no such month
        "Thu, 26 Jun 2003 10:00:00 Junex",  // a zone name no one defines
        "Thu, 31 Feb 2003 10:00:00 +0000",  // no such day
        "Thu, 26 Jun 2003 24:00:00 +0000",
        "Thu, 26 Jun 2003 10:60:00 +0000",
        "Thu, 65562 Jun 2003 10:00:00 +0000",  // would wrap to day 26 in 16 bits
        "Thu, 99999999999 Jun 2003 10:00:00 +0000",
        // A zone of other than four digits, or minutes beyond 59 (RFC 5322 §3.3).
        "Thu, 26 Jun 2003 10:00:00 +01",
        "Thu, 26 Jun 2003 10:00:00 +99999",
        "Thu, 26 Jun 2003 10:00:00 +0160",
        "Thu, 26 Jun 2003 10:00:00 +",
        // Years no stored time holds: none is made up.
        "Thu, 26 Jun 3001 10:00:00 +0000",
        "Thu, 26 Jun 99999 10:00:00 +0000",
        "Thu, 26 Jun 7 10:00:00 +0000",
        // A comment that the text ends inside, on a quoting backslash.
        "(\\",
    };
    for (const char* text : texts) {
        EXPECT_EQ(ParseMailDate(text), 0.0) << text;
    }
}

// One date lies in summer and one in winter, so a conversion using today's offset for both would
// miss one of them by an hour in any season.
TEST(MailDateTest, DateToTimeLetsTheDateDecideDaylightSaving) {
    CScopedTimeZone zone(CET);
    EXPECT_EQ(DateToTime(Date(2003, 6, 26, 10)), 1056614400);   // 08:00 UTC
    EXPECT_EQ(DateToTime(Date(2003, 12, 26, 10)), 1072429200);  // 09:00 UTC
    EXPECT_EQ(Text(TimeToDate(1056614400)), "2003-06-26 10:00:00");
    EXPECT_EQ(Text(TimeToDate(1072429200)), "2003-12-26 10:00:00");
}

TEST(MailDateTest, ConversionsOutsideTheirRange) {
    CScopedTimeZone zone(UTC);
    EXPECT_EQ(DateToTime(Date(1850, 1, 1)), -3786825600);
    EXPECT_EQ(DateToTime(Date(100, 1, 1)), -59011459200);
    EXPECT_EQ(DateToTime(Date(1969, 12, 31, 23, 59, 58)), -2);
    EXPECT_EQ(DateToTime(Date(3000, 12, 31, 23, 59, 59)), 32535215999);
    EXPECT_EQ(DateToTime(Date(3001, 1, 1)), NO_TIME);
    EXPECT_EQ(DateToTime(std::nan("")), NO_TIME);
    EXPECT_EQ(DateToTime(3e6), NO_TIME);

    EXPECT_EQ(TimeToDate(NO_TIME), 0.0);
    EXPECT_EQ(TimeToDate(32535216000), 0.0);
    EXPECT_EQ(TimeToDate(-59011459201), 0.0);
    EXPECT_EQ(Text(TimeToDate(32535215999)), "3000-12-31 23:59:59");

    // A date before 1900 is that date, never 1970.
    CScopedTimeZone india("<+0530>-5:30");
    EXPECT_EQ(Text(TimeToDate(DateToTime(Date(1850, 6, 1)))), "1850-06-01 00:00:00");
}

TEST(MailDateTest, LocalDatesRoundTripToTheSecond) {
    const char* const zones[] = {UTC, CET, "<-0330>3:30"};
    const DATE dates[] = {
        Date(1850, 6, 1, 8, 15, 0),   Date(1969, 7, 20, 20, 17, 40),  Date(1970, 1, 2),
        Date(2003, 6, 26, 10, 0, 1),  Date(2003, 12, 31, 23, 59, 59), Date(2038, 1, 19, 3, 14, 8),
        Date(2999, 7, 4, 12, 30, 45),
    };
    for (const char* name : zones) {
        CScopedTimeZone zone(name);
        for (DATE date : dates) {
            EXPECT_EQ(Text(TimeToDate(DateToTime(date))), Text(date)) << name;
        }
    }
}

}  // namespace
