#include "encoding/DotStuffer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// RFC 5321 §4.5.2: a period at a line start is doubled; the data begins at a line start.
TEST(DotStufferTest, DoublesLineLeadingPeriodsOnly) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"", ""},
        {".", ".."},
        {"a.b\r\n.c\r\n", "a.b\r\n..c\r\n"},
        {"X-Note: a\r\n.\r\n..\r\n", "X-Note: a\r\n..\r\n...\r\n"},
        {"\n.x", "\n..x"},
        {"\r.x", "\r.x"},  // only a line feed ends a line
    };
    for (const Case& c : cases) {
        CDotStuffer stuffer;
        EXPECT_EQ(stuffer.Stuff(c.in), c.out) << c.in;
    }
}

// The line-start state carries over, so any split gives the same bytes as the whole.
TEST(DotStufferTest, EveryTwoPieceSplitGivesTheSameBytes) {
    const std::string text = ".a\r\nb.\r\n.\r\n..c\r\n";
    const std::string whole = "..a\r\nb.\r\n..\r\n...c\r\n";
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        CDotStuffer stuffer;
        std::string out = stuffer.Stuff(text.substr(0, cut));
        out += stuffer.Stuff(text.substr(cut));
        EXPECT_EQ(out, whole) << cut;
    }
}

}  // namespace
