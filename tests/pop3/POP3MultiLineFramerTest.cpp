#include "pop3/POP3MultiLineFramer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

namespace {

struct FramerCase {
    const char* name;
    std::string data;    // what the server sent, the next reply's bytes possibly after it
    std::size_t length;  // the reply's length, 0 while incomplete
};

// Where a multi-line reply ends: at a negative status line at once, else at the end-of-data
// line; the rest is the next reply's.
const FramerCase CASES[] = {
    {"Listing", "+OK 2 messages\r\n1 120\r\n2 200\r\n.\r\n+OK", 33},
    {"EmptyListing", "+OK\r\n.\r\n", 8},
    {"NegativeEndsAtStatusLine", "-ERR no such message\r\n+OK next", 22},
    {"NegativeLowerCase", "-err gone\r\n", 11},
    {"NeitherStatusEndsAtStatusLine", "hello\r\n.\r\n", 7},
    {"StuffedLineIsNoEnd", "+OK\r\n..\r\nx\r\n", 0},
    {"StuffedThenEnd", "+OK\r\n..\r\n.\r\n", 12},
    {"BareLineFeedBeforePeriodIsNoEnd", "+OK\r\na\n.\r\n", 0},
    {"StatusLineIncomplete", "+OK 120 octets\r", 0},
    {"PositiveWithoutEnd", "+OK\r\nline\r\n", 0},
    {"EndRightAfterStatusInLowerCase", "+ok\r\n.\r\nX", 8},
};

// Fed in pieces of every size, and in every split in two, the framer finds the end a single
// look at the whole finds.
TEST(POP3MultiLineFramerTest, EndIsFoundForEveryWayTheReplyIsCut) {
    for (const FramerCase& c : CASES) {
        const std::string_view data = c.data;
        for (std::size_t piece = 1; piece <= data.size(); ++piece) {
            CPOP3MultiLineFramer framer;
            std::size_t found = 0;
            for (std::size_t seen = piece; found == 0; seen += piece) {
                found = framer.CompleteLength(data.substr(0, std::min(seen, data.size())));
                if (seen >= data.size()) {
                    break;
                }
            }
            EXPECT_EQ(found, c.length) << c.name << " in pieces of " << piece;
        }
        for (std::size_t cut = 0; cut <= data.size(); ++cut) {
            CPOP3MultiLineFramer framer;
            std::size_t found = framer.CompleteLength(data.substr(0, cut));
            if (found == 0) {
                found = framer.CompleteLength(data);
            }
            EXPECT_EQ(found, c.length) << c.name << " cut at " << cut;
        }
    }
}

struct DataCase {
    const char* name;
    std::string reply;
    std::string data;
};

// RFC 1939 §3: one period comes off every line that begins with one; the end-of-data line is
// not data, the line end before it is (it ends the last line). Fed in pieces of every size, the
// framer takes out the same data.
TEST(POP3MultiLineFramerTest, DataAreTheUnstuffedLinesForEveryPieceSize) {
    const DataCase cases[] = {
        {"Empty", "+OK\r\n.\r\n", ""},
        {"OneLine", "+OK 7 octets\r\nhello\r\n.\r\n", "hello\r\n"},
        {"StuffedLines", "+OK\r\n..x\r\n...\r\n..\r\nend\r\n.\r\n", ".x\r\n..\r\n.\r\nend\r\n"},
        {"PeriodInsideALineStays", "+OK\r\na.b\r\n .c\r\n.\r\n", "a.b\r\n .c\r\n"},
        {"HeaderOfTop", "+OK\r\nFrom: a\r\nTo: b\r\n\r\n.\r\n", "From: a\r\nTo: b\r\n\r\n"},
        {"BareLineFeedsKept", "+OK\r\na\nb\n.c\r\n.\r\n", "a\nb\nc\r\n"},
        {"NegativeHasNone", "-ERR no\r\nx\r\n.\r\n", ""},
    };
    for (const DataCase& c : cases) {
        const std::string_view reply = c.reply;
        for (std::size_t piece = 1; piece <= reply.size(); ++piece) {
            CPOP3MultiLineFramer framer(piece % 3 == 0 ? 64 : 0);
            std::size_t found = 0;
            for (std::size_t seen = piece; found == 0 && seen < reply.size() + piece;
                 seen += piece) {
                found = framer.CompleteLength(reply.substr(0, std::min(seen, reply.size())));
            }
            EXPECT_NE(found, 0u) << c.name << " in pieces of " << piece;
            EXPECT_EQ(framer.TakeData(), c.data) << c.name << " in pieces of " << piece;
        }
        // As the reply reader uses it: what the framer takes leaves the buffer after every
        // piece, the status line stays, and a line sink gets every whole line once.
        for (std::size_t piece = 1; piece <= reply.size(); ++piece) {
            std::string lines;
            CPOP3MultiLineFramer framer(0, [&](std::string_view taken) { lines.append(taken); });
            std::string buffer;
            std::size_t found = 0;
            for (std::size_t at = 0; found == 0 && at < reply.size(); at += piece) {
                buffer.append(reply.substr(at, piece));
                found = framer.CompleteLength(buffer);
                const CReplyFramer::STaken taken = framer.TakeBytes();
                buffer.erase(taken.from, taken.count);
            }
            EXPECT_NE(found, 0u) << c.name << " taken in pieces of " << piece;
            EXPECT_EQ(buffer.substr(0, framer.StatusLine().size()), framer.StatusLine());
            const std::string data = lines + framer.TakeData();
            EXPECT_EQ(data, c.data) << c.name << " taken in pieces of " << piece;
        }
    }
}

}  // namespace
