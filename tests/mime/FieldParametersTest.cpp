/*
 * Checks how parameters are read from the value of a header field, from the plain lookup up to the
 * file name of an attachment. ExtractParameter finds one parameter and takes off its quotes;
 * DecodeParameter also joins numbered sections and decodes percent-encoded bytes and encoded
 * words. AttachmentFileName chooses between two fields and reduces the result to a bare name,
 * while FieldToken and GetContentCharset read the leading value and the charset of a whole header.
 * Decoded bytes stay in the charset they were sent in, so expected values are written as raw
 * bytes.
 */
#include "mime/FieldParameters.h"

#include <gtest/gtest.h>

#include <string>

namespace corvelin {
namespace {

// Shared by the two parameterized suites below, which differ only in the function they call.
struct ParameterCase {
    const char* name;
    // The field's value without its name and colon. Text before the first ";" is the value itself
    // and is not searched for parameters.
    const char* field;
    const char* parameter;
    // An empty string stands both for a missing parameter and for one with an empty value; the
    // functions do not tell these apart.
    const char* expected;
};

void PrintTo(const ParameterCase& c, std::ostream* os) {
    *os << c.name;
}

class ExtractParameterTest : public testing::TestWithParam<ParameterCase> {};

// Checks the lookup alone: it removes quotes and their escapes, but sections and encodings are
// left to DecodeParameter.
TEST_P(ExtractParameterTest, ReadsTheValue) {
    EXPECT_EQ(ExtractParameter(GetParam().field, GetParam().parameter), GetParam().expected);
}

// Quoted text must be skipped as a unit during the search: in a="1;name=no"; name=yes the first
// "name" lies inside a's value, so the result is "yes". Within quotes a backslash escapes only a
// quote or another backslash, which is why C:\temp\a.txt keeps its own.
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

// A separate fixture class, because GoogleTest runs every TEST_P of a class with all of that
// class's rows, and these rows need the other function.
class DecodeParameterTest : public testing::TestWithParam<ParameterCase> {};

TEST_P(DecodeParameterTest, JoinsAndDecodesTheValue) {
    EXPECT_EQ(DecodeParameter(GetParam().field, GetParam().parameter), GetParam().expected);
}

// Both extended and sectioned forms win over a plain parameter, wherever they stand in the field.
// A "%" without two hex digits after it stays: 100%25%zz%4 gives "100%" from 100%25, then "%zz"
// and "%4" unchanged. Sections count up from 0 and end at the first missing number, so 0 and 2
// give only section 0, and a lone section 1 is passed over for the plain value.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeParameterTest,
    testing::Values(
        // RFC 2231 §4: charset, language and percent-encoded bytes.
        ParameterCase{"Extended", "attachment; filename*=utf-8''caf%C3%A9%20b.txt", "filename",
                      "caf\xC3\xA9 b.txt"},
        ParameterCase{"ExtendedWithLanguage", "x; filename*=iso-8859-1'fr'%E9t%e9", "filename",
                      "\xE9t\xE9"},
        ParameterCase{"ExtendedBeforePlain", "x; filename=old.txt; filename*=utf-8''new.txt",
                      "filename", "new.txt"},
        ParameterCase{"StrayPercentKept", "x; filename*=utf-8''100%25%zz%4", "filename",
                      "100%%zz%4"},
        // RFC 2231 §3: sections joined in number order, encoded or not.
        ParameterCase{"Sections",
                      "x; filename*1*=%C3%A9.txt; filename*0*=utf-8''caf; filename*2=\" (2)\"",
                      "filename", "caf\xC3\xA9.txt (2)"},
        ParameterCase{"PlainSections", "x; name*0=\"long \"; name*1=name.pdf", "name",
                      "long name.pdf"},
        ParameterCase{"SectionsStopAtAGap", "x; name*0=a; name*2=c", "name", "a"},
        ParameterCase{"SectionsNeedTheFirst", "x; name*1=b; name=plain", "name", "plain"},
        // Encoded words inside the quotes of an older reader's parameter.
        ParameterCase{"EncodedWords", "x; name=\"=?utf-8?q?caf=C3=A9?= =?utf-8?b?LnR4dA==?=\"",
                      "name", "caf\xC3\xA9.txt"},
        ParameterCase{"OtherNameIgnored", "x; filename*=utf-8''a; name=b", "name", "b"},
        ParameterCase{"Missing", "x; charset=a", "name", ""}),
    [](const testing::TestParamInfo<ParameterCase>& p) { return p.param.name; });

// RFC 2183 §2.3: Content-Disposition's filename before Content-Type's name; then only the last
// path component, without zero bytes.
TEST(AttachmentFileName, TakesTheFileNameFirstAndItsLastComponent) {
    struct Case {
        const char* disposition;
        const char* contentType;
        std::string expected;
    };
    // A filename in Content-Type also comes before its name, as the third row shows. Decoding
    // comes before the path is cut: %2Ftmp%2Fx%00y.sh becomes /tmp/x, a zero byte and y.sh, then
    // loses its directories and the zero byte to give "xy.sh". Only "/" separates components, so
    // the name with backslashes comes back whole.
    const Case cases[] = {
        {"attachment; filename=\"Q1 report.pdf\"", "application/pdf; name=Q1", "Q1 report.pdf"},
        {"attachment; filename*=utf-8''%C3%A9.pdf", "x/y; name=\"old.pdf\"", "\xC3\xA9.pdf"},
        {"attachment", "x/y; name*=utf-8''n%C3%A9; filename=f.txt", "f.txt"},
        {"", "x/y; name*=utf-8''n%C3%A9", "n\xC3\xA9"},
        {"", "x/y; name=\"=?utf-8?q?a_b?=\"", "a b"},
        {"attachment; filename=\"../../etc/passwd\"", "", "passwd"},
        {"attachment; filename*=utf-8''%2Ftmp%2Fx%00y.sh", "", "xy.sh"},
        {"attachment; filename=\"C:\\dir\\a.txt\"", "", "C:\\dir\\a.txt"},
        {"inline", "text/plain", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AttachmentFileName(c.disposition, c.contentType), c.expected) << c.disposition;
    }
    // The charset comes with the name: the extended value's, or the first encoded word's.
    std::string charset;
    // The charset is handed out as it was spelled in the field, so code that compares it must
    // ignore case.
    AttachmentFileName("attachment; filename*=ISO-8859-1'de'%E9.txt", "x/y; name=a", &charset);
    EXPECT_EQ(charset, "ISO-8859-1");
    AttachmentFileName("", "x/y; name=\"=?koi8-r?b?8g==?=\"", &charset);
    EXPECT_EQ(charset, "koi8-r");
    // The string still holds "koi8-r" from the call before, so this also checks that a plain name
    // clears it and leaves no old charset behind.
    AttachmentFileName("attachment; filename=plain.txt", "", &charset);
    EXPECT_EQ(charset, "");
}

// The value is cut at the first ";" and then trimmed on both sides, so " text/html ; charset=x"
// gives "text/html". Nothing before the ";" gives an empty string.
TEST(FieldToken, IsTheValueBeforeItsParameters) {
    EXPECT_EQ(FieldToken(" text/html ; charset=x"), "text/html");
    EXPECT_EQ(FieldToken("base64"), "base64");
    EXPECT_EQ(FieldToken("  ;x=y"), "");
    EXPECT_EQ(FieldToken(""), "");
}

// The charset of a header is that of its first Content-Type field that names one; words
// elsewhere, other fields' parameters and quotes do not count.
TEST(ContentCharset, ComesFromTheFirstContentTypeThatHasOne) {
    // A Content-Type without a charset does not end the search: the multipart row goes on to the
    // second field and gives "a". A blank line does end it, so charset=body-word is not seen. An
    // empty result means that no charset was named.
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
