#include "encoding/QuotedPrintable.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace corvelin {
namespace {

std::string X(std::size_t n) {
    return std::string(n, 'x');
}

struct QpCase {
    const char* name;
    std::string input;
    std::string expected;
};

void PrintTo(const QpCase& c, std::ostream* out) {
    *out << c.name;
}

class QuotedPrintableTest : public testing::TestWithParam<QpCase> {};

TEST_P(QuotedPrintableTest, EncodesAsExpected) {
    EXPECT_EQ(EncodeQuotedPrintable(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QuotedPrintableTest,
    testing::Values(
        // Escaping (RFC 2045 §6.7 rules 1 and 2).
        QpCase{"EqualsAndHighBit", "a=b caf\xE9", "a=3Db caf=E9"},
        QpCase{"ControlsAndDel", std::string("\x01\x0B\x0C\x7F", 4), "=01=0B=0C=7F"},
        QpCase{"Empty", "", ""}, QpCase{"NulIsEscaped", std::string("ab\0cd\0", 6), "ab=00cd=00"},
        QpCase{"TrailingWhiteSpaceStaysLiteral", "a \r\nb\t\r\n", "a \r\nb\t\r\n"},
        // Soft line breaks.
        QpCase{"Exactly78Kept", X(78), X(78)},
        QpCase{"SeventyNineCut", X(79), X(77) + "=\r\n" + "xx"},
        QpCase{"HundredCut", X(100), X(77) + "=\r\n" + X(23)},
        QpCase{"CutAfterSpace", X(70) + " " + X(20), X(70) + " =\r\n" + X(20)},
        QpCase{"CutAfterEscape", X(70) + "\xE9" + X(20), X(70) + "=E9=\r\n" + X(20)},
        QpCase{"HardLineOf77NotCut", X(77) + "\r\nyy", X(77) + "\r\nyy"},
        QpCase{"HardLineOf78IsCut", X(78) + "\r\n" + X(78), X(77) + "=\r\nx\r\n" + X(78)},
        QpCase{"SecondHardLineCutOnItsOwn", "ab\r\n" + X(79), "ab\r\n" + X(77) + "=\r\nxx"},
        // A forced cut that would fall inside an escape moves before the escape.
        QpCase{"ForcedCutKeepsEscapeWhole", X(76) + "\xE9" + "yy", X(76) + "=\r\n=E9yy"},
        QpCase{"LongRunCutRepeatedly", X(160), X(77) + "=\r\n" + X(77) + "=\r\n" + X(6)}),
    [](const testing::TestParamInfo<QpCase>& p) { return p.param.name; });

// Mixed text without hard line ends: every output line is at most 78 characters plus the soft
// break's "=", and every escape is whole on its line.
TEST(QuotedPrintable, SoftLinesStayShortAndEscapesWhole) {
    std::string text;
    for (int i = 0; i < 5000; ++i) {
        const char c = static_cast<char>((i * 37 + 11) % 255 + 1);
        text.push_back(c == '\r' || c == '\n' ? '=' : c);
    }
    const std::string encoded = EncodeQuotedPrintable(text);
    std::size_t start = 0;
    while (start < encoded.size()) {
        std::size_t end = encoded.find("\r\n", start);
        const bool last = end == std::string::npos;
        std::string line = encoded.substr(start, last ? std::string::npos : end - start);
        EXPECT_LE(line.size(), 79u);
        if (!last) {
            ASSERT_EQ(line.back(), '=');
            line.pop_back();
        }
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '=') {
                ASSERT_LT(i + 2, line.size()) << line;
                EXPECT_TRUE(isxdigit(line[i + 1]) && isxdigit(line[i + 2])) << line;
            }
        }
        start = last ? encoded.size() : end + 2;
    }
}

TEST(QuotedPrintable, HexDigitIsUpperCase) {
    EXPECT_EQ(HexDigit(0), '0');
    EXPECT_EQ(HexDigit(9), '9');
    EXPECT_EQ(HexDigit(10), 'A');
    EXPECT_EQ(HexDigit(15), 'F');
}

}  // namespace
}  // namespace corvelin
