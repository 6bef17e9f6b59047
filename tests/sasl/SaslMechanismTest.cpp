/*
 * Plays the server's side of a login against each mechanism and checks what the client sends, why
 * it gives up and what state it ends in. The tables of MechanismCase rows feed one parameterized
 * test, which creates a mechanism and passes it the row's turns in order. The order matters
 * because a mechanism remembers how far the exchange has come: the same "Password:" prompt is
 * answered once and then refused. Messages are compared as raw bytes, without the base64 of the
 * protocols. The last test stands apart because a random nonce has no fixed text to compare with.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sasl/SaslChoice.h"
#include "sasl/SaslScramSHA256.h"
#include "tests/sasl/FixedNonce.h"

namespace {

using namespace std::string_literals;
using corvelin::test::RFC7677_CLIENT_FINAL;
using corvelin::test::RFC7677_NONCE;
using corvelin::test::RFC7677_SERVER_FINAL;
using corvelin::test::RFC7677_SERVER_FIRST;

// One message of the client: the challenge it answers (ignored for a client-first mechanism's
// first message), then what it must send, or, when failure is set, the reason it gives up.
struct Turn {
    // Held as std::string so that a zero byte inside a message survives.
    std::string challenge;
    std::string response;
    // Empty means that the turn must succeed. When it is set, the response above is not looked at,
    // because the test then expects an empty one.
    std::string failure;
};

// The rows fill these fields by position, so a new field belongs at the end and needs a default,
// as nonce has, or the existing rows change meaning or lose a value.
struct MechanismCase {
    const char* name;
    const char* mechanism;
    SSaslCredentials credentials;
    std::vector<Turn> turns;
    // A refused extra turn does not undo a success: PLAIN stays complete after it rejects a second
    // challenge. For SCRAM, the proof alone is not enough; the server's signature must have
    // matched.
    bool complete;            // whether a success may be believed after the last turn
    // SCRAM fills this too: the challenge e=invalid-proof leaves "invalid-proof" here, without the
    // "e=".
    std::string serverError;  // what a token mechanism kept of its error challenge
    // Empty for the rows that go through CSaslChoice::Create.
    std::string nonce = {};   // SCRAM's nonce seam
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// MechanismCase. Without it, a failing row would be printed as a dump of the object's bytes.
void PrintTo(const MechanismCase& c, std::ostream* out) {
    *out << c.name;
}

// GoogleTest makes a new fixture for each row, and the mechanism is local to the test body, so no
// state passes from one row to the next.
class SaslMechanismTest : public ::testing::TestWithParam<MechanismCase> {};

TEST_P(SaslMechanismTest, SendsEachMessageOrGivesUpWithItsReason) {
    const MechanismCase& c = GetParam();
    // Create takes no nonce, so a row that sets one builds the SCRAM class directly. This branch
    // ignores the row's mechanism name; the check of Name() below catches a nonce set by mistake
    // on a row for another mechanism.
    std::unique_ptr<CSaslMechanism> mechanism =
        c.nonce.empty() ? CSaslChoice::Create(c.mechanism, c.credentials)
                        : std::make_unique<CSaslScramSHA256>(c.credentials, c.nonce);
    // Must end the test here, since the lines below dereference the pointer.
    ASSERT_NE(mechanism, nullptr);
    EXPECT_STREQ(mechanism->Name(), c.mechanism);
    for (std::size_t i = 0; i < c.turns.size(); ++i) {
        const Turn& turn = c.turns[i];
        // The preset text shows whether Respond really writes its output. It must be replaced even
        // by an empty answer, such as XOAUTH2's reply to the error challenge, and cleared when the
        // mechanism gives up.
        std::string response = "left over";
        const bool answered = mechanism->Respond(turn.challenge, response);
        EXPECT_EQ(answered, turn.failure.empty()) << "turn " << i;
        EXPECT_EQ(response, answered ? turn.response : "") << "turn " << i;
        // A refusal does not end the loop. Any turns left in the row are still played against the
        // same mechanism.
        if (!answered) {
            EXPECT_EQ(mechanism->Failure(), turn.failure);
            for (std::string_view secret : {c.credentials.password, c.credentials.token}) {
                // An empty secret has to be skipped: find("") returns 0 rather than npos, so the
                // check would fail for each row that lacks a password or a token.
                if (!secret.empty()) {
                    EXPECT_EQ(mechanism->Failure().find(secret), std::string::npos);
                }
            }
        }
    }
    // Looked at once, after the last turn, even if that turn was refused. To check the state
    // midway, a row has to stop there, as the LOGIN row that ends after the user name does.
    EXPECT_EQ(mechanism->Complete(), c.complete);
    EXPECT_EQ(mechanism->ServerError(), c.serverError);
}

// The name becomes part of the test's name, so GoogleTest requires it to be unique within its
// table and made of letters, digits and underscores, with no blanks or hyphens.
std::string CaseName(const ::testing::TestParamInfo<MechanismCase>& row) {
    return row.param.name;
}

const SSaslCredentials TIM{"tim", "tanstaaftanstaaf"};
// The length is given because the constructor from a plain literal would stop at the zero byte and
// keep only "tans". It counts 4 + 1 + 4 = 9 bytes and must follow any change to the text.
const std::string ZERO_PASSWORD("tans\0taaf", 9);
// Counts 3 + 1 + 3 = 7 bytes. If only "abc" were keyed, the digest expected in the CRAM-MD5 row
// would not come out.
const std::string ZERO_CHALLENGE("abc\0def", 7);
// RFC 7677 §3, with the client nonce of the example.
const SSaslCredentials RFC7677_USER{"user", "pencil"};
// The user and the nonce repeat those of RFC7677_USER and RFC7677_NONCE, and the three must change
// together. The leading "n,," returns in the client's final message as c=biws, which is its
// base64.
const Turn RFC7677_FIRST{"", "n,,n=user,r=rOprNGfwEbeRWgbNEkqO", ""};
// RFC 7628 §4.1 (OAUTHBEARER) and the same token for XOAUTH2.
const SSaslCredentials BEARER{"user@example.com", "",
                              "vF9dft4qmTc2Nvb3RlckBhbHRhdmlzdGEuY29tCg==", "server.example.com",
                              143};
// Serves both as the challenge and as the expected ServerError in the token rows, so the mechanism
// must keep the server's text unchanged, byte for byte.
const std::string ERROR_JSON =
    R"({"status":"invalid_token","scope":"example_scope",)"
    R"("openid-configuration":"https://example.com/.well-known/openid-configuration"})";

// Builds a SCRAM row from the point where rows begin to differ: the client's first message is the
// same in each. The challenge inside second is ignored, as serverFirst takes its place, so callers
// pass "" there. The defaults suit rows that end in a refusal, where complete must be false. The
// counts 0 and 6000001 lie just outside the two ends of the accepted range, 1 to 6000000.
MechanismCase Scram(const char* name, std::string serverFirst, Turn second,
                    std::vector<Turn> more = {}, bool complete = false,
                    std::string serverError = "") {
    std::vector<Turn> turns = {RFC7677_FIRST,
                               {std::move(serverFirst), second.response, second.failure}};
    // The published example gets four turns this way: the first message, the proof, the check of
    // the signature and a refused extra challenge.
    turns.insert(turns.end(), more.begin(), more.end());
    // The fixed nonce makes the proof predictable. With a random one, the published final message
    // could not match.
    return MechanismCase{name,     "SCRAM-SHA-256", RFC7677_USER, turns,
                         complete, serverError,     RFC7677_NONCE};
}

// RFC 4616 §4 and the draft's LOGIN: the credentials whole, once; nothing that a zero byte
// would cut or split.
INSTANTIATE_TEST_SUITE_P(
    PlainAndLogin, SaslMechanismTest,
    ::testing::Values(
        MechanismCase{"PlainPublishedExample",
                      "PLAIN",
                      TIM,
                      {{"", "\0tim\0tanstaaftanstaaf"s, ""}},
                      true,
                      ""},
        MechanismCase{"PlainRefusesASecondChallenge",
                      "PLAIN",
                      TIM,
                      {{"", "\0tim\0tanstaaftanstaaf"s, ""},
                       {"more?", "", "the server sent a challenge after the only message"}},
                      true,
                      ""},
        MechanismCase{"PlainPasswordWithZeroByte",
                      "PLAIN",
                      {"tim", ZERO_PASSWORD},
                      {{"", "", "the password holds a zero byte"}},
                      false,
                      ""},
        MechanismCase{"LoginAnswersPromptsInOrder",
                      "LOGIN",
                      TIM,
                      {{"User Name", "tim", ""},
                       {"Password:", "tanstaaftanstaaf", ""},
                       {"Password:", "", "the server prompted again after the password"}},
                      true,
                      ""},
        MechanismCase{"LoginIsNotCompleteBeforeThePassword",
                      "LOGIN",
                      TIM,
                      {{"Username:", "tim", ""}},
                      false,
                      ""}),
    CaseName);

// RFC 2195 §2: the published example; the challenge is keyed whole, a zero byte included.
INSTANTIATE_TEST_SUITE_P(
    CramMD5, SaslMechanismTest,
    ::testing::Values(MechanismCase{"PublishedExample",
                                    "CRAM-MD5",
                                    TIM,
                                    {{"<1896.697170952@postoffice.reston.mci.net>",
                                      "tim b913a602c7eda7a495b4e6e7334d3890", ""},
                                     {"again", "", "the server sent a challenge after the answer"}},
                                    true,
                                    ""},
                      MechanismCase{"ChallengeWithZeroByteKeyedWhole",
                                    "CRAM-MD5",
                                    TIM,
                                    {{ZERO_CHALLENGE, "tim 6203c47c5eb7393dc6d4094867bf8676", ""}},
                                    true,
                                    ""}),
    CaseName);

// RFC 5802 §5 with the vector of RFC 7677 §3: the proof, then the server's signature checked;
// every server message that cannot be answered safely ends the exchange.
INSTANTIATE_TEST_SUITE_P(
    ScramSHA256, SaslMechanismTest,
    ::testing::Values(
        Scram("PublishedExample", RFC7677_SERVER_FIRST, {"", RFC7677_CLIENT_FINAL, ""},
              {{RFC7677_SERVER_FINAL, "", ""},
               {"v=again", "", "the server sent a challenge after its signature"}},
              true),
        Scram("ServerSignatureDoesNotMatch", RFC7677_SERVER_FIRST, {"", RFC7677_CLIENT_FINAL, ""},
              {{"v=7rriTRBi23WpRR/wtup+mMhUZUn/dB5nLTJRsjl95G4=", "",
                "the server's signature does not match: it does not know the password"}}),
        Scram("ServerSignatureCut", RFC7677_SERVER_FIRST, {"", RFC7677_CLIENT_FINAL, ""},
              {{"v=6rriTRBi23WpRR/wtup+mMhUZUn/dB5nLTJR", "",
                "the server's signature does not match: it does not know the password"}}),
        Scram("ServerReportsAnError", RFC7677_SERVER_FIRST, {"", RFC7677_CLIENT_FINAL, ""},
              {{"e=invalid-proof", "", "the server reports invalid-proof"}}, false,
              "invalid-proof"),
        Scram("NonceNotExtended", "r=rOprNGfwEbeRWgbNEkqO,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=4096",
              {"", "", "the server's nonce does not extend the client's"}),
        Scram("NonceOfAnotherClient", "r=xOprNGfwEbeRWgbNEkqO%hvYD,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=1",
              {"", "", "the server's nonce does not extend the client's"}),
        Scram("MandatoryExtension", "m=ext," + RFC7677_SERVER_FIRST,
              {"", "", "the server's first message is not r=,s=,i="}),
        Scram("NoIterationCount", "r=rOprNGfwEbeRWgbNEkqO%hvYD,s=W22ZaJ0SNY7soEsUEjb6gQ==",
              {"", "", "the server's first message is not r=,s=,i="}),
        Scram("ZeroIterations", "r=rOprNGfwEbeRWgbNEkqO%hvYD,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=0",
              {"", "", "the server's iteration count is not one from 1 to 6000000"}),
        Scram("IterationsBeyondTheBound",
              "r=rOprNGfwEbeRWgbNEkqO%hvYD,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=6000001",
              {"", "", "the server's iteration count is not one from 1 to 6000000"}),
        Scram("IterationsNotANumber",
              "r=rOprNGfwEbeRWgbNEkqO%hvYD,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=40x",
              {"", "", "the server's iteration count is not one from 1 to 6000000"}),
        Scram("EmptySalt", "r=rOprNGfwEbeRWgbNEkqO%hvYD,s=,i=4096",
              {"", "", "the server's salt is empty"})),
    CaseName);

// A bearer token once; the server's error challenge answered as each mechanism's server
// expects (RFC 7628 §3.2.3: a lone ^A), a second one refused.
INSTANTIATE_TEST_SUITE_P(
    Tokens, SaslMechanismTest,
    ::testing::Values(
        MechanismCase{"OAuthBearerPublishedExample",
                      "OAUTHBEARER",
                      BEARER,
                      {{"",
                        "n,a=user@example.com,\x01host=server.example.com\x01port=143\x01"
                        "auth=Bearer vF9dft4qmTc2Nvb3RlckBhbHRhdmlzdGEuY29tCg==\x01\x01",
                        ""}},
                      true,
                      ""},
        MechanismCase{"OAuthBearerAnswersTheErrorWithKvsep",
                      "OAUTHBEARER",
                      {"a,b=c", "", "token", "", 0},
                      {{"",
                        "n,a=a=2Cb=3Dc,\x01"
                        "auth=Bearer token\x01\x01",
                        ""},
                       {ERROR_JSON, "\x01", ""},
                       {"again", "", "the server sent a second challenge after its error"}},
                      true,
                      ERROR_JSON},
        MechanismCase{"XOAuth2Message",
                      "XOAUTH2",
                      BEARER,
                      {{"",
                        "user=user@example.com\x01"
                        "auth=Bearer vF9dft4qmTc2Nvb3RlckBhbHRhdmlzdGEuY29tCg==\x01\x01",
                        ""},
                       {ERROR_JSON, "", ""}},
                      true,
                      ERROR_JSON},
        MechanismCase{"NoToken", "XOAUTH2", TIM, {{"", "", "no access token is set"}}, false, ""},
        MechanismCase{"TokenWithSeparator",
                      "OAUTHBEARER",
                      {"tim", "",
                       "abc\x01"
                       "auth=Bearer other"},
                      {{"", "", "the access token holds a control character"}},
                      false,
                      ""},
        MechanismCase{"UserWithLineBreak",
                      "XOAUTH2",
                      {"tim\r\nQUIT", "", "token"},
                      {{"", "", "the user name holds a control character"}},
                      false,
                      ""}),
    CaseName);

// The user name as a SASL name (RFC 5802 §5.1); without a nonce seam, a fresh random nonce
// that the next mechanism does not repeat.
TEST(SaslScramTest, EscapesTheUserAndMakesAFreshNonce) {
    // Holds both characters that need escaping: "=" becomes =3D and "," becomes =2C, so a=b,c is
    // sent as a=3Db=2Cc. A bare comma would end the name, because commas separate the attributes
    // of a SCRAM message.
    const SSaslCredentials credentials{"a=b,c", "pw"};
    std::string first;
    std::string second;
    // The two spellings also show that Create accepts a name in any case.
    auto one = CSaslChoice::Create("scram-sha-256", credentials);
    auto two = CSaslChoice::Create("SCRAM-SHA-256", credentials);
    ASSERT_TRUE(one->Respond("", first));
    ASSERT_TRUE(two->Respond("", second));
    const std::string prefix = "n,,n=a=3Db=2Cc,r=";
    // Must hold before the checks below, which take what follows the prefix to be the nonce.
    ASSERT_EQ(first.substr(0, prefix.size()), prefix);
    // Base64 turns 3 bytes into 4 characters, so 24 bytes give exactly 32, with no padding.
    EXPECT_EQ(first.size(), prefix.size() + 32);  // 24 random bytes in base64
    // A comma would cut the nonce short. None after the prefix means that the nonce runs to the
    // end of the message.
    EXPECT_EQ(first.find(',', prefix.size()), std::string::npos);
    // Both mechanisms have the same user, so after the prefix check the messages can differ only
    // in the nonce.
    EXPECT_NE(first, second);
}

}  // namespace
