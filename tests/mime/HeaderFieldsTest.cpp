#include "mime/HeaderFields.h"
#include "mime/ParsedHeader.h"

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

// A header block ends at its blank line or before the first line that is neither a field
// (RFC 5322 §2.2, §3.6.8: a name of printable characters other than ":", then ":") nor a
// continuation line; that line begins the body.
TEST(HeaderEnd, EndsAtTheFirstLineThatIsNoField) {
    struct Case {
        const char* name;
        std::string text;
        bool message;
        std::string header;
        std::string body;
    };
    const std::string envelope = "From ann@example.invalid Mon Jan  4 21:00:00 2027\r\n";
    const Case cases[] = {
        {"BlankLine", "A: 1\r\n\r\nbody", true, "A: 1", "body"},
        {"DelimiterLine", "A: 1\r\n--m\r\nB: 2\r\n\r\nx", true, "A: 1", "--m\r\nB: 2\r\n\r\nx"},
        {"TextLine", "A: 1\r\nplain text\r\n\r\nmore", false, "A: 1", "plain text\r\n\r\nmore"},
        {"LfOnly", "A: 1\nplain\n", true, "A: 1", "plain\n"},
        {"ContinuationStays", "A: 1\r\n folded\r\nplain text", true, "A: 1\r\n folded",
         "plain text"},
        {"ObsoleteSpaceBeforeColon", "A : 1\r\nB: 2\r\n\r\nx", true, "A : 1\r\nB: 2", "x"},
        {"SpaceInName", "A: 1\r\nTwo words: x\r\n", true, "A: 1", "Two words: x\r\n"},
        {"EmptyName", "A: 1\r\n: x\r\n", true, "A: 1", ": x\r\n"},
        {"EightBitName", "A: 1\r\nN\xE4me: x\r\n", true, "A: 1", "N\xE4me: x\r\n"},
        {"MessageBeginningWithASpace", " x\r\nA: 1\r\n\r\nbody", true, " x\r\nA: 1", "body"},
        {"PartBeginningWithASpace", " x\r\nA: 1\r\n\r\nbody", false, "", " x\r\nA: 1\r\n\r\nbody"},
        {"NoHeaderAtAll", "hello\r\n\r\nbody", true, "", "hello\r\n\r\nbody"},
        {"AllHeader", "A: 1\r\nB: 2\r\n", false, "A: 1\r\nB: 2\r\n", ""},
        // An mbox envelope line may begin a whole message, not a part, and only as its first line.
        {"EnvelopeLine", envelope + "A: 1\r\n\r\nbody", true, envelope + "A: 1", "body"},
        {"EnvelopeLineInAPart", envelope + "A: 1\r\n\r\nbody", false, "",
         envelope + "A: 1\r\n\r\nbody"},
        {"EnvelopeLineNotFirst", "A: 1\r\n" + envelope, true, "A: 1", envelope},
        // A header cut off inside a name stays header; a part's last line is no cut.
        {"CutName", "A: 1\r\nContent-Ty", true, "A: 1\r\nContent-Ty", ""},
        {"CutNameInAPart", "A: 1\r\nContent-Ty", false, "A: 1", "Content-Ty"},
    };
    for (const Case& c : cases) {
        std::size_t headerEnd = 0;
        std::size_t bodyStart = 0;
        FindHeaderEnd(c.text, c.message, headerEnd, bodyStart);
        EXPECT_EQ(c.text.substr(0, headerEnd), c.header) << c.name;
        EXPECT_EQ(c.text.substr(bodyStart), c.body) << c.name;
        const CParsedHeader parsed(c.text, c.message);
        EXPECT_EQ(parsed.GetBlock(), c.header) << c.name;
        EXPECT_EQ(parsed.GetBody(), c.body) << c.name;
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
        FieldCase{"AfterALineThatIsNoField", "From: a\r\nbody\r\nSubject: no\r\n\r\n", "Subject", 0,
                  ""},
        FieldCase{"AfterAnEnvelopeLine", "From ann Mon Jan  4 2027\r\nSubject: Hello\r\n\r\n",
                  "Subject", 0, "Hello"},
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

// One walk gives every field in order, names as written and raw values as views into the
// text; lookups by name and occurrence read no text again.
TEST(ParsedHeader, HoldsEveryFieldInOrder) {
    const std::string_view text = "From x\r\nA: 1\r\nB : x\r\na: 2\r\n b\nA:3\r\n\r\nA: body";
    const CParsedHeader parsed(text);
    std::string seen;
    for (const HeaderField& field : parsed.GetFields()) {
        seen += "[" + std::string(field.name) + "|" + std::string(field.value) + "]";
    }
    EXPECT_EQ(seen, "[A| 1][B | x][a| 2\r\n b][A|3]");
    EXPECT_EQ(parsed.GetBlock(), text.substr(0, text.find("\r\n\r\n")));
    EXPECT_EQ(parsed.GetBody(), "A: body");
    EXPECT_EQ(parsed.GetRaw("A", 1), "2 b");
    EXPECT_EQ(parsed.GetRaw("a", 2), "3");
    EXPECT_FALSE(parsed.Find("A", 3));
    EXPECT_FALSE(parsed.Find("A", -1));
    EXPECT_FALSE(parsed.Find("B"));  // the obsolete "B :" is no field "B"
    EXPECT_EQ(parsed.Find("A", 1)->value.data(), text.data() + text.find(" 2"));
}

// A header of more fields than are held is read whole: lookups go on past the last field held,
// the last held and the first beyond it alike, and occurrences count across the two.
TEST(ParsedHeader, FindsFieldsBeyondThoseItHolds) {
    constexpr std::size_t HELD = CParsedHeader::MAX_HELD_FIELDS;
    std::string text;
    for (std::size_t i = 0; i < HELD + 2; ++i) {
        text += (i + 2 >= HELD ? "X-Near: " : "X-Filler: ") + std::to_string(i) + "\r\n";
    }
    text += "Content-Type: text/plain; charset=koi8-r\r\nSubject: last\r\n\r\nbody";
    const CParsedHeader parsed(text);
    EXPECT_EQ(parsed.GetFields().size(), HELD);
    EXPECT_EQ(parsed.GetRaw("X-Near", 0), std::to_string(HELD - 2));
    EXPECT_EQ(parsed.GetRaw("X-Near", 1), std::to_string(HELD - 1));  // the last held
    EXPECT_EQ(parsed.GetRaw("X-Near", 2), std::to_string(HELD));      // the first beyond
    EXPECT_EQ(parsed.GetRaw("X-Near", 3), std::to_string(HELD + 1));
    EXPECT_FALSE(parsed.Find("X-Near", 4));
    EXPECT_EQ(parsed.Get("Subject"), "last");
    EXPECT_EQ(parsed.GetContentCharset(), "koi8-r");
    EXPECT_EQ(parsed.GetBody(), "body");
}

// Every field that GetHeaderField finds, the parsed header finds as the same text: both come
// from the one walk over the lines.
TEST_P(HeaderFieldTest, ParsedHeaderReadsTheSameValue) {
    const FieldCase& c = GetParam();
    EXPECT_EQ(CParsedHeader(c.text).Get(c.field, c.occurrence), c.expected);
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
