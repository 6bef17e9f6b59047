// The SASL logins of the SMTP client (RFC 4954) as whole dialogues: the exact bytes of each
// mechanism's exchange, the choice of AUTO, and each way a login fails with its own text.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "smtp/SMTPConnection.h"
#include "tests/sasl/FixedNonce.h"
#include "tests/smtp/SMTPTestConnection.h"
#include "tests/support/ScriptedExchanges.h"
#include "tests/support/ScriptedServer.h"

namespace {

using corvelin::test::Base64;
using corvelin::test::CScriptedServer;
using corvelin::test::ScriptExchanges;
using ::testing::IsEmpty;

using CFixedNonceConnection = corvelin::test::CFixedNonce<CTestConnection>;

using Exchange = corvelin::test::SExchange;

// One row is one whole login: the settings given to the client, the dialogue the server plays, and
// what the connection reports afterwards. FollowsTheScript turns the row into a script, runs
// Connect against it and compares both sides. Rows are filled by position, so a field added or
// moved here means changing each SaslCase below.
struct SaslCase {
    // Also becomes the last part of the googletest name through CaseName, so it must be unique
    // within its suite and hold just letters, digits and underscores.
    const char* name;
    // Passed to SetMechanism in the row's own spelling: "login" is accepted and reported back as
    // "LOGIN". With "AUTO" the client picks, so this and used differ.
    const char* mechanism;
    std::string authLine;  // the AUTH line of the EHLO reply; none when empty
    std::string user;
    std::string password;
    // For the XOAUTH2 rows. Each row fills either the password or the token and leaves the other
    // empty.
    std::string token;
    // Matters to AUTO: with PLAIN and LOGIN on offer it finds nothing when this is false and takes
    // PLAIN when it is true. A mechanism asked for by name, such as PLAIN, is used over clear text
    // even when this is false.
    bool allowPlainText;
    // Pairs of the client's line and the server's reply, CRLF included. An empty list says that no
    // AUTH command may go out: the server then expects QUIT right after its EHLO reply.
    std::vector<Exchange> exchanges;
    const char* used;     // MechanismUsed afterwards; "" when the login fails
    // Doubles as the expected outcome: an empty text means that Connect must succeed.
    std::string failure;  // the last text of a failed login
    // The server's final reply to the login without its CRLF, or empty when no AUTH command was
    // sent.
    std::string loginResponse;
};

// Googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SaslCase. Without it a failing row would be printed as raw bytes instead of by its name.
void PrintTo(const SaslCase& c, std::ostream* out) {
    *out << c.name;
}

class SMTPSaslLoginTest : public ::testing::TestWithParam<SaslCase> {};

// The script and the expected transcript are built side by side, and each client line has to go
// into both. The script makes the server answer in step; the transcript then proves that the
// client sent these bytes and nothing else.
TEST_P(SMTPSaslLoginTest, FollowsTheScript) {
    const SaslCase& c = GetParam();
    CScriptedServer server;
    server.Send("220 ready\r\n").Expect("EHLO client.example\r\n");
    // The AUTH line goes in the middle with "250-", because the line with "250 " ends a multiline
    // reply. A row without one still gets a valid EHLO reply that offers SIZE alone.
    server.Send(c.authLine.empty() ? "250-hello\r\n250 SIZE 1000\r\n"
                                   : "250-hello\r\n250-" + c.authLine + "\r\n250 SIZE 1000\r\n");
    std::string transcript = "EHLO client.example\r\n";
    // Adds the exchanges to the server's script and returns the client's half of them for the
    // transcript.
    transcript += ScriptExchanges(server, c.exchanges);
    // QUIT is expected in failed rows too. The test calls Disconnect after a success only, so
    // after a failed login Connect itself has to take leave of the server.
    server.Expect("QUIT\r\n").Send("221 bye\r\n");
    transcript += "QUIT\r\n";
    server.Start();

    // SCRAM puts a random client nonce into its first message, and the proof depends on it. The
    // nonce has to be fixed for the exchange to be compared byte by byte with the published one.
    CFixedNonceConnection connection;
    connection.SetTimeout(5000);
    ASSERT_TRUE(connection.LoginSettings().SetMechanism(c.mechanism));
    connection.LoginSettings().SetAccessToken(c.token);
    connection.LoginSettings().SetAllowPlainText(c.allowPlainText);
    // The seed's login method is overruled by the mechanism.
    const bool loggedIn =
        connection.Connect("127.0.0.1", 2, c.user, c.password, server.Port(), nullptr);
    EXPECT_EQ(loggedIn, c.failure.empty());
    if (loggedIn) {
        EXPECT_TRUE(connection.Disconnect(true));
        // Checked after Disconnect, so that a failure during QUIT would show as well.
        EXPECT_TRUE(connection.LastFailure().IsOk());
    } else {
        EXPECT_EQ(connection.Failure(), c.failure);
    }
    // Finish comes before the look at Problems, so that the dialogue is over when its problems are
    // read.
    EXPECT_EQ(server.Finish(), transcript);
    EXPECT_THAT(server.Problems(), IsEmpty());
    EXPECT_EQ(connection.LoginSettings().MechanismUsed(), c.used);
    // Read after QUIT, yet it must still hold the reply to the login and not the "221 bye" that
    // followed.
    EXPECT_EQ(connection.LoginSettings().LoginResponse(), c.loginResponse);
    // Neither secret may turn up in a text that a caller could log or display, whether the login
    // worked or not.
    for (const std::string& secret : {c.password, c.token}) {
        // find("") returns 0 and not npos, so an empty secret would fail the checks below without
        // having leaked.
        if (secret.empty()) {
            continue;
        }
        EXPECT_EQ(connection.Failure().find(secret), std::string::npos);
        EXPECT_EQ(connection.LoginSettings().LoginResponse().find(secret), std::string::npos);
        EXPECT_EQ(connection.GetLastResponse().find(secret), std::string::npos);
    }
}

std::string CaseName(const ::testing::TestParamInfo<SaslCase>& row) {
    return row.param.name;
}

// Shared by the rows in which tim logs in with PLAIN, whether asked for by name or chosen by AUTO.
const char* const TIM_PLAIN = "AUTH PLAIN AHRpbQB0YW5zdGFhZnRhbnN0YWFm\r\n";
const std::string SERVER_FIRST = Base64(corvelin::test::RFC7677_SERVER_FIRST);
const std::string CLIENT_FINAL = Base64(corvelin::test::RFC7677_CLIENT_FINAL);
// The opening that the SCRAM rows share. It must stay below the two constants it uses, since
// globals of one source file are initialised from top to bottom. The reply to the client's final
// message is left empty for Scram to fill in.
const std::vector<Exchange> SCRAM_START = {
    {"AUTH SCRAM-SHA-256 biwsbj11c2VyLHI9ck9wck5HZndFYmVSV2diTkVrcU8=\r\n",
     "334 " + SERVER_FIRST + "\r\n"},
    {CLIENT_FINAL + "\r\n", ""}};
// Completes SCRAM_START with a row's own ending. The first element of rest gives just the reply to
// the client's final message and its client text is ignored, which is why the rows leave it empty;
// the others are appended. Two elements thus make three exchanges: AUTH, the final message
// answered with 334, and the empty line answered with 235. rest must not be empty, as front()
// would then be undefined.
std::vector<Exchange> Scram(std::vector<Exchange> rest) {
    std::vector<Exchange> all = SCRAM_START;
    all.back().server = rest.front().server;
    all.insert(all.end(), rest.begin() + 1, rest.end());
    return all;
}
// Far beyond the limit, so the client has to send a bare AUTH XOAUTH2 and wait for the empty 334
// before it sends the message.
const std::string LONG_TOKEN(600, 't');
// With these, the AUTH line with the initial response is 511 and 515 octets long: 512 is the
// most RFC 5321 §4.5.3.1.4 allows.
const std::string FITTING_TOKEN(349, 'f');
// The message is 23 octets plus the token. With 349 that is 372, or 496 in Base64; "AUTH XOAUTH2 "
// and CRLF add 15, which gives 511. One more octet starts a new Base64 group of four, hence 515:
// no token length gives exactly 512 here.
const std::string UNFITTING_TOKEN(350, 'u');
// The literal is split after \x01 because a hex escape takes in all hex digits that follow:
// "\x01auth" would be read as \x01a and "uth".
std::string XOAuth2(const std::string& token) {
    return Base64(
        "user=tim\x01"
        "auth=Bearer " +
        token + "\x01\x01");
}

// Each mechanism's bytes: the initial response on the AUTH line where it fits, the prompts of
// the server-first ones answered in order, SCRAM's proof and the server's signature checked.
INSTANTIATE_TEST_SUITE_P(
    Mechanisms, SMTPSaslLoginTest,
    ::testing::Values(
        SaslCase{"PlainWithInitialResponse",
                 "PLAIN",
                 "AUTH PLAIN LOGIN",
                 "tim",
                 "tanstaaftanstaaf",
                 "",
                 false,
                 {{TIM_PLAIN, "235 2.7.0 Authentication successful\r\n"}},
                 "PLAIN",
                 "",
                 "235 2.7.0 Authentication successful"},
        SaslCase{"LoginAnswersEachPrompt",
                 "login",
                 "AUTH LOGIN",
                 "tim",
                 "tanstaaftanstaaf",
                 "",
                 false,
                 {{"AUTH LOGIN\r\n", "334 VXNlcm5hbWU6\r\n"},
                  {"dGlt\r\n", "334 UGFzc3dvcmQ6\r\n"},
                  {"dGFuc3RhYWZ0YW5zdGFhZg==\r\n", "235 ok\r\n"}},
                 "LOGIN",
                 "",
                 "235 ok"},
        SaslCase{"CramMD5PublishedExample",
                 "CRAM-MD5",
                 "AUTH CRAM-MD5",
                 "tim",
                 "tanstaaftanstaaf",
                 "",
                 false,
                 {{"AUTH CRAM-MD5\r\n",
                   "334 PDE4OTYuNjk3MTcwOTUyQHBvc3RvZmZpY2UucmVzdG9uLm1jaS5uZXQ+\r\n"},
                  {"dGltIGI5MTNhNjAyYzdlZGE3YTQ5NWI0ZTZlNzMzNGQzODkw\r\n", "235 ok\r\n"}},
                 "CRAM-MD5",
                 "",
                 "235 ok"},
        SaslCase{"ScramPublishedExample", "SCRAM-SHA-256", "AUTH=SCRAM-SHA-256", "user", "pencil",
                 "", false,
                 Scram({{"",
                         "334 dj02cnJpVFJCaTIzV3BSUi93dHVwK21NaFVaVW4vZEI1bkxUSlJzamw5NUc0PQ=="
                         "\r\n"},
                        {"\r\n", "235 2.7.0 ok\r\n"}}),
                 "SCRAM-SHA-256", "", "235 2.7.0 ok"},
        SaslCase{"ScramServerSignatureDoesNotMatch", "SCRAM-SHA-256", "AUTH SCRAM-SHA-256", "user",
                 "pencil", "", false,
                 Scram({{"",
                         "334 dj03cnJpVFJCaTIzV3BSUi93dHVwK21NaFVaVW4vZEI1bkxUSlJzamw5NUc0PQ=="
                         "\r\n"},
                        {"*\r\n", "501 5.7.0 Authentication aborted\r\n"}}),
                 "",
                 "CSMTPConnection::Login, AUTH SCRAM-SHA-256 failed: the server's signature does "
                 "not match: it does not know the password",
                 "501 5.7.0 Authentication aborted"},
        SaslCase{"ScramSuccessWithoutSignature", "SCRAM-SHA-256", "AUTH SCRAM-SHA-256", "user",
                 "pencil", "", false, Scram({{"", "235 2.7.0 ok\r\n"}}), "",
                 "CSMTPConnection::Login, AUTH SCRAM-SHA-256 failed: the server reported success "
                 "without proving that it knows the password",
                 "235 2.7.0 ok"},
        SaslCase{"XOAuth2ErrorChallengeGetsAnEmptyLine",
                 "XOAUTH2",
                 "AUTH XOAUTH2",
                 "tim",
                 "",
                 "tok-123",
                 false,
                 {{"AUTH XOAUTH2 dXNlcj10aW0BYXV0aD1CZWFyZXIgdG9rLTEyMwEB\r\n",
                   "334 eyJzdGF0dXMiOiJpbnZhbGlkX3Rva2VuIn0=\r\n"},
                  {"\r\n", "535 5.7.8 Authentication credentials invalid\r\n"}},
                 "",
                 "CSMTPConnection::Login, AUTH XOAUTH2 was refused: 535 5.7.8 Authentication "
                 "credentials invalid",
                 "535 5.7.8 Authentication credentials invalid"},
        SaslCase{"TokenTooLongForTheAuthLine",
                 "XOAUTH2",
                 "AUTH XOAUTH2",
                 "tim",
                 "",
                 LONG_TOKEN,
                 false,
                 {{"AUTH XOAUTH2\r\n", "334 \r\n"},
                  {Base64("user=tim\x01"
                          "auth=Bearer " +
                          LONG_TOKEN + "\x01\x01") +
                       "\r\n",
                   "235 ok\r\n"}},
                 "XOAUTH2",
                 "",
                 "235 ok"},
        SaslCase{"TokenJustFitsTheAuthLine",
                 "XOAUTH2",
                 "AUTH XOAUTH2",
                 "tim",
                 "",
                 FITTING_TOKEN,
                 false,
                 {{"AUTH XOAUTH2 " + XOAuth2(FITTING_TOKEN) + "\r\n", "235 ok\r\n"}},
                 "XOAUTH2",
                 "",
                 "235 ok"},
        SaslCase{
            "TokenJustTooLongForTheAuthLine",
            "XOAUTH2",
            "AUTH XOAUTH2",
            "tim",
            "",
            UNFITTING_TOKEN,
            false,
            {{"AUTH XOAUTH2\r\n", "334 \r\n"}, {XOAuth2(UNFITTING_TOKEN) + "\r\n", "235 ok\r\n"}},
            "XOAUTH2",
            "",
            "235 ok"}),
    CaseName);

// AUTO and the mechanism the server does not offer: nothing is sent of a login that cannot be
// made, and the text names what the server offers.
INSTANTIATE_TEST_SUITE_P(
    Choice, SMTPSaslLoginTest,
    ::testing::Values(
        SaslCase{"AutoOverClearTextPassesOverPlain",
                 "AUTO",
                 "AUTH PLAIN LOGIN CRAM-MD5",
                 "tim",
                 "tanstaaftanstaaf",
                 "",
                 false,
                 {{"AUTH CRAM-MD5\r\n",
                   "334 PDE4OTYuNjk3MTcwOTUyQHBvc3RvZmZpY2UucmVzdG9uLm1jaS5uZXQ+\r\n"},
                  {"dGltIGI5MTNhNjAyYzdlZGE3YTQ5NWI0ZTZlNzMzNGQzODkw\r\n", "235 ok\r\n"}},
                 "CRAM-MD5",
                 "",
                 "235 ok"},
        SaslCase{"AutoWithAllowPlainText",
                 "AUTO",
                 "AUTH LOGIN PLAIN",
                 "tim",
                 "tanstaaftanstaaf",
                 "",
                 true,
                 {{TIM_PLAIN, "235 ok\r\n"}},
                 "PLAIN",
                 "",
                 "235 ok"},
        SaslCase{"AutoFindsNothingAllowed",
                 "AUTO",
                 "AUTH PLAIN LOGIN",
                 "tim",
                 "tanstaaftanstaaf",
                 "",
                 false,
                 {},
                 "",
                 "CSMTPConnection::Login, The SMTP server 127.0.0.1 offers no login mechanism that "
                 "AUTO may use with the credentials given; it offers: PLAIN LOGIN",
                 ""},
        SaslCase{"MechanismNotOffered",
                 "XOAUTH2",
                 "AUTH PLAIN LOGIN",
                 "tim",
                 "",
                 "tok-123",
                 false,
                 {},
                 "",
                 "CSMTPConnection::Login, The SMTP server 127.0.0.1 does not offer AUTH XOAUTH2; "
                 "it offers: PLAIN LOGIN",
                 ""},
        SaslCase{"NoAuthAtAll",
                 "PLAIN",
                 "",
                 "tim",
                 "tanstaaftanstaaf",
                 "",
                 false,
                 {},
                 "",
                 "CSMTPConnection::Login, The SMTP server 127.0.0.1 does not offer AUTH PLAIN; it "
                 "offers: nothing",
                 ""},
        SaslCase{"CredentialsThatCannotBeSent",
                 "PLAIN",
                 "AUTH PLAIN",
                 "tim",
                 std::string("tans\0taaf", 9),
                 "",
                 false,
                 {},
                 "",
                 "CSMTPConnection::Login, AUTH PLAIN cannot be used: the password holds a zero "
                 "byte",
                 ""},
        SaslCase{"RefusedPassword",
                 "PLAIN",
                 "AUTH PLAIN",
                 "tim",
                 "tanstaaftanstaaf",
                 "",
                 false,
                 {{TIM_PLAIN, "535 5.7.8 Authentication credentials invalid\r\n"}},
                 "",
                 "CSMTPConnection::Login, AUTH PLAIN was refused: 535 5.7.8 Authentication "
                 "credentials invalid",
                 "535 5.7.8 Authentication credentials invalid"}),
    CaseName);

// RFC 7628 §3.1 and §3.2.3: the host and port of the connection in the message, and a lone ^A
// in answer to the server's error.
TEST(SMTPSaslOAuthBearerTest, NamesTheServerAndAnswersTheErrorWithKvsep) {
    // Not a row of the table above, because the expected message holds the port, which is not
    // known until the server object exists.
    CScriptedServer server;
    // Port() is asked before Start, so the server must have its port from construction on. The
    // break before "auth" keeps its "a" out of the hex escape; "host" and "port" begin with no hex
    // digit and need none.
    const std::string message =
        "n,a=tim,\x01host=127.0.0.1\x01port=" + std::to_string(server.Port()) +
        "\x01"
        "auth=Bearer tok-123\x01\x01";
    server.Send("220 ready\r\n").Expect("EHLO client.example\r\n");
    server.Send("250-hello\r\n250 AUTH OAUTHBEARER\r\n");
    server.Expect("AUTH OAUTHBEARER " + Base64(message) + "\r\n");
    // The 334 carries an error and not a prompt. The client has to answer it to get the final 535;
    // XOAUTH2 does so with an empty line, OAUTHBEARER with this one.
    server.Send("334 eyJzdGF0dXMiOiJpbnZhbGlkX3Rva2VuIn0=\r\n").Expect("AQ==\r\n");
    server.Send("535 5.7.8 no\r\n").Expect("QUIT\r\n").Send("221 bye\r\n");
    server.Start();
    CTestConnection connection;
    connection.SetTimeout(5000);
    ASSERT_TRUE(connection.LoginSettings().SetMechanism("OAUTHBEARER"));
    connection.LoginSettings().SetAccessToken("tok-123");
    // Login method 0 alone would mean no login; the mechanism set above makes the client log in
    // all the same.
    EXPECT_FALSE(connection.Connect("127.0.0.1", 0, "tim", "", server.Port(), nullptr));
    server.Finish();
    EXPECT_THAT(server.Problems(), IsEmpty());
    EXPECT_EQ(connection.Failure(),
              "CSMTPConnection::Login, AUTH OAUTHBEARER was refused: 535 5.7.8 no");
    // The reply code is kept as a number too, so a caller need not parse the text.
    EXPECT_EQ(connection.LastFailure().replyCode, 535);
}

// A server that closes the connection in the middle of the exchange: the text says so, last.
TEST(SMTPSaslClosedTest, ServerThatClosesMidExchange) {
    CScriptedServer server;
    server.Send("220 ready\r\n").Expect("EHLO client.example\r\n");
    // The close takes the place of the first prompt, so the client is left waiting for a reply in
    // the middle of the login. No QUIT is scripted, as there is no connection left to send it on.
    server.Send("250-hello\r\n250 AUTH LOGIN\r\n").Expect("AUTH LOGIN\r\n").Close();
    server.Start();
    CTestConnection connection;
    connection.SetTimeout(5000);
    ASSERT_TRUE(connection.LoginSettings().SetMechanism("LOGIN"));
    EXPECT_FALSE(connection.Connect("127.0.0.1", 0, "tim", "pw", server.Port(), nullptr));
    server.Finish();
    // Must be Closed and not a time-out: the client has to notice the end of the connection
    // itself.
    EXPECT_EQ(connection.LastFailure().kind, SDialogueOutcome::Kind::Closed);
    // With no reply to quote, the text gives the cause in place of the server's words that a
    // refusal would end with.
    EXPECT_EQ(connection.Failure(),
              "CSMTPConnection::Login, AUTH LOGIN ended without a reply, the server closed the "
              "connection");
}

}  // namespace
