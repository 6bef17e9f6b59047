// The SASL logins of the POP3 client (RFC 5034) as whole dialogues: CAPA, the exact bytes of
// each mechanism's AUTH exchange, and each way a login fails with its own last response.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "pop3/POP3Client.h"
#include "tests/sasl/FixedNonce.h"
#include "tests/support/RecordingTrace.h"
#include "tests/support/ScriptedExchanges.h"
#include "tests/support/ScriptedServer.h"

namespace {

using corvelin::test::Base64;
using corvelin::test::CRecordingTrace;
using corvelin::test::CScriptedServer;
using corvelin::test::ScriptExchanges;
using ::testing::IsEmpty;

using CFixedNonceClient = corvelin::test::CFixedNonce<CPOP3Client>;

using Exchange = corvelin::test::SExchange;

// One login written as data. An empty failure text means that the login must succeed, and an empty
// list of exchanges means that no AUTH may be sent.
struct SaslCase {
    const char* name;
    const char* mechanism;
    std::string capabilities;  // the data of the CAPA reply; "-ERR" for a server without CAPA
    std::string user;
    std::string password;
    std::string token;
    std::vector<Exchange> exchanges;
    const char* used;     // MechanismUsed afterwards; "" when the login fails
    std::string failure;  // the last response after a failed login
    // The server's last reply within the exchange, without its line end, whether it accepts or
    // refuses; empty when no AUTH went out.
    std::string loginResponse;
};

void PrintTo(const SaslCase& c, std::ostream* out) {
    *out << c.name;
}

class POP3SaslLoginTest : public ::testing::TestWithParam<SaslCase> {};

// Builds the server's script and the transcript expected from the client side by side, then
// compares the transcript byte for byte, so a line that is missing, added or changed fails the
// row.
TEST_P(POP3SaslLoginTest, FollowsTheScript) {
    const SaslCase& c = GetParam();
    CScriptedServer server;
    server.Send("+OK ready\r\n").Expect("CAPA\r\n");
    if (c.capabilities == "-ERR") {
        server.Send("-ERR unknown command\r\n");
    } else {
        server.SendMultiLine("+OK", c.capabilities);
    }
    std::string transcript = "CAPA\r\n";
    transcript += ScriptExchanges(server, c.exchanges);
    // QUIT is expected on both paths, but the test calls Quit() only after a successful login.
    // After a failed one, Connect() has to send it before returning false.
    server.Expect("QUIT\r\n").Send("+OK bye\r\n");
    transcript += "QUIT\r\n";
    server.Start();

    // With a random nonce the SCRAM lines, and the proof computed over them, would differ on every
    // run and could not be compared with constants.
    CFixedNonceClient client;
    CRecordingTrace trace;
    client.Transport().SetTrace(&trace);
    client.SetTimeout(5000);
    ASSERT_TRUE(client.LoginSettings().SetMechanism(c.mechanism));
    client.LoginSettings().SetAccessToken(c.token);
    const bool loggedIn = client.Connect("127.0.0.1", c.user, c.password, server.Port());
    EXPECT_EQ(loggedIn, c.failure.empty());
    if (loggedIn) {
        EXPECT_TRUE(client.Quit());
    }
    // After a success this must be empty, although Quit() has just read "+OK bye": a positive
    // reply leaves no text here.
    EXPECT_EQ(client.GetLastResponse(), c.failure);
    EXPECT_EQ(server.Finish(), transcript);
    EXPECT_THAT(server.Problems(), IsEmpty());
    EXPECT_EQ(client.LoginSettings().MechanismUsed(), c.used);
    EXPECT_EQ(client.LoginSettings().LoginResponse(), c.loginResponse);
    for (const std::string& secret : {c.password, c.token}) {
        // An empty secret has to be skipped, because searching for an empty string finds it at
        // position 0 and would fail the check.
        if (!secret.empty()) {
            EXPECT_EQ(client.GetLastResponse().find(secret), std::string::npos);
        }
    }
    // The trace shows every line the server got, and of the exchange only the mechanism's name,
    // the cancel and empty answers: initial responses and answers are hidden.
    EXPECT_EQ(trace.Sent().size(),
              static_cast<std::size_t>(std::count(transcript.begin(), transcript.end(), '\n')));
    // The last question mark lets a blank line match, as sent at the end of SCRAM and after the
    // XOAUTH2 error challenge. The whole line has to match, so an AUTH line that still carried its
    // base64 text would fail: after the mechanism's name only the hidden marker may follow.
    const std::regex shown("(CAPA|QUIT|\\*|<hidden>|AUTH [A-Z0-9-]+( <hidden>)?)?");
    for (const std::string& line : trace.Sent()) {
        EXPECT_TRUE(std::regex_match(line, shown)) << line;
    }
}

// The result becomes part of the test's name, so GoogleTest needs it unique within the suite and
// made of letters, digits and underscores only.
std::string CaseName(const ::testing::TestParamInfo<SaslCase>& row) {
    return row.param.name;
}

// PLAIN and LOGIN stand first, so a row where AUTO takes SCRAM shows that the choice does not
// follow the server's order. OAUTHBEARER is left out for the row that asks for it in vain.
const char* const CAPA_ALL =
    "TOP\r\nUIDL\r\nSASL PLAIN LOGIN CRAM-MD5 SCRAM-SHA-256 XOAUTH2\r\nUSER";
const std::string SERVER_FIRST = Base64(corvelin::test::RFC7677_SERVER_FIRST);
const std::string CLIENT_FINAL = Base64(corvelin::test::RFC7677_CLIENT_FINAL);
const char* const SCRAM_FIRST =
    "AUTH SCRAM-SHA-256 biwsbj11c2VyLHI9ck9wck5HZndFYmVSV2diTkVrcU8=\r\n";
// Long enough that the initial response cannot share the AUTH line. The response is 21 bytes up to
// the token, 300 of token and 2 at the end, 323 in all, or 432 in base64; with "AUTH XOAUTH2 " and
// the line end that makes 447 bytes, beyond the 255 that RFC 2449 allows a command. The client
// therefore sends the bare command and answers the empty prompt. With "tok-123" the same line
// takes 55 bytes and goes out at once.
const std::string LONG_TOKEN(300, 't');

// In both SCRAM rows the server's signature arrives as one more challenge. When it matches, the
// client answers with an empty line and waits for +OK; when it differs, the client cancels with
// "*", and the failure text gives the mismatch rather than the server's -ERR, which is kept as the
// login response. An XOAUTH2 error also comes as a challenge, and the empty answer is what draws
// out the final -ERR.
INSTANTIATE_TEST_SUITE_P(
    Mechanisms, POP3SaslLoginTest,
    ::testing::Values(
        SaslCase{"PlainWithInitialResponse",
                 "PLAIN",
                 CAPA_ALL,
                 "tim",
                 "tanstaaftanstaaf",
                 "",
                 {{"AUTH PLAIN AHRpbQB0YW5zdGFhZnRhbnN0YWFm\r\n", "+OK Logged in.\r\n"}},
                 "PLAIN",
                 "",
                 "+OK Logged in."},
        SaslCase{"LoginAnswersEachPrompt",
                 "LOGIN",
                 CAPA_ALL,
                 "tim",
                 "tanstaaftanstaaf",
                 "",
                 {{"AUTH LOGIN\r\n", "+ VXNlcm5hbWU6\r\n"},
                  {"dGlt\r\n", "+ UGFzc3dvcmQ6\r\n"},
                  {"dGFuc3RhYWZ0YW5zdGFhZg==\r\n", "+OK in\r\n"}},
                 "LOGIN",
                 "",
                 "+OK in"},
        SaslCase{"ScramPublishedExample",
                 "SCRAM-SHA-256",
                 CAPA_ALL,
                 "user",
                 "pencil",
                 "",
                 {{SCRAM_FIRST, "+ " + SERVER_FIRST + "\r\n"},
                  {CLIENT_FINAL + "\r\n",
                   "+ dj02cnJpVFJCaTIzV3BSUi93dHVwK21NaFVaVW4vZEI1bkxUSlJzamw5NUc0PQ==\r\n"},
                  {"\r\n", "+OK Logged in.\r\n"}},
                 "SCRAM-SHA-256",
                 "",
                 "+OK Logged in."},
        SaslCase{"ScramServerSignatureDoesNotMatch",
                 "SCRAM-SHA-256",
                 CAPA_ALL,
                 "user",
                 "pencil",
                 "",
                 {{SCRAM_FIRST, "+ " + SERVER_FIRST + "\r\n"},
                  {CLIENT_FINAL + "\r\n",
                   "+ dj03cnJpVFJCaTIzV3BSUi93dHVwK21NaFVaVW4vZEI1bkxUSlJzamw5NUc0PQ==\r\n"},
                  {"*\r\n", "-ERR Authentication aborted\r\n"}},
                 "",
                 "AUTH SCRAM-SHA-256 failed: the server's signature does not match: it does not "
                 "know the password",
                 "-ERR Authentication aborted"},
        SaslCase{"XOAuth2ErrorChallengeGetsAnEmptyLine",
                 "XOAUTH2",
                 CAPA_ALL,
                 "tim",
                 "",
                 "tok-123",
                 {{"AUTH XOAUTH2 dXNlcj10aW0BYXV0aD1CZWFyZXIgdG9rLTEyMwEB\r\n",
                   "+ eyJzdGF0dXMiOiJpbnZhbGlkX3Rva2VuIn0=\r\n"},
                  {"\r\n", "-ERR [AUTH] Authentication failed.\r\n"}},
                 "",
                 "AUTH XOAUTH2 was refused: -ERR [AUTH] Authentication failed.",
                 "-ERR [AUTH] Authentication failed."},
        SaslCase{"TokenTooLongForTheAuthLine",
                 "XOAUTH2",
                 CAPA_ALL,
                 "tim",
                 "",
                 LONG_TOKEN,
                 {{"AUTH XOAUTH2\r\n", "+ \r\n"},
                  {Base64("user=tim\x01"
                          "auth=Bearer " +
                          LONG_TOKEN + "\x01\x01") +
                       "\r\n",
                   "+OK\r\n"}},
                 "XOAUTH2",
                 "",
                 "+OK"}),
    CaseName);

// Without TLS, AUTO passes over PLAIN and LOGIN: it takes SCRAM where listed and fails when only
// those two are offered. A token leads it to XOAUTH2 even though a password is given too. A
// refused SCRAM is followed by QUIT, not by a second mechanism. In the rows without exchanges the
// transcript is just CAPA and QUIT, and a server that rejects CAPA counts as offering nothing.
INSTANTIATE_TEST_SUITE_P(
    Choice, POP3SaslLoginTest,
    ::testing::Values(
        SaslCase{"AutoOverClearTextTakesScram",
                 "auto",
                 CAPA_ALL,
                 "user",
                 "pencil",
                 "",
                 {{SCRAM_FIRST, "-ERR no\r\n"}},
                 "",
                 "AUTH SCRAM-SHA-256 was refused: -ERR no",
                 "-ERR no"},
        SaslCase{"AutoWithTokenTakesXOAuth2",
                 "AUTO",
                 CAPA_ALL,
                 "tim",
                 "pw",
                 "tok-123",
                 {{"AUTH XOAUTH2 dXNlcj10aW0BYXV0aD1CZWFyZXIgdG9rLTEyMwEB\r\n", "+OK\r\n"}},
                 "XOAUTH2",
                 "",
                 "+OK"},
        SaslCase{"AutoFindsNothingAllowed",
                 "AUTO",
                 "SASL PLAIN LOGIN",
                 "tim",
                 "pw",
                 "",
                 {},
                 "",
                 "The POP3 server 127.0.0.1 offers no login mechanism that AUTO may use with the "
                 "credentials given; it offers: PLAIN LOGIN",
                 ""},
        SaslCase{"MechanismNotOffered",
                 "OAUTHBEARER",
                 CAPA_ALL,
                 "tim",
                 "",
                 "tok-123",
                 {},
                 "",
                 "The POP3 server 127.0.0.1 does not offer AUTH OAUTHBEARER; it offers: PLAIN "
                 "LOGIN CRAM-MD5 SCRAM-SHA-256 XOAUTH2",
                 ""},
        SaslCase{"ServerWithoutCapa",
                 "PLAIN",
                 "-ERR",
                 "tim",
                 "pw",
                 "",
                 {},
                 "",
                 "The POP3 server 127.0.0.1 does not offer AUTH PLAIN; it offers: nothing",
                 ""},
        SaslCase{"RefusedPassword",
                 "PLAIN",
                 CAPA_ALL,
                 "tim",
                 "tanstaaftanstaaf",
                 "",
                 {{"AUTH PLAIN AHRpbQB0YW5zdGFhZnRhbnN0YWFm\r\n",
                   "-ERR [AUTH] Authentication failed.\r\n"}},
                 "",
                 "AUTH PLAIN was refused: -ERR [AUTH] Authentication failed.",
                 "-ERR [AUTH] Authentication failed."}),
    CaseName);

// A server that closes the connection in the middle of the exchange: the last response says
// which exchange ended, the last failure why.
TEST(POP3SaslClosedTest, ServerThatClosesMidExchange) {
    CScriptedServer server;
    server.Send("+OK ready\r\n").Expect("CAPA\r\n").SendMultiLine("+OK", "SASL LOGIN");
    // Closes where the first prompt is due, so the client has no reply to quote and the last
    // response has to be words of its own. No QUIT is scripted, since the connection is already
    // gone.
    server.Expect("AUTH LOGIN\r\n").Close();
    server.Start();
    // The plain client will do here, as LOGIN uses no nonce.
    CPOP3Client client;
    client.SetTimeout(5000);
    ASSERT_TRUE(client.LoginSettings().SetMechanism("LOGIN"));
    EXPECT_FALSE(client.Connect("127.0.0.1", "tim", "pw", server.Port()));
    server.Finish();
    EXPECT_EQ(client.GetLastResponse(), "AUTH LOGIN ended without a reply");
    EXPECT_EQ(client.GetLastFailure(), "the server closed the connection");
}

}  // namespace
