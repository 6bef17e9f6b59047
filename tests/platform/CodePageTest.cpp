/*
 * Converts texts between bytes and UTF-16 in both directions and compares the results with
 * literals, or with a model that works unit by unit. The early tests reach the two exported
 * functions through Decode and Encode, which name a code page on each call. The later ones use the
 * corvelin helpers, which take the page from the calling thread, so a test that needs UTF-8 there
 * sets it first and the fixture puts 1252 back. The randomized tests at the end build an input
 * together with its expected result, to exercise the edges of the conversion loops.
 */
#include "platform/CodePage.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <thread>

#include "platform/Bstr.h"
#include "platform/Cp1252.h"
#include "platform/LastError.h"

namespace {

// Asks for the size with no buffer, then converts into exactly that many units; the second call
// must report the same count. A call that fails returns 0, so the result is then an empty string.
// The length is passed explicitly, so zeros inside the bytes are converted like other characters
// and no terminator is added.
std::u16string Decode(UINT codePage, const std::string& bytes, DWORD flags = 0) {
    const int srcBytes = static_cast<int>(bytes.size());
    const int needed = MultiByteToWideChar(codePage, flags, bytes.data(), srcBytes, nullptr, 0);
    std::u16string wide(static_cast<std::size_t>(needed), u'\0');
    if (needed > 0) {
        EXPECT_EQ(MultiByteToWideChar(codePage, flags, bytes.data(), srcBytes, wide.data(), needed),
                  needed);
    }
    return wide;
}

// Works like Decode in the other direction. Both calls receive usedDefault, so the caller sees
// what the converting call stored whenever there was something to convert. A null defaultChar
// leaves the choice to the page, which the tests expect to be '?'.
std::string Encode(UINT codePage, const std::u16string& wide, BOOL* usedDefault = nullptr,
                   const char* defaultChar = nullptr) {
    const int srcChars = static_cast<int>(wide.size());
    const int needed = WideCharToMultiByte(codePage, 0, wide.data(), srcChars, nullptr, 0,
                                           defaultChar, usedDefault);
    std::string bytes(static_cast<std::size_t>(needed), '\0');
    if (needed > 0) {
        EXPECT_EQ(WideCharToMultiByte(codePage, 0, wide.data(), srcChars, bytes.data(), needed,
                                      defaultChar, usedDefault),
                  needed);
    }
    return bytes;
}

// Restores the thread's page after a test that changes it.
class CodePageTest : public ::testing::Test {
protected:
    // Runs even when an ASSERT ends the test early, so a UTF-8 setting cannot leak into later
    // tests that rely on 1252 without setting it.
    void TearDown() override { corvelin::SetThreadCodePage(1252); }
};

// --- Windows Latin-1 by table

TEST_F(CodePageTest, Cp1252RoundTripsEveryByte) {
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all.push_back(static_cast<char>(b));
    }
    const std::u16string wide = Decode(1252, all);
    ASSERT_EQ(wide.size(), 256u);
    EXPECT_EQ(wide[0x80], u'\u20AC');
    EXPECT_EQ(wide[0x9F], u'\u0178');
    EXPECT_EQ(wide[0xE9], u'\u00E9');
    // These five bytes have no character of their own in the page and map to the control character
    // of the same number. That one-to-one mapping is what lets all 256 bytes come back unchanged
    // below.
    for (int b : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) {
        EXPECT_EQ(wide[static_cast<std::size_t>(b)], static_cast<char16_t>(b));
    }
    // Starts as TRUE so that the check for false proves the call cleared it.
    BOOL usedDefault = TRUE;
    EXPECT_EQ(Encode(1252, wide, &usedDefault), all);
    EXPECT_FALSE(usedDefault);
}

TEST_F(CodePageTest, Cp1252WritesDefaultForCharactersItLacks) {
    BOOL usedDefault = FALSE;
    // U+0080 has no byte (0x80 is the euro sign); a surrogate pair is one character.
    EXPECT_EQ(Encode(1252, u"a\u0080\u4E2D\U0001F600b", &usedDefault), "a???b");
    EXPECT_TRUE(usedDefault);
    // A caller's default character replaces '?', and a high surrogate with nothing after it counts
    // as one character. The null usedDefault is accepted here.
    EXPECT_EQ(Encode(1252, u"\u20AC\xD800", nullptr, "#"), "\x80#");
}

// --- UTF-8 by our own loop

TEST_F(CodePageTest, Utf8DecodeReplacesEachMalformedSubsequence) {
    // One U+FFFD stands for the longest start of a sequence that could still have become valid. E2
    // 82 is such a start, so it gives one mark. E0 80 is not, because E0 needs A0 to BF next: E0,
    // 80 and AF then give one mark each, three in all. The same rule gives three for ED A0 80 and
    // four for F4 90 80 80.
    const struct {
        const char* name;
        std::string bytes;
        std::u16string expected;
    } cases[] = {
        {"two-byte", "\xC3\xA9", u"\u00E9"},
        {"three-byte", "\xE2\x82\xAC", u"\u20AC"},
        {"four-byte", "\xF0\x9F\x98\x80", u"\U0001F600"},
        {"highest", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        {"stray continuation", "a\x80z", u"a\uFFFDz"},
        {"overlong two-byte", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"overlong three-byte", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"truncated then ASCII",
         "\xE2\x82"
         "A",
         u"\uFFFDA"},
        {"truncated at end", "ok\xF0\x9F\x98", u"ok\uFFFD"},
        {"invalid lead", "\xFF\xFE", u"\uFFFD\uFFFD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Decode(CP_UTF8, c.bytes), c.expected) << c.name;
    }
}

TEST_F(CodePageTest, Utf8EncodeReplacesUnpairedSurrogates) {
    EXPECT_EQ(Encode(CP_UTF8, u"\u00E9\U0001F600"), "\xC3\xA9\xF0\x9F\x98\x80");
    // A high half alone, a low half alone, the two in the wrong order, and a high half before a
    // letter. In each the first unit is unpaired, so checking the first three output bytes is
    // enough.
    const std::u16string lone[] = {u"\xD83D", u"\xDE00", u"\xDE00\xD83D", u"\xD83Dx"};
    for (const std::u16string& text : lone) {
        BOOL usedDefault = FALSE;
        EXPECT_EQ(Encode(CP_UTF8, text, &usedDefault).substr(0, 3), "\xEF\xBF\xBD");
        EXPECT_TRUE(usedDefault);
    }
    // Cleared first so that an error left by an earlier call cannot satisfy the check. The strict
    // flag makes even the size query fail.
    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, u"a\xD800", 2, nullptr, 0, nullptr,
                                  nullptr),
              0);
    EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
}

// --- Other pages through iconv

TEST_F(CodePageTest, IconvPagesConvertBothWays) {
    // Each row is checked both ways, so its bytes must be exactly the form the encoder writes. For
    // 50220 that includes the closing escape \x1B(B, which has to appear although no ASCII text
    // follows. For 1258 the two bytes EA F2 become the single unit U+1EC7, and encoding must split
    // it into the same two again.
    const struct {
        UINT codePage;
        std::string bytes;
        std::u16string wide;
    } cases[] = {
        {28591, "\xE9\x80", u"\u00E9\u0080"},
        {28592, "\xB1", u"\u0105"},
        {28605, "\xA4", u"\u20AC"},
        {20127, "Az", u"Az"},
        {1250, "\x8A", u"\u0160"},
        {1251, "\xC0", u"\u0410"},
        {20866, "\xC1", u"\u0430"},
        {932, "\x82\xA0", u"\u3042"},
        {936, "\xD6\xD0", u"\u4E2D"},
        {949, "\xB0\xA1", u"\uAC00"},
        {950, "\xA4\xA4", u"\u4E2D"},
        {51932, "\xA4\xA2", u"\u3042"},
        {50220, "\x1B$B$\"\x1B(B", u"\u3042"},
        // 1255 and 1258 hold a base letter back until they know that no combining mark follows
        // it; the conversion's final flush gives it.
        {1258, "Vi\xEA\xF2t Nam", u"Vi\u1EC7t Nam"},
        {1258, "a", u"a"},
        {1258, "\xEA\xF2", u"\u1EC7"},
        {1255, "\xF9\xEC\xE5\xED", u"\u05E9\u05DC\u05D5\u05DD"},
        {20105, "a~", u"a~"},
        {50221, "\x1B$B$\"\x1B(B", u"\u3042"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Decode(c.codePage, c.bytes), c.wide) << c.codePage << " " << c.bytes;
        EXPECT_EQ(Encode(c.codePage, c.wide), c.bytes) << c.codePage << " " << c.bytes;
    }
}

TEST_F(CodePageTest, IconvPagesReplaceWhatTheyCannotConvert) {
    BOOL usedDefault = FALSE;
    EXPECT_EQ(Encode(28591, u"a\u4E2D\xDC00z", &usedDefault), "a??z");
    EXPECT_TRUE(usedDefault);
    // The default character goes out in ASCII state, after the escape back from JIS.
    EXPECT_EQ(Encode(50220, u"\u3042\u00E9", nullptr, "*"), "\x1B$B$\"\x1B(B*");
    EXPECT_EQ(Encode(932, u"\xD800"), "?");
    // A byte outside the page and a lead byte cut off by the end of the input each become one
    // U+FFFD; the second must not be dropped silently.
    EXPECT_EQ(Decode(20127, "a\x80"), u"a\uFFFD");
    EXPECT_EQ(Decode(932, "a\x82"), u"a\uFFFD");
}

TEST_F(CodePageTest, IconvConvertsInputLongerThanOneChunk) {
    // Three bytes per round give 15000 bytes and 10000 units. Because the pattern is three bytes
    // long, a cut at a power of two falls inside or beside a character: 4096 is 3 * 1365 + 1,
    // which separates \x82 from \xA0.
    std::string bytes;
    for (int i = 0; i < 5000; ++i) {
        bytes += "\x82\xA0x";
    }
    const std::u16string wide = Decode(932, bytes);
    ASSERT_EQ(wide.size(), 10000u);
    EXPECT_EQ(wide.substr(9998), u"\u3042x");
    EXPECT_EQ(Encode(932, wide), bytes);
}

// --- The exported functions' contract

TEST_F(CodePageTest, ZeroTerminatedSourceCountsTheTerminator) {
    // Filled with ones, so the zero compared below must have been written by the call. A count of
    // -1 includes the terminator, hence 3 for "ab".
    OLECHAR wide[4] = {1, 1, 1, 1};
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "ab", -1, wide, 4), 3);
    EXPECT_EQ(std::u16string(wide, 3), std::u16string(u"ab\0", 3));
    char narrow[4] = {1, 1, 1, 1};
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"\u00E9", -1, narrow, 4, nullptr, nullptr), 2);
    EXPECT_EQ(std::string(narrow, 2), std::string("\xE9\0", 2));
}

TEST_F(CodePageTest, FailuresSetTheLastError) {
    OLECHAR one[1];
    // A source count of 0 is an error rather than an empty success. The buffer case offers room
    // for one unit where two are needed, and the strict case fails although it only asks for a
    // size.
    const struct {
        const char* name;
        UINT codePage;
        DWORD flags;
        const char* src;
        int srcBytes;
        OLECHAR* dst;
        int dstChars;
        DWORD error;
    } cases[] = {
        {"null source", 1252, 0, nullptr, 1, nullptr, 0, ERROR_INVALID_PARAMETER},
        {"empty source", 1252, 0, "x", 0, nullptr, 0, ERROR_INVALID_PARAMETER},
        {"count below -1", 1252, 0, "x", -2, nullptr, 0, ERROR_INVALID_PARAMETER},
        {"no buffer for a size", 1252, 0, "x", 1, nullptr, 1, ERROR_INVALID_PARAMETER},
        {"unknown page", 12345, 0, "x", 1, nullptr, 0, ERROR_INVALID_PARAMETER},
        {"buffer too small", 1252, 0, "xy", 2, one, 1, ERROR_INSUFFICIENT_BUFFER},
        {"strict UTF-8", CP_UTF8, MB_ERR_INVALID_CHARS, "\xC3", 1, nullptr, 0,
         ERROR_NO_UNICODE_TRANSLATION},
    };
    for (const auto& c : cases) {
        SetLastError(0);
        EXPECT_EQ(MultiByteToWideChar(c.codePage, c.flags, c.src, c.srcBytes, c.dst, c.dstChars), 0)
            << c.name;
        EXPECT_EQ(GetLastError(), c.error) << c.name;
    }
    char small[1];
    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(1252, 0, u"xy", 2, small, 1, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

// --- The thread's ANSI code page and the boundary helpers

TEST_F(CodePageTest, ThreadPageDrivesTheBoundaryHelpers) {
    EXPECT_EQ(GetACP(), 1252u);
    EXPECT_EQ(corvelin::ToWide("\xE9"), u"\u00E9");
    ASSERT_TRUE(corvelin::SetThreadCodePage(CP_UTF8));
    EXPECT_EQ(GetACP(), 65001u);
    EXPECT_EQ(corvelin::ToWide("\xC3\xA9"), u"\u00E9");
    EXPECT_EQ(corvelin::ToNarrow(u"\u20AC"), "\xE2\x82\xAC");

    // The page belongs to the thread: a new one starts with 1252 while this one is on UTF-8. The
    // join comes before the read, so the value is complete.
    UINT otherThreadPage = 0;
    std::thread other([&] { otherThreadPage = GetACP(); });
    other.join();
    EXPECT_EQ(otherThreadPage, 1252u);

    // A refused page leaves the current one in force, as the GetACP check after these calls shows.
    EXPECT_FALSE(corvelin::SetThreadCodePage(12345));
    EXPECT_FALSE(corvelin::SetThreadCodePage(CP_ACP));
    EXPECT_FALSE(corvelin::SetThreadCodePage(1200));
    EXPECT_EQ(GetACP(), 65001u);
    ASSERT_TRUE(corvelin::SetThreadCodePage(28592));
    EXPECT_EQ(corvelin::ToNarrow(u"\u0105"), "\xB1");
}

TEST_F(CodePageTest, BstrHelpersKeepEmbeddedZerosAndTreatNullAsEmpty) {
    // The explicit length keeps the zero and the byte after it; built from the literal alone, the
    // string would end at "a".
    const std::string text("a\0\xE9", 3);
    BSTR bstr = corvelin::ToBstr(text);
    ASSERT_NE(bstr, nullptr);
    EXPECT_EQ(SysStringLen(bstr), 3u);
    EXPECT_EQ(corvelin::BstrToNarrow(bstr), text);
    // BstrToNarrow goes by the stored length and returns all three characters, while ToNarrow
    // stops at the first zero.
    EXPECT_EQ(corvelin::ToNarrow(bstr), "a");
    SysFreeString(bstr);

    BSTR empty = corvelin::ToBstr("");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(SysStringLen(empty), 0u);
    SysFreeString(empty);
    EXPECT_EQ(corvelin::BstrToNarrow(nullptr), "");
    EXPECT_EQ(corvelin::ToNarrow(nullptr), "");
}

// --- Block edges of the conversion loops (blocks of sixteen units, pieces of 4096)

// The UTF-16 of a BSTR, which must end in a zero character; the BSTR is freed.
std::u16string FromBstr(BSTR text) {
    // An ASSERT cannot be used in a function that returns a value, so a null is reported here and
    // then handled by returning an empty text.
    EXPECT_NE(text, nullptr);
    if (text == nullptr) {
        return {};
    }
    const std::u16string wide(text, SysStringLen(text));
    EXPECT_EQ(text[wide.size()], u'\0');
    SysFreeString(text);
    return wide;
}

// A text built from pieces whose conversions are known one by one, with ASCII runs of every
// length between them, so that each piece stands at every place of a block and across its end.
struct CUtf8Text {
    std::string bytes;
    std::u16string wide;
    std::string back;  // UTF-8 of wide: the bytes, with U+FFFD for the malformed pieces
};

CUtf8Text RandomUtf8Text(std::mt19937& random) {
    static const struct {
        const char* bytes;
        const char16_t* wide;
        const char* back;
    } PIECES[] = {
        {"\xC3\xA9", u"\u00E9", "\xC3\xA9"},
        {"\xE2\x82\xAC", u"\u20AC", "\xE2\x82\xAC"},
        {"\xF0\x9F\x98\x80", u"\U0001F600", "\xF0\x9F\x98\x80"},
        {"\xFF", u"\uFFFD", "\xEF\xBF\xBD"},
        {"\x80", u"\uFFFD", "\xEF\xBF\xBD"},
        // A truncated sequence, ended by ASCII (a stray continuation byte would complete it).
        {"\xE2\x82z", u"\uFFFDz", "\xEF\xBF\xBDz"},
    };
    CUtf8Text text;
    // Up to eleven pieces, each after 0 to 39 letters, enough to span two whole blocks of sixteen.
    // Zero pieces gives the empty text, which is tested too.
    for (std::size_t n = random() % 12; n > 0; --n) {
        const std::size_t ascii = random() % 40;
        text.bytes.append(ascii, 'a');
        text.wide.append(ascii, u'a');
        text.back.append(ascii, 'a');
        const auto& piece = PIECES[random() % 6];
        text.bytes += piece.bytes;
        text.wide += piece.wide;
        text.back += piece.back;
    }
    return text;
}

TEST_F(CodePageTest, Utf8ConvertsAcrossBlockEdges) {
    ASSERT_TRUE(corvelin::SetThreadCodePage(CP_UTF8));
    // The fixed seed repeats the same texts on every run, so a failure can be reproduced.
    std::mt19937 random(3);
    for (int round = 0; round < 3000; ++round) {
        const CUtf8Text text = RandomUtf8Text(random);
        ASSERT_EQ(FromBstr(corvelin::ToBstr(text.bytes)), text.wide) << text.bytes;
        ASSERT_EQ(corvelin::ToWide(text.bytes), text.wide) << text.bytes;
        ASSERT_EQ(corvelin::WideToNarrow(text.wide), text.back) << text.bytes;
    }
}

// Page 1252 by the rule, one unit at a time: the model for the block loops.
std::string Cp1252ByUnit(std::u16string_view wide) {
    std::string bytes;
    for (std::size_t i = 0; i < wide.size(); ++i) {
        const int byte = corvelin::cp1252::WideToByte(wide[i]);
        bytes += byte >= 0 ? static_cast<char>(byte) : '?';
        const bool pair = wide[i] >= 0xD800 && wide[i] <= 0xDBFF && i + 1 < wide.size() &&
                          wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF;
        // Skips the low half only when the high half could not be written, so D83D DE00 gives one
        // '?', while D83D before a letter gives '?' and then the letter.
        i += byte < 0 && pair ? 1 : 0;
    }
    return bytes;
}

TEST_F(CodePageTest, Cp1252ConvertsAcrossBlockEdges) {
    std::mt19937 random(5);
    static const char16_t UNITS[] = {u'a',   u'\u00E9', u'\u20AC', u'\u0080', u'\u4E2D',
                                     0xD83D, 0xDE00,    u'\u0178', u'\u00FF', u'\u0100'};
    for (int round = 0; round < 3000; ++round) {
        // Even rounds use 0 to 99 units for the block edges; odd rounds use 4080 to 4119, on both
        // sides of the 4096-unit piece.
        const std::size_t length = round % 2 == 0 ? random() % 100 : 4080 + random() % 40;
        // Mostly plain, sometimes a byte 0x80-0x9F or a unit the fast path does not take.
        std::string bytes(length, 'x');
        std::u16string wide(length, u'x');
        for (std::size_t k = 0; k < length; ++k) {
            if (random() % 8 == 0) {
                bytes[k] = static_cast<char>(random());
                wide[k] = UNITS[random() % 10];
            }
        }
        std::u16string expected;
        for (const char c : bytes) {
            // The cast keeps bytes from 0x80 up from turning negative where char is signed.
            expected += corvelin::cp1252::ByteToWide(static_cast<unsigned char>(c));
        }
        const std::u16string converted = FromBstr(corvelin::ToBstr(bytes));
        ASSERT_EQ(converted, expected);
        ASSERT_EQ(corvelin::WideToNarrow(converted), bytes);
        ASSERT_EQ(corvelin::WideToNarrow(wide), Cp1252ByUnit(wide));
    }
}

// A surrogate pair across the end of a 4096-unit piece is still one character.
TEST_F(CodePageTest, PairsAcrossPieceEndsStayWhole) {
    // Index of the high half. At 4094 the pair just fits in the first piece, at 4095 and 8191 its
    // halves fall in different pieces, and at 4096 it opens the second piece.
    for (const std::size_t before : {4094u, 4095u, 4096u, 8191u}) {
        const std::u16string wide = std::u16string(before, u'a') + u"\U0001F600b";
        EXPECT_EQ(corvelin::WideToNarrow(wide), std::string(before, 'a') + "?b") << before;
        ASSERT_TRUE(corvelin::SetThreadCodePage(CP_UTF8));
        EXPECT_EQ(corvelin::WideToNarrow(wide), std::string(before, 'a') +
                                                    "\xF0\x9F\x98\x80"
                                                    "b")
            << before;
        // The next round begins by expecting '?', which needs page 1252 again; the fixture
        // restores it only after the whole test.
        ASSERT_TRUE(corvelin::SetThreadCodePage(1252));
    }
}

}  // namespace
