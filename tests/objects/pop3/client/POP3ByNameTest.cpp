// A client as a script drives the component: the module registered into a private registry,
// "Corvelin.POP3" created by ProgID and called by member name against a private Dovecot (Debian's
// dovecot-pop3d) with a Maildir the test writes, and a whole road: a message sent through
// "Corvelin.SMTP" to aiosmtpd delivering into that Maildir, then retrieved through POP3.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>

#include "corvelin/corvelin.h"
#include "tests/support/ComponentRegistration.h"
#include "tests/support/DispatchClient.h"
#include "tests/support/DovecotServer.h"
#include "tests/support/Loopback.h"
#include "tests/support/PrivateRegistry.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TempDirectory.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TestText.h"

namespace {

using corvelin::test::CallByName;
using corvelin::test::CDovecotServer;
using corvelin::test::CPrivateRegistry;
using corvelin::test::CreateByProgID;
using corvelin::test::CServerProcess;
using corvelin::test::CTempDirectory;
using corvelin::test::CTestCertificates;
using corvelin::test::CVariant;
using corvelin::test::NumberByName;
using corvelin::test::ObjectByName;
using corvelin::test::PutByName;
using corvelin::test::ReadFile;
using corvelin::test::RegisterComponent;
using corvelin::test::SendByName;
using corvelin::test::TextByName;
using corvelin::test::WithCRLF;

// An automation call names the kind of access as well as the member, so the helpers take one of
// these two flags.
constexpr WORD METHOD = DISPATCH_METHOD;
constexpr WORD GET = DISPATCH_PROPERTYGET;

// The messages the test writes, with LF line ends as a Maildir holds them.
const std::string PLAIN =
    "From: Ann Example <ann@example.test>\n"
    "To: bob@example.test\n"
    "Subject: Periods\n"
    "Date: Thu, 26 Jun 2003 10:00:00 +0000\n"
    "\n"
    ".one period\n"
    "..two periods\n"
    ".\n"
    "end\n";
// The one message with a Cc and a priority line, so the header test reads it for both, while PLAIN
// shows what a missing priority gives.
const std::string PRIORITY =
    "From: carol@example.test\n"
    "To: ann@example.test\n"
    "Cc: dan@example.test\n"
    "Subject: Urgent\n"
    "X-Priority: 2 (High)\n"
    "\n"
    "Please read.\n";
const std::string THIRD = "From: eve@example.test\nSubject: Third\n\nthird\n";

class POP3ByNameTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(RegisterComponent());
        m_dovecot.AddMessage(PLAIN);
        m_dovecot.AddMessage(PRIORITY);
        m_dovecot.AddMessage(THIRD);
        ASSERT_TRUE(m_dovecot.Start()) << m_dovecot.Error();
        m_pop3 = NewPOP3();
        ASSERT_NE(m_pop3, nullptr);
    }
    void TearDown() override {
        if (m_pop3 != nullptr) {
            m_pop3->Release();
        }
        CoFreeUnusedLibraries();
        m_dovecot.Stop();
    }
    IDispatch* NewPOP3(const std::string& password = "pop pass") {
        IDispatch* pop3 = CreateByProgID(u"Corvelin.POP3");
        if (pop3 != nullptr) {
            PutByName(pop3, "ServerAddr", "127.0.0.1");
            PutByName(pop3, "ServerPort", m_dovecot.Port());
            PutByName(pop3, "Username", "ann");
            PutByName(pop3, "Password", password);
            PutByName(pop3, "Timeout", 10000);
        }
        return pop3;
    }
    HRESULT Connect(IDispatch* pop3, std::string* failure = nullptr,
                    std::string* source = nullptr) {
        return CallByName(pop3, "Connect", METHOD, {}, nullptr, failure, source);
    }
    LONG Count(IDispatch* pop3) { return NumberByName(pop3, "GetMessageCount", METHOD); }
    LONG Size(LONG number) {
        CVariant argument(number);
        return NumberByName(m_pop3, "GetMessageSize", METHOD, {&argument});
    }
    std::string Id(LONG number) {
        CVariant argument(number);
        return TextByName(m_pop3, "GetMessageID", METHOD, {&argument});
    }
    void Call(IDispatch* object, const char* name, LONG number) {
        CVariant argument(number);
        EXPECT_EQ(CallByName(object, name, METHOD, {&argument}, nullptr), S_OK) << name;
    }
    // The Message a Retrieve or RetrieveHeader returns; null when the call fails or returns none.
    IDispatch* Fetch(const char* method, LONG number) {
        CVariant argument(number);
        return ObjectByName(m_pop3, method, METHOD, {&argument});
    }

    // Declared first, so it is set up before the server and the object and taken down after them;
    // registration and creation both need it.
    CPrivateRegistry m_registry;
    CDovecotServer m_dovecot{"ann", "pop pass"};
    IDispatch* m_pop3 = nullptr;
};

// Both ProgIDs name the POP3 class (the version-independent one through CurVer).
TEST_F(POP3ByNameTest, BothProgIDsNameThePOP3Class) {
    for (const char16_t* progId : {u"Corvelin.POP3", u"Corvelin.POP3.1"}) {
        // Cleared on every pass, so the second name cannot succeed with the value the first one
        // left.
        CLSID clsid{};
        EXPECT_EQ(CLSIDFromProgID(progId, &clsid), S_OK);
        EXPECT_TRUE(clsid == CLSID_POP3);
    }
}

TEST_F(POP3ByNameTest, CountSizesAndIdsComeFromTheServer) {
    ASSERT_EQ(Connect(m_pop3), S_OK);
    EXPECT_EQ(Count(m_pop3), 3);
    // The size is that of the message as sent, with CR LF ends. PLAIN has nine lines and therefore
    // counts nine bytes more than the text written to the Maildir.
    EXPECT_EQ(Size(1), static_cast<LONG>(WithCRLF(PLAIN).size()));
    EXPECT_EQ(Size(2), static_cast<LONG>(WithCRLF(PRIORITY).size()));
    EXPECT_EQ(Size(3), static_cast<LONG>(WithCRLF(THIRD).size()));
    // Numbers past the last message give 0 and no error; Id(9) below gives an empty text in the
    // same way.
    EXPECT_EQ(Size(4), 0);
    // pop3_uidl_format %08Xu%08Xv: the message's IMAP uid, then the folder's validity.
    const std::string first = Id(1);
    // Two numbers of eight hexadecimal digits each. The first part differs from message to
    // message, and the second is common to the folder, so the id of message 3 can be built from
    // that of message 1.
    ASSERT_EQ(first.size(), 16u) << first;
    EXPECT_EQ(first.substr(0, 8), "00000001");
    EXPECT_EQ(Id(3), "00000003" + first.substr(8));
    EXPECT_EQ(Id(9), "");
    EXPECT_EQ(CallByName(m_pop3, "Disconnect", METHOD, {}, nullptr), S_OK);
}

TEST_F(POP3ByNameTest, RetrieveHeaderFillsTheHeaderProperties) {
    ASSERT_EQ(Connect(m_pop3), S_OK);
    IDispatch* header = Fetch("RetrieveHeader", 2);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(TextByName(header, "Sender", GET), "carol@example.test");
    EXPECT_EQ(TextByName(header, "Subject", GET), "Urgent");
    EXPECT_EQ(TextByName(header, "Recipients", GET), "ann@example.test");
    EXPECT_EQ(TextByName(header, "RecipientsCC", GET), "dan@example.test");
    EXPECT_EQ(NumberByName(header, "PriorityLevel", GET), High);
    // The header was fetched without any body lines, so the text is empty although the message on
    // the server has one.
    EXPECT_EQ(TextByName(header, "Text", GET), "");
    header->Release();
    IDispatch* plain = Fetch("RetrieveHeader", 1);
    ASSERT_NE(plain, nullptr);
    // A message without a priority line reads as 0, which is none of the named levels.
    EXPECT_EQ(NumberByName(plain, "PriorityLevel", GET), 0);
    plain->Release();
}

// The server's stuffing periods come off again: the message arrives as the server holds it.
TEST_F(POP3ByNameTest, RetrieveGivesTheMessageItself) {
    ASSERT_EQ(Connect(m_pop3), S_OK);
    IDispatch* first = Fetch("Retrieve", 1);
    IDispatch* again = Fetch("Retrieve", 1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(first, again);
    const std::string subject = TextByName(first, "Subject", GET);
    const std::string text = TextByName(first, "Text", GET);
    first->Release();
    again->Release();
    EXPECT_EQ(subject, "Periods");
    EXPECT_EQ(text, ".one period\r\n..two periods\r\n.\r\nend\r\n");
}

TEST_F(POP3ByNameTest, DeleteResetAndDisconnect) {
    ASSERT_EQ(Connect(m_pop3), S_OK);
    Call(m_pop3, "Delete", 1);
    EXPECT_EQ(CallByName(m_pop3, "Reset", METHOD, {}, nullptr), S_OK);
    EXPECT_EQ(CallByName(m_pop3, "Disconnect", METHOD, {}, nullptr), S_OK);
    ASSERT_EQ(Connect(m_pop3), S_OK);
    EXPECT_EQ(Count(m_pop3), 3);
    Call(m_pop3, "Delete", 1);
    // A deleted message cannot be retrieved: the server's one "-ERR" line is the whole answer.
    const auto start = std::chrono::steady_clock::now();
    CVariant argument(1L);
    CVariant retrieved;
    EXPECT_EQ(CallByName(m_pop3, "Retrieve", METHOD, {&argument}, &retrieved), S_OK);
    EXPECT_FALSE(retrieved.vt == VT_DISPATCH && retrieved.pdispVal != nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_THAT(TextByName(m_pop3, "GetLastCommandResponse", METHOD),
                ::testing::StartsWith("-ERR"));
    EXPECT_EQ(CallByName(m_pop3, "Disconnect", METHOD, {}, nullptr), S_OK);
    ASSERT_EQ(Connect(m_pop3), S_OK);
    EXPECT_EQ(Count(m_pop3), 2);
    IDispatch* first = Fetch("RetrieveHeader", 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(TextByName(first, "Subject", GET), "Urgent");
    first->Release();
}

TEST_F(POP3ByNameTest, WrongPasswordIsReportedWithTheServersReply) {
    IDispatch* pop3 = NewPOP3("wrong");
    ASSERT_NE(pop3, nullptr);
    std::string failure;
    std::string source;
    EXPECT_EQ(Connect(pop3, &failure, &source), DISP_E_EXCEPTION);
    EXPECT_THAT(failure, ::testing::StartsWith("Connect failed! -ERR"));
    // The installed class's version-dependent ProgID names the source.
    EXPECT_EQ(source, "Corvelin.POP3.1");
    EXPECT_EQ("Connect failed! " + TextByName(pop3, "GetLastCommandResponse", METHOD), failure);
    pop3->Release();
}

// The whole road: composed by name, sent through Corvelin.SMTP to aiosmtpd, which delivers into
// the Maildir that Dovecot serves, and retrieved through Corvelin.POP3.
TEST_F(POP3ByNameTest, SentMessageComesBackWhole) {
    CTempDirectory files("roundtrip");
    std::string attachment = "%PDF-1.4\n";
    for (int i = 0; i < 2048; ++i) {
        attachment += static_cast<char>(i % 256);
    }
    const std::string path = files.PathOf("report.pdf");
    std::ofstream(path, std::ios::binary) << attachment;

    // The mailbox has been read before, so the delivered message comes after the others.
    ASSERT_EQ(Connect(m_pop3), S_OK);
    ASSERT_EQ(Count(m_pop3), 3);
    ASSERT_EQ(CallByName(m_pop3, "Disconnect", METHOD, {}, nullptr), S_OK);

    // smtp_server.py delivers into DIR/maildir/new: DIR is a home with that Maildir.
    CServerProcess smtp;
    ASSERT_TRUE(smtp.Start("smtp_server.py", {m_dovecot.Home(), "--seconds", "120"}))
        << smtp.Error();
    IDispatch* message = CreateByProgID(u"Corvelin.Message");
    ASSERT_TRUE(message != nullptr);
    PutByName(message, "Sender", "Sam Sender <sam@example.test>");
    PutByName(message, "Recipients", "ann@example.test; Bob <bob@example.test>");
    PutByName(message, "RecipientsCC", "carol@example.test");
    PutByName(message, "Subject", "Round trip");
    PutByName(message, "Text", "Hello,\r\n.a line with a period\r\nbye\r\n");
    PutByName(message, "TextHTML", "<p>Hello,</p>\r\n.<p>bye</p>");
    CVariant file(path);
    ASSERT_EQ(CallByName(message, "AddAttachment", METHOD, {&file}, nullptr), S_OK);
    std::string failure;
    ASSERT_EQ(SendByName(message, smtp.Port(), failure), S_OK) << failure;
    smtp.Stop();

    IDispatch* pop3 = m_pop3;
    ASSERT_EQ(Connect(pop3), S_OK);
    ASSERT_EQ(Count(pop3), 4);
    IDispatch* header = Fetch("RetrieveHeader", 4);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(TextByName(header, "Subject", GET), "Round trip");
    EXPECT_EQ(TextByName(header, "Sender", GET), TextByName(message, "Sender", GET));
    EXPECT_EQ(TextByName(header, "Recipients", GET), TextByName(message, "Recipients", GET));
    EXPECT_EQ(TextByName(header, "RecipientsCC", GET), TextByName(message, "RecipientsCC", GET));
    header->Release();
    IDispatch* received = Fetch("Retrieve", 4);
    ASSERT_NE(received, nullptr);
    // The message's own text came back: what the sender composed, byte for byte, with the line
    // end that the data phase put after its last line.
    EXPECT_EQ(TextByName(received, "GetRaw", METHOD),
              TextByName(message, "GetRaw", METHOD) + "\r\n");
    for (const char* property : {"Sender", "Recipients", "RecipientsCC", "Subject"}) {
        EXPECT_EQ(TextByName(received, property, GET), TextByName(message, property, GET))
            << property;
    }
    // The texts read as the sender's own text reads, and as they were set.
    IDispatch* reread = CreateByProgID(u"Corvelin.Message");
    ASSERT_NE(reread, nullptr);
    CVariant sent(TextByName(message, "GetRaw", METHOD));
    ASSERT_EQ(CallByName(reread, "PutRaw", METHOD, {&sent}, nullptr), S_OK);
    EXPECT_EQ(TextByName(received, "Text", GET), "Hello,\r\n.a line with a period\r\nbye\r\n");
    EXPECT_EQ(TextByName(received, "TextHTML", GET), "<p>Hello,</p>\r\n.<p>bye</p>");
    for (const char* property : {"Text", "TextHTML"}) {
        EXPECT_EQ(TextByName(received, property, GET), TextByName(reread, property, GET))
            << property;
    }
    reread->Release();
    EXPECT_EQ(NumberByName(received, "GetAttachmentCount", METHOD), 1);
    CVariant index(LONG{0});
    EXPECT_EQ(TextByName(received, "GetAttachmentName", METHOD, {&index}), "report.pdf");
    const std::string saved = files.PathOf("saved.pdf");
    CVariant zero(LONG{0});
    CVariant target(saved);
    EXPECT_EQ(CallByName(received, "SaveAttachment", METHOD, {&zero, &target}, nullptr), S_OK);
    EXPECT_EQ(ReadFile(saved), attachment);
    received->Release();
    message->Release();
}

// A script sets the transport members by name (found after IPOP3's own) and reads the mailbox
// through STLS and pop3s with the server's certificate verified against the test's private
// authority, over IPv4 and IPv6; without that authority the Connect fails and says why. The
// clear-text row reads a server that listens on ::1 alone, after STLS required of it failed.
TEST(POP3SecureByNameTest, RetrievesThroughSTLSAndImplicitTLSWithVerification) {
    CPrivateRegistry registry;
    ASSERT_TRUE(RegisterComponent());
    CTestCertificates certificates(registry.Dir());
    ASSERT_TRUE(certificates.Made());
    const struct {
        const char* name;
        const char* tls;
        LONG security;
        const char* listen;
        const char* serverAddr;
    } cases[] = {
        {"STLS by host name", "stls", 1, "127.0.0.1", "localhost"},
        {"pop3s by IPv4 address", "implicit", 2, "127.0.0.1", "127.0.0.1"},
        {"pop3s over IPv6", "implicit", 2, "::1", "[::1]"},
        {"STLS over IPv6", "stls", 1, "::1", "::1"},
        {"clear text over IPv6", "", 0, "::1", "::1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CDovecotServer dovecot("ann", "pop pass");
        dovecot.AddMessage(PRIORITY);
        CDovecotServer::SListener listener;
        listener.host = c.listen;
        listener.tls = c.tls;
        listener.certificate = certificates.Certificate("good");
        listener.key = certificates.Key("good");
        if (std::string(c.listen) == "::1" && !corvelin::test::HasIPv6Loopback()) {
            continue;
        }
        ASSERT_TRUE(dovecot.Start(listener)) << dovecot.Error();
        IDispatch* pop3 = CreateByProgID(u"Corvelin.POP3");
        ASSERT_NE(pop3, nullptr);
        PutByName(pop3, "ServerAddr", c.serverAddr);
        PutByName(pop3, "ServerPort", dovecot.Port());
        PutByName(pop3, "Username", "ann");
        PutByName(pop3, "Password", "pop pass");
        PutByName(pop3, "Timeout", 10000);
        EXPECT_EQ(PutByName(pop3, "Security", c.security), S_OK);
        CVariant verify;
        ASSERT_EQ(CallByName(pop3, "VerifyServer", GET, {}, &verify), S_OK);
        EXPECT_EQ(verify.vt, VT_BOOL);
        EXPECT_EQ(verify.boolVal, VARIANT_TRUE);
        std::string failure;
        if (c.security == 0) {
            // STLS required of a server without TLS: refused before any login.
            EXPECT_EQ(PutByName(pop3, "Security", 1), S_OK);
            EXPECT_EQ(CallByName(pop3, "Connect", METHOD, {}, nullptr, &failure), DISP_E_EXCEPTION);
            EXPECT_EQ(failure, "Connect failed! The POP3 server ::1 does not offer STLS");
            EXPECT_EQ(PutByName(pop3, "Security", 0), S_OK);
        } else {
            EXPECT_EQ(CallByName(pop3, "Connect", METHOD, {}, nullptr, &failure), DISP_E_EXCEPTION);
            EXPECT_EQ(failure, "Connect failed! TLS handshake with the POP3 server " +
                                   std::string(c.serverAddr) + " on port " +
                                   std::to_string(dovecot.Port()) +
                                   " failed: certificate verify failed: unable to get local "
                                   "issuer certificate");
            EXPECT_EQ(TextByName(pop3, "TLSInfo", GET), "");
            EXPECT_EQ(PutByName(pop3, "CAFile", certificates.CAFile()), S_OK);
        }
        ASSERT_EQ(CallByName(pop3, "Connect", METHOD, {}, nullptr, &failure), S_OK) << failure;
        EXPECT_EQ(NumberByName(pop3, "GetMessageCount", METHOD), 1);
        CVariant first(LONG{1});
        CVariant result;
        ASSERT_EQ(CallByName(pop3, "Retrieve", METHOD, {&first}, &result), S_OK);
        ASSERT_EQ(result.vt, VT_DISPATCH);
        EXPECT_EQ(TextByName(result.pdispVal, "Subject", GET), "Urgent");
        EXPECT_EQ(TextByName(result.pdispVal, "Text", GET), "Please read.\r\n");
        if (c.security != 0) {
            EXPECT_THAT(TextByName(pop3, "TLSInfo", GET),
                        ::testing::MatchesRegex(
                            "TLSv1\\.[23]; [A-Z0-9_-]+; O=Corvelin Tests,CN=localhost"));
        } else {
            EXPECT_EQ(TextByName(pop3, "TLSInfo", GET), "");
        }
        EXPECT_EQ(CallByName(pop3, "Disconnect", METHOD, {}, nullptr), S_OK);
        pop3->Release();
    }
    CoFreeUnusedLibraries();
}

}  // namespace
