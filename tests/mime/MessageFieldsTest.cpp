#include "mime/MessageFields.h"

#include <gtest/gtest.h>

#include <string>

#include "encoding/MailDate.h"

namespace corvelin {
namespace {

TEST(ReplyAddress, TakesTheFirstNonEmptyInItsOrder) {
    const std::pair<const char*, const char*> cases[] = {
        {"Return-Path: <rp>\r\nSender: s\r\nFrom: f\r\nReply-To: r\r\n\r\n", "r"},
        {"Return-Path: <rp>\r\nSender: s\r\nFrom: f\r\nReply-To:\r\n\r\n", "f"},
        {"Return-Path: <rp>\r\nSender: s\r\n\r\nReply-To: body\r\n", "s"},
        {"Return-Path: <rp>\r\n\r\n", "rp"},
        {"Reply-To: team:;\r\nFrom: f\r\n\r\n", "f"},
        {"X: y\r\n\r\n", ""},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(GetReplyAddress(text), expected) << text;
    }
}

TEST(PriorityField, ReadsTheLeadingNumberOrNothing) {
    // Numbers beyond the range of LONG stop at its limits. The lowest is written as a subtraction
    // because 2147483648 does not fit an int.
    const std::pair<const char*, LONG> numbers[] = {
        {"X-Priority: 1 (Highest)\r\n\r\n", 1},
        {"x-priority:3\r\n\r\n", 3},
        {"X-Priority: -2x\r\n\r\n", -2},
        {"X-Priority: +4\r\n\r\n", 4},
        {"X-Priority: 0\r\n\r\n", 0},
        {"X-Priority: 99999999999999\r\n\r\n", 2147483647},
        {"X-Priority: -99999999999999\r\n\r\n", -2147483647 - 1},
    };
    for (const auto& [text, expected] : numbers) {
        LONG level = 77;
        EXPECT_TRUE(ReadPriorityField(text, level)) << text;
        EXPECT_EQ(level, expected) << text;
    }
    for (const char* text : {"From: a\r\n\r\nX-Priority: 1\r\n", "X-Priority: High\r\n\r\n",
                             "X-Priority:\r\n\r\n", "X-Priority: -\r\n\r\n"}) {
        // No field here holds 77, so finding it afterwards proves the argument untouched.
        LONG level = 77;
        EXPECT_FALSE(ReadPriorityField(text, level)) << text;
        EXPECT_EQ(level, 77) << text;
    }
}

TEST(DateField, ReadsADateOrTellsThereIsNone) {
    const char* const value = "Thu, 26 Jun 2003 10:00:00 +0200";
    DATE date = 0.0;
    EXPECT_TRUE(ReadDateField(std::string("Date: ") + value + "\r\n\r\n", date));
    EXPECT_EQ(date, ParseMailDate(value));
    // Rules out that both sides agree merely because each gave 0.0.
    EXPECT_NE(date, 0.0);
    for (const char* text : {"From: a\r\n\r\nDate: Thu, 26 Jun 2003 10:00:00 +0200\r\n",
                             "Date: yesterday\r\n\r\n", "Date:\r\n\r\n"}) {
        DATE untouched = 42.0;
        EXPECT_FALSE(ReadDateField(text, untouched)) << text;
        EXPECT_EQ(untouched, 42.0) << text;
    }
}

}  // namespace
}  // namespace corvelin
