#include "encoding/QuotedPrintableDecoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "encoding/QuotedPrintable.h"

namespace corvelin {
namespace {

using namespace std::string_literals;

struct QpDecodeCase {
    const char* name;
    std::string input;
    std::string expected;
};

void PrintTo(const QpDecodeCase& c, std::ostream* os) {
    *os << c.name;
}

class QuotedPrintableDecodeTest : public testing::TestWithParam<QpDecodeCase> {};

TEST_P(QuotedPrintableDecodeTest, DecodesInPlaceAndByAppending) {
    std::string inPlace = GetParam().input;
    DecodeQuotedPrintable(inPlace);
    EXPECT_EQ(inPlace, GetParam().expected);
    std::string appended = "head:";
    AppendQuotedPrintableDecoded(GetParam().input, appended);
    EXPECT_EQ(appended, "head:" + GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QuotedPrintableDecodeTest,
    testing::Values(
        // Escapes (RFC 2045 §6.7 rule 1).
        QpDecodeCase{"EqualsSign", "a=3Db", "a=b"}, QpDecodeCase{"Space", "a=20b", "a b"},
        QpDecodeCase{"HighByte", "caf=E9", "caf\xE9"},
        QpDecodeCase{"LowerCaseHex", "=3d=e9=Ab", "=\xE9\xAB"},
        QpDecodeCase{"ZeroByteEscape", "a=00b", "a\0b"s},
        // Soft line breaks (rule 5), also written with a bare LF.
        QpDecodeCase{"SoftBreakCrLf", "long=\r\nline", "longline"},
        QpDecodeCase{"SoftBreakLf", "long=\nline", "longline"},
        QpDecodeCase{"SoftBreakAtEnd", "end=\r\n", "end"},
        QpDecodeCase{"HardBreaksKept", "a\r\nb\nc\rd", "a\r\nb\nc\rd"},
        QpDecodeCase{"TrailingSpaceKept", "a  \r\nb", "a  \r\nb"},
        // Invalid escapes stay as they are (note 2), the next escape still counts.
        QpDecodeCase{"NonHexKept", "=G1 =4", "=G1 =4"}, QpDecodeCase{"DoubleEquals", "==41", "=A"},
        QpDecodeCase{"LoneCrAfterEquals", "a=\rb", "a=\rb"},
        // A trailing "=" with fewer than two characters after it.
        QpDecodeCase{"TrailingEquals", "abc=", "abc="},
        QpDecodeCase{"TrailingEqualsAndOne", "abc=4", "abc=4"},
        QpDecodeCase{"TrailingEqualsCr", "abc=\r", "abc=\r"},
        // Everything else is copied, zero bytes and underscores included.
        QpDecodeCase{"ZeroByteKept", "a\0b=41"s, "a\0bA"s},
        QpDecodeCase{"UnderscoreKept", "a_b", "a_b"}, QpDecodeCase{"Empty", "", ""}),
    [](const testing::TestParamInfo<QpDecodeCase>& p) { return p.param.name; });

TEST(QuotedPrintableDecode, QFormReadsUnderscoreAsSpace) {
    std::string out;
    AppendQuotedPrintableDecoded("a_b=5Fc=20d", out, true);
    EXPECT_EQ(out, "a b_c d");
}

// Whatever the encoder writes, soft breaks and escapes included, decodes to what it was given
// (the encoder ends its input at a zero byte, so the random texts hold none).
TEST(QuotedPrintableDecode, UndoesTheEncoder) {
    std::mt19937 random(11);
    for (int round = 0; round < 200; ++round) {
        std::string text(random() % 400, ' ');
        for (char& c : text) {
            c = static_cast<char>(random() % 255 + 1);
        }
        std::string encoded = EncodeQuotedPrintable(text);
        DecodeQuotedPrintable(encoded);
        ASSERT_EQ(encoded, text) << "round " << round;
    }
}

}  // namespace
}  // namespace corvelin
