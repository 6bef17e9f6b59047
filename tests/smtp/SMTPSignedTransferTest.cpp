// Signed mail through the transfer: the data phase carries exactly the signed composition, and a
// message that cannot be signed sends no envelope at all.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>

#include "message/MailMessage.h"
#include "tests/smtp/SMTPTestConnection.h"
#include "tests/support/DkimKeys.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TempDirectory.h"

namespace {

using corvelin::test::CDkimKeys;
using corvelin::test::CScriptedServer;
using corvelin::test::CTempDirectory;
using ::testing::IsEmpty;

class SMTPSignedTransferTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = std::make_unique<CTempDirectory>("signed-transfer");
        s_keys = std::make_unique<CDkimKeys>(s_dir->Path());
    }
    static void TearDownTestSuite() {
        s_keys.reset();
        s_dir.reset();
    }
    void SetUp() override {
        ASSERT_TRUE(s_keys->Made());
        m_message.m_date = 1059998587;
        m_message.m_sender = CMailAddress("Sam", "sam@example.test");
        m_message.AddRecipients("ann@example.test", RecipientTo);
        m_message.m_subject = "Signed";
        // No line of it begins with a period, so the data is the composition byte for byte.
        m_message.SetPlainText("Hello\r\nthere");
        m_message.m_dkim.m_sign = true;
        m_message.m_dkim.m_domain = "example.test";
        m_message.m_dkim.m_selector = "ed25519";
        m_message.m_dkim.m_keyFile = s_keys->Key("ed25519");
        m_server.Send("220 ready\r\n").Expect("HELO client.example\r\n").Send("250 hi\r\n");
    }
    void TearDown() override { m_connection.Disconnect(false); }
    // Sends the message and returns the transcript after HELO.
    std::string Transfer(bool expected) {
        m_server.Start();
        EXPECT_TRUE(m_connection.Connect("127.0.0.1", 0, "", "", m_server.Port(), nullptr));
        EXPECT_EQ(m_connection.SendMessage(m_message), expected);
        m_connection.Disconnect(false);
        const std::string all = m_server.Finish();
        EXPECT_THAT(m_server.Problems(), IsEmpty());
        return all.substr(std::string("HELO client.example\r\n").size());
    }

    static std::unique_ptr<CTempDirectory> s_dir;
    static std::unique_ptr<CDkimKeys> s_keys;
    CMailMessage m_message;
    CScriptedServer m_server;
    CTestConnection m_connection;
};

std::unique_ptr<CTempDirectory> SMTPSignedTransferTest::s_dir;
std::unique_ptr<CDkimKeys> SMTPSignedTransferTest::s_keys;

TEST_F(SMTPSignedTransferTest, DataIsTheSignedComposition) {
    const std::string composed = m_message.ComposeText();
    ASSERT_THAT(composed, ::testing::StartsWith("DKIM-Signature: v=1; a=ed25519-sha256;"));
    m_server.Expect("MAIL FROM:<sam@example.test>\r\n").Send("250 ok\r\n");
    m_server.Expect("RCPT TO:<ann@example.test>\r\n").Send("250 ok\r\n");
    m_server.Expect("DATA\r\n").Send("354 go on\r\n");
    m_server.ExpectData(composed + "\r\n.\r\n").Send("250 ok\r\n");
    Transfer(true);
    EXPECT_TRUE(m_connection.LastFailure().IsOk());
}

// Signing happens before MAIL: a key that cannot be used, or an attachment that cannot be read,
// fails the transfer with nothing of the message sent.
TEST_F(SMTPSignedTransferTest, UnsignableMessageSendsNoEnvelope) {
    m_message.m_dkim.m_keyFile = s_dir->PathOf("none.key");
    EXPECT_EQ(Transfer(false), "");
    EXPECT_THAT(m_connection.Failure(),
                ::testing::StartsWith(
                    "CSMTPConnection::ComposeSigned, DKIM signing failed: the key file \"" +
                    s_dir->PathOf("none.key") + "\" cannot be read: "));
}

TEST_F(SMTPSignedTransferTest, UnreadableAttachmentSendsNoEnvelope) {
    const std::string path = s_dir->PathOf("gone.bin");
    std::ofstream(path) << "data";
    ASSERT_EQ(m_message.AddAttachments(path), 1);
    unlink(path.c_str());
    EXPECT_EQ(Transfer(false), "");
    EXPECT_THAT(m_connection.Failure(),
                ::testing::StartsWith("CSMTPConnection::SendBodyPart, Failed in call to send body "
                                      "parts body, GetLastError returns: "));
}

}  // namespace
