/*
 * Checks how one attachment name is written for two header fields: as the name parameter of
 * Content-Type and as the filename parameters of Content-Disposition. Each table row holds a name,
 * its charset and both expected texts, and the single parameterized test passes the row to both
 * functions. The texts are compared whole, so quotes, spacing and the place of each section break
 * all count.
 */
#include "message/PartNameParameters.h"

#include <gtest/gtest.h>

#include <string>

namespace corvelin {
namespace {

struct NameCase {
    // Also becomes the suffix of the test's name, so GoogleTest needs it unique in the table and
    // made of letters, digits and underscores only.
    const char* name;
    std::string attachment;
    const char* charset;
    std::string contentType;
    std::string disposition;
};

// GoogleTest finds this overload through the namespace of NameCase, so the two must stay together;
// without it a failure would show the row as raw bytes.
void PrintTo(const NameCase& c, std::ostream* out) {
    *out << c.name;
}

class PartNameParametersTest : public testing::TestWithParam<NameCase> {};

TEST_P(PartNameParametersTest, WritesTheNameAsReadersExpectIt) {
    const NameCase& c = GetParam();
    EXPECT_EQ(ContentTypeNameParameter(c.attachment, c.charset), c.contentType);
    EXPECT_EQ(DispositionFileNameParameters(c.attachment, c.charset), c.disposition);
}

// Twenty Cyrillic letters: 40 bytes, 120 characters percent-encoded.
const std::string CYRILLIC = [] {
    std::string text;
    for (int i = 0; i < 20; ++i) {
        // One whole two-byte character a pass, so a section or encoded word that ended between the
        // bytes would differ from the expected text.
        text += "\xD0\x96";
    }
    return text;
}();

std::string Repeated(const char* piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

// For the Cyrillic name, "filename*0*=utf-8''" takes 19 characters and 9 letters take 54, 73 in
// all; a tenth would make 79. The next section has no charset prefix, so 10 letters fit (12 + 60 =
// 72), and the twentieth goes into a third. In Shift_JIS the byte 0x5C ends a character, though
// alone it reads as a backslash, so it must be neither escaped nor cut off.
INSTANTIATE_TEST_SUITE_P(
    Names, PartNameParametersTest,
    testing::Values(
        // RFC 2045 §5.1: a token goes as it is; a space or a tspecial needs quotes.
        NameCase{"TokenStaysBare", "pic.png", "utf-8", "name=pic.png", "filename=\"pic.png\""},
        NameCase{"SpaceIsQuoted", "Q1 report.pdf", "utf-8", "name=\"Q1 report.pdf\"",
                 "filename=\"Q1 report.pdf\""},
        NameCase{"TspecialIsQuoted", "a(1)=b.txt", "utf-8", "name=\"a(1)=b.txt\"",
                 "filename=\"a(1)=b.txt\""},
        NameCase{"QuoteAndBackslashAreEscaped", "say \"hi\" \\o/", "utf-8",
                 "name=\"say \\\"hi\\\" \\\\o/\"", "filename=\"say \\\"hi\\\" \\\\o/\""},
        NameCase{"EmptyIsQuoted", "", "utf-8", "name=\"\"", "filename=\"\""},
        // RFC 2231 §4 for 8-bit names, RFC 2047 inside the quotes for the older readers.
        NameCase{"EightBitShort", "caf\xC3\xA9 1.txt", "utf-8",
                 "name=\"=?utf-8?q?caf=C3=A9_1=2Etxt?=\"", "filename*=utf-8''caf%C3%A9%201.txt"},
        NameCase{"Latin1", "\xE9t\xE9.pdf", "iso-8859-1", "name=\"=?iso-8859-1?q?=E9t=E9=2Epdf?=\"",
                 "filename*=iso-8859-1''%E9t%E9.pdf"},
        // RFC 2231 §3: sections that each fill a line of 78 characters, whole characters only;
        // encoded words in base64, which holds more of these characters than Q.
        NameCase{"LongNameHasSections", CYRILLIC, "utf-8",
                 "name=\"=?utf-8?b?0JbQltCW0JbQltCW0JbQltCW0JbQltCW0JbQltCW0JbQltCW0JbQlg==?=\"",
                 "filename*0*=utf-8''" + Repeated("%D0%96", 9) +
                     "; filename*1*=" + Repeated("%D0%96", 10) + "; filename*2*=%D0%96"},
        NameCase{"ShiftJisSectionsKeepCharacters", Repeated("\x95\x5C", 30), "shift_jis",
                 "name=\"=?shift_jis?b?lVyVXJVclVyVXJVclVyVXJVclVyVXJVclVyVXJVclVyVXJVclVw=?= "
                 "=?shift_jis?b?lVyVXJVclVyVXJVclVyVXJVclVyVXA==?=\"",
                 "filename*0*=shift_jis''" + Repeated("%95%5C", 8) + "; filename*1*=" +
                     Repeated("%95%5C", 10) + "; filename*2*=" + Repeated("%95%5C", 10) +
                     "; filename*3*=" + Repeated("%95%5C", 2)}),
    [](const testing::TestParamInfo<NameCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace corvelin
