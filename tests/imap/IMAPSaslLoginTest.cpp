// The SASL logins of the IMAP client (AUTHENTICATE, RFC 3501 §6.2.2; SASL-IR, RFC 4959) as
// whole dialogues: the exact bytes of each exchange, each way a login fails with its own last
// response, and a trace that shows no client message of the exchange.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "imap/IMAPClient.h"
#include "tests/sasl/FixedNonce.h"
#include "tests/support/RecordingTrace.h"
#include "tests/support/ScriptedServer.h"

namespace {

using corvelin::test::Base64;
using corvelin::test::CRecordingTrace;
using corvelin::test::CScriptedServer;
using ::testing::IsEmpty;

using CFixedNonceClient = corvelin::test::CFixedNonce<CIMAPClient>;

// One turn of the dialogue: the bytes expected from the client, then the bytes sent back. Both
// strings carry their own CRLF, since they go into the server's script unchanged. The trace check
// cuts the last two bytes off client, so a line without CRLF would lose part of its message there.
struct Step {
    std::string client;
    std::string server;
};

// Rows are filled by position, so a field added in the middle shifts the values after it. Whether
// the login must succeed is not stored apart: an empty used marks a failure, and the test derives
// the expected LOGOUT from that and from the last step.
struct SaslCase {
    const char* name;
    const char* mechanism;
    std::string capabilities;  // of the greeting
    std::string user;
    std::string password;
    std::string token;
    std::vector<Step> steps;  // after the greeting (no reply: the server closes); a failure's
                              // LOGOUT follows by itself
    const char* used;         // MechanismUsed afterwards; "" when the login fails
    // After a login this is the tagged OK without its CRLF. After a failure it is the client's own
    // sentence, which ends with the server's reply when the server refused the login.
    std::string lastResponse;
    // The server's last line of the exchange, without CRLF, even where lastResponse says something
    // else: a connection closed after the empty challenge leaves "+ " here. It is empty when
    // AUTHENTICATE was not sent.
    std::string loginResponse;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SaslCase; without it a failing row would be printed as raw bytes.
void PrintTo(const SaslCase& c, std::ostream* out) {
    *out << c.name;
}

class IMAPSaslLoginTest : public ::testing::TestWithParam<SaslCase> {};

TEST_P(IMAPSaslLoginTest, FollowsTheScript) {
    const SaslCase& c = GetParam();
    CScriptedServer server;
    // The greeting already lists the capabilities, so the scripts expect no CAPABILITY command and
    // the first tag, A0001, belongs to AUTHENTICATE.
    server.Send("* OK [CAPABILITY " + c.capabilities + "] ready\r\n");
    std::string transcript;
    for (const Step& step : c.steps) {
        server.Expect(step.client);
        if (step.server.empty()) {
            server.Close();
        } else {
            server.Send(step.server);
        }
        transcript += step.client;
    }
    // The conversion to std::string makes this a comparison of text; two const char* operands
    // would compare addresses.
    const bool loggedIn = std::string(c.used) != "";
    // The exchange is one command: the LOGOUT after a failure takes the next tag.
    const std::string logout = c.steps.empty() ? "A0001 LOGOUT\r\n" : "A0002 LOGOUT\r\n";
    // A server that closes the connection, or asks on without a tagged reply, gets no LOGOUT.
    if (!loggedIn && (c.steps.empty() || c.steps.back().server.starts_with("A0001 "))) {
        // The first five characters of the command are its tag, so "A0002 LOGOUT" is answered with
        // "A0002 OK bye".
        server.Expect(logout).Send("* BYE\r\n" + logout.substr(0, 5) + " OK bye\r\n");
        transcript += logout;
    }
    server.Start();

    // Declared outside the block because the client is given its address and must be destroyed
    // first.
    CRecordingTrace trace;
    {
        // SCRAM puts a random nonce into its first message, and the later messages depend on it.
        // Only with a fixed nonce can the script state the exact bytes.
        CFixedNonceClient client;
        client.Settings().timeoutMs = 5000;
        client.Transport().SetTrace(&trace);
        // Rows spell the mechanism in different letter cases: "xoauth2" is accepted here and
        // MechanismUsed still reports "XOAUTH2".
        ASSERT_TRUE(client.LoginSettings().SetMechanism(c.mechanism));
        client.LoginSettings().SetAccessToken(c.token);
        EXPECT_EQ(client.Connect("127.0.0.1", server.Port(), c.user, c.password), loggedIn);
        EXPECT_EQ(client.LastResponse(), c.lastResponse);
        EXPECT_EQ(client.LoginSettings().MechanismUsed(), c.used);
        EXPECT_EQ(client.LoginSettings().LoginResponse(), c.loginResponse);
        // An empty string is found at position 0 of any text, so without this guard the rows that
        // have no token would fail. The trace check below skips empty secrets for the same reason.
        if (!c.token.empty()) {
            EXPECT_EQ(client.LastResponse().find(c.token), std::string::npos);
        }
        if (loggedIn) {
            // The list must come from the tagged OK, in upper case. SASL-IR and the AUTH= entries
            // of the greeting would show here if the old list had been kept or merged.
            EXPECT_THAT(client.Capabilities(), ::testing::ElementsAre("IMAP4REV1", "IDLE"));
            // The script holds no reply to anything the client sends after the login, so a wait
            // for one while the client is destroyed ends after 100 ms instead of 5 seconds.
            client.Settings().timeoutMs = 100;
        }
    }
    const std::string sent = server.Finish();
    EXPECT_THAT(server.Problems(), IsEmpty());
    // Only the beginning is compared: a client may send more than the steps state, such as its
    // answers to the endless challenges.
    EXPECT_EQ(sent.substr(0, transcript.size()), transcript);
    // Only the command and the name of the mechanism show in the trace.
    for (const std::string& line : trace.Sent()) {
        for (const std::string& secret : {c.password, c.token}) {
            if (!secret.empty()) {
                EXPECT_EQ(line.find(secret), std::string::npos) << line;
            }
        }
        for (const Step& step : c.steps) {
            // The client's message: the initial response, or a whole answer line.
            std::string message = step.client.substr(0, step.client.size() - 2);
            if (message.starts_with("A0001 ")) {
                // "A0001 AUTHENTICATE " is 19 characters long, so the search starts at the
                // mechanism's name and finds the space behind it. In "A0001 AUTHENTICATE PLAIN
                // AGFubgBwYXNz" that space is at 24, and the message starts at 25. Without an
                // initial response there is no such space and nothing to look for.
                const std::size_t space = message.find(' ', 19);
                message = space == std::string::npos ? "" : message.substr(space + 1);
            }
            // Leaves out the empty answer, which would match every line, and the lone "*" of a
            // cancelled exchange, which is no secret.
            if (message.size() > 1) {
                EXPECT_EQ(line.find(message), std::string::npos) << line;
            }
        }
    }
}

// GoogleTest builds the test's name from this, so row names must be unique within a suite and free
// of spaces and punctuation.
std::string CaseName(const ::testing::TestParamInfo<SaslCase>& row) {
    return row.param.name;
}

// Tagged A0001 because the exchange is one command however many lines it takes. Its capability
// list differs from the greetings' so that the test can tell which one the client holds.
const char* const OK_IN = "A0001 OK [CAPABILITY IMAP4rev1 IDLE] in\r\n";
const std::string SERVER_FIRST = Base64(corvelin::test::RFC7677_SERVER_FIRST);
// The proof in this message is computed from the password and the earlier messages, so the rows
// that use it must keep the user "user", the password "pencil" and the fixed nonce.
const std::string CLIENT_FINAL = Base64(corvelin::test::RFC7677_CLIENT_FINAL);
// Carries the initial response on the command line, so it fits only greetings that offer SASL-IR.
const char* const SCRAM_FIRST =
    "A0001 AUTHENTICATE SCRAM-SHA-256 biwsbj11c2VyLHI9ck9wck5HZndFYmVSV2diTkVrcU8=\r\n";
// Counts its own copy of times down; zero or a negative number gives an empty string.
std::string Repeated(const std::string& text, int times) {
    std::string all;
    while (times-- > 0) {
        all += text;
    }
    return all;
}
// Twenty challenges exceed the client's limit of 8 answers. They go out as one reply, so the
// script needs no step for each answer.
const std::string ENDLESS_CHALLENGES = Repeated("+ more\r\n", 20);
// Belongs to the user "tim" and the token "tok-123"; a row with other credentials needs another
// message. The same bytes serve as the initial response and as a line of their own.
const char* const XOAUTH2_MESSAGE = "dXNlcj10aW0BYXV0aD1CZWFyZXIgdG9rLTEyMwEB";

// Rows that name their mechanism. The two server signatures differ in one character, enough to
// make the client cancel. A tagged OK is not enough for SCRAM either: when it arrives before the
// signature, the login fails although loginResponse holds the OK, and a LOGOUT follows.
INSTANTIATE_TEST_SUITE_P(
    Mechanisms, IMAPSaslLoginTest,
    ::testing::Values(
        SaslCase{"TokenWithInitialResponse",
                 "XOAUTH2",
                 "IMAP4rev1 SASL-IR AUTH=PLAIN AUTH=XOAUTH2",
                 "tim",
                 "",
                 "tok-123",
                 {{"A0001 AUTHENTICATE XOAUTH2 " + std::string(XOAUTH2_MESSAGE) + "\r\n", OK_IN}},
                 "XOAUTH2",
                 "A0001 OK [CAPABILITY IMAP4rev1 IDLE] in",
                 "A0001 OK [CAPABILITY IMAP4rev1 IDLE] in"},
        // Without SASL-IR the first message answers the server's empty challenge.
        SaslCase{"TokenAfterTheEmptyChallenge",
                 "xoauth2",
                 "IMAP4rev1 AUTH=XOAUTH2",
                 "tim",
                 "",
                 "tok-123",
                 {{"A0001 AUTHENTICATE XOAUTH2\r\n", "+ \r\n"},
                  {std::string(XOAUTH2_MESSAGE) + "\r\n", OK_IN}},
                 "XOAUTH2",
                 "A0001 OK [CAPABILITY IMAP4rev1 IDLE] in",
                 "A0001 OK [CAPABILITY IMAP4rev1 IDLE] in"},
        // RFC 7628 §3.2.2: the error challenge is answered with an empty response.
        SaslCase{"TokenRefusedAfterItsErrorChallenge",
                 "XOAUTH2",
                 "IMAP4rev1 SASL-IR AUTH=XOAUTH2",
                 "tim",
                 "",
                 "tok-123",
                 {{"A0001 AUTHENTICATE XOAUTH2 " + std::string(XOAUTH2_MESSAGE) + "\r\n",
                   "+ eyJzdGF0dXMiOiJpbnZhbGlkX3Rva2VuIn0=\r\n"},
                  {"\r\n", "A0001 NO [AUTHENTICATIONFAILED] Authentication failed.\r\n"}},
                 "",
                 "AUTHENTICATE XOAUTH2 was refused: A0001 NO [AUTHENTICATIONFAILED] "
                 "Authentication failed.",
                 "A0001 NO [AUTHENTICATIONFAILED] Authentication failed."},
        SaslCase{"ScramPublishedExample",
                 "SCRAM-SHA-256",
                 "IMAP4rev1 SASL-IR AUTH=SCRAM-SHA-256",
                 "user",
                 "pencil",
                 "",
                 {{SCRAM_FIRST, "+ " + SERVER_FIRST + "\r\n"},
                  {CLIENT_FINAL + "\r\n",
                   "+ dj02cnJpVFJCaTIzV3BSUi93dHVwK21NaFVaVW4vZEI1bkxUSlJzamw5NUc0PQ==\r\n"},
                  {"\r\n", OK_IN}},
                 "SCRAM-SHA-256",
                 "A0001 OK [CAPABILITY IMAP4rev1 IDLE] in",
                 "A0001 OK [CAPABILITY IMAP4rev1 IDLE] in"},
        // A server that cannot prove it knows the password is cancelled with "*".
        SaslCase{"ScramServerSignatureDoesNotMatch",
                 "SCRAM-SHA-256",
                 "IMAP4rev1 SASL-IR AUTH=SCRAM-SHA-256",
                 "user",
                 "pencil",
                 "",
                 {{SCRAM_FIRST, "+ " + SERVER_FIRST + "\r\n"},
                  {CLIENT_FINAL + "\r\n",
                   "+ dj03cnJpVFJCaTIzV3BSUi93dHVwK21NaFVaVW4vZEI1bkxUSlJzamw5NUc0PQ==\r\n"},
                  {"*\r\n", "A0001 BAD Authentication aborted\r\n"}},
                 "",
                 "AUTHENTICATE SCRAM-SHA-256 failed: the server's signature does not match: it "
                 "does not know the password",
                 "A0001 BAD Authentication aborted"},
        SaslCase{"ScramSuccessWithoutTheServerSignature",
                 "SCRAM-SHA-256",
                 "IMAP4rev1 SASL-IR AUTH=SCRAM-SHA-256",
                 "user",
                 "pencil",
                 "",
                 {{SCRAM_FIRST, "+ " + SERVER_FIRST + "\r\n"}, {CLIENT_FINAL + "\r\n", OK_IN}},
                 "",
                 "AUTHENTICATE SCRAM-SHA-256 failed: the server reported success without "
                 "proving that it knows the password",
                 "A0001 OK [CAPABILITY IMAP4rev1 IDLE] in"},
        SaslCase{"ClosedDuringTheExchange",
                 "XOAUTH2",
                 "IMAP4rev1 AUTH=XOAUTH2",
                 "tim",
                 "",
                 "tok-123",
                 {{"A0001 AUTHENTICATE XOAUTH2\r\n", "+ \r\n"},
                  {std::string(XOAUTH2_MESSAGE) + "\r\n", ""}},
                 "",
                 "AUTHENTICATE XOAUTH2 ended without a reply",
                 "+ "},
        SaslCase{"ServerAsksOnAndOn",
                 "PLAIN",
                 "IMAP4rev1 SASL-IR AUTH=PLAIN",
                 "ann",
                 "pass",
                 "",
                 {{"A0001 AUTHENTICATE PLAIN AGFubgBwYXNz\r\n", ENDLESS_CHALLENGES}},
                 "",
                 "AUTHENTICATE PLAIN failed: the server asked for more than 8 answers",
                 "+ more"},
        SaslCase{"TokenMechanismWithoutAToken",
                 "XOAUTH2",
                 "IMAP4rev1 SASL-IR AUTH=XOAUTH2",
                 "tim",
                 "pw",
                 "",
                 {},
                 "",
                 "AUTHENTICATE XOAUTH2 cannot be used: no access token is set",
                 ""}),
    CaseName);

// Rows about choosing a mechanism from the greeting. A refused choice has no steps, so LOGOUT is
// the first command and loginResponse stays empty. AUTO takes SCRAM-SHA-256 although PLAIN is
// listed before it, and the messages list the offered mechanisms without their AUTH= prefix.
INSTANTIATE_TEST_SUITE_P(
    Choice, IMAPSaslLoginTest,
    ::testing::Values(
        SaslCase{"NotOffered",
                 "CRAM-MD5",
                 "IMAP4rev1 AUTH=PLAIN AUTH=XOAUTH2",
                 "tim",
                 "pw",
                 "",
                 {},
                 "",
                 "The IMAP server 127.0.0.1 does not offer AUTH CRAM-MD5; it offers: PLAIN "
                 "XOAUTH2",
                 ""},
        SaslCase{"AutoTakesScramOverPlain",
                 "auto",
                 "IMAP4rev1 SASL-IR AUTH=PLAIN AUTH=SCRAM-SHA-256",
                 "user",
                 "pencil",
                 "",
                 {{SCRAM_FIRST, "+ " + SERVER_FIRST + "\r\n"},
                  {CLIENT_FINAL + "\r\n",
                   "+ dj02cnJpVFJCaTIzV3BSUi93dHVwK21NaFVaVW4vZEI1bkxUSlJzamw5NUc0PQ==\r\n"},
                  {"\r\n", OK_IN}},
                 "SCRAM-SHA-256",
                 "A0001 OK [CAPABILITY IMAP4rev1 IDLE] in",
                 "A0001 OK [CAPABILITY IMAP4rev1 IDLE] in"},
        // Over clear text AUTO does not show a password to PLAIN unless allowed.
        SaslCase{"AutoRefusesPlainOverClearText",
                 "AUTO",
                 "IMAP4rev1 SASL-IR AUTH=PLAIN",
                 "tim",
                 "pw",
                 "",
                 {},
                 "",
                 "The IMAP server 127.0.0.1 offers no login mechanism that AUTO may use with the "
                 "credentials given; it offers: PLAIN",
                 ""},
        // An explicit PLAIN keeps the exact bytes of the login without a mechanism.
        SaslCase{"ExplicitPlain",
                 "PLAIN",
                 "IMAP4rev1 SASL-IR AUTH=PLAIN",
                 "ann",
                 "pass",
                 "",
                 {{"A0001 AUTHENTICATE PLAIN AGFubgBwYXNz\r\n", OK_IN}},
                 "PLAIN",
                 "A0001 OK [CAPABILITY IMAP4rev1 IDLE] in",
                 "A0001 OK [CAPABILITY IMAP4rev1 IDLE] in"}),
    CaseName);

}  // namespace
