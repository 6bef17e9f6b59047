// Dialogues with a real SMTP server (Debian's aiosmtpd, run by tests/support/smtp_server.py),
// which checks the logins itself.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "message/MailMessage.h"
#include "smtp/SMTPConnection.h"
#include "tests/smtp/SMTPTestConnection.h"
#include "tests/support/Maildir.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TempDirectory.h"

namespace {

using corvelin::test::CMaildir;
using corvelin::test::CServerProcess;
using corvelin::test::CTempDirectory;

// Runs CTestConnection against a live server process and judges the result from both ends: the
// failure texts the client collected and the mail folder the server wrote. SetUp starts a server
// per test on a folder named after that test, and each dialogue then connects to the port the
// server reports. The members are initialized in declaration order, so m_temp must stay ahead of
// m_directory, which takes its path, and m_server comes last so that it is destroyed before the
// folder.
class SMTPRealServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here skips the test body, but TearDown still runs, so Stop is also
        // called after a failed Start.
        ASSERT_TRUE(m_server.Start("smtp_server.py",
                                   {m_directory, "--user", "bob", "--password", "s3cret pass"}))
            << m_server.Error();
    }
    void TearDown() override { m_server.Stop(); }

    CTempDirectory m_temp{::testing::UnitTest::GetInstance()->current_test_info()->name()};
    const std::string m_directory = m_temp.Path();
    CServerProcess m_server;
};

void FillEnvelope(CMailMessage& message) {
    message.m_sender = CMailAddress("Sam Sender", "sam@example.test");
    message.AddRecipients("ann@example.test; Bob <bob@example.test>", RecipientTo);
    message.AddRecipients("carol@example.test, dave@example.test", RecipientCc);
    message.AddRecipients("eve@example.test; frank@example.test", RecipientBcc);
    message.m_subject = "Lines that begin with periods";
}

// Matched as one piece of the envelope's text, brackets included, so a missing, extra or reordered
// recipient fails: To first, then Cc, then Bcc.
const char* const ENVELOPE =
    "\"to\": [\"ann@example.test\", \"bob@example.test\", \"carol@example.test\", "
    "\"dave@example.test\", \"eve@example.test\", \"frank@example.test\"]";

// The server stores exactly the composed text, single-part and multipart alike, with every
// recipient in the envelope and no Bcc in the header.
TEST_F(SMTPRealServerTest, DeliveredBytesEqualTheComposedText) {
    CMailMessage single;
    FillEnvelope(single);
    single.SetPlainText("Hello,\r\n.a line with one period\r\n..and one with two\r\n.\r\nend");
    CMailMessage multi;
    FillEnvelope(multi);
    // The period after 77 x begins a line that a quoted-printable soft break starts.
    multi.SetPlainText(".starts with a period\r\n" + std::string(77, 'x') + ".y\r\n.\r\n..\r\n");
    multi.SetHTML("<p>\r\n.html</p>", "");
    ASSERT_TRUE(multi.m_multipart);
    for (CMailMessage* message : {&single, &multi}) {
        CTestConnection connection;
        connection.SetTimeout(10000);
        ASSERT_TRUE(connection.Connect("127.0.0.1", 0, "", "", m_server.Port(), nullptr));
        EXPECT_TRUE(connection.SendMessage(*message));
        EXPECT_TRUE(connection.Disconnect(true));
        EXPECT_TRUE(connection.LastFailure().IsOk());
    }
    auto delivered = CMaildir::Read(m_directory);
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered[0].message, CMaildir::AsDelivered(single.ComposeText()));
    EXPECT_EQ(delivered[1].message, CMaildir::AsDelivered(multi.ComposeText()));
    for (const auto& [text, envelope] : delivered) {
        EXPECT_NE(envelope.find("\"from\": \"sam@example.test\""), std::string::npos) << envelope;
        EXPECT_NE(envelope.find(ENVELOPE), std::string::npos) << envelope;
        EXPECT_EQ(text.find("eve@"), std::string::npos);
    }
}

// The server checks AUTH LOGIN with its own authenticator and CRAM-MD5 with Python's hmac.
TEST_F(SMTPRealServerTest, LoginsAcceptTheRightPasswordOnly) {
    struct Case {
        int method;
        const char* password;
        bool loggedIn;
        int replyCode;  // of the refusal
    };
    const Case cases[] = {
        {1, "s3cret pass", true, 0},
        {1, "wrong", false, 535},
        {2, "s3cret pass", true, 0},
        {2, "wrong", false, 535},
    };
    for (const Case& c : cases) {
        CTestConnection connection;
        connection.SetTimeout(10000);
        bool loggedIn =
            connection.Connect("127.0.0.1", c.method, "bob", c.password, m_server.Port(), nullptr);
        EXPECT_EQ(loggedIn, c.loggedIn) << c.method << " " << c.password;
        if (loggedIn) {
            EXPECT_TRUE(connection.Disconnect(true));
            EXPECT_TRUE(connection.LastFailure().IsOk());
        } else {
            EXPECT_EQ(connection.Failure(),
                      "CSMTPConnection::Connect, An unexpected HELO/EHLO response was received");
            EXPECT_EQ(connection.LastFailure().kind, SDialogueOutcome::Kind::Refused);
            EXPECT_EQ(connection.LastFailure().replyCode, c.replyCode);
        }
    }
}

}  // namespace
