/*
 * Checks that CIMAPResponseParser and CIMAPResponseFramer agree on where an IMAP response ends,
 * and that the parser reads its content correctly. The rows of CASES serve two tests: one parses
 * the whole data and compares a canonical text made by Show, the other cuts the data at each
 * position to imitate bytes arriving in two pieces. The tests after them set small limits, or
 * announce huge literals, and check both sides of the border. The framer returns zero while it
 * needs more, and a length with a Failure text when it refuses.
 */
#include "imap/IMAPResponseParser.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

#include "imap/IMAPResponseFramer.h"

namespace {

using Status = CIMAPResponseParser::Status;

// A value written back in one canonical form, so that a row can say what the parse found:
// atoms as they are, strings in quotes (literals as {bytes}), NIL, lists in parentheses.
std::string Show(const SIMAPValue& value) {
    switch (value.kind) {
        case SIMAPValue::Kind::Atom:
            return std::string(value.text);
        case SIMAPValue::Kind::Quoted:
            // The text is shown with its escapes already resolved and not escaped again: "Sent
            // \"x\" \\" on the wire appears as "Sent "x" \".
            return "\"" + std::string(value.text) + "\"";
        case SIMAPValue::Kind::Literal:
            // The braces enclose the content, not the length: a two-byte literal holding "a{" is
            // shown as {a{}.
            return "{" + std::string(value.text) + "}";
        case SIMAPValue::Kind::Nil:
            return "NIL";
        case SIMAPValue::Kind::List: {
            std::string shown = "(";
            for (const SIMAPValue& item : value.items) {
                // A size above one means that something follows the opening parenthesis, so a
                // space is due. Nested lists recurse: ((a (b)) ()) comes back unchanged.
                shown += (shown.size() > 1 ? " " : "") + Show(item);
            }
            return shown + ")";
        }
    }
    // Reached only when kind matches none of the cases above, since each of them returns.
    return "?";
}

// Names the fields it shows, so that a part the parser put in the wrong field changes the text.
std::string Show(const SIMAPResponse& response) {
    std::string shown;
    switch (response.kind) {
        case SIMAPResponse::Kind::Tagged:
            shown = "tag " + std::string(response.tag);
            break;
        case SIMAPResponse::Kind::Untagged:
            shown = "*";
            break;
        case SIMAPResponse::Kind::Continuation:
            // Returns at once, because a continuation has nothing but its text.
            return "+ text=" + std::string(response.text);
    }
    if (response.IsStatus()) {
        // An absent code still prints "code=", so "A1 OK done {5}" gives "code= text=done {5}" and
        // shows that the braces were not taken for a literal.
        return shown + " " + std::string(response.status) + " code=" + std::string(response.code) +
               " text=" + std::string(response.text);
    }
    if (response.hasNumber) {
        // The mark tells a leading number from a value: "* 23 EXISTS" gives "* #23 EXISTS", while
        // the numbers of a SEARCH appear bare.
        shown += " #" + std::to_string(response.number);
    }
    shown += " " + std::string(response.name);
    for (const SIMAPValue& value : response.values) {
        shown += " " + Show(value);
    }
    return shown;
}

struct ParseCase {
    const char* name;
    std::string data;  // a response, maybe with the next one's bytes after it
    Status status;     // for the whole data
    // Counts the bytes up to and including the line end: "* 23 EXISTS" and its CRLF make 13. It is
    // compared only for complete responses and is zero in the other rows.
    std::size_t length;
    std::string shown;  // Show of a complete response
};

// A string of every byte of a literal, zero bytes included.
template <std::size_t N>
std::string Bytes(const char (&text)[N]) {
    // N includes the terminating zero, hence the minus one. Building the string from the pointer
    // alone would stop at the first zero byte of the data.
    return std::string(text, N - 1);
}

void PrintTo(const ParseCase& c, std::ostream* out) {
    *out << c.name;
}

// RFC 3501 §7 and §9: the three kinds of response, status texts read as text, and the values
// of data responses.
const ParseCase CASES[] = {
    // Status responses and continuations end at their line; their text is never values.
    {"Greeting", "* OK [CAPABILITY IMAP4rev1 IDLE] ready\r\n", Status::Complete, 40,
     "* OK code=CAPABILITY IMAP4rev1 IDLE text=ready"},
    {"TaggedNo", "A0001 NO [TRYCREATE] no \"such (mailbox\r\nA", Status::Complete, 40,
     "tag A0001 NO code=TRYCREATE text=no \"such (mailbox"},
    {"TextEndingInBraces", "A1 OK done {5}\r\n", Status::Complete, 16,
     "tag A1 OK code= text=done {5}"},
    {"TagWithASpaceInBrackets", "A[ ]1 OK done {3}\r\nabc", Status::Complete, 19,
     "tag A[ ]1 OK code= text=done {3}"},
    {"StatusInLowerCase", "* bye going\r\n", Status::Complete, 13, "* bye code= text=going"},
    {"ContinuationWithText", "+ idling\r\n", Status::Complete, 10, "+ text=idling"},
    {"BareContinuation", "+\r\n", Status::Complete, 3, "+ text="},
    {"TaggedWithoutStatus", "A1 FETCH (UID 1)\r\n", Status::Malformed, 0, ""},
    {"NoSpaceAfterTag", "A1\r\n", Status::Malformed, 0, ""},
    // Data responses.
    {"Exists", "* 23 EXISTS\r\n", Status::Complete, 13, "* #23 EXISTS"},
    {"Search", "* SEARCH 2 84 882\r\n", Status::Complete, 19, "* SEARCH 2 84 882"},
    {"EmptySearch", "* SEARCH\r\n", Status::Complete, 10, "* SEARCH"},
    {"ListWithQuotedName", "* LIST (\\HasNoChildren) \"/\" \"Sent \\\"x\\\" \\\\\"\r\n",
     Status::Complete, 45, "* LIST (\\HasNoChildren) \"/\" \"Sent \"x\" \\\""},
    {"ListNilDelimiter", "* LIST () NIL INBOX\r\n", Status::Complete, 21, "* LIST () NIL INBOX"},
    {"NestedLists", "* X ((a (b)) ())\r\n", Status::Complete, 18, "* X ((a (b)) ())"},
    {"FetchWithLiteral", "* 1 FETCH (UID 7 BODY[] {5}\r\nab\r\nc FLAGS (\\Seen))\r\n",
     Status::Complete, 51, "* #1 FETCH (UID 7 BODY[] {ab\r\nc} FLAGS (\\Seen))"},
    {"LiteralPlusAndEmptyLiteral", "* X {0+}\r\n {3}\r\n)()\r\n", Status::Complete, 21,
     "* X {} {)()}"},
    {"Literal8WithAZeroByte", Bytes("* 1 FETCH (BINARY[] ~{2}\r\n\0x)\r\n"), Status::Complete, 31,
     Bytes("* #1 FETCH (BINARY[] {\0x})")},
    {"SectionWithSpacesAndList", "* 2 FETCH (BODY[HEADER.FIELDS (FROM TO)] {0}\r\n)\r\n",
     Status::Complete, 49, "* #2 FETCH (BODY[HEADER.FIELDS (FROM TO)] {})"},
    {"LiteralRightAfterAListAndAQuote", "* X (){0}\r\n\"a\"{1}\r\nb\r\n", Status::Complete, 22,
     "* X () {} \"a\" {b}"},
    {"LiteralRightAfterALiteral", "* X {2}\r\na{{2}\r\n\nc\r\n", Status::Complete, 20,
     "* X {a{} {\nc}"},
    {"LiteralWithTheNextResponseAfterIt", "* 1 FETCH (BODY[] {2}\r\nA1)\r\nA1 OK x\r\n",
     Status::Complete, 28, "* #1 FETCH (BODY[] {A1})"},
    {"BareLineFeed", "* 3 EXPUNGE\n", Status::Complete, 12, "* #3 EXPUNGE"},
    // Needing more, and what can never be a response.
    {"Empty", "", Status::NeedMore, 0, ""},
    {"HalfALine", "* 1 FETCH (UID", Status::NeedMore, 0, ""},
    {"InsideALiteral", "* 1 FETCH (BODY[] {10}\r\nabc", Status::NeedMore, 0, ""},
    {"CRAtTheEnd", "* SEARCH 1\r", Status::NeedMore, 0, ""},
    {"ParenthesisNeverOpened", "* SEARCH 1)\r\n", Status::Malformed, 0, ""},
    {"ListNotClosedAtLineEnd", "* LIST (\\Noselect \"/\" x\r\n", Status::Malformed, 0, ""},
    {"QuotedNotClosedAtLineEnd", "* LIST () \"/ x\r\n", Status::Malformed, 0, ""},
    {"EscapedLineEndInAQuotedString", "* X \"a\\\n\"\n", Status::Malformed, 0, ""},
    {"LiteralAnnouncementBroken", "* X {12a}\r\n", Status::Malformed, 0, ""},
    {"LiteralWhereTheNameStands", "* {1}\r\nx\r\n", Status::Malformed, 0, ""},
    {"Literal8WhereTheNameStands", "* ~{1}\r\nx\r\n", Status::Malformed, 0, ""},
    {"CRWithoutLF", "* SEARCH 1\rx", Status::Malformed, 0, ""},
    // Limits: a literal of 2^31 bytes announced fails at once, without the bytes.
    {"LiteralOfTwoGiB", "* 1 FETCH (BODY[] {2147483648}\r\n", Status::TooLarge, 0, ""},
    {"LiteralBeyond64Bits", "* X {99999999999999999999999}\r\n", Status::TooLarge, 0, ""},
    {"LiteralAtTheLimit", "* X {1073741824}\r\n", Status::NeedMore, 0, ""},
    {"DepthAtTheLimit", "* X " + std::string(32, '(') + std::string(32, ')') + "\r\n",
     Status::Complete, 70, "* X " + std::string(32, '(') + std::string(32, ')')},
    {"DepthBeyondTheLimit", "* X " + std::string(33, '(') + std::string(33, ')') + "\r\n",
     Status::TooLarge, 0, ""},
};

class IMAPResponseParserTest : public ::testing::TestWithParam<ParseCase> {};

// Gives the parser the data in one piece under the default limits.
TEST_P(IMAPResponseParserTest, ParsesTheWholeData) {
    const ParseCase& c = GetParam();
    SIMAPResponse response;
    const auto result = CIMAPResponseParser::Parse(c.data, SIMAPLimits(), response);
    // An ASSERT, because the checks below depend on the status being the expected one.
    ASSERT_EQ(result.status, c.status) << result.failure;
    if (c.status == Status::Complete) {
        EXPECT_EQ(result.length, c.length);
        EXPECT_EQ(Show(response), c.shown);
        // Bytes of a following response must stay out: in the row with "A1 OK x" after the FETCH,
        // only the first 28 belong to it.
        EXPECT_EQ(response.bytes, std::string_view(c.data).substr(0, c.length));
    } else {
        // The failure text is empty exactly when more data is needed; malformed and too large
        // input must give a reason.
        EXPECT_EQ(c.status == Status::NeedMore, result.failure.empty()) << result.failure;
    }
}

// Every first piece of a complete response needs more (or is already judged malformed or too
// large only where the whole is); the framer, fed the two pieces, ends the response where the
// parser does.
TEST_P(IMAPResponseParserTest, EveryTwoPieceSplitAgrees) {
    const ParseCase& c = GetParam();
    const std::string_view data = c.data;
    // Starts at zero, so the empty piece is tried too, and stops one short of the whole, which the
    // test above covers.
    for (std::size_t cut = 0; cut < data.size(); ++cut) {
        SIMAPResponse response;
        const auto first = CIMAPResponseParser::Parse(data.substr(0, cut), SIMAPLimits(), response);
        // From c.length on, the first piece already holds the whole response, as in rows with
        // trailing bytes, and need not ask for more.
        if (c.status == Status::Complete && cut < c.length) {
            EXPECT_EQ(first.status, Status::NeedMore) << "cut at " << cut << ": " << first.failure;
        }
        if (c.status == Status::NeedMore) {
            EXPECT_EQ(first.status, Status::NeedMore) << "cut at " << cut;
        }
        // Bad input may be recognized before its end, but a piece of it must not pass as complete
        // or fail with the other status.
        if (c.status != Status::Complete && c.status != Status::NeedMore) {
            EXPECT_TRUE(first.status == Status::NeedMore || first.status == c.status)
                << "cut at " << cut;
        }
        if (c.status == Status::Complete) {
            // A fresh framer for every cut, so that nothing seen at one position affects the next.
            CIMAPResponseFramer framer;
            std::size_t found = framer.CompleteLength(data.substr(0, cut));
            if (found == 0) {
                // The second call passes the whole buffer from its start, not just the new bytes.
                // It is skipped if the first piece was already enough.
                found = framer.CompleteLength(data);
            }
            EXPECT_EQ(found, c.length) << "framer, cut at " << cut;
        }
    }
}

// Instantiates both tests above for each row.
INSTANTIATE_TEST_SUITE_P(Rows, IMAPResponseParserTest, ::testing::ValuesIn(CASES),
                         [](const auto& row) { return std::string(row.param.name); });

// A line that never ends may not make the parser or the framer hold more than the line limit.
TEST(IMAPResponseLimits, AnEndlessLineStopsAtTheLineLimit) {
    SIMAPLimits limits;
    limits.maxLine = 1000;
    // The prefix "* SEARCH " has 9 characters, so 991 digits bring the line to exactly 1000 bytes
    // without a line end.
    const std::string below = "* SEARCH " + std::string(1000 - 9, '1');
    const std::string beyond = below + "1";
    SIMAPResponse response;
    // At 1000 bytes the line may still go on; the next byte, in the line below, makes it too
    // large.
    EXPECT_EQ(CIMAPResponseParser::Parse(below, limits, response).status, Status::NeedMore);
    EXPECT_EQ(CIMAPResponseParser::Parse(beyond, limits, response).status, Status::TooLarge);
    CIMAPResponseFramer atLimit(limits);
    EXPECT_EQ(atLimit.CompleteLength(below), 0u);
    CIMAPResponseFramer pastLimit(limits);
    // A refusal returns the length of what was given, 1001 here, and not zero, which would mean
    // waiting on. Callers must look at Failure to tell it from a complete response.
    EXPECT_EQ(pastLimit.CompleteLength(beyond), beyond.size());
    EXPECT_FALSE(pastLimit.Failure().empty());
}

TEST(IMAPResponseLimits, TheFramerRefusesALiteralBeyondTheLimitWithoutItsBytes) {
    SIMAPLimits limits;
    limits.maxLiteral = 100;
    const std::string atLimit = "* 1 FETCH (BODY[] {100}\r\n";
    const std::string beyond = "* 1 FETCH (BODY[] {101}\r\n";
    // A literal of exactly 100 bytes is allowed, so the framer waits for them and reports no
    // failure.
    CIMAPResponseFramer waits(limits);
    EXPECT_EQ(waits.CompleteLength(atLimit), 0u);
    EXPECT_TRUE(waits.Failure().empty());
    CIMAPResponseFramer refuses(limits);
    // One byte more is refused as soon as the announcing line is there, before any of the literal
    // arrives.
    EXPECT_EQ(refuses.CompleteLength(beyond), beyond.size());
    EXPECT_EQ(refuses.Failure(), "a literal of 101 bytes announced, beyond the limit");
}

// The refusal names the length as announced, up to the largest 64 bits hold; more digits name
// that largest length.
TEST(IMAPResponseLimits, TheFramerNamesTheLiteralLengthAnnounced) {
    // The largest 64-bit value ends in 615. The first number has 19 digits and fits, though it is
    // above a tenth of that value and a further digit would overflow. Those ending in 614 and 615
    // fit as well; 616 is the first to be replaced by the largest.
    const std::pair<const char*, const char*> cases[] = {
        {"1844674407370955170", "1844674407370955170"},
        {"18446744073709551614", "18446744073709551614"},
        {"18446744073709551615", "18446744073709551615"},
        {"18446744073709551616", "18446744073709551615"},
        {"99999999999999999999999", "18446744073709551615"},
    };
    for (const auto& [digits, named] : cases) {
        // Uses the default limits, which all of these lengths exceed, so each line is refused and
        // the text shows the number that was read.
        CIMAPResponseFramer framer;
        const std::string line = std::string("* 1 FETCH (BODY[] {") + digits + "}\r\n";
        EXPECT_EQ(framer.CompleteLength(line), line.size()) << digits;
        EXPECT_EQ(framer.Failure(),
                  std::string("a literal of ") + named + " bytes announced, beyond the limit")
            << digits;
    }
}

TEST(IMAPResponseLimits, ValuesBeyondTheLimitFail) {
    SIMAPLimits limits;
    limits.maxValues = 3;
    SIMAPResponse response;
    // Three values just fit; the name SEARCH does not count as one of them.
    EXPECT_EQ(CIMAPResponseParser::Parse("* SEARCH 1 2 3\r\n", limits, response).status,
              Status::Complete);
    // The fourth value makes the response too large, although its line is short and well formed.
    EXPECT_EQ(CIMAPResponseParser::Parse("* SEARCH 1 2 3 4\r\n", limits, response).status,
              Status::TooLarge);
}

}  // namespace
