/*
 * Tests the quoted-printable encoder in three ways: a table of exact results, a check of line
 * length and whole escapes on mixed bytes, and a comparison with a slow model on thousands of
 * texts. Both entry points, the one that returns a string and the one that appends, must agree
 * with the model. The random generator has a fixed seed, so a failing text comes back on the next
 * run.
 */
#include "encoding/QuotedPrintable.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace corvelin {
namespace {

// A run of "x" needs no escape and offers no place to break, so its length alone decides where a
// cut falls.
std::string X(std::size_t n) {
    return std::string(n, 'x');
}

struct QpCase {
    const char* name;
    std::string input;
    std::string expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of QpCase.
void PrintTo(const QpCase& c, std::ostream* out) {
    *out << c.name;
}

class QuotedPrintableTest : public testing::TestWithParam<QpCase> {};

TEST_P(QuotedPrintableTest, EncodesAsExpected) {
    EXPECT_EQ(EncodeQuotedPrintable(GetParam().input), GetParam().expected);
}

// The lengths sit on the limit: 78 characters pass uncut at the end of the text, while 79 are cut
// after 77. Inputs with a zero byte give their length, since a plain literal would end at that
// byte.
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
        // 37 and 255 share no factor, so each run of 255 steps meets every byte from 1 to 255
        // once. CR and LF are replaced because they would start lines the encoder did not cut.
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
                // The soft break's "=" is already removed, so an "=" left here opens an escape,
                // and both its digits must be on this line.
                ASSERT_LT(i + 2, line.size()) << line;
                EXPECT_TRUE(isxdigit(line[i + 1]) && isxdigit(line[i + 2])) << line;
            }
        }
        start = last ? encoded.size() : end + 2;
    }
}

// The encoding rule written out plainly, one byte and one line at a time: the model that the
// one-pass encoder is checked against.
std::string ModelEncode(std::string_view text) {
    std::string t;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        // The gap between 60 and 62 is "=" itself, which must be escaped: it becomes "=3D".
        const bool literal = (b >= 33 && b <= 60) || (b >= 62 && b <= 126) || b == '\t' ||
                             b == '\n' || b == '\r' || b == ' ';
        if (literal) {
            t += static_cast<char>(b);
        } else {
            t += {'=', HexDigit(b / 16), HexDigit(b % 16)};
        }
    }
    // Here i is the start of the current output line and j the character being looked at, both in
    // the escaped text, so an escape counts as three characters.
    std::string out;
    std::size_t i = 0;
    for (std::size_t j = 0; j < t.size(); ++j) {
        // This test comes before the length test, so a 78th character that ends the text is kept.
        // Before a line end only 77 fit uncut, because the 78th is then an "x" with more to come.
        if (t[j] == '\r' || t[j] == '\n' || j == t.size() - 1) {
            out += t.substr(i, j + 1 - i);
            i = j + 1;
        } else if (j - i > 76) {
            std::size_t k = j;
            // Looks back for the last space, tab or final digit of an escape and cuts after it.
            // With 70 "x", a space and 20 "x", k stops at 70 and the space stays on the first
            // line.
            while (k > i && !(t[k] == ' ' || t[k] == '\t' || (k >= 2 && t[k - 2] == '='))) {
                --k;
            }
            // Nothing to break at was found after the line's first character, so the cut is forced
            // after 77 characters, or earlier to spare an escape. With 76 "x" and then "=E9", k
            // starts at 76 on the "=" and drops to 75, which leaves the escape for the next line.
            if (k == i) {
                k = i + 76;
                k -= t[k] == '=' ? 1 : t[k - 1] == '=' ? 2 : 0;
            }
            out += t.substr(i, k + 1 - i) + "=\r\n";
            i = k + 1;
            // Goes back to the cut, so the characters after it are counted again as part of the
            // new line.
            j = k;
        }
    }
    return out;
}

// Texts made of the pieces that matter: runs of every length (across the 16-byte steps and the
// line window), white space, periods, line ends of all three kinds, escapes and zero bytes.
std::string RandomText(std::mt19937& random) {
    static const char* const PIECES[] = {" ",  "\t", ".",    "..",   "\r\n",   "\r",
                                         "\n", "=",  "\xE9", "\x01", "\r\n..", "\r\n."};
    std::string text;
    const std::size_t pieces = random() % 60;
    for (std::size_t k = 0; k < pieces; ++k) {
        if (random() % 3 == 0) {
            // The 12 must match the number of entries in PIECES.
            text += PIECES[random() % 12];
        } else {
            text += X(random() % 100);
        }
    }
    if (random() % 20 == 0) {
        // The position may equal the size, so the zero byte can also come last.
        text.insert(random() % (text.size() + 1), 1, '\0');
    }
    return text;
}

TEST(QuotedPrintable, EncodersMatchTheModelOnRandomTexts) {
    std::mt19937 random(31);
    std::vector<std::string> texts;
    // Lengths up to 200 span two forced cuts, after 77 and 154 characters, and slide an escape, a
    // space and a line end across both.
    for (std::size_t n = 0; n <= 200; ++n) {
        texts.push_back(X(n));
        texts.push_back(X(n) + "\xE9");
        texts.push_back(X(n) + " " + X(n % 7));
        texts.push_back(X(n) + "\r\n" + X(n));
    }
    for (int round = 0; round < 3000; ++round) {
        texts.push_back(RandomText(random));
    }
    for (const std::string& text : texts) {
        const std::string expected = ModelEncode(text);
        ASSERT_EQ(EncodeQuotedPrintable(text), expected) << text;
        // The four characters already there must not count toward the first line's length, or the
        // cuts would move.
        std::string appended = "head";
        AppendQuotedPrintable(appended, text);
        ASSERT_EQ(appended, "head" + expected);
    }
}

// ModelEncode calls HexDigit too, so a wrong digit could agree on both sides of the comparison;
// fixed values are needed here.
TEST(QuotedPrintable, HexDigitIsUpperCase) {
    EXPECT_EQ(HexDigit(0), '0');
    EXPECT_EQ(HexDigit(9), '9');
    EXPECT_EQ(HexDigit(10), 'A');
    EXPECT_EQ(HexDigit(15), 'F');
}

}  // namespace
}  // namespace corvelin
