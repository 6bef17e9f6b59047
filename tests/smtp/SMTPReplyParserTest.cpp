#include "smtp/SMTPReplyParser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// Completeness (RFC 5321 §4.2.1): a reply ends with its first line that is not "ddd-".
TEST(SMTPReplyParserTest, CompleteLengthWaitsForTheLastLine) {
    struct Case {
        std::string data;
        std::size_t length;
    };
    const Case cases[] = {
        {"", 0},
        {"250 OK", 0},
        {"250 OK\r", 0},
        {"250 OK\r\n", 8},
        {"250\r\n", 5},
        {"250-first\r\n", 0},
        {"250-first\r\n250", 0},
        {"250-first\r\n250 last\r\n", 21},
        {"250-a\r\n250-b\r\n250 c\r\n", 21},
        {"250 OK\r\n354 go on\r\n", 8},  // the next reply stays out
        {"250-a\r\n550 no\r\n", 15},     // mixed codes still end at the first final line
        {"hello\r\n", 7},                // a line without a code cannot be continued
        {"abc-def\r\n", 9},
        {"\r\n", 2},
        {"25-x\r\n", 6},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CSMTPReplyParser::CompleteLength(c.data, "\r\n"), c.length) << c.data;
    }
}

// However a complete reply is cut into two pieces, the first piece alone is never complete
// unless it holds the whole reply.
TEST(SMTPReplyParserTest, EveryTwoPieceSplitIsIncompleteUntilTheEnd) {
    const std::string reply = "250-mail.example.org\r\n250-AUTH LOGIN CRAM-MD5\r\n250 SIZE 100\r\n";
    for (std::size_t cut = 0; cut < reply.size(); ++cut) {
        EXPECT_EQ(CSMTPReplyParser::CompleteLength(reply.substr(0, cut), "\r\n"), 0u) << cut;
    }
    EXPECT_EQ(CSMTPReplyParser::CompleteLength(reply, "\r\n"), reply.size());
}

// Fed the same bytes piece by piece, the resuming scan finds the end a scan of the whole finds,
// whatever the size of the pieces (line ends cut between two pieces included).
TEST(SMTPReplyParserTest, ResumingScanAgreesWithAWholeScanForEveryPieceSize) {
    const std::string data = "250-one\r\n250-two\r\n250 three\r\n354 next";
    const std::size_t whole = CSMTPReplyParser::CompleteLength(data, "\r\n");
    ASSERT_EQ(whole, data.find("354"));
    for (std::size_t piece = 1; piece <= data.size(); ++piece) {
        CSMTPReplyParser::Scan scan;
        std::size_t found = 0;
        for (std::size_t size = piece; found == 0; size += piece) {
            const std::size_t seen = std::min(size, data.size());
            found = CSMTPReplyParser::CompleteLength(data.substr(0, seen), "\r\n", scan);
            if (seen == data.size()) {
                break;
            }
        }
        EXPECT_EQ(found, whole) << piece;
    }
}

// RFC 5321 §4.2: three digits, then a space, "-" or the line end; nothing before them.
TEST(SMTPReplyParserTest, LineCodeIsExactlyThreeDigits) {
    struct Case {
        const char* line;
        bool hasCode;
        int code;
    };
    const Case cases[] = {
        {"250 OK", true, 250}, {"250-more", true, 250}, {"250", true, 250},
        {"000 zero", true, 0}, {"2500 OK", false, 0},   {"250x", false, 0},
        {"250\tOK", false, 0}, {"25 x", false, 0},      {" 250 x", false, 0},
        {"+25", false, 0},     {"-25", false, 0},       {"2", false, 0},
        {"abc 250", false, 0}, {"", false, 0},
    };
    for (const Case& c : cases) {
        int code = -999;
        EXPECT_EQ(CSMTPReplyParser::LineCode(c.line, code), c.hasCode) << c.line;
        if (c.hasCode) {
            EXPECT_EQ(code, c.code) << c.line;
        }
    }
}

TEST(SMTPReplyParserTest, JudgeFindsTheFirstMatchingLineAndKeepsTheRest) {
    struct Case {
        std::string reply;
        int expected;
        bool matched;
        bool hasCode;
        int lastCode;
        std::string response;
    };
    const Case cases[] = {
        {"220-one\r\n220 two", 220, true, true, 220, "220-one\r\n220 two"},
        {"250-ok\r\n550 no", 250, true, true, 250, "250-ok\r\n550 no"},
        {"550-no\r\n250 ok", 250, true, true, 250, "250 ok"},
        {"550 no", 250, false, true, 550, "550 no"},
        {"550-a\r\n551 b", 250, false, true, 551, "551 b"},
        {"250-a\r\nxyz", 354, false, true, 250, "xyz"},
        {"abc", 250, false, false, 0, "abc"},
        {"", 250, false, false, 0, ""},
    };
    for (const Case& c : cases) {
        CSMTPReplyParser::Verdict verdict = CSMTPReplyParser::Judge(c.reply, "\r\n", c.expected);
        EXPECT_EQ(verdict.matched, c.matched) << c.reply;
        EXPECT_EQ(verdict.hasCode, c.hasCode) << c.reply;
        if (c.hasCode) {
            EXPECT_EQ(verdict.lastCode, c.lastCode) << c.reply;
        }
        EXPECT_EQ(c.reply.substr(verdict.responseStart), c.response) << c.reply;
    }
}

}  // namespace
