// POP3 over TLS: STLS that cannot start, handshakes that stop, and the certificates a client
// must refuse from a real server (a private Dovecot with the test's own authority). Every
// failure ends the connection before USER, with a last response that says why.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "platform/LastError.h"
#include "pop3/POP3Client.h"
#include "tests/support/DovecotServer.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/StartTlsPeer.h"
#include "tests/support/TempDirectory.h"
#include "tests/support/TestCertificates.h"

namespace {

using corvelin::test::CDovecotServer;
using corvelin::test::CPeerLines;
using corvelin::test::CScriptedServer;
using corvelin::test::CStartTlsPeer;
using corvelin::test::CTempDirectory;
using corvelin::test::CTestCertificates;
using ::testing::IsEmpty;

constexpr LONG STLS = STransportSettings::SECURITY_STARTTLS;
constexpr LONG IMPLICIT = STransportSettings::SECURITY_IMPLICIT;

// Servers that never get as far as TLS: the whole transcript shows that no credentials went
// out, and QUIT ended the clear-text connection.
TEST(POP3SecureTest, STLSThatCannotStartFailsBeforeTheLogin) {
    const struct {
        const char* name;
        std::vector<std::string> capa;  // the reply to CAPA, in the pieces the server writes
        const char* stlsReply;          // null: the client must not send STLS
        const char* lastResponse;
    } cases[] = {
        {"CAPA unknown",
         {"-ERR unknown command\r\n"},
         nullptr,
         "The POP3 server 127.0.0.1 does not offer STLS"},
        {"not listed",
         {"+OK\r\nTOP\r\nSTLSX\r\n", "USER\r\nSASL STLS\r\n.\r\n"},
         nullptr,
         "The POP3 server 127.0.0.1 does not offer STLS"},
        {"refused",
         {"+OK\r\nstls\r\n.\r\n"},
         "-ERR [IN-USE] not now\r\n",
         "The POP3 server 127.0.0.1 refused STLS: -ERR [IN-USE] not now"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CScriptedServer server;
        server.Send("+OK ready\r\n").Expect("CAPA\r\n").SendChunks(c.capa);
        std::string transcript = "CAPA\r\n";
        if (c.stlsReply != nullptr) {
            server.Expect("STLS\r\n").Send(c.stlsReply);
            transcript += "STLS\r\n";
        }
        server.Expect("QUIT\r\n").Send("+OK bye\r\n");
        transcript += "QUIT\r\n";
        server.Start();
        CPOP3Client client;
        client.SetTimeout(5000);
        client.Settings().security = STLS;
        EXPECT_FALSE(client.Connect("127.0.0.1", "ann", "secret", server.Port()));
        EXPECT_EQ(WSAGetLastError(), WSAEPROTONOSUPPORT);
        EXPECT_FALSE(client.IsConnected());
        EXPECT_EQ(client.GetLastResponse(), c.lastResponse);
        EXPECT_EQ(client.TlsInfo(), "");
        EXPECT_EQ(server.Finish(), transcript);
        EXPECT_THAT(server.Problems(), IsEmpty());
    }
}

// The first bytes of a TLS record that would carry the server's hello, and no more.
const char PARTIAL_RECORD[] = "\x16\x03\x03\x00\x7a\x02\x00\x00\x76\x03\x03";

// A server that takes STLS (or the connection, for pop3s) and then stops: silent, or after the
// start of its first record, the handshake gives up after the idle time-out, not when the
// server finally closes; closing, it ends at once. Either way no QUIT and no USER follow.
TEST(POP3SecureTest, HandshakeThatStopsFailsWithinTheTimeOut) {
    const struct {
        const char* name;
        LONG security;
        const char* sends;  // null: the server closes
        const char* reason;
        int error;
    } cases[] = {
        {"silent after STLS", STLS, "", "timed out", WSAETIMEDOUT},
        {"half a record after STLS", STLS, PARTIAL_RECORD, "timed out", WSAETIMEDOUT},
        {"silent pop3s", IMPLICIT, "", "timed out", WSAETIMEDOUT},
        {"closes after STLS", STLS, nullptr, "the server closed the connection", WSAECONNABORTED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CScriptedServer server;
        if (c.security == STLS) {
            server.Send("+OK ready\r\n").Expect("CAPA\r\n").Send("+OK\r\nSTLS\r\n.\r\n");
            server.Expect("STLS\r\n").Send("+OK begin TLS\r\n");
        }
        if (c.sends == nullptr) {
            server.Close();
        } else {
            server.Send(c.sends).Hold(10000);
        }
        server.Start();
        CPOP3Client client;
        client.SetTimeout(500);
        client.Settings().security = c.security;
        const auto started = std::chrono::steady_clock::now();
        EXPECT_FALSE(client.Connect("127.0.0.1", "ann", "secret", server.Port()));
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(5000));
        EXPECT_EQ(WSAGetLastError(), c.error);
        EXPECT_EQ(client.GetLastResponse(),
                  "TLS handshake with the POP3 server 127.0.0.1 on port " +
                      std::to_string(server.Port()) + " failed: " + c.reason);
        const std::string sent = server.Finish();
        EXPECT_EQ(sent.find("USER"), std::string::npos);
        EXPECT_EQ(sent.find("QUIT"), std::string::npos);
    }
}

// The secure dialogue of a login that works, and its QUIT.
bool LogInAndQuit(CPeerLines& secure) {
    return secure.Expect("USER ann\r\n") && secure.Send("+OK\r\n") &&
           secure.Expect("PASS secret\r\n") && secure.Send("+OK\r\n") &&
           secure.Expect("QUIT\r\n") && secure.Send("+OK bye\r\n");
}

// A reply that a man in the middle adds after "+OK" to STLS, in the same clear-text segment,
// must not be taken as the server's answer to USER inside TLS (RFC 2595 §4 and the STARTTLS
// command-injection attacks it invites).
TEST(POP3SecureTest, ClearTextAfterTheSTLSReplyIsNeverReadAsSecure) {
    CTempDirectory folder("pop3-injection");
    CTestCertificates certificates(folder.Path());
    ASSERT_TRUE(certificates.Made());
    CStartTlsPeer peer(
        certificates.Certificate("good"), certificates.Key("good"),
        [](CPeerLines& clear) {
            return clear.Send("+OK ready\r\n") && clear.Expect("CAPA\r\n") &&
                   clear.Send("+OK\r\nSTLS\r\n.\r\n") && clear.Expect("STLS\r\n") &&
                   clear.Send("+OK begin TLS\r\n-ERR injected\r\n");
        },
        LogInAndQuit);
    CPOP3Client client;
    client.SetTimeout(5000);
    client.Settings().security = STLS;
    client.Settings().caFile = certificates.CAFile();
    EXPECT_TRUE(client.Connect("localhost", "ann", "secret", peer.Port()))
        << client.GetLastResponse();
    EXPECT_TRUE(client.Quit());
    EXPECT_TRUE(peer.Followed());
}

// One client, connected over TLS and then in clear text: the second connection shows no TLS
// description, since nothing of it was secure.
TEST(POP3SecureTest, ClearTextConnectAfterTLSShowsNoTLSInfo) {
    CTempDirectory folder("pop3-reused");
    CTestCertificates certificates(folder.Path());
    ASSERT_TRUE(certificates.Made());
    CStartTlsPeer peer(
        certificates.Certificate("good"), certificates.Key("good"),
        [](CPeerLines&) { return true; },
        [](CPeerLines& secure) { return secure.Send("+OK ready\r\n") && LogInAndQuit(secure); });
    CPOP3Client client;
    client.SetTimeout(5000);
    client.Settings().security = IMPLICIT;
    client.Settings().caFile = certificates.CAFile();
    ASSERT_TRUE(client.Connect("localhost", "ann", "secret", peer.Port()))
        << client.GetLastResponse();
    EXPECT_THAT(client.TlsInfo(), ::testing::HasSubstr("CN=localhost"));
    EXPECT_TRUE(client.Quit());
    EXPECT_TRUE(peer.Followed());

    CScriptedServer server;
    server.Send("+OK ready\r\n").Expect("USER ann\r\n").Send("+OK\r\n");
    server.Expect("PASS secret\r\n").Send("+OK\r\n").Expect("QUIT\r\n").Send("+OK bye\r\n");
    server.Start();
    client.Settings().security = STransportSettings::SECURITY_NONE;
    ASSERT_TRUE(client.Connect("127.0.0.1", "ann", "secret", server.Port()))
        << client.GetLastResponse();
    EXPECT_EQ(client.TlsInfo(), "");
    EXPECT_TRUE(client.Quit());
    server.Finish();
    EXPECT_THAT(server.Problems(), IsEmpty());
}

// AUTO over STLS: CAPA is asked again inside TLS (RFC 2595 §4), and its SASL list is the one
// that counts; there PLAIN is allowed.
TEST(POP3SecureTest, AutoChoosesFromTheCapabilitiesListedInsideTLS) {
    CTempDirectory folder("pop3-sasl");
    CTestCertificates certificates(folder.Path());
    ASSERT_TRUE(certificates.Made());
    CStartTlsPeer peer(
        certificates.Certificate("good"), certificates.Key("good"),
        [](CPeerLines& clear) {
            return clear.Send("+OK ready\r\n") && clear.Expect("CAPA\r\n") &&
                   clear.Send("+OK\r\nSTLS\r\nSASL SCRAM-SHA-256\r\n.\r\n") &&
                   clear.Expect("STLS\r\n") && clear.Send("+OK begin TLS\r\n");
        },
        [](CPeerLines& secure) {
            return secure.Expect("CAPA\r\n") && secure.Send("+OK\r\nSASL LOGIN PLAIN\r\n.\r\n") &&
                   secure.Expect("AUTH PLAIN AGFubgBzZWNyZXQ=\r\n") && secure.Send("+OK in\r\n") &&
                   secure.Expect("QUIT\r\n") && secure.Send("+OK bye\r\n");
        });
    CPOP3Client client;
    client.SetTimeout(5000);
    client.Settings().security = STLS;
    client.Settings().caFile = certificates.CAFile();
    ASSERT_TRUE(client.LoginSettings().SetMechanism("AUTO"));
    EXPECT_TRUE(client.Connect("localhost", "ann", "secret", peer.Port()))
        << client.GetLastResponse();
    EXPECT_EQ(client.LoginSettings().MechanismUsed(), "PLAIN");
    EXPECT_TRUE(client.Quit());
    EXPECT_TRUE(peer.Followed());
}

const char* const MESSAGE = "From: ann@example.test\nSubject: Secure\n\nOver TLS.\n";

// Every certificate the client must refuse from Dovecot, and what it says; with verification
// off the untrusted one is taken and the mailbox read.
TEST(POP3SecureTest, CertificatesThatMustBeRefused) {
    CTempDirectory folder("pop3-certificates");
    CTestCertificates certificates(folder.Path());
    ASSERT_TRUE(certificates.Made());
    const struct {
        const char* name;
        const char* tls;
        const char* certificate;
        const char* serverAddr;
        bool useCAFile;
        bool verify;
        const char* reason;  // null: the connection succeeds
    } cases[] = {
        {"untrusted authority", "stls", "untrusted", "localhost", true, true,
         "certificate verify failed: unable to get local issuer certificate"},
        {"private authority without CAFile", "implicit", "good", "localhost", false, true,
         "certificate verify failed: unable to get local issuer certificate"},
        {"wrong host name", "implicit", "wrong-name", "localhost", true, true,
         "certificate verify failed: hostname mismatch"},
        {"wrong IP address", "stls", "wrong-name", "127.0.0.1", true, true,
         "certificate verify failed: IP address mismatch"},
        {"expired", "stls", "expired", "localhost", true, true,
         "certificate verify failed: certificate has expired"},
        {"untrusted, not verified", "implicit", "untrusted", "localhost", true, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CDovecotServer dovecot("ann", "pop pass");
        dovecot.AddMessage(MESSAGE);
        CDovecotServer::SListener listener;
        listener.tls = c.tls;
        listener.certificate = certificates.Certificate(c.certificate);
        listener.key = certificates.Key(c.certificate);
        ASSERT_TRUE(dovecot.Start(listener)) << dovecot.Error();
        CPOP3Client client;
        client.SetTimeout(10000);
        client.Settings().security = std::string(c.tls) == "stls" ? STLS : IMPLICIT;
        client.Settings().verifyServer = c.verify;
        if (c.useCAFile) {
            client.Settings().caFile = certificates.CAFile();
        }
        const bool connected = client.Connect(c.serverAddr, "ann", "pop pass", dovecot.Port());
        if (c.reason == nullptr) {
            ASSERT_TRUE(connected) << client.GetLastResponse();
            std::string text;
            EXPECT_TRUE(client.Retrieve(1, text));
            EXPECT_EQ(text, "From: ann@example.test\r\nSubject: Secure\r\n\r\nOver TLS.\r\n");
            EXPECT_THAT(client.TlsInfo(), ::testing::HasSubstr("CN=localhost"));
            EXPECT_TRUE(client.Quit());
            continue;
        }
        EXPECT_FALSE(connected);
        EXPECT_FALSE(client.IsConnected());
        EXPECT_EQ(client.GetLastResponse(),
                  "TLS handshake with the POP3 server " + std::string(c.serverAddr) + " on port " +
                      std::to_string(dovecot.Port()) + " failed: " + c.reason);
        EXPECT_EQ(client.TlsInfo(), "");
    }
}

}  // namespace
