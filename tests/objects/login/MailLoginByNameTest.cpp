// Every SASL mechanism against a real server, as a script uses it: "Corvelin.POP3",
// "Corvelin.SMTP" and "Corvelin.IMAP" created by ProgID and driven by member name, a private
// Dovecot that checks the password (passwd-file) and the token (its oauth2 passdb, asking a
// loopback introspection endpoint) and relays submitted mail to aiosmtpd. Each failure has its
// own text, and no text the caller can read, nor the server's log, shows the password or the
// token.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "corvelin/corvelin.h"
#include "tests/support/ComponentRegistration.h"
#include "tests/support/DispatchClient.h"
#include "tests/support/DovecotServer.h"
#include "tests/support/Maildir.h"
#include "tests/support/PrivateRegistry.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TestText.h"

namespace {

using corvelin::test::CallByName;
using corvelin::test::CDovecotServer;
using corvelin::test::CMaildir;
using corvelin::test::CPrivateRegistry;
using corvelin::test::CreateByProgID;
using corvelin::test::CServerProcess;
using corvelin::test::CVariant;
using corvelin::test::PutByName;
using corvelin::test::ReadFile;
using corvelin::test::RegisterComponent;
using corvelin::test::TextByName;

constexpr WORD GET = DISPATCH_PROPERTYGET;
const char* const USER = "ann";
const char* const PASSWORD = "pop pass";
const char* const TOKEN = "ya29.a0-token-of-ann";
const char* const WRONG_PASSWORD = "not-pop-pass-9";
const char* const WRONG_TOKEN = "ya29.revoked-token";
const char* const MECHANISMS[] = {"PLAIN",         "LOGIN",   "CRAM-MD5",
                                  "SCRAM-SHA-256", "XOAUTH2", "OAUTHBEARER"};

bool IsTokenMechanism(const std::string& mechanism) {
    return mechanism == "XOAUTH2" || mechanism == "OAUTHBEARER";
}

// One Dovecot with every mechanism and submission, and the aiosmtpd it relays to, for the suite.
class MailLoginByNameTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_registry = new CPrivateRegistry();
        s_relay = new CServerProcess();
        s_dovecot = new CDovecotServer(USER, PASSWORD);
        if (!RegisterComponent() ||
            !s_relay->Start("smtp_server.py", {s_registry->Dir() + "/relayed"})) {
            return;
        }
        s_dovecot->AddMessage("From: a@example.test\nSubject: one\n\nbody\n");
        s_dovecot->AcceptLogins(TOKEN);
        s_dovecot->RelayTo(s_relay->Port());
        s_started = s_dovecot->Start();
    }
    static void TearDownTestSuite() {
        CoFreeUnusedLibraries();
        delete s_dovecot;
        delete s_relay;
        delete s_registry;
    }
    void SetUp() override { ASSERT_TRUE(s_started) << s_dovecot->Error() << s_relay->Error(); }
    void TearDown() override {
        // Nothing secret in any text the caller read, nor in the server's log.
        m_texts.push_back(ReadFile(s_dovecot->LogPath()));
        for (const std::string& text : m_texts) {
            EXPECT_EQ(text.find(PASSWORD), std::string::npos) << text;
            EXPECT_EQ(text.find(TOKEN), std::string::npos) << text;
            EXPECT_EQ(text.find(WRONG_PASSWORD), std::string::npos) << text;
            EXPECT_EQ(text.find(WRONG_TOKEN), std::string::npos) << text;
        }
    }

    // A new object by ProgID with its server, credentials and mechanism set by name.
    IDispatch* Object(const char16_t* progId, int port, const std::string& mechanism,
                      const std::string& password, const std::string& token) {
        IDispatch* object = CreateByProgID(progId);
        EXPECT_NE(object, nullptr);
        if (object == nullptr) {
            return nullptr;
        }
        m_objects.emplace_back(object, [](IDispatch* held) { held->Release(); });
        EXPECT_EQ(PutByName(object, "ServerAddr", "127.0.0.1"), S_OK);
        EXPECT_EQ(PutByName(object, "ServerPort", port), S_OK);
        EXPECT_EQ(PutByName(object, "Username", USER), S_OK);
        EXPECT_EQ(PutByName(object, "Password", password), S_OK);
        EXPECT_EQ(PutByName(object, "AccessToken", token), S_OK);
        EXPECT_EQ(PutByName(object, "Mechanism", mechanism), S_OK);
        // Dovecot answers a failed login after auth_failure_delay (2 s).
        EXPECT_EQ(
            PutByName(object, progId == std::u16string(u"Corvelin.SMTP") ? "TimeoutMS" : "Timeout",
                      10000),
            S_OK);
        return object;
    }
    // POP3 Connect by name; the failure's description ("" on success).
    std::string ConnectPOP3(IDispatch* pop3) {
        std::string failure;
        HRESULT hr = CallByName(pop3, "Connect", DISPATCH_METHOD, {}, nullptr, &failure);
        Keep(pop3, "GetLastCommandResponse", DISPATCH_METHOD);
        Keep(pop3, "LoginResponse", GET);
        m_texts.push_back(failure);
        EXPECT_EQ(SUCCEEDED(hr), failure.empty()) << failure;
        return failure;
    }
    // SMTP Send by name of a new message; the failure's description ("" on success).
    std::string Send(IDispatch* smtp, const std::string& subject) {
        IDispatch* message = CreateByProgID(u"Corvelin.Message");
        EXPECT_NE(message, nullptr);
        if (message == nullptr) {
            return "no message";
        }
        PutByName(message, "Sender", "sam@example.test");
        PutByName(message, "Recipients", "ann@example.test");
        PutByName(message, "Subject", subject);
        PutByName(message, "Text", "by " + subject);
        CVariant argument(message);
        message->Release();
        std::string failure;
        HRESULT hr = CallByName(smtp, "Send", DISPATCH_METHOD, {&argument}, nullptr, &failure);
        Keep(smtp, "LastCommandResponse", GET);
        Keep(smtp, "LoginResponse", GET);
        m_texts.push_back(failure);
        EXPECT_EQ(SUCCEEDED(hr), failure.empty()) << failure;
        return failure;
    }
    std::string Keep(IDispatch* object, const char* name, WORD flags) {
        m_texts.push_back(TextByName(object, name, flags));
        return m_texts.back();
    }

    static CPrivateRegistry* s_registry;
    static CServerProcess* s_relay;
    static CDovecotServer* s_dovecot;
    static bool s_started;
    std::vector<std::unique_ptr<IDispatch, void (*)(IDispatch*)>> m_objects;
    std::vector<std::string> m_texts;
};

CPrivateRegistry* MailLoginByNameTest::s_registry = nullptr;
CServerProcess* MailLoginByNameTest::s_relay = nullptr;
CDovecotServer* MailLoginByNameTest::s_dovecot = nullptr;
bool MailLoginByNameTest::s_started = false;

// Each mechanism logs in to the mailbox (which then answers) and to submission (which relays
// the message); MechanismUsed names it and LoginResponse holds the server's success.
TEST_F(MailLoginByNameTest, EveryMechanismLogsInForBothObjects) {
    for (const std::string mechanism : MECHANISMS) {
        SCOPED_TRACE(mechanism);
        const bool token = IsTokenMechanism(mechanism);
        IDispatch* pop3 = Object(u"Corvelin.POP3", s_dovecot->Port(), mechanism,
                                 token ? "" : PASSWORD, token ? TOKEN : "");
        IDispatch* smtp = Object(u"Corvelin.SMTP", s_dovecot->SubmissionPort(), mechanism,
                                 token ? "" : PASSWORD, token ? TOKEN : "");
        ASSERT_TRUE(pop3 != nullptr && smtp != nullptr);
        EXPECT_EQ(ConnectPOP3(pop3), "");
        EXPECT_EQ(Keep(pop3, "MechanismUsed", GET), mechanism);
        EXPECT_THAT(Keep(pop3, "LoginResponse", GET), ::testing::StartsWith("+OK"));
        CVariant count;
        EXPECT_EQ(CallByName(pop3, "GetMessageCount", DISPATCH_METHOD, {}, &count), S_OK);
        EXPECT_EQ(count.lVal, 1);
        CallByName(pop3, "Disconnect", DISPATCH_METHOD, {}, nullptr);

        EXPECT_EQ(Send(smtp, mechanism), "");
        EXPECT_EQ(Keep(smtp, "MechanismUsed", GET), mechanism);
        EXPECT_THAT(Keep(smtp, "LoginResponse", GET), ::testing::StartsWith("235"));
    }
    // aiosmtpd stores a message before it answers the end of data.
    std::string relayed;
    for (const auto& delivery : CMaildir::Read(s_registry->Dir() + "/relayed")) {
        relayed += delivery.message;
    }
    for (const char* mechanism : MECHANISMS) {
        EXPECT_THAT(relayed, ::testing::HasSubstr("Subject: " + std::string(mechanism) + "\r\n"));
    }
}

// AUTO over clear text, where the server offers all six: SCRAM-SHA-256 for a password,
// OAUTHBEARER for a token, the token first when both are given.
TEST_F(MailLoginByNameTest, AutoPicksTheStrongestForTheCredentials) {
    const struct {
        const char* password;
        const char* token;
        const char* chosen;
    } rows[] = {{PASSWORD, "", "SCRAM-SHA-256"},
                {"", TOKEN, "OAUTHBEARER"},
                {PASSWORD, TOKEN, "OAUTHBEARER"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.chosen);
        IDispatch* pop3 =
            Object(u"Corvelin.POP3", s_dovecot->Port(), "auto", row.password, row.token);
        IDispatch* smtp =
            Object(u"Corvelin.SMTP", s_dovecot->SubmissionPort(), "Auto", row.password, row.token);
        ASSERT_TRUE(pop3 != nullptr && smtp != nullptr);
        EXPECT_EQ(Keep(pop3, "Mechanism", GET), "AUTO");
        EXPECT_EQ(ConnectPOP3(pop3), "");
        EXPECT_EQ(Keep(pop3, "MechanismUsed", GET), row.chosen);
        CallByName(pop3, "Disconnect", DISPATCH_METHOD, {}, nullptr);
        EXPECT_EQ(Send(smtp, std::string("AUTO ") + row.chosen), "");
        EXPECT_EQ(Keep(smtp, "MechanismUsed", GET), row.chosen);
    }
}

// A wrong password, a wrong token and a mechanism the server does not offer each fail with a
// text of their own that names the mechanism and what the server said.
TEST_F(MailLoginByNameTest, EachFailureHasItsOwnText) {
    CDovecotServer plainOnly(USER, PASSWORD);
    plainOnly.RelayTo(s_relay->Port());
    ASSERT_TRUE(plainOnly.Start()) << plainOnly.Error();
    const struct {
        const char* name;
        int pop3Port;
        int smtpPort;
        const char* mechanism;
        const char* password;
        const char* token;
        const char* pop3Failure;
        const char* pop3Response;
        const char* smtpFailure;
        const char* smtpResponse;
    } rows[] = {
        {"WrongPassword", s_dovecot->Port(), s_dovecot->SubmissionPort(), "SCRAM-SHA-256",
         WRONG_PASSWORD, "",
         "Connect failed! AUTH SCRAM-SHA-256 was refused: -ERR [AUTH] Authentication failed.",
         "-ERR [AUTH] Authentication failed.",
         "Connect / Login failed (CSMTPConnection::Login, AUTH SCRAM-SHA-256 was refused: 535 "
         "5.7.8 Authentication failed.)",
         "535 5.7.8 Authentication failed."},
        {"WrongToken", s_dovecot->Port(), s_dovecot->SubmissionPort(), "XOAUTH2", "", WRONG_TOKEN,
         "Connect failed! AUTH XOAUTH2 was refused: -ERR [AUTH] Authentication failed.",
         "-ERR [AUTH] Authentication failed.",
         "Connect / Login failed (CSMTPConnection::Login, AUTH XOAUTH2 was refused: 535 5.7.8 "
         "Authentication failed.)",
         "535 5.7.8 Authentication failed."},
        {"NotOffered", plainOnly.Port(), plainOnly.SubmissionPort(), "CRAM-MD5", PASSWORD, "",
         "Connect failed! The POP3 server 127.0.0.1 does not offer AUTH CRAM-MD5; it offers: PLAIN",
         "",
         "Connect / Login failed (CSMTPConnection::Login, The SMTP server 127.0.0.1 does not "
         "offer AUTH CRAM-MD5; it offers: PLAIN)",
         ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        IDispatch* pop3 =
            Object(u"Corvelin.POP3", row.pop3Port, row.mechanism, row.password, row.token);
        IDispatch* smtp =
            Object(u"Corvelin.SMTP", row.smtpPort, row.mechanism, row.password, row.token);
        ASSERT_TRUE(pop3 != nullptr && smtp != nullptr);
        EXPECT_EQ(ConnectPOP3(pop3), row.pop3Failure);
        EXPECT_EQ(Keep(pop3, "LoginResponse", GET), row.pop3Response);
        EXPECT_EQ(Send(smtp, row.name), row.smtpFailure);
        EXPECT_EQ(Keep(smtp, "LoginResponse", GET), row.smtpResponse);
        EXPECT_EQ(Keep(pop3, "MechanismUsed", GET), "");
        EXPECT_EQ(Keep(smtp, "MechanismUsed", GET), "");
    }
    m_texts.push_back(ReadFile(plainOnly.LogPath()));
}

// "Corvelin.IMAP" authenticates with a token and with SCRAM against Dovecot's IMAP, which
// offers SASL-IR; a wrong token is refused with the tagged reply in the text.
TEST_F(MailLoginByNameTest, IMAPAuthenticatesWithTokensAndScram) {
    CDovecotServer imap(USER, PASSWORD);
    imap.AcceptLogins(TOKEN);
    CDovecotServer::SListener listener;
    listener.service = "imap";
    ASSERT_TRUE(imap.Start(listener)) << imap.Error();
    const struct {
        const char* mechanism;
        const char* password;
        const char* token;
        const char* failure;
        const char* loginResponse;  // its start
    } rows[] = {
        {"OAUTHBEARER", "", TOKEN, "", "A0001 OK"},
        {"SCRAM-SHA-256", PASSWORD, "", "", "A0001 OK"},
        {"XOAUTH2", "", WRONG_TOKEN,
         "Connect failed! AUTHENTICATE XOAUTH2 was refused: A0001 NO [AUTHENTICATIONFAILED] "
         "Authentication failed.",
         "A0001 NO [AUTHENTICATIONFAILED]"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mechanism);
        IDispatch* object =
            Object(u"Corvelin.IMAP", imap.Port(), row.mechanism, row.password, row.token);
        ASSERT_NE(object, nullptr);
        std::string failure;
        HRESULT hr = CallByName(object, "Connect", DISPATCH_METHOD, {}, nullptr, &failure);
        m_texts.push_back(failure);
        EXPECT_EQ(SUCCEEDED(hr), failure.empty()) << failure;
        EXPECT_EQ(failure, row.failure);
        EXPECT_THAT(Keep(object, "LoginResponse", GET), ::testing::StartsWith(row.loginResponse));
        EXPECT_EQ(Keep(object, "MechanismUsed", GET), *row.failure == 0 ? row.mechanism : "");
        Keep(object, "GetLastCommandResponse", DISPATCH_METHOD);
        if (SUCCEEDED(hr)) {
            CVariant count;
            EXPECT_EQ(CallByName(object, "GetMailboxCount", DISPATCH_METHOD, {}, &count), S_OK);
            EXPECT_GE(count.lVal, 1);
            CallByName(object, "Disconnect", DISPATCH_METHOD, {}, nullptr);
        }
    }
    m_texts.push_back(ReadFile(imap.LogPath()));
}

}  // namespace
