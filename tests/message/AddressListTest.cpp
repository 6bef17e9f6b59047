/*
 * Checks how a typed list of recipients becomes names and addresses, and how a message stores
 * them. The table runs the parser alone and compares both its result and the thread's last error,
 * because an empty list can mean no recipients or a malformed text. The last test goes through the
 * message, where the lists are kept by kind.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "message/AddressListParser.h"
#include "message/MailMessage.h"
#include "platform/LastError.h"

namespace {

struct ListCase {
    const char* name;
    // The text as a user would type it, with "," or ";" between addresses.
    std::string text;
    // Each address as "name|address".
    std::vector<std::string> expected;
    // A failure is an empty result together with ERROR_INVALID_DATA.
    bool fails;
};

void PrintTo(const ListCase& c, std::ostream* out) {
    *out << c.name;
}

class AddressListTest : public testing::TestWithParam<ListCase> {};

TEST_P(AddressListTest, ParsesAsExpected) {
    // The last error keeps its value between calls, so a code left by earlier work would make a
    // successful row fail.
    SetLastError(0);
    std::vector<std::string> got;
    for (const CMailAddress& address : CAddressListParser::Parse(GetParam().text)) {
        // An address without a name gives "|ann"; quotes and backslashes stay in the name as
        // typed.
        got.push_back(address.m_name + "|" + address.m_address);
    }
    EXPECT_EQ(got, GetParam().expected);
    EXPECT_EQ(GetLastError(), GetParam().fails ? ERROR_INVALID_DATA : 0u);
}

// Two kinds of damage end differently. An unterminated quote drops the rest and keeps the
// addresses before it, without an error; a missing or misplaced bracket fails the whole list, so
// "ann; Bob <bob" loses ann too.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddressListTest,
    testing::Values(
        ListCase{"Empty", "", {}, false}, ListCase{"Bare", "ann", {"|ann"}, false},
        ListCase{"BothSeparators", "ann; Bob <bob>,cy", {"|ann", "Bob|bob", "|cy"}, false},
        ListCase{"EmptyItemsVanish", ";;ann;; ;", {"|ann"}, false},
        ListCase{"QuotedNameHidesSeparators",
                 "\"Smith, John\" <js>; ann",
                 {"\"Smith, John\"|js", "|ann"},
                 false},
        ListCase{"EscapedQuotesStayInTheName",
                 "\"Joe \\\"JJ\\\" Smith, Jr\" <j@x>, \"a\\\\\" <b@x>",
                 {"\"Joe \\\"JJ\\\" Smith, Jr\"|j@x", "\"a\\\\\"|b@x"},
                 false},
        ListCase{"BracketsInQuotesBelongToTheName",
                 "\"x <y> z\" <xz@x>; \"a>b\" <ab@x>",
                 {"\"x <y> z\"|xz@x", "\"a>b\"|ab@x"},
                 false},
        ListCase{"EscapedQuoteDoesNotCloseIt", "ann, \"open \\\" <x>", {"|ann"}, false},
        ListCase{"UnterminatedQuoteDropsTheRest", "ann, \"unterminated <x>", {"|ann"}, false},
        ListCase{"TrimsNameAndAddress", "  Ann  Lee \t< ann@x >  ", {"Ann  Lee|ann@x"}, false},
        ListCase{"TextAfterBracketIgnored", "A <a> trailing", {"A|a"}, false},
        ListCase{"EmptyBracketsDropped", "Nobody <>; ann", {"|ann"}, false},
        ListCase{"MissingCloseFailsWhole", "ann; Bob <bob", {}, true},
        ListCase{"CloseBeforeOpenFails", "a>b <c>", {}, true}),
    [](const testing::TestParamInfo<ListCase>& p) { return p.param.name; });

TEST(AddressList, RecipientAccessorsKeepListsApartAndRejectUnknownKinds) {
    CMailMessage message;
    message.AddRecipients("ann; Bob <bob>", RecipientTo);
    message.AddRecipients("cy", RecipientBcc);
    EXPECT_EQ(message.AddRecipient(CMailAddress("", "dee"), RecipientCc), 0);
    // 3 is not a recipient kind, so nothing is stored; the getters answer unknown kinds with 0 or
    // nullptr.
    EXPECT_EQ(message.AddRecipient(CMailAddress("", "x"), 3), -1);
    EXPECT_EQ(message.GetRecipientCount(RecipientTo), 2);
    EXPECT_EQ(message.GetRecipientCount(RecipientCc), 1);
    EXPECT_EQ(message.GetRecipientCount(RecipientBcc), 1);
    EXPECT_EQ(message.GetRecipientCount(-1), 0);
    ASSERT_NE(message.GetRecipient(1, RecipientTo), nullptr);
    EXPECT_EQ(message.GetRecipient(1, RecipientTo)->Format(), "Bob <bob>");
    // Indexes start at 0, so with two recipients index 2 is just past the end.
    EXPECT_EQ(message.GetRecipient(2, RecipientTo), nullptr);
    EXPECT_EQ(message.GetRecipient(0, 7), nullptr);
    // The call returns true even for a malformed list; only the unchanged count shows that nothing
    // was added.
    EXPECT_TRUE(message.AddRecipients("broken <x", RecipientTo));
    EXPECT_EQ(message.GetRecipientCount(RecipientTo), 2);
}

}  // namespace
