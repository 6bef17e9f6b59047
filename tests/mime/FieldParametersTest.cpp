/*
 * Checks how a structured header field is taken apart: ExtractParameter reads one named parameter,
 * FieldToken the value in front of the parameters, and GetContentCharset finds the charset within
 * a whole header block. The parameter cases are a table run through one parameterized test, while
 * the other two functions loop over their inputs in plain tests. In all three, an empty result
 * stands for nothing found.
 */
#include "mime/FieldParameters.h"

#include <gtest/gtest.h>

#include <string>

namespace corvelin {
namespace {

struct ParameterCase {
    const char* name;
    const char* field;
    const char* parameter;
    const char* expected;
};

// Makes GoogleTest name the case in its output; the struct has no stream operator, so its raw
// bytes would be printed otherwise.
void PrintTo(const ParameterCase& c, std::ostream* os) {
    *os << c.name;
}

class ExtractParameterTest : public testing::TestWithParam<ParameterCase> {};

TEST_P(ExtractParameterTest, ReadsTheValue) {
    EXPECT_EQ(ExtractParameter(GetParam().field, GetParam().parameter), GetParam().expected);
}

// A backslash is dropped only before a quote or another backslash: a\\b in the field gives a\b,
// but C:\temp\a.txt stays whole. The search begins after the first ";", so the field "name=x" has
// no parameter called name. A missing parameter and one with an empty value both give "", so
// callers cannot tell them apart. The lambda at the end turns the case names into test names, so
// they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExtractParameterTest,
    testing::Values(
        ParameterCase{"Plain", "text/plain; charset=utf-8", "charset", "utf-8"},
        // Names compare without regard to case (RFC 2045 §5.1).
        ParameterCase{"UpperCaseName", "text/plain; CHARSET=utf-8", "charset", "utf-8"},
        ParameterCase{"CapitalB", "multipart/mixed; Boundary=abc", "boundary", "abc"},
        ParameterCase{"MixedCaseFileName", "attachment; FileName=a.pdf", "filename", "a.pdf"},
        // Unquoted values end at ";" or white space.
        ParameterCase{"UnquotedEndsAtSemicolon", "multipart/mixed; boundary=abc; x=y", "boundary",
                      "abc"},
        ParameterCase{"UnquotedEndsAtSpace", "multipart/mixed; boundary=abc x", "boundary", "abc"},
        ParameterCase{"SpacesAroundEquals", "text/plain; charset = utf-8 ;", "charset", "utf-8"},
        // Quoted values run to their closing quote.
        ParameterCase{"Quoted", "text/plain; charset=\"utf-8\"", "charset", "utf-8"},
        ParameterCase{"QuotedWithSemicolonAndSpaces", "x/y; name=\"a; b c.txt\"; z=1", "name",
                      "a; b c.txt"},
        ParameterCase{"EscapedQuote", "x/y; name=\"say \\\"hi\\\".txt\"", "name", "say \"hi\".txt"},
        ParameterCase{"EscapedBackslash", "x/y; name=\"a\\\\b\"", "name", "a\\b"},
        ParameterCase{"OtherBackslashKept", "x/y; name=\"C:\\temp\\a.txt\"", "name",
                      "C:\\temp\\a.txt"},
        ParameterCase{"UnclosedQuote", "x/y; name=\"open; still", "name", "open; still"},
        ParameterCase{"QuotedSemicolonHidesNext", "x/y; a=\"1;name=no\"; name=yes", "name", "yes"},
        // Whole names only: "name" is not found inside "filename".
        ParameterCase{"NameNotInsideFileName", "attachment; filename=a.pdf", "name", ""},
        ParameterCase{"NameAfterFileName", "x/y; filename=f; name=n", "name", "n"},
        ParameterCase{"FirstOfTwo", "x/y; name=one; name=two", "name", "one"},
        ParameterCase{"TypeIsNoParameter", "name=x", "name", ""},
        ParameterCase{"Missing", "text/plain", "charset", ""},
        ParameterCase{"EmptyValue", "x/y; name=; b=1", "name", ""},
        ParameterCase{"NoEquals", "x/y; name; charset=z", "charset", "z"},
        ParameterCase{"Folded", "multipart/mixed;\r\n\tboundary=\"=_b\"", "boundary", "=_b"}),
    [](const testing::TestParamInfo<ParameterCase>& p) { return p.param.name; });

// White space on both sides of the value is removed, also between it and the ";". With nothing
// before the ";" the token is empty, and x=y is not taken in its place.
TEST(FieldToken, IsTheValueBeforeItsParameters) {
    EXPECT_EQ(FieldToken(" text/html ; charset=x"), "text/html");
    EXPECT_EQ(FieldToken("base64"), "base64");
    EXPECT_EQ(FieldToken("  ;x=y"), "");
    EXPECT_EQ(FieldToken(""), "");
}

// The charset of a header is that of its first Content-Type field that names one; words
// elsewhere, other fields' parameters and quotes do not count.
TEST(ContentCharset, ComesFromTheFirstContentTypeThatHasOne) {
    // In the fourth header the first Content-Type has only a boundary, so the search moves on to
    // the second and gives "a". In the fifth, the blank line ends the header before the word in
    // the body.
    const std::pair<const char*, const char*> cases[] = {
        {"Content-Type: text/plain; charset=\"utf-8\"\r\n", "utf-8"},
        {"Content-Type: text/plain; CHARSET=KOI8-R\r\n", "KOI8-R"},
        {"X-Note: charset=nope\r\nContent-Type: text/plain; charset=us-ascii\r\n", "us-ascii"},
        {"Content-Type: multipart/mixed; boundary=b\r\nContent-Type: text/plain; charset=a\r\n",
         "a"},
        {"Content-Type: text/plain\r\n\r\ncharset=body-word\r\n", ""},
        {"Content-Disposition: inline; charset=wrong\r\n", ""},
        {"", ""},
    };
    for (const auto& [header, charset] : cases) {
        EXPECT_EQ(GetContentCharset(header), charset) << header;
    }
}

}  // namespace
}  // namespace corvelin
