/*
 * Pins the header encoders to exact bytes: 7-bit text passes unchanged, text with an eight-bit
 * byte becomes a Q encoded word, and a line break inside a value becomes a fold.
 */
#include "encoding/HeaderWord.h"

#include <gtest/gtest.h>

namespace corvelin {
namespace {

TEST(HeaderWord, EncodesOnlyWhenAnEightBitByteIsPresent) {
    struct Case {
        std::string text;
        std::string expected;
    };
    // The specials "?", "=" and "_" are escaped only once a word is made. The "Gr" literal is
    // split because a hex escape would take the "e" after it as one more digit.
    const Case cases[] = {
        {"Hello world", "Hello world"},
        {"a=b?c_d", "a=b?c_d"},
        {"", ""},
        {"Gr\xFC\xDF"
         "e an alle",
         "=?iso-8859-1?q?Gr=FC=DFe_an_alle?="},
        {"\"J\xE9r\xF4me\" <j@x>", "=?iso-8859-1?q?\"J=E9r=F4me\"_<j@x>?="},
        {"?=_\xE9", "=?iso-8859-1?q?=3F=3D=5F=E9?="},
        {std::string("\t\x7F\xE9", 3), "=?iso-8859-1?q?\t\x7F=E9?="},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncodeHeaderWordQ(c.text, "iso-8859-1"), c.expected) << c.text;
    }
    EXPECT_EQ(EncodeHeaderWordQ("\xE9", "utf-8"), "=?utf-8?q?=E9?=");
    // Text that came without a label still makes a word that readers take as one.
    EXPECT_EQ(EncodeHeaderWordQ("\xE9", ""), "=?unknown-8bit?q?=E9?=");
    EXPECT_EQ(EncodeHeaderWords("\xE9", "", WordContext::Text, 75), "=?unknown-8bit?q?=E9?=");
}

TEST(HeaderWord, FoldsEveryKindOfLineBreak) {
    struct Case {
        std::string value;
        std::string expected;
    };
    // CR LF is one break, LF CR is two. A break at the end still gets its space, so text appended
    // later continues the field.
    const Case cases[] = {
        {"plain", "plain"},      {"a\r\nBcc: x", "a\r\n Bcc: x"}, {"a\rb", "a\r\n b"},
        {"a\nb", "a\r\n b"},     {"a\n\rb", "a\r\n \r\n b"},      {"a\r\n\r\nb", "a\r\n \r\n b"},
        {"end\r\n", "end\r\n "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FoldLineBreaks(c.value), c.expected);
    }
}

}  // namespace
}  // namespace corvelin
