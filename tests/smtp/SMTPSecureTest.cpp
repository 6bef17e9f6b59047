// SMTP over TLS and IPv6 against real servers (Debian's aiosmtpd, tests/support/smtp_server.py)
// with a private certificate authority, and the ways a secure connection must fail: each with
// its text, before any login or message.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "message/MailMessage.h"
#include "platform/LastError.h"
#include "platform/SocketAddress.h"
#include "tests/smtp/SMTPTestConnection.h"
#include "tests/support/Loopback.h"
#include "tests/support/Maildir.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/StartTlsPeer.h"
#include "tests/support/TempDirectory.h"
#include "tests/support/TestCertificates.h"

namespace {

using corvelin::test::CMaildir;
using corvelin::test::CPeerLines;
using corvelin::test::CScriptedServer;
using corvelin::test::CServerProcess;
using corvelin::test::CStartTlsPeer;
using corvelin::test::CTempDirectory;
using corvelin::test::CTestCertificates;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

const char* const PASSWORD = "s3cret pass";

class SMTPSecureTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_certificates.Made()); }

    // Starts smtp_server.py with a mail folder of its own; tls is "starttls", "implicit" or "".
    bool StartServer(CServerProcess& server, const std::string& folder, const std::string& tls,
                     const std::string& certificate, const std::string& host = "127.0.0.1") {
        std::vector<std::string> arguments = {folder,   "--user", "bob", "--password",
                                              PASSWORD, "--host", host};
        if (!tls.empty()) {
            arguments.insert(arguments.end(),
                             {"--tls", tls, "--cert", m_certificates.Certificate(certificate),
                              "--key", m_certificates.Key(certificate)});
        }
        return server.Start("smtp_server.py", arguments);
    }
    std::string Folder(const std::string& name) {
        const std::string folder = m_temp.Path() + "/" + name;
        mkdir(folder.c_str(), 0755);
        return folder;
    }

    CTempDirectory m_temp{::testing::UnitTest::GetInstance()->current_test_info()->name()};
    CTestCertificates m_certificates{m_temp.Path()};
};

void FillLetter(CMailMessage& message) {
    message.m_sender = CMailAddress("Sam", "sam@example.test");
    message.AddRecipients("ann@example.test", RecipientTo);
    message.m_subject = "Over TLS";
    message.SetPlainText("Hello over a secure line.\r\n");
}

// Login and delivery through STARTTLS and implicit TLS, by host name and by IPv4 and IPv6
// address (the certificate names all three), and in clear text over IPv6; the host name, and
// only it, travels as SNI.
TEST_F(SMTPSecureTest, DeliversWithLoginOverEverySecurityAndFamily) {
    const struct {
        const char* name;
        const char* tls;
        LONG security;
        int loginMethod;
        const char* listen;
        const char* serverAddr;
    } cases[] = {
        {"STARTTLS, AUTH LOGIN, host name", "starttls", 1, 2, "127.0.0.1", "localhost"},
        {"STARTTLS, no login", "starttls", 1, 0, "127.0.0.1", "127.0.0.1"},
        {"implicit TLS, CRAM-MD5", "implicit", 2, 1, "127.0.0.1", "127.0.0.1"},
        {"implicit TLS over IPv6", "implicit", 2, 2, "::1", "[::1]"},
        {"STARTTLS over IPv6", "starttls", 1, 2, "::1", "::1"},
        {"clear text over IPv6", "", 0, 2, "::1", "::1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = Folder(std::to_string(&c - cases));
        CServerProcess server;
        if (std::string(c.listen) == "::1" && !corvelin::test::HasIPv6Loopback()) {
            continue;
        }
        ASSERT_TRUE(StartServer(server, folder, c.tls, "good", c.listen)) << server.Error();
        CTestConnection connection;
        connection.SetTimeout(10000);
        connection.Settings().security = c.security;
        connection.Settings().caFile = m_certificates.CAFile();
        CMailMessage message;
        FillLetter(message);
        ASSERT_TRUE(connection.Connect(c.serverAddr, c.loginMethod, "bob", PASSWORD, server.Port(),
                                       nullptr));
        EXPECT_TRUE(connection.SendMessage(message));
        EXPECT_TRUE(connection.Disconnect(true));
        EXPECT_TRUE(connection.LastFailure().IsOk());
        if (c.security != 0) {
            EXPECT_THAT(connection.GetTLSInfo(), HasSubstr("TLSv1."));
            EXPECT_THAT(connection.GetTLSInfo(), HasSubstr("CN=localhost"));
        } else {
            EXPECT_EQ(connection.GetTLSInfo(), "");
        }
        server.Stop();
        auto delivered = CMaildir::Read(folder);
        ASSERT_EQ(delivered.size(), 1u);
        EXPECT_EQ(delivered[0].message, CMaildir::AsDelivered(message.ComposeText()));
        EXPECT_THAT(delivered[0].envelope,
                    HasSubstr(c.security != 0 ? "\"tls\": true" : "\"tls\": false"));
        EXPECT_THAT(delivered[0].envelope,
                    HasSubstr(c.loginMethod != 0 ? "\"login\": \"bob\"" : "\"login\": null"));
        // SNI carries a host name, never an address (RFC 6066 §3).
        const bool named = std::string(c.serverAddr) == "localhost";
        EXPECT_THAT(delivered[0].envelope,
                    HasSubstr(named ? "\"sni\": \"localhost\"" : "\"sni\": null"));
    }
}

// Every certificate the client must refuse, and what it says; with verification off the
// untrusted one is taken. A refused handshake ends the connection at once: no QUIT, no login.
TEST_F(SMTPSecureTest, CertificatesThatMustBeRefused) {
    const struct {
        const char* name;
        const char* tls;
        const char* certificate;
        const char* serverAddr;
        bool useCAFile;
        bool verify;
        const char* reason;  // null: the connection succeeds
    } cases[] = {
        {"untrusted authority", "implicit", "untrusted", "localhost", true, true,
         "certificate verify failed: unable to get local issuer certificate"},
        {"private authority without CAFile", "starttls", "good", "localhost", false, true,
         "certificate verify failed: unable to get local issuer certificate"},
        {"wrong host name", "implicit", "wrong-name", "localhost", true, true,
         "certificate verify failed: hostname mismatch"},
        {"wrong IP address", "starttls", "wrong-name", "127.0.0.1", true, true,
         "certificate verify failed: IP address mismatch"},
        {"expired", "implicit", "expired", "localhost", true, true,
         "certificate verify failed: certificate has expired"},
        {"untrusted, not verified", "implicit", "untrusted", "localhost", true, false, nullptr},
        {"wrong name, not verified", "starttls", "wrong-name", "127.0.0.1", false, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = Folder(std::to_string(&c - cases));
        CServerProcess server;
        ASSERT_TRUE(StartServer(server, folder, c.tls, c.certificate)) << server.Error();
        CTestConnection connection;
        connection.SetTimeout(10000);
        const bool starttls = std::strcmp(c.tls, "starttls") == 0;
        connection.Settings().security = starttls ? 1 : 2;
        connection.Settings().verifyServer = c.verify;
        if (c.useCAFile) {
            connection.Settings().caFile = m_certificates.CAFile();
        }
        const bool connected =
            connection.Connect(c.serverAddr, 2, "bob", PASSWORD, server.Port(), nullptr);
        if (c.reason == nullptr) {
            ASSERT_TRUE(connected);
            EXPECT_TRUE(connection.Disconnect(true));
            continue;
        }
        EXPECT_FALSE(connected);
        const std::string method = starttls ? "StartTLS" : "Connect";
        const std::string text =
            "CSMTPConnection::" + method + ", TLS handshake with the SMTP server " + c.serverAddr +
            " on port " + std::to_string(server.Port()) + " failed: " + c.reason;
        EXPECT_EQ(connection.Failure(), text);
        EXPECT_EQ(connection.GetTLSInfo(), "");
        EXPECT_FALSE(connection.IsConnected());
    }
}

// Servers that never get as far as TLS, scripted so that the whole transcript shows that no
// credentials and no envelope went out.
TEST_F(SMTPSecureTest, StartTLSThatCannotStartFailsBeforeTheLogin) {
    const struct {
        const char* name;
        const char* ehloReply;
        const char* starttlsReply;  // null: the client must not send STARTTLS
        const char* text;           // %d: the port
    } cases[] = {
        {"not offered", "250-mail.test\r\n250-STARTTLSX\r\n250 AUTH LOGIN\r\n", nullptr,
         "CSMTPConnection::StartTLS, The SMTP server 127.0.0.1 does not offer STARTTLS"},
        {"refused", "250-mail.test\r\n250 starttls\r\n", "454 4.7.0 TLS not available\r\n",
         "CSMTPConnection::StartTLS, The SMTP server 127.0.0.1 refused STARTTLS: 454 4.7.0 TLS "
         "not available"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CScriptedServer server;
        server.Send("220 ready\r\n").Expect("EHLO client.example\r\n").Send(c.ehloReply);
        std::string transcript = "EHLO client.example\r\n";
        if (c.starttlsReply != nullptr) {
            server.Expect("STARTTLS\r\n").Send(c.starttlsReply);
            transcript += "STARTTLS\r\n";
        }
        server.Expect("QUIT\r\n").Send("221 bye\r\n");
        transcript += "QUIT\r\n";
        server.Start();
        CTestConnection connection;
        connection.SetTimeout(5000);
        connection.Settings().security = 1;
        EXPECT_FALSE(connection.Connect("127.0.0.1", 2, "bob", PASSWORD, server.Port(), nullptr));
        EXPECT_EQ(server.Finish(), transcript);
        EXPECT_THAT(server.Problems(), IsEmpty());
        EXPECT_EQ(connection.Failure(), c.text);
    }
}

// A reply that a man in the middle adds after the 220 to STARTTLS, in the same clear-text
// segment, must not be taken as the server's answer to the EHLO inside TLS (RFC 3207 §5).
TEST_F(SMTPSecureTest, ClearTextAfterTheStartTLSReplyIsNeverReadAsSecure) {
    CStartTlsPeer peer(
        m_certificates.Certificate("good"), m_certificates.Key("good"),
        [](CPeerLines& clear) {
            return clear.Send("220 ready\r\n") && clear.Expect("EHLO client.example\r\n") &&
                   clear.Send("250-mail.test\r\n250 STARTTLS\r\n") &&
                   clear.Expect("STARTTLS\r\n") && clear.Send("220 go ahead\r\n554 injected\r\n");
        },
        [](CPeerLines& secure) {
            return secure.Expect("EHLO client.example\r\n") && secure.Send("250 mail.test\r\n") &&
                   secure.Expect("QUIT\r\n") && secure.Send("221 bye\r\n");
        });
    CTestConnection connection;
    connection.SetTimeout(5000);
    connection.Settings().security = 1;
    connection.Settings().caFile = m_certificates.CAFile();
    EXPECT_TRUE(connection.Connect("localhost", 0, "", "", peer.Port(), nullptr));
    EXPECT_TRUE(connection.Disconnect(true));
    EXPECT_TRUE(connection.LastFailure().IsOk());
    EXPECT_TRUE(peer.Followed());
}

// One connection object, used over TLS and then in clear text: the second connection shows no
// TLS description, since nothing of it was secure.
TEST_F(SMTPSecureTest, ClearTextConnectAfterTLSShowsNoTLSInfo) {
    CStartTlsPeer peer(
        m_certificates.Certificate("good"), m_certificates.Key("good"),
        [](CPeerLines&) { return true; },
        [](CPeerLines& secure) {
            return secure.Send("220 ready\r\n") && secure.Expect("HELO client.example\r\n") &&
                   secure.Send("250 mail.test\r\n") && secure.Expect("QUIT\r\n") &&
                   secure.Send("221 bye\r\n");
        });
    CTestConnection connection;
    connection.SetTimeout(5000);
    connection.Settings().security = 2;
    connection.Settings().caFile = m_certificates.CAFile();
    ASSERT_TRUE(connection.Connect("localhost", 0, "", "", peer.Port(), nullptr));
    EXPECT_THAT(connection.GetTLSInfo(), HasSubstr("CN=localhost"));
    EXPECT_TRUE(connection.Disconnect(true));
    EXPECT_TRUE(peer.Followed());

    CScriptedServer server;
    server.Send("220 ready\r\n").Expect("HELO client.example\r\n").Send("250 hi\r\n");
    server.Expect("QUIT\r\n").Send("221 bye\r\n");
    server.Start();
    connection.Settings().security = 0;
    ASSERT_TRUE(connection.Connect("127.0.0.1", 0, "", "", server.Port(), nullptr));
    EXPECT_EQ(connection.GetTLSInfo(), "");
    EXPECT_TRUE(connection.Disconnect(true));
    server.Finish();
    EXPECT_THAT(server.Problems(), IsEmpty());
    EXPECT_TRUE(connection.LastFailure().IsOk());
}

// AUTO over STARTTLS: the AUTH list that counts is the one of the EHLO inside TLS (what came in
// clear text may have been changed on the way, RFC 3207 §4.2), and there PLAIN is allowed.
TEST_F(SMTPSecureTest, AutoChoosesFromTheListSentInsideTLS) {
    CStartTlsPeer peer(
        m_certificates.Certificate("good"), m_certificates.Key("good"),
        [](CPeerLines& clear) {
            return clear.Send("220 ready\r\n") && clear.Expect("EHLO client.example\r\n") &&
                   clear.Send("250-mail.test\r\n250-AUTH SCRAM-SHA-256\r\n250 STARTTLS\r\n") &&
                   clear.Expect("STARTTLS\r\n") && clear.Send("220 go ahead\r\n");
        },
        [](CPeerLines& secure) {
            return secure.Expect("EHLO client.example\r\n") &&
                   secure.Send("250-mail.test\r\n250 AUTH LOGIN PLAIN\r\n") &&
                   secure.Expect("AUTH PLAIN AGJvYgBzM2NyZXQgcGFzcw==\r\n") &&
                   secure.Send("235 2.7.0 ok\r\n") && secure.Expect("QUIT\r\n") &&
                   secure.Send("221 bye\r\n");
        });
    CTestConnection connection;
    connection.SetTimeout(5000);
    connection.Settings().security = 1;
    connection.Settings().caFile = m_certificates.CAFile();
    ASSERT_TRUE(connection.LoginSettings().SetMechanism("AUTO"));
    EXPECT_TRUE(connection.Connect("localhost", 0, "bob", PASSWORD, peer.Port(), nullptr));
    EXPECT_EQ(connection.LoginSettings().MechanismUsed(), "PLAIN");
    EXPECT_TRUE(connection.Disconnect(true));
    EXPECT_TRUE(connection.LastFailure().IsOk());
    EXPECT_TRUE(peer.Followed());
}

// The first bytes of a TLS record that would carry the server's hello, and no more.
const char PARTIAL_RECORD[] = "\x16\x03\x03\x00\x7a\x02\x00\x00\x76\x03\x03";

// A server that accepts STARTTLS (or the connection, for implicit TLS) and then stops: silent,
// or after the start of its first record, the handshake gives up after the idle time-out, not
// when the server finally closes; closing, it ends at once. No QUIT and no login follow.
TEST_F(SMTPSecureTest, HandshakeThatStopsFailsWithinTheTimeOut) {
    const struct {
        const char* name;
        LONG security;
        const char* sends;  // null: the server closes
        const char* reason;
        int error;
    } cases[] = {
        {"silent after STARTTLS", 1, "", "timed out", WSAETIMEDOUT},
        {"silent implicit TLS", 2, "", "timed out", WSAETIMEDOUT},
        {"half a record, implicit TLS", 2, PARTIAL_RECORD, "timed out", WSAETIMEDOUT},
        {"closes after STARTTLS", 1, nullptr, "the server closed the connection", WSAECONNABORTED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CScriptedServer server;
        if (c.security == 1) {
            server.Send("220 ready\r\n").Expect("EHLO client.example\r\n");
            server.Send("250-mail.test\r\n250 STARTTLS\r\n").Expect("STARTTLS\r\n");
            server.Send("220 go ahead\r\n");
        }
        if (c.sends == nullptr) {
            server.Close();
        } else {
            server.Send(c.sends).Hold(10000);
        }
        server.Start();
        CTestConnection connection;
        connection.SetTimeout(500);
        connection.Settings().security = c.security;
        const auto started = std::chrono::steady_clock::now();
        EXPECT_FALSE(connection.Connect("127.0.0.1", 2, "bob", PASSWORD, server.Port(), nullptr));
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(5000));
        EXPECT_EQ(WSAGetLastError(), c.error);
        EXPECT_EQ(connection.Failure(),
                  std::string("CSMTPConnection::") + (c.security == 1 ? "StartTLS" : "Connect") +
                      ", TLS handshake with the SMTP server 127.0.0.1 on port " +
                      std::to_string(server.Port()) + " failed: " + c.reason);
        const std::string sent = server.Finish();
        EXPECT_EQ(sent.find("AUTH"), std::string::npos);
        EXPECT_EQ(sent.find("QUIT"), std::string::npos);
    }
}

// "dual.invalid" resolves (through the resolver seam, not DNS) to an address that refuses
// first and the server's second.
std::vector<std::string> g_addresses;
bool Answer(const char* name, std::vector<corvelin::SSocketAddress>& addresses) {
    if (std::strcmp(name, "dual.invalid") != 0) {
        return false;
    }
    for (const std::string& text : g_addresses) {
        std::vector<corvelin::SSocketAddress> one;
        corvelin::ResolveHostAddresses(text.c_str(), 0, one);
        addresses.insert(addresses.end(), one.begin(), one.end());
    }
    return true;
}

TEST_F(SMTPSecureTest, NameWhoseFirstAddressIsUnreachableStillDelivers) {
    const std::string folder = Folder("mail");
    CServerProcess server;
    ASSERT_TRUE(StartServer(server, folder, "", "good")) << server.Error();
    g_addresses = {"127.0.0.2", "127.0.0.1"};
    corvelin::HostResolver previous = corvelin::SetHostResolver(Answer);
    CTestConnection connection;
    connection.SetTimeout(10000);
    CMailMessage message;
    FillLetter(message);
    EXPECT_TRUE(connection.Connect("dual.invalid", 0, "", "", server.Port(), nullptr));
    EXPECT_TRUE(connection.SendMessage(message));
    EXPECT_TRUE(connection.Disconnect(true));
    corvelin::SetHostResolver(previous);
    server.Stop();
    EXPECT_EQ(CMaildir::Read(folder).size(), 1u);
}

}  // namespace
