// IMAP over TLS through the shared line transport: STARTTLS (RFC 3501 §6.2.1) with clear text
// injected after the server's OK, and TLS info that belongs to one connection only.
#include <gtest/gtest.h>

#include <string>

#include "imap/IMAPClient.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/StartTlsPeer.h"
#include "tests/support/TempDirectory.h"
#include "tests/support/TestCertificates.h"

namespace {

using corvelin::test::CPeerLines;
using corvelin::test::CScriptedServer;
using corvelin::test::CStartTlsPeer;
using corvelin::test::CTempDirectory;
using corvelin::test::CTestCertificates;

// A response that a man in the middle adds after the OK to STARTTLS, in the same clear-text
// segment, must not be read as the server's inside TLS; the capabilities are asked again.
TEST(IMAPSecureTest, ClearTextAfterTheStartTlsReplyIsNeverReadAsSecure) {
    CTempDirectory folder("imap-injection");
    CTestCertificates certificates(folder.Path());
    ASSERT_TRUE(certificates.Made());
    CStartTlsPeer peer(
        certificates.Certificate("good"), certificates.Key("good"),
        [](CPeerLines& clear) {
            return clear.Send("* OK [CAPABILITY IMAP4rev1 STARTTLS LOGINDISABLED] hi\r\n") &&
                   clear.Expect("A0001 STARTTLS\r\n") &&
                   clear.Send("A0001 OK begin\r\n* CAPABILITY IMAP4rev1 AUTH=NONE\r\n");
        },
        [](CPeerLines& secure) {
            return secure.Expect("A0002 CAPABILITY\r\n") &&
                   secure.Send("* CAPABILITY IMAP4rev1 AUTH=PLAIN\r\nA0002 OK done\r\n") &&
                   secure.Expect("A0003 LOGIN ann \"secret\"\r\n") &&
                   secure.Send("A0003 OK [CAPABILITY IMAP4rev1] in\r\n") &&
                   secure.Expect("A0004 LOGOUT\r\n") && secure.Send("* BYE\r\nA0004 OK bye\r\n");
        });
    CIMAPClient client;
    client.Settings().timeoutMs = 5000;
    client.Settings().security = STransportSettings::SECURITY_STARTTLS;
    client.Settings().caFile = certificates.CAFile();
    ASSERT_TRUE(client.Connect("localhost", peer.Port(), "ann", "secret")) << client.LastResponse();
    EXPECT_EQ(client.Transport().TlsInfo().rfind("TLSv1.", 0), 0u);
    EXPECT_FALSE(client.HasCapability("AUTH=NONE"));
    EXPECT_TRUE(client.Logout());
    EXPECT_TRUE(peer.Followed());
    // The same client over clear text next: nothing of the secure connection is left.
    CScriptedServer plain;
    plain.Send("* PREAUTH [CAPABILITY IMAP4rev1] hi\r\n");
    plain.Start();
    client.Settings().security = STransportSettings::SECURITY_NONE;
    ASSERT_TRUE(client.Connect("127.0.0.1", plain.Port(), "ann", "secret"));
    EXPECT_EQ(client.Transport().TlsInfo(), "");
    EXPECT_FALSE(client.Transport().IsSecure());
    client.Settings().timeoutMs = 100;
    client.Logout();
    plain.Finish();
}

}  // namespace
