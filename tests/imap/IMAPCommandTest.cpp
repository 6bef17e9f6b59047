#include "imap/IMAPCommand.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// The pieces of a command joined as they would go: each literal between "|" marks.
std::string Wire(CIMAPCommand& command) {
    std::string wire;
    for (const CIMAPCommand::SSegment& segment : command.Segments()) {
        wire += segment.text;
        if (segment.hasLiteral) {
            wire += "|" + segment.literal + "|";
        }
    }
    return wire;
}

struct CommandCase {
    const char* name;
    std::function<void(CIMAPCommand&)> build;
    bool literalPlus;
    std::string wire;  // empty: refused
};

const CommandCase CASES[] = {
    // RFC 3501 §4: an atom when it is one, a quoted string when it fits, else a literal.
    {"Atom", [](CIMAPCommand& c) { c.String("INBOX"); }, false, "A1 X INBOX\r\n"},
    {"QuotedForSpaceAndSpecials", [](CIMAPCommand& c) { c.String("My \"box\"\\"); }, false,
     "A1 X \"My \\\"box\\\"\\\\\"\r\n"},
    {"EmptyIsQuoted", [](CIMAPCommand& c) { c.String(""); }, false, "A1 X \"\"\r\n"},
    {"NilIsQuoted", [](CIMAPCommand& c) { c.String("NIL"); }, false, "A1 X \"NIL\"\r\n"},
    {"EightBitIsALiteral", [](CIMAPCommand& c) { c.String("p\xC3\xA4ss"); }, false,
     "A1 X {5}\r\n|p\xC3\xA4ss|\r\n"},
    {"LiteralPlus", [](CIMAPCommand& c) { c.String("\xC3\xA4").Raw("Y"); }, true,
     "A1 X {2+}\r\n|\xC3\xA4| Y\r\n"},
    {"MessageLiteralKeepsLineEnds", [](CIMAPCommand& c) { c.Literal("a\r\nb\r\n"); }, false,
     "A1 X {6}\r\n|a\r\nb\r\n|\r\n"},
    // Search criteria: 8-bit quoted strings and words become literals, the rest stays.
    {"SearchAscii", [](CIMAPCommand& c) { c.SearchCriteria("FROM \"ann\" SINCE 1-Jan-2027"); },
     false, "A1 X FROM \"ann\" SINCE 1-Jan-2027\r\n"},
    {"SearchQuotedUtf8",
     [](CIMAPCommand& c) {
         c.SearchCriteria(
             "OR SUBJECT \"Gr\xC3\xBC\xC3\x9F"
             "e \\\"x\\\"\" UNSEEN");
     },
     false,
     "A1 X OR SUBJECT {11}\r\n|Gr\xC3\xBC\xC3\x9F"
     "e \"x\"| UNSEEN\r\n"},
    {"SearchBareUtf8Word", [](CIMAPCommand& c) { c.SearchCriteria("(TEXT \xC3\xA9t\xC3\xA9)"); },
     false, "A1 X (TEXT {5}\r\n|\xC3\xA9t\xC3\xA9|)\r\n"},
    // CR, LF and zero bytes would end the line early: refused, nothing to send.
    {"StringWithLineFeed", [](CIMAPCommand& c) { c.String("a\nA2 DELETE INBOX"); }, false, ""},
    {"StringWithCR", [](CIMAPCommand& c) { c.String("a\rb"); }, false, ""},
    {"StringWithZero", [](CIMAPCommand& c) { c.String(std::string("a\0b", 3)); }, false, ""},
    {"SearchWithCRLF", [](CIMAPCommand& c) { c.SearchCriteria("ALL\r\nA2 LOGOUT"); }, false, ""},
    {"SearchQuoteNotClosed", [](CIMAPCommand& c) { c.SearchCriteria("SUBJECT \"x"); }, false, ""},
    {"RawWithLineFeed", [](CIMAPCommand& c) { c.Raw("1\n"); }, false, ""},
};

TEST(IMAPCommandTest, BuildsTheBytesOrRefuses) {
    for (const CommandCase& c : CASES) {
        CIMAPCommand command("A1", "X", c.literalPlus);
        c.build(command);
        EXPECT_EQ(command.Valid(), !c.wire.empty()) << c.name;
        if (command.Valid()) {
            EXPECT_EQ(Wire(command), c.wire) << c.name;
        }
    }
}

// A secret argument is marked for the trace wherever it goes, quoted or as a literal.
TEST(IMAPCommandTest, SecretsAreMarkedHidden) {
    CIMAPCommand quoted("A1", "LOGIN");
    quoted.String("ann").String("pass word", true);
    const auto& segments = quoted.Segments();
    ASSERT_EQ(segments.size(), 1u);
    ASSERT_EQ(segments[0].hidden.size(), 1u);
    EXPECT_EQ(segments[0].text.substr(segments[0].hidden[0].offset, segments[0].hidden[0].length),
              "\"pass word\"");
    CIMAPCommand literal("A1", "LOGIN");
    literal.String("ann").String("p\xC3\xA4ss", true);
    EXPECT_TRUE(literal.Segments()[0].secretLiteral);
}

}  // namespace
