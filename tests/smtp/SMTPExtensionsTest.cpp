#include "smtp/SMTPExtensions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct ExtensionsCase {
    const char* name;
    std::string reply;  // without its final line end
    std::string lines;
    std::vector<std::string> offered;
    std::vector<std::string> notOffered;
    std::uint64_t sizeLimit;
};

void PrintTo(const ExtensionsCase& c, std::ostream* out) {
    *out << c.name;
}

class SMTPExtensionsTest : public ::testing::TestWithParam<ExtensionsCase> {};

TEST_P(SMTPExtensionsTest, ReadsTheExtensionLinesOfAnEhloReply) {
    const ExtensionsCase& c = GetParam();
    CSMTPExtensions extensions;
    extensions.Read("250-old.example\r\n250-OLD 1\r\n250 STALE", "\r\n");
    extensions.Read(c.reply, "\r\n");
    EXPECT_EQ(extensions.Lines(), c.lines);
    EXPECT_EQ(extensions.SizeLimit(), c.sizeLimit);
    for (const std::string& keyword : c.offered) {
        EXPECT_TRUE(extensions.Offers(keyword)) << keyword;
    }
    for (const std::string& keyword : c.notOffered) {
        EXPECT_FALSE(extensions.Offers(keyword)) << keyword;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Replies, SMTPExtensionsTest,
    ::testing::Values(
        ExtensionsCase{"GreetingOnly", "250 mail.example", "", {}, {"SIZE", "OLD", "STALE"}, 0},
        ExtensionsCase{"KeywordsWithParameters",
                       "250-mail.example greets you\r\n250-SIZE 33554432\r\n250-8BITMIME\r\n"
                       "250-AUTH PLAIN LOGIN\r\n250 PIPELINING",
                       "SIZE 33554432\r\n8BITMIME\r\nAUTH PLAIN LOGIN\r\nPIPELINING",
                       {"SIZE", "8BITMIME", "AUTH", "PIPELINING"},
                       // A parameter is not a keyword, nor is a keyword's beginning.
                       {"PLAIN", "PIPE", "SMTPUTF8", "mail.example"},
                       33554432},
        // RFC 5321 §2.4: keywords are not case-sensitive; the lines stay as sent.
        ExtensionsCase{"CaseOfKeywords",
                       "250-x\r\n250-smtputf8\r\n250 Size 1000",
                       "smtputf8\r\nSize 1000",
                       {"SMTPUTF8", "SmtpUtf8", "size"},
                       {},
                       1000},
        // RFC 1870 §4: no parameter, or 0, means no fixed limit; what is no number names none.
        ExtensionsCase{"SizeWithoutLimit", "250-x\r\n250 SIZE", "SIZE", {"SIZE"}, {}, 0},
        ExtensionsCase{"SizeZero", "250-x\r\n250 SIZE 0", "SIZE 0", {"SIZE"}, {}, 0},
        ExtensionsCase{"SizeNotANumber", "250-x\r\n250 SIZE 12k", "SIZE 12k", {"SIZE"}, {}, 0},
        ExtensionsCase{"SizeBeyond64Bits",
                       "250-x\r\n250 SIZE 99999999999999999999999",
                       "SIZE 99999999999999999999999",
                       {"SIZE"},
                       {},
                       UINT64_MAX},
        // A line without a code is no extension line.
        ExtensionsCase{"LinesWithoutCodes",
                       "250-x\r\nPIPELINING\r\n250-\r\n250 8BITMIME",
                       "8BITMIME",
                       {"8BITMIME"},
                       {"PIPELINING"},
                       0}));

}  // namespace
