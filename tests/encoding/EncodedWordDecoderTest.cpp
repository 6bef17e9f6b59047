#include "encoding/EncodedWordDecoder.h"

#include <gtest/gtest.h>

#include <string>

namespace corvelin {
namespace {

using namespace std::string_literals;

struct WordCase {
    const char* name;
    std::string input;
    std::string expected;
};

void PrintTo(const WordCase& c, std::ostream* os) {
    *os << c.name;
}

class EncodedWordTest : public testing::TestWithParam<WordCase> {};

TEST_P(EncodedWordTest, Decodes) {
    std::string text = GetParam().input;
    DecodeEncodedWords(text);
    EXPECT_EQ(text, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EncodedWordTest,
    testing::Values(
        // Q words (RFC 2047 §4.2): "_" is a space, "=5F" an underscore.
        WordCase{"Q", "=?iso-8859-1?Q?caf=E9_au_lait?=", "caf\xE9 au lait"},
        WordCase{"QEscapedUnderscore", "=?utf-8?Q?a=5Fb?=", "a_b"},
        WordCase{"LowerCaseQ", "=?utf-8?q?x_y?=", "x y"},
        // B words (§4.1): padding gives no extra bytes; zero bytes survive.
        WordCase{"B", "=?utf-8?B?w6k=?=", "\xC3\xA9"},
        WordCase{"LowerCaseB", "=?utf-8?b?w6k=?=", "\xC3\xA9"},
        WordCase{"BPadded", "=?x?B?YQ==?=", "a"}, WordCase{"BZeroByte", "=?x?B?AGE=?=", "\0a"s},
        // Several words, charsets and encodings in one value.
        // White space between adjacent words goes (RFC 2047 §6.2): a folded value joins again.
        WordCase{"BThenQJoined", "=?utf-8?B?w6k=?= =?iso-8859-2?Q?=B1?=", "\xC3\xA9\xB1"},
        WordCase{"FoldedWordsJoined", "=?utf-8?Q?a?=\r\n =?utf-8?Q?b?=\t =?utf-8?Q?c?=", "abc"},
        WordCase{"SpaceInsideWordKept", "=?utf-8?Q?a_?= =?utf-8?Q?b?=", "a b"},
        WordCase{"SpaceBeforeAndAfterWordsKept", "x =?a?Q?y?= =?a?Q?z?= w", "x yz w"},
        WordCase{"TextBetweenWordsKept", "=?a?Q?x?= and =?a?Q?y?=", "x and y"},
        WordCase{"AdjacentWords", "=?a?Q?x?==?b?Q?y?=", "xy"},
        WordCase{"TextAround", "Re: [list] =?utf-8?Q?hi?= there", "Re: [list] hi there"},
        WordCase{"EmptyEncodedText",
                 "a=?utf-8?Q?"
                 "?=b",
                 "ab"},
        WordCase{"QuestionMarkInText", "=?x?Q?a?b?=", "a?b"},
        // What is no word stays as it is.
        WordCase{"NoWord", "plain text", "plain text"},
        WordCase{"UnknownEncoding", "=?utf-8?X?abc?=", "=?utf-8?X?abc?="},
        WordCase{"NoQuestionAfterLetter", "=?utf-8?Qabc?=", "=?utf-8?Qabc?="},
        WordCase{"NoEnd", "=?utf-8?Q?abc", "=?utf-8?Q?abc"},
        WordCase{"NoCharsetEnd", "=?utf-8", "=?utf-8"}, WordCase{"LoneOpener", "=?", "=?"},
        // A "=?" that opens no word leaves the words after it decoded (the scan goes on).
        WordCase{"BadOpenerThenWord", "50% =?off =?utf-8?Q?now?=", "50% =?off now"},
        WordCase{"UnknownEncodingThenWord", "=?x?Z?y?= =?x?Q?ok?=", "=?x?Z?y?= ok"},
        WordCase{"UnclosedThenNothing", "=?x?Q?a =?x?Q?b", "=?x?Q?a =?x?Q?b"},
        // Decoded bytes are the result; they are not read as a word again.
        WordCase{"DecodedOpenerNotReread", "=?x?Q?=3D=3Fy=3FQ=3Fz=3F=3D?=", "=?y?Q?z?="}),
    [](const testing::TestParamInfo<WordCase>& p) { return p.param.name; });

// Many words and many unclosed openers in one value: every word is decoded and every opener
// kept, however they alternate.
TEST(EncodedWords, ThousandsOfWordsAndOpeners) {
    std::string text;
    std::string expected;
    for (int i = 0; i < 20000; ++i) {
        text += i % 3 == 0 ? "=?x?Q " : "=?x?Q?a_b?= ";
        // Two words in a row join: the blank between them is not text.
        bool wordFollows = i % 3 == 1 && i + 1 < 20000;
        expected += i % 3 == 0 ? "=?x?Q " : wordFollows ? "a b" : "a b ";
    }
    text += "=?x?Q?unclosed";
    expected += "=?x?Q?unclosed";
    DecodeEncodedWords(text);
    EXPECT_EQ(text, expected);
}

}  // namespace
}  // namespace corvelin
