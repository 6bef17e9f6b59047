#include "pop3/POP3MultiLineFramer.h"

#include <gtest/gtest.h>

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

}  // namespace
