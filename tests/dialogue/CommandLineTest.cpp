#include "dialogue/CommandLine.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/LastError.h"

namespace {

// A CR or LF anywhere would end the line early and send the rest as a command of its own; a
// zero byte is read differently by different servers (the line ends there, or it does not).
TEST(CommandLineTest, BuildsOneLineOrRefusesLineBreaksAndZeroBytes) {
    struct Case {
        std::string prefix;
        std::string argument;
        std::string line;  // empty: refused
    };
    const Case cases[] = {
        {"MAIL FROM:<", "sam@example.test>", "MAIL FROM:<sam@example.test>\r\n"},
        {"QUIT", "", "QUIT\r\n"},
        {"", "dXNlcg==", "dXNlcg==\r\n"},
        {"RCPT TO:<", "a@b>\r\nRSET", ""},
        {"PASS ", "se\ncret", ""},
        {"USER ", "bob\r", ""},
        {"BAD\r\n", "x", ""},
        {"", std::string("nul\0cut", 7), ""},
        {"HELO ", std::string("\0", 1), ""},
        {"RCPT TO:<", std::string("a@b\0> NOTIFY=SUCCESS", 21), ""},
        {std::string("PASS\0", 5), "x", ""},
    };
    for (const Case& c : cases) {
        CCommandLine line;
        ASSERT_TRUE(line.Build("NOOP", ""));
        WSASetLastError(0);
        EXPECT_EQ(line.Build(c.prefix, c.argument), !c.line.empty()) << c.argument;
        EXPECT_EQ(line.Text(), c.line) << c.argument;
        EXPECT_EQ(WSAGetLastError(), c.line.empty() ? WSAEINVAL : 0) << c.argument;
    }
}

}  // namespace
