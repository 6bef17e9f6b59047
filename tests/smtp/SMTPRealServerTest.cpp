// Dialogues with a real SMTP server (Debian's aiosmtpd, run by tests/support/smtp_server.py),
// which checks the logins itself.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "smtp/SMTPConnection.h"
#include "tests/smtp/SMTPTestConnection.h"
#include "tests/support/ServerProcess.h"

namespace {

using corvelin::test::CServerProcess;

class SMTPRealServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        m_directory = CServerProcess::MakeTempDir(std::string(test->name()));
        ASSERT_FALSE(m_directory.empty());
        ASSERT_TRUE(m_server.Start("smtp_server.py",
                                   {m_directory, "--user", "bob", "--password", "s3cret pass"}))
            << m_server.Error();
    }
    void TearDown() override {
        m_server.Stop();
        CServerProcess::RemoveTree(m_directory);
    }

    CServerProcess m_server;
    std::string m_directory;
};

// The server checks AUTH LOGIN with its own authenticator and CRAM-MD5 with Python's hmac.
TEST_F(SMTPRealServerTest, LoginsAcceptTheRightPasswordOnly) {
    struct Case {
        int method;
        const char* password;
        bool loggedIn;
        const char* failure;
    };
    const Case cases[] = {
        {1, "s3cret pass", true, nullptr},
        {1, "wrong", false,
         "CSMTPConnection::CramLogin, AUTH CRAM-MD5 authentication was unsuccessful"},
        {2, "s3cret pass", true, nullptr},
        {2, "wrong", false,
         "CSMTPConnection::AuthLogin, AUTH LOGIN authentication was unsuccessful"},
    };
    for (const Case& c : cases) {
        CTestConnection connection;
        connection.SetTimeout(10000);
        bool loggedIn =
            connection.Connect("127.0.0.1", c.method, "bob", c.password, m_server.Port(), nullptr);
        EXPECT_EQ(loggedIn, c.loggedIn) << c.method << " " << c.password;
        if (loggedIn) {
            EXPECT_TRUE(connection.Disconnect(true));
            EXPECT_THAT(connection.m_errors, ::testing::IsEmpty());
        } else {
            EXPECT_THAT(connection.m_errors,
                        ::testing::ElementsAre(c.failure,
                                               "CSMTPConnection::Connect, An unexpected "
                                               "HELO/EHLO response was received"));
        }
    }
}

}  // namespace
