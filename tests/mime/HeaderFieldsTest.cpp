/*
 * Checks the reading of raw header text: where the header ends, which line is a given field, and
 * how its value is trimmed, unfolded and decoded. GetHeaderField gives the finished value,
 * GetRawHeaderField leaves encoded words as they are, and NextHeaderField yields still folded
 * values one by one for UnfoldFieldValue. HasHeaderField tells only whether a field is there. The
 * lookups compare names without regard to case.
 */
#include "mime/HeaderFields.h"

#include <gtest/gtest.h>

#include <string>

namespace corvelin {
namespace {

using namespace std::string_literals;

TEST(HeaderPart, EndsBeforeTheFirstBlankLine) {
    // The line end before the blank line goes with it, so the first case stops at "B: 2"; without
    // a blank line the final CR LF stays. In the mixed case an LF followed by CR LF counts as a
    // blank line too.
    const std::pair<std::string, std::string> cases[] = {
        {"A: 1\r\nB: 2\r\n\r\nbody\r\n\r\nmore", "A: 1\r\nB: 2"},
        {"A: 1\nB: 2\n\nbody", "A: 1\nB: 2"},        // LF-only
        {"A: 1\r\nB: 2\n\r\nbody", "A: 1\r\nB: 2"},  // mixed
        {"A: 1\r\nB: 2\r\n", "A: 1\r\nB: 2\r\n"},    // no blank line: all header
        {"A: 1", "A: 1"},
        {"\r\nbody", ""},  // begins with the blank line
        {"", ""},
    };
    for (const auto& [text, header] : cases) {
        EXPECT_EQ(GetHeaderPart(text), header) << text;
    }
}

struct FieldCase {
    const char* name;
    std::string text;
    const char* field;
    // Counts from 0 among the fields of that name; a negative or too large number gives "".
    int occurrence;
    std::string expected;
};

// Shows the case name on failure instead of the bytes of the struct.
void PrintTo(const FieldCase& c, std::ostream* os) {
    *os << c.name;
}

class HeaderFieldTest : public testing::TestWithParam<FieldCase> {};

TEST_P(HeaderFieldTest, ReadsTheValue) {
    const FieldCase& c = GetParam();
    EXPECT_EQ(GetHeaderField(c.text, c.field, c.occurrence), c.expected);
}

// Three spellings of To stand in the header and a fourth behind the blank line, so occurrence 2 is
// "third" and occurrence 3 is empty.
const char* const REPEATED = "To: first\r\nCc: x\r\nTO: second\r\nto:third\r\n\r\nTo: body\r\n";

// In FoldedTwice only the line breaks go, so the two spaces before c remain and the value is "a b
// c". In EncodedWords the Q word ends in C3 A9 and the base64 word w6k= is C3 A9 as well; the
// space between the two words is dropped. ZeroByteInValue needs the s suffix, because a string
// built from a plain literal would end at the zero byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderFieldTest,
    testing::Values(
        FieldCase{"Simple", "Subject: Hello\r\nFrom: a\r\n\r\nbody", "Subject", 0, "Hello"},
        FieldCase{"FirstLine", "Subject: Hello", "Subject", 0, "Hello"},
        FieldCase{"NameInAnyCase", "sUBJECT: Hello\r\n\r\n", "Subject", 0, "Hello"},
        FieldCase{"NoSpaceAfterColon", "Subject:Hello\r\n\r\n", "Subject", 0, "Hello"},
        FieldCase{"SpaceBeforeColonIsNoMatch", "Subject : Hello\r\n\r\n", "Subject", 0, ""},
        FieldCase{"Trimmed", "Subject: \t Hello \t\v\f\r\n\r\n", "Subject", 0, "Hello"},
        FieldCase{"Empty", "Subject:\r\nFrom: a\r\n\r\n", "Subject", 0, ""},
        FieldCase{"Missing", "From: a\r\n\r\n", "Subject", 0, ""},
        FieldCase{"OnlyInBody", "From: a\r\n\r\nSubject: body\r\n", "Subject", 0, ""},
        // Folding (RFC 5322 §2.2.3): the space or TAB that begins a line stays, as a space.
        FieldCase{"FoldedWithSpace", "Subject: one\r\n two\r\nX: y\r\n\r\n", "Subject", 0,
                  "one two"},
        FieldCase{"FoldedWithTab", "Subject: one\r\n\ttwo\r\n\r\n", "Subject", 0, "one two"},
        FieldCase{"FoldedTwice", "Subject: a\r\n b\r\n  c\r\n\r\n", "Subject", 0, "a b  c"},
        FieldCase{"FoldedRightAfterColon", "Subject:\r\n text\r\n\r\n", "Subject", 0, "text"},
        FieldCase{"TabInsideBecomesSpace", "Subject: a\tb\r\n\r\n", "Subject", 0, "a b"},
        // Repeated fields and occurrence numbers.
        FieldCase{"FirstOccurrence", REPEATED, "To", 0, "first"},
        FieldCase{"SecondOccurrence", REPEATED, "To", 1, "second"},
        FieldCase{"ThirdOccurrence", REPEATED, "To", 2, "third"},
        FieldCase{"NoFourthInHeader", REPEATED, "To", 3, ""},
        FieldCase{"NegativeOccurrence", REPEATED, "To", -1, ""},
        // A name that is a prefix or a suffix of another name.
        FieldCase{"LongerNameFirst", "To-Do: no\r\nTo: yes\r\n\r\n", "To", 0, "yes"},
        FieldCase{"SuffixName", "BCC: hidden\r\nCC: seen\r\n\r\n", "CC", 0, "seen"},
        FieldCase{"PrefixNotFound", "Content-Type-X: a\r\n\r\n", "Content-Type", 0, ""},
        FieldCase{"ContinuationIsNoField", "X: a\r\n To: no\r\n\r\n", "To", 0, ""},
        // LF-only line ends read like CR LF: the value does not swallow the text.
        FieldCase{"LfOnly", "From: ann\nSubject: hi\n there\n\nFrom: body\n", "From", 0, "ann"},
        FieldCase{"LfOnlyFolded", "From: ann\nSubject: hi\n there\n\n", "Subject", 0, "hi there"},
        // Encoded words decoded, bytes unconverted; zero bytes kept.
        FieldCase{"EncodedWords", "Subject: =?utf-8?Q?caf=C3=A9?= =?utf-8?B?w6k=?=\r\n\r\n",
                  "Subject", 0, "caf\xC3\xA9\xC3\xA9"},
        FieldCase{"ZeroByteInValue", "Subject: a\0b\r\n\r\n"s, "Subject", 0, "a\0b"s}),
    [](const testing::TestParamInfo<FieldCase>& p) { return p.param.name; });

TEST(HeaderField, RawValueKeepsEncodedWords) {
    EXPECT_EQ(GetRawHeaderField("Subject: =?x?Q?a?=\r\n", "Subject"), "=?x?Q?a?=");
}

// The value is 1 << 20 = 1048576 bytes long. Reading Subject afterwards shows that the search also
// gets past such a line to the next field.
TEST(HeaderField, ReadsAMegabyteLine) {
    const std::string value(1 << 20, 'v');
    const std::string text = "X-Long: " + value + "\r\nSubject: after\r\n\r\nbody";
    EXPECT_EQ(GetHeaderField(text, "X-Long"), value);
    EXPECT_EQ(GetHeaderField(text, "Subject"), "after");
}

// NextHeaderField goes on from where it stopped, so every occurrence is read in one scan.
TEST(HeaderField, NextFieldWalksEveryOccurrence) {
    const std::string_view block = "A: 1\r\nB: x\r\na: 2\r\n b\nA:3";
    // Carries the scan position from call to call: it starts at 0 and must be handed back
    // unchanged, or fields would be repeated or skipped.
    std::size_t pos = 0;
    std::string_view value;
    std::string seen;
    while (NextHeaderField(block, "A", pos, value)) {
        // The second value arrives as "2\r\n b" and becomes "2 b" here. The brackets keep
        // neighbouring values apart and would make an empty one visible.
        seen += "[" + UnfoldFieldValue(value) + "]";
    }
    EXPECT_EQ(seen, "[1][2 b][3]");
}

// An empty Bcc counts as present, which the "" from GetHeaderField could not tell from a missing
// one. Resent-Bcc and a BCC line in the body do not count.
TEST(HeaderField, PresenceIsTold) {
    EXPECT_TRUE(HasHeaderField("BCC: ann\r\nFrom: x\r\n\r\n", "Bcc"));
    EXPECT_TRUE(HasHeaderField("From: x\r\nBcc:\r\n\r\n", "BCC"));
    EXPECT_FALSE(HasHeaderField("From: x\r\nResent-Bcc: y\r\n\r\nBCC: body\r\n", "BCC"));
}

}  // namespace
}  // namespace corvelin
