/*
 * Checks the conversion of mailbox names between UTF-8 and the modified UTF-7 that IMAP sends. A
 * table of known pairs is run in both directions, ill-formed wire names must be refused, and
 * random texts must survive encoding followed by decoding. The table pins the exact wire form,
 * which the random round trip alone could not do.
 */
#include "imap/MailboxName.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

using corvelin::imap::DecodeMailboxName;
using corvelin::imap::EncodeMailboxName;

// A name in both forms. In "Entw&APw-rfe" the ü is U+00FC, the bits 0000000011111100; padded with
// two zero bits they form the groups 0, 15 and 48, which are A, P and w.
struct NameCase {
    const char* name;
    std::string utf8;
    std::string wire;
};

// RFC 3501 §5.1.3, its own example included ("~peter/mail/台北/日本語").
const NameCase ROUND_TRIPS[] = {
    {"Ascii", "Sent", "Sent"},
    {"Ampersand", "Tom & Jerry", "Tom &- Jerry"},
    {"RfcExample", "~peter/mail/\xE5\x8F\xB0\xE5\x8C\x97/\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",
     "~peter/mail/&U,BTFw-/&ZeVnLIqe-"},
    {"Accented",
     "Entw\xC3\xBC"
     "rfe",
     "Entw&APw-rfe"},
    {"SlashInBase64", "\xE2\x80\x9C\xE2\x80\x9D", "&IBwgHQ-"},
    {"AstralPlaneAsSurrogatePair", "\xF0\x9F\x93\xA7", "&2D3c5w-"},
    {"ControlCharacterShifted", "a\tb", "a&AAk-b"},
    {"Empty", "", ""},
};

TEST(MailboxNameTest, EncodesAndDecodesBothWays) {
    for (const NameCase& c : ROUND_TRIPS) {
        EXPECT_EQ(EncodeMailboxName(c.utf8), c.wire) << c.name;
        std::string decoded;
        EXPECT_TRUE(DecodeMailboxName(c.wire, decoded)) << c.name;
        EXPECT_EQ(decoded, c.utf8) << c.name;
    }
}

// Forms RFC 3501 §5.1.3 rules out are not decoded: the name stays as the server sent it.
TEST(MailboxNameTest, IllFormedNamesStayAsSent) {
    const char* const cases[] = {
        "&U,BTFw",    // shift never closed
        "&U/BTFw-",   // "/" is not in the modified alphabet
        "&AGE-",      // printable ASCII ("a") encoded
        "&AAk",       // not closed
        "&AAl-",      // bits left over that are not zero
        "&2D0-",      // a high surrogate alone
        "a\xC3\xA9",  // 8-bit bytes outside a shift
    };
    for (const char* wire : cases) {
        // Starts non-empty to show that a refused name replaces the old contents instead of
        // leaving or extending them.
        std::string decoded = "earlier";
        EXPECT_FALSE(DecodeMailboxName(wire, decoded)) << wire;
        EXPECT_EQ(decoded, wire);
    }
}

TEST(MailboxNameTest, RandomTextsComeBack) {
    // The fixed seed repeats the same texts on each run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 random(27);
    std::uniform_int_distribution<unsigned> pick(0, 0x10FFFF);
    for (int round = 0; round < 200; ++round) {
        std::u32string characters;
        for (int i = 0; i < 8; ++i) {
            // Even rounds draw ASCII, control characters and "&" included; odd rounds keep the
            // drawn value, which is at most 0x10FFFF.
            char32_t c = static_cast<char32_t>(pick(random) % (round % 2 == 0 ? 0x80 : 0x110000));
            // Surrogates are not characters and have no valid UTF-8 form.
            if (c >= 0xD800 && c <= 0xDFFF) {
                c = U'x';
            }
            characters.push_back(c);
        }
        std::string utf8;
        for (char32_t c : characters) {
            if (c < 0x80) {
                utf8.push_back(static_cast<char>(c));
            } else if (c < 0x800) {
                utf8.push_back(static_cast<char>(0xC0 | (c >> 6)));
                utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
            } else if (c < 0x10000) {
                utf8.push_back(static_cast<char>(0xE0 | (c >> 12)));
                utf8.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
                utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
            } else {
                utf8.push_back(static_cast<char>(0xF0 | (c >> 18)));
                utf8.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
                utf8.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
                utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
            }
        }
        const std::string wire = EncodeMailboxName(utf8);
        // A byte of 0x80 or more fails whether char is signed or not: it is then negative or above
        // 0x7E.
        for (char c : wire) {
            ASSERT_TRUE(c >= 0x20 && c <= 0x7E) << wire;
        }
        std::string back;
        ASSERT_TRUE(DecodeMailboxName(wire, back)) << wire;
        EXPECT_EQ(back, utf8);
    }
}

}  // namespace
