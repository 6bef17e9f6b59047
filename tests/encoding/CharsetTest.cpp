#include "encoding/Charset.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/CodePage.h"

namespace corvelin {
namespace {

using namespace std::string_literals;

struct PageCase {
    const char* name;
    UINT codePage;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PageCase. The quotes make an empty name or a trailing space visible in a failure message.
void PrintTo(const PageCase& c, std::ostream* os) {
    *os << '"' << c.name << '"';
}

std::u16string Decoded(std::string_view bytes, std::string_view charset) {
    std::u16string text;
    EXPECT_TRUE(CharsetDecode(bytes, charset, text));
    return text;
}

class CharsetToCodePageTest : public testing::TestWithParam<PageCase> {};

TEST_P(CharsetToCodePageTest, MapsName) {
    EXPECT_EQ(CharsetToCodePage(GetParam().name), GetParam().codePage);
}

// A page that a name maps to and that cannot be converted would leave its text unreadable.
TEST_P(CharsetToCodePageTest, PageHasAConverter) {
    EXPECT_TRUE(IsCodePageSupported(GetParam().codePage));
}

// GoogleTest takes only letters, digits and underscores in a test name and refuses duplicates.
// Other characters become "_" and the row index keeps similar names apart: "utf-8 " at index 7
// gives "utf_8__7".
std::string PageCaseName(const testing::TestParamInfo<PageCase>& p) {
    std::string name;
    for (const char c : std::string(p.param.name)) {
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    // The empty name gets no index, so each table can hold one such row at most.
    return name.empty() ? "Empty" : name + "_" + std::to_string(p.index);
}

// Every row of the table, then case, the KOI8 prefix and the fall-back to US-ASCII.
INSTANTIATE_TEST_SUITE_P(
    Table, CharsetToCodePageTest,
    testing::Values(PageCase{"utf-8", 65001}, PageCase{"utf-7", 65000}, PageCase{"big5", 950},
                    PageCase{"csISO2022JP", 50221}, PageCase{"euc-kr", 51949},
                    PageCase{"gb2312", 936}, PageCase{"hz-gb-2312", 52936}, PageCase{"ibm852", 852},
                    PageCase{"ibm866", 866}, PageCase{"irv", 20105}, PageCase{"iso-2022-jp", 50220},
                    PageCase{"iso-2022-kr", 50225}, PageCase{"iso-8859-1", 1252},
                    PageCase{"iso-8859-2", 28592}, PageCase{"iso-8859-3", 28593},
                    PageCase{"iso-8859-4", 28594}, PageCase{"iso-8859-5", 28595},
                    PageCase{"iso-8859-6", 28596}, PageCase{"iso-8859-7", 28597},
                    PageCase{"iso-8859-8", 28598}, PageCase{"windows-874", 874},
                    PageCase{"windows-1250", 1250}, PageCase{"windows-1251", 1251},
                    PageCase{"windows-1252", 1252}, PageCase{"windows-1253", 1253},
                    PageCase{"windows-1254", 1254}, PageCase{"windows-1255", 1255},
                    PageCase{"windows-1256", 1256}, PageCase{"windows-1257", 1257},
                    PageCase{"windows-1258", 1258}),
    PageCaseName);

INSTANTIATE_TEST_SUITE_P(Rules, CharsetToCodePageTest,
                         testing::Values(PageCase{"UTF-8", 65001}, PageCase{"WiNdOwS-1251", 1251},
                                         PageCase{"CSISO2022JP", 50221}, PageCase{"koi8-r", 20866},
                                         PageCase{"KOI8-U", 20866}, PageCase{"koi8", 20866},
                                         PageCase{"koi", 20127}, PageCase{"utf-8 ", 20127},
                                         PageCase{"\"utf-8\"", 20127}, PageCase{"x-unknown", 20127},
                                         PageCase{"", 20127}),
                         PageCaseName);

// Names mail uses beyond the table: without them their text would read as US-ASCII.
INSTANTIATE_TEST_SUITE_P(More, CharsetToCodePageTest,
                         testing::Values(PageCase{"Shift_JIS", 932}, PageCase{"iso-8859-15", 28605},
                                         PageCase{"EUC-JP", 51932}, PageCase{"gb18030", 54936},
                                         PageCase{"us-ascii", 20127},
                                         PageCase{"ks_c_5601-1987", 949}),
                         PageCaseName);

TEST(CharsetDecode, ConvertsByTheNamedPage) {
    EXPECT_EQ(Decoded("\xC3\xA9", "UTF-8"), u"\u00E9");
    EXPECT_EQ(Decoded("\xCF\xF0\xE8", "Windows-1251"), u"\u041F\u0440\u0438");
    EXPECT_EQ(Decoded("\xF0\xD2", "koi8-u"), u"\u041F\u0440");  // read as KOI8-R
    EXPECT_EQ(Decoded("caf\xE9", "iso-8859-1"), u"caf\u00E9");
    EXPECT_EQ(Decoded("\x80", "iso-8859-1"), u"\u20AC");  // page 1252, not ISO 8859-1
    EXPECT_EQ(Decoded("", "utf-8"), u"");
}

TEST(CharsetDecode, UnlistedAndQuotedNamesReadAsAscii) {
    EXPECT_EQ(Decoded("ab\xC3\xA9", "\"utf-8\""), u"ab\uFFFD\uFFFD");
    EXPECT_EQ(Decoded("ab\xE9", "x-unknown"), u"ab\uFFFD");
}

TEST(CharsetDecode, MalformedBytesBecomeReplacementCharacters) {
    EXPECT_EQ(Decoded("a\xC3(\xFF", "utf-8"), u"a\uFFFD(\uFFFD");
}

TEST(CharsetDecode, ZeroBytesAreCharactersLikeAnyOther) {
    EXPECT_EQ(Decoded("a\0b"s, "utf-8"), u"a\0b"s);
}

// The pages the C library lacks or knows under another name: HZ is read and written here over
// GB 2312 (RFC 1843), the other two by their iconv names.
TEST(CharsetDecode, SevenBitPagesOfTheTable) {
    const struct {
        const char* charset;
        std::string bytes;
        std::u16string text;
    } cases[] = {
        {"hz-gb-2312", "a~{VPND~}b~~c", u"a\u4E2D\u6587b~c"},
        {"hz-gb-2312", "~{VP\nx", u"\u4E2D\nx"},
        {"hz-gb-2312", "~{VP\xE9~}\xE9", u"\u4E2D\uFFFD\uFFFD"},
        {"hz-gb-2312", "one~\ntwo", u"onetwo"},
        {"hz-gb-2312", "~{VP", u"\u4E2D"},
        {"csISO2022JP", "\x1B$B$\"\x1B(B!", u"\u3042!"},
        {"irv", "abc~", u"abc~"},
    };
    for (const auto& c : cases) {
        std::u16string text;
        EXPECT_TRUE(CharsetDecode(c.bytes, c.charset, text)) << c.charset;
        EXPECT_EQ(text, c.text) << c.charset << " " << c.bytes;
    }
}

TEST(CharsetDecode, HzWritesClosedRunsAndDoubledTildes) {
    std::string bytes;
    bool usedDefault = false;
    ASSERT_TRUE(EncodeCodePage(52936, u"a\u4E2D\u6587~b\u4E2D", bytes, '?', usedDefault));
    EXPECT_EQ(bytes, "a~{VPND~}~~b~{VP~}");
    EXPECT_FALSE(usedDefault);
}

}  // namespace
}  // namespace corvelin
