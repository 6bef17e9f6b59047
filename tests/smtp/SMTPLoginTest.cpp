#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/LastError.h"
#include "smtp/SMTPConnection.h"
#include "tests/smtp/SMTPTestConnection.h"
#include "tests/support/ScriptedExchanges.h"
#include "tests/support/ScriptedServer.h"

namespace {

using Kind = SDialogueOutcome::Kind;
using corvelin::test::CScriptedServer;
using corvelin::test::ScriptExchanges;
using ::testing::IsEmpty;

// Connect adds this after a failed login as well as after a refused EHLO, despite its wording.
const char* const CLOSING_TEXT =
    "CSMTPConnection::Connect, An unexpected HELO/EHLO response was received";
// Base64 turns 80 bytes into 27 groups of four, 108 characters. That is longer than the 76 at
// which MIME encoders break a line, so an inserted break would show in the row that expects a
// single line.
const std::string LONG_PASSWORD(80, 'p');

using Exchange = corvelin::test::SExchange;

struct LoginCase {
    const char* name;
    int method;
    std::string user;
    std::string password;
    std::vector<Exchange> exchanges;
    bool loggedIn;
    // How a failed Connect ended (its failure is the closing text).
    SDialogueOutcome::Kind kind;
    LONG timeoutMs = 5000;
    // What follows the closing text when the failed reply was not complete.
    std::string closingCause = std::string();
};

// Keeps GoogleTest's messages to the row name; otherwise it would print the bytes of the struct.
void PrintTo(const LoginCase& c, std::ostream* out) {
    *out << c.name;
}

// Row names need to be unique just within one group: UserWithZeroByteIsNotSent occurs under
// CramMD5, AuthLogin and AuthLoginPlain, and the group's prefix keeps the tests apart.
class SMTPLoginTest : public ::testing::TestWithParam<LoginCase> {};

TEST_P(SMTPLoginTest, FollowsTheScript) {
    const LoginCase& c = GetParam();
    CScriptedServer server;
    server.Send("220 ready\r\n").Expect("EHLO client.example\r\n");
    server.Send("250-hello\r\n250 AUTH LOGIN CRAM-MD5\r\n");
    std::string transcript = "EHLO client.example\r\n";
    transcript += ScriptExchanges(server, c.exchanges);
    server.Expect("QUIT\r\n").Send("221 bye\r\n");
    transcript += "QUIT\r\n";
    server.Start();

    CTestConnection connection;
    connection.SetTimeout(c.timeoutMs);
    bool loggedIn =
        connection.Connect("127.0.0.1", c.method, c.user, c.password, server.Port(), nullptr);
    EXPECT_EQ(loggedIn, c.loggedIn);
    if (loggedIn) {
        EXPECT_TRUE(connection.Disconnect(true));
    } else {
        EXPECT_EQ(connection.Failure(), CLOSING_TEXT + c.closingCause);
    }
    EXPECT_EQ(connection.LastFailure().kind, c.kind);
    EXPECT_EQ(server.Finish(), transcript);
    EXPECT_THAT(server.Problems(), IsEmpty());
    EXPECT_EQ(connection.Failure().find(c.password), std::string::npos);
    EXPECT_EQ(connection.GetLastResponse().find(c.password), std::string::npos);
}

// GoogleTest appends this to the test's name; it accepts no spaces or hyphens, and two equal names
// in one group stop the test program.
std::string CaseName(const ::testing::TestParamInfo<LoginCase>& row) {
    return row.param.name;
}

// RFC 2195 §2: the published example, and challenges that are empty or carry a zero byte.
INSTANTIATE_TEST_SUITE_P(
    CramMD5, SMTPLoginTest,
    ::testing::Values(
        LoginCase{"PublishedExample",
                  1,
                  "tim",
                  "tanstaaftanstaaf",
                  {{"AUTH CRAM-MD5\r\n",
                    "334 PDE4OTYuNjk3MTcwOTUyQHBvc3RvZmZpY2UucmVzdG9uLm1jaS5uZXQ+\r\n"},
                   {"dGltIGI5MTNhNjAyYzdlZGE3YTQ5NWI0ZTZlNzMzNGQzODkw\r\n", "235 ok\r\n"}},
                  true,
                  Kind::Ok},
        LoginCase{"EmptyChallengeAuthenticatesEmptyText",
                  1,
                  "tim",
                  "tanstaaftanstaaf",
                  {{"AUTH CRAM-MD5\r\n", "334\r\n"},
                   {"dGltIGJhMDAxNjU5MWQ2MTI2NjIzNDhiMjBiY2Q3ZjQ0Mzlh\r\n", "235 ok\r\n"}},
                  true,
                  Kind::Ok},
        LoginCase{"ChallengeEndsAtZeroByte",
                  1,
                  "tim",
                  "tanstaaftanstaaf",
                  {{"AUTH CRAM-MD5\r\n", "334 YWJjAGRlZg==\r\n"},
                   {"dGltIGY4ZDY3YTJkOWFiNGQ4MDgzZjg1YWU0YWZjMTFmNWVj\r\n", "235 ok\r\n"}},
                  true,
                  Kind::Ok},
        // A zero byte would reach the server inside the base64 answer, cut or as a separator.
        LoginCase{"UserWithZeroByteIsNotSent",
                  1,
                  std::string("tim\0admin", 9),
                  "tanstaaftanstaaf",
                  {{"AUTH CRAM-MD5\r\n", "334 YWJjAGRlZg==\r\n"}},
                  false,
                  Kind::BadArgument},
        LoginCase{"PasswordWithZeroByteIsRefused",
                  1,
                  "tim",
                  std::string("tanstaaf\0tanstaaf", 17),
                  {{"AUTH CRAM-MD5\r\n", "334 YWJjAGRlZg==\r\n"}},
                  false,
                  Kind::BadArgument},
        LoginCase{"NotSupported",
                  1,
                  "tim",
                  "tanstaaftanstaaf",
                  {{"AUTH CRAM-MD5\r\n", "504 unknown mechanism\r\n"}},
                  false,
                  Kind::Refused},
        LoginCase{"Refused",
                  1,
                  "tim",
                  "tanstaaftanstaaf",
                  {{"AUTH CRAM-MD5\r\n", "334 YWJjAGRlZg==\r\n"},
                   {"dGltIGY4ZDY3YTJkOWFiNGQ4MDgzZjg1YWU0YWZjMTFmNWVj\r\n", "535 no\r\n"}},
                  false,
                  Kind::Refused}),
    CaseName);

// AUTH LOGIN: base64 prompts checked exactly, each answer one base64 line however long.
INSTANTIATE_TEST_SUITE_P(
    AuthLogin, SMTPLoginTest,
    ::testing::Values(
        LoginCase{"LongPasswordOnOneLine",
                  2,
                  "alice",
                  LONG_PASSWORD,
                  {{"AUTH LOGIN\r\n", "334 VXNlcm5hbWU6\r\n"},
                   {"YWxpY2U=\r\n", "334 UGFzc3dvcmQ6\r\n"},
                   {"cHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBw"
                    "cHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHA=\r\n",
                    "235 ok\r\n"}},
                  true,
                  Kind::Ok},
        LoginCase{"LowerCasePromptGetsNoCredentials",
                  2,
                  "alice",
                  "secret",
                  {{"AUTH LOGIN\r\n", "334 dXNlcm5hbWU6\r\n"}},
                  false,
                  Kind::Refused},
        LoginCase{"EmptyPrompt",
                  2,
                  "alice",
                  "secret",
                  {{"AUTH LOGIN\r\n", "334\r\n"}},
                  false,
                  Kind::Refused},
        LoginCase{
            "WrongSecondPrompt",
            2,
            "alice",
            "secret",
            {{"AUTH LOGIN\r\n", "334 VXNlcm5hbWU6\r\n"}, {"YWxpY2U=\r\n", "334 VXNlcm5hbWU6\r\n"}},
            false,
            Kind::Refused},
        LoginCase{"UserNameRefused",
                  2,
                  "alice",
                  "secret",
                  {{"AUTH LOGIN\r\n", "334 VXNlcm5hbWU6\r\n"}, {"YWxpY2U=\r\n", "535 no\r\n"}},
                  false,
                  Kind::Refused},
        LoginCase{"PasswordRefused",
                  2,
                  "alice",
                  "secret",
                  {{"AUTH LOGIN\r\n", "334 VXNlcm5hbWU6\r\n"},
                   {"YWxpY2U=\r\n", "334 UGFzc3dvcmQ6\r\n"},
                   {"c2VjcmV0\r\n", "535 no\r\n"}},
                  false,
                  Kind::Refused},
        LoginCase{"UserWithZeroByteIsNotSent",
                  2,
                  std::string("alice\0admin", 11),
                  "secret",
                  {{"AUTH LOGIN\r\n", "334 VXNlcm5hbWU6\r\n"}},
                  false,
                  Kind::BadArgument},
        LoginCase{
            "PasswordWithZeroByteIsNotSent",
            2,
            "alice",
            std::string("sec\0ret", 7),
            {{"AUTH LOGIN\r\n", "334 VXNlcm5hbWU6\r\n"}, {"YWxpY2U=\r\n", "334 UGFzc3dvcmQ6\r\n"}},
            false,
            Kind::BadArgument},
        LoginCase{"NotSupported",
                  2,
                  "alice",
                  "secret",
                  {{"AUTH LOGIN\r\n", "504 no\r\n"}},
                  false,
                  Kind::Refused}),
    CaseName);

// AUTH LOGIN PLAIN: clear-text prompts, clear-text answers.
INSTANTIATE_TEST_SUITE_P(
    AuthLoginPlain, SMTPLoginTest,
    ::testing::Values(
        LoginCase{"ClearTextExchange",
                  3,
                  "alice",
                  "secret",
                  {{"AUTH LOGIN PLAIN\r\n", "334 Username:\r\n"},
                   {"alice\r\n", "334 Password:\r\n"},
                   {"secret\r\n", "235 ok\r\n"}},
                  true,
                  Kind::Ok},
        // The server waits for an answer that never comes; the reply time-out ends it.
        LoginCase{"EncodedPromptSendsNothing",
                  3,
                  "alice",
                  "secret",
                  {{"AUTH LOGIN PLAIN\r\n", "334 VXNlcm5hbWU6\r\n"}},
                  false,
                  Kind::TimedOut,
                  300,
                  ", the reply timed out"},
        LoginCase{"WrongPasswordPromptSendsNothing",
                  3,
                  "alice",
                  "secret",
                  {{"AUTH LOGIN PLAIN\r\n", "334 Username:\r\n"}, {"alice\r\n", "334 Secret:\r\n"}},
                  false,
                  Kind::Refused},
        // A line break inside the password would smuggle a command of its own onto the wire.
        LoginCase{
            "PasswordWithLineBreakIsNotSent",
            3,
            "alice",
            "secret\r\nRSET",
            {{"AUTH LOGIN PLAIN\r\n", "334 Username:\r\n"}, {"alice\r\n", "334 Password:\r\n"}},
            false,
            Kind::BadArgument},
        LoginCase{"UserWithZeroByteIsNotSent",
                  3,
                  std::string("alice\0admin", 11),
                  "secret",
                  {{"AUTH LOGIN PLAIN\r\n", "334 Username:\r\n"}},
                  false,
                  Kind::BadArgument},
        LoginCase{
            "PasswordWithZeroByteIsNotSent",
            3,
            "alice",
            std::string("sec\0ret", 7),
            {{"AUTH LOGIN PLAIN\r\n", "334 Username:\r\n"}, {"alice\r\n", "334 Password:\r\n"}},
            false,
            Kind::BadArgument},
        LoginCase{"Refused",
                  3,
                  "alice",
                  "secret",
                  {{"AUTH LOGIN PLAIN\r\n", "334 Username:\r\n"},
                   {"alice\r\n", "334 Password:\r\n"},
                   {"secret\r\n", "535 no\r\n"}},
                  false,
                  Kind::Refused},
        LoginCase{"NotSupported",
                  3,
                  "alice",
                  "secret",
                  {{"AUTH LOGIN PLAIN\r\n", "504 no\r\n"}},
                  false,
                  Kind::Refused}),
    CaseName);

// The method alone decides: an unknown one sends EHLO and no AUTH at all.
INSTANTIATE_TEST_SUITE_P(
    Extended, SMTPLoginTest,
    ::testing::Values(LoginCase{
        "UnknownMethodFailsWithoutText", 7, "alice", "secret", {}, false, Kind::BadArgument}),
    CaseName);

TEST(SMTPExtendedGreetingTest, RefusedEhloIsReported) {
    CScriptedServer server;
    server.Send("220 ready\r\n").Expect("EHLO client.example\r\n").Send("502 no EHLO\r\n");
    server.Expect("QUIT\r\n").Send("221 bye\r\n");
    server.Start();
    CTestConnection connection;
    EXPECT_FALSE(connection.Connect("127.0.0.1", 2, "alice", "secret", server.Port(), nullptr));
    EXPECT_EQ(server.Finish(), "EHLO client.example\r\nQUIT\r\n");
    EXPECT_EQ(connection.Failure(), CLOSING_TEXT);
    EXPECT_EQ(connection.LastFailure().kind, SDialogueOutcome::Kind::Refused);
    EXPECT_EQ(connection.LastFailure().replyCode, 502);
}

}  // namespace
