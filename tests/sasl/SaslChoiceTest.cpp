/*
 * Checks how a SASL mechanism is named, offered and picked, without sending a message. Canonical
 * turns a caller's setting into the stored name, ParseOffer turns a server's text into a list,
 * Choose picks one name from such a list, and Create builds the object for a name. The rows are
 * independent of each other, since the calls go to CSaslChoice itself and no object is carried
 * from one to the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sasl/SaslChoice.h"

namespace {

// The names a caller may set: any case, stored upper case; nothing else.
TEST(SaslChoiceTest, CanonicalNames) {
    const struct {
        const char* given;
        bool known;
        const char* canonical;
    } rows[] = {
        {"", true, ""},
        {"auto", true, "AUTO"},
        {"Scram-Sha-256", true, "SCRAM-SHA-256"},
        {"xoauth2", true, "XOAUTH2"},
        {"OAUTHBEARER", true, "OAUTHBEARER"},
        {"cram-md5", true, "CRAM-MD5"},
        {"SCRAM-SHA-1", false, ""},
        {"PLAIN ", false, ""},
        {"GSSAPI", false, ""},
    };
    for (const auto& row : rows) {
        // A refused name must leave the output untouched. The preset text tells that apart from an
        // accepted empty name, which overwrites it with "".
        std::string canonical = "unchanged";
        EXPECT_EQ(CSaslChoice::Canonical(row.given, canonical), row.known) << row.given;
        EXPECT_EQ(canonical, row.known ? row.canonical : "unchanged") << row.given;
        // An accepted name is not always one that can be built: "" and AUTO are valid settings,
        // yet Create returns null for them. Comparing with std::string objects makes this a
        // comparison of text, not of pointers.
        EXPECT_EQ(
            CSaslChoice::Create(row.given, {}) != nullptr,
            row.known && row.canonical != std::string() && row.canonical != std::string("AUTO"))
            << row.given;
    }
}

TEST(SaslChoiceTest, OfferIsSplitAtBlanksAndUpperCased) {
    // The leading and trailing blanks, the double blank and the tab must not produce empty names.
    EXPECT_EQ(CSaslChoice::ParseOffer(" plain  LOGIN\tcram-md5 "),
              (std::vector<std::string>{"PLAIN", "LOGIN", "CRAM-MD5"}));
    // An empty offer is an empty list, not a list holding one empty name.
    EXPECT_EQ(CSaslChoice::ParseOffer(""), std::vector<std::string>{});
    EXPECT_EQ(CSaslChoice::Describe({"PLAIN", "XOAUTH2"}), "PLAIN XOAUTH2");
    EXPECT_EQ(CSaslChoice::Describe({}), "nothing");
}

// AUTO: the strongest that the server offers and the credentials allow; PLAIN and LOGIN only
// where the password cannot be read on the way.
TEST(SaslChoiceTest, AutoPicksTheStrongestAllowed) {
    // The order of the offer must not decide: PLAIN stands first here, yet the password rows
    // expect SCRAM-SHA-256. Likewise noScram lists LOGIN first, and PLAIN is expected where both
    // are allowed.
    const std::vector<std::string> all = {"PLAIN",         "LOGIN",   "CRAM-MD5",
                                          "SCRAM-SHA-256", "XOAUTH2", "OAUTHBEARER"};
    const std::vector<std::string> noScram = {"LOGIN", "PLAIN", "CRAM-MD5"};
    const struct {
        const char* name;
        std::vector<std::string> offered;
        const char* password;
        const char* token;
        // Either flag alone admits PLAIN and LOGIN. With noScram and a password, both false gives
        // CRAM-MD5, and one of them true gives PLAIN.
        bool secure;
        bool allowPlainText;
        // Empty when nothing offered can be used with the credentials and flags of the row.
        const char* chosen;
    } rows[] = {
        {"TokenTakesOAuthBearer", all, "pw", "tok", false, false, "OAUTHBEARER"},
        {"TokenThenXOAuth2", {"PLAIN", "XOAUTH2"}, "", "tok", true, false, "XOAUTH2"},
        {"TokenWithoutTokenMechanismUsesPassword", noScram, "pw", "tok", true, false, "PLAIN"},
        {"TokenAloneAndNoTokenMechanism", noScram, "", "tok", true, true, ""},
        {"PasswordTakesScram", all, "pw", "", true, true, "SCRAM-SHA-256"},
        {"ClearTextSkipsPlainAndLogin", noScram, "pw", "", false, false, "CRAM-MD5"},
        {"TLSAllowsPlain", noScram, "pw", "", true, false, "PLAIN"},
        {"AllowPlainTextAllowsPlain", noScram, "pw", "", false, true, "PLAIN"},
        {"LoginWhenNoPlain", {"LOGIN", "CRAM-MD5"}, "pw", "", true, false, "LOGIN"},
        {"OnlyPlainOverClearText", {"PLAIN", "LOGIN"}, "pw", "", false, false, ""},
        {"NoCredentials", all, "", "", true, true, ""},
        {"NothingOffered", {}, "pw", "tok", true, true, ""},
    };
    for (const auto& row : rows) {
        // An empty password or token counts as not set.
        const SSaslCredentials credentials{"user", row.password, row.token};
        EXPECT_EQ(CSaslChoice::Choose(row.offered, credentials, row.secure, row.allowPlainText),
                  row.chosen)
            << row.name;
    }
}

}  // namespace
