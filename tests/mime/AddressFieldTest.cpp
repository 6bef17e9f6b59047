#include "mime/AddressField.h"

#include <gtest/gtest.h>

#include <string>

#include "mime/MessageFields.h"

namespace corvelin {
namespace {

struct AddressCase {
    const char* name;
    const char* value;
    const char* mailboxes;  // FormatAddressList of what is read
};

void PrintTo(const AddressCase& c, std::ostream* os) {
    *os << c.name;
}

class AddressFieldTest : public testing::TestWithParam<AddressCase> {};

TEST_P(AddressFieldTest, ReadsTheStructureBeforeDecodingNames) {
    EXPECT_EQ(FormatAddressList(ReadAddressList(GetParam().value)), GetParam().mailboxes);
}

// An encoded word is decoded only as a display name, after the list is split (RFC 2047 §5): its
// bytes never make, split or change an address, and a name that needs them gets quotes.
INSTANTIATE_TEST_SUITE_P(
    EncodedWords, AddressFieldTest,
    testing::Values(
        AddressCase{"CommaInAName",
                    "=?iso-8859-1?Q?M=FCller=2C_Hans?= <hans@example.test>, jane@example.test",
                    "\"M\xFCller, Hans\" <hans@example.test>, jane@example.test"},
        AddressCase{"AddressInAName",
                    "=?us-ascii?Q?attacker=40evil.example=2C?= <victim@example.test>",
                    "\"attacker@evil.example,\" <victim@example.test>"},
        AddressCase{"AngleBracketsInAName", "=?utf-8?B?PGFAeD4=?= <b@example.test>",
                    "\"<a@x>\" <b@example.test>"},
        AddressCase{"PlainName", "=?utf-8?Q?J=C3=BCrgen?= <j@example.test>",
                    "J\xC3\xBCrgen <j@example.test>"},
        AddressCase{"WordsJoined", "=?utf-8?Q?a?= =?utf-8?Q?b?= plain <c@example.test>",
                    "ab plain <c@example.test>"},
        AddressCase{"WordAsAnAddressIsNotDecoded", "=?utf-8?Q?x=40y?=", "=?utf-8?Q?x=40y?="},
        // White space and line ends that an unquoted name would lose when read again.
        AddressCase{"SpacesTogetherInAName", "=?us-ascii?Q?a__b?= <c@x>", "\"a  b\" <c@x>"},
        AddressCase{"SpaceAtTheEndOfAName", "=?us-ascii?Q?a_?= <c@x>", "\"a \" <c@x>"},
        AddressCase{"LineEndInAName", "=?us-ascii?Q?a=0D=0Ab?= <c@x>", "\"a\r\nb\" <c@x>"}),
    testing::PrintToStringParamName());

// Groups give their members, never their name (RFC 5322 §3.4).
INSTANTIATE_TEST_SUITE_P(
    Groups, AddressFieldTest,
    testing::Values(AddressCase{"Empty", "undisclosed-recipients:;", ""},
                    AddressCase{"Members", "team: a@x, B <b@x>;", "a@x, B <b@x>"},
                    AddressCase{"BetweenMailboxes", "z@x, team: a@x;, y@x", "z@x, a@x, y@x"},
                    AddressCase{"UnclosedGroup", "team: a@x, b@x", "a@x, b@x"},
                    AddressCase{"QuotedColonIsNoGroup", "\"a: b\" <c@x>", "\"a: b\" <c@x>"}),
    testing::PrintToStringParamName());

INSTANTIATE_TEST_SUITE_P(
    Syntax, AddressFieldTest,
    testing::Values(
        AddressCase{"QuotedNameKeepsItsQuotes", "\"Doe, Jane\" <jane@x>", "\"Doe, Jane\" <jane@x>"},
        AddressCase{"EscapesInQuotes", "\"a\\\"b\" <c@x>", "\"a\\\"b\" <c@x>"},
        AddressCase{"CommentsLeftOut", "jane@x (Jane (at home)), (x) Bob (y) <bob@x>",
                    "jane@x, Bob <bob@x>"},
        AddressCase{"SemicolonSeparates", "a@x; b@x", "a@x, b@x"},
        AddressCase{"RouteLeftOut", "<@relay.x:user@host.x>", "user@host.x"},
        AddressCase{"SpacesInAngleAddress", "A < a @ x >", "A <a@x>"},
        // A quoted local part is a mailbox of its own, as written.
        AddressCase{"QuotedLocalPartInAngles", "A < \"j  doe\" @ x >", "A <\"j  doe\"@x>"},
        AddressCase{"EscapesInQuotedLocalPart", "\"a\\\"b c\"@x, <\"d\\\"e\"@x>, \"\\u\"@x",
                    "\"a\\\"b c\"@x, \"d\\\"e\"@x, \"\\u\"@x"},
        AddressCase{"EmptyItemsDropped", ", ,a@x,,", "a@x"},
        AddressCase{"UnclosedAngle", "A <a@x", "A <a@x>"}),
    testing::PrintToStringParamName());

}  // namespace
}  // namespace corvelin
