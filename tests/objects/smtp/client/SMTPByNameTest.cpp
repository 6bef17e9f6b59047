// A client as a script drives the component: the module registered into a private registry,
// "Corvelin.Message" and "Corvelin.SMTP" created by ProgID and called by member name, a real
// SMTP server (aiosmtpd, tests/support/smtp_server.py) receiving the messages, and a real name
// server (dnsmasq) answering the mail-exchanger lookups.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvelin/corvelin.h"
#include "tests/support/ComponentRegistration.h"
#include "tests/support/DispatchClient.h"
#include "tests/support/DnsServer.h"
#include "tests/support/DovecotServer.h"
#include "tests/support/MXTestZone.h"
#include "tests/support/Maildir.h"
#include "tests/support/PrivateRegistry.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TestCertificates.h"

namespace {

using corvelin::test::CDnsServer;
using corvelin::test::CFlagVariant;
using corvelin::test::CMaildir;
using corvelin::test::CPrivateRegistry;
using corvelin::test::CreateByProgID;
using corvelin::test::CServerProcess;
using corvelin::test::CVariant;
using corvelin::test::RegisterComponent;

// Calls a member by name with at most one argument; the description of a reported failure goes
// to failure.
HRESULT Call(IDispatch* object, const char* name, WORD flags, VARIANT* argument, VARIANT* result,
             std::string* failure = nullptr) {
    // Stays empty for a null argument, so a property read or a method without parameters is called
    // with no arguments.
    std::vector<VARIANT*> arguments;
    if (argument != nullptr) {
        arguments.push_back(argument);
    }
    return corvelin::test::CallByName(object, name, flags, arguments, result, failure);
}

// A string literal selects this overload and an integer the next one, so callers need not name the
// variant type.
void Put(IDispatch* object, const char* name, const std::string& text) {
    CVariant value(text);
    EXPECT_EQ(Call(object, name, DISPATCH_PROPERTYPUT, &value, nullptr), S_OK) << name;
}

void Put(IDispatch* object, const char* name, LONG number) {
    CVariant value(number);
    EXPECT_EQ(Call(object, name, DISPATCH_PROPERTYPUT, &value, nullptr), S_OK) << name;
}

// Has a name of its own because a bool passed to Put would choose the LONG overload and arrive as
// the number 1.
void PutBool(IDispatch* object, const char* name, bool on) {
    CFlagVariant value(on);
    EXPECT_EQ(Call(object, name, DISPATCH_PROPERTYPUT, &value, nullptr), S_OK) << name;
}

// The flags decide whether the name is read as a property or called as a method, as with GetRaw. A
// result of another type than VT_BSTR is converted from a null pointer, not from a misread union
// member.
std::string GetText(IDispatch* object, const char* name, WORD flags) {
    CVariant result;
    EXPECT_EQ(Call(object, name, flags, nullptr, &result), S_OK) << name;
    return corvelin::BstrToNarrow(result.vt == VT_BSTR ? result.bstrVal : nullptr);
}

// Calls a method that takes one text and returns one.
std::string CallText(IDispatch* object, const char* name, const std::string& argument) {
    CVariant value(argument);
    CVariant result;
    EXPECT_EQ(Call(object, name, DISPATCH_METHOD, &value, &result), S_OK) << name;
    return corvelin::BstrToNarrow(result.vt == VT_BSTR ? result.bstrVal : nullptr);
}

// Gives a test a registered component, a running mail server that stores under the private
// registry's directory, and an SMTP object already pointed at it. Messages come from NewMessage,
// and deliveries are read back from the "/mail" folder.
class SMTPByNameTest : public ::testing::Test {
protected:
    // The order matters: the ProgID can be resolved only after registration, and the server's port
    // is read only after its start. The user and password serve the login test; the other tests
    // send without a login.
    void SetUp() override {
        ASSERT_TRUE(RegisterComponent());
        ASSERT_TRUE(m_server.Start("smtp_server.py", {m_directory + "/mail", "--user", "bob",
                                                      "--password", "s3cret pass"}))
            << m_server.Error();
        m_smtp = CreateByProgID(u"Corvelin.SMTP");
        ASSERT_NE(m_smtp, nullptr);
        Put(m_smtp, "ServerAddr", "127.0.0.1");
        Put(m_smtp, "ServerPort", m_server.Port());
        Put(m_smtp, "TimeoutMS", 10000);
    }
    // Runs even when SetUp stopped early, hence the null check on m_smtp. The objects are released
    // before CoFreeUnusedLibraries, since a module with live objects cannot be unloaded.
    void TearDown() override {
        for (IDispatch* message : m_messages) {
            message->Release();
        }
        if (m_smtp != nullptr) {
            m_smtp->Release();
        }
        CoFreeUnusedLibraries();
        m_server.Stop();
    }
    // The fixture keeps the reference and releases it in TearDown, so callers must not release the
    // message. On failure it records the error and returns null, which callers check before use.
    // The defaults spread five recipients over To, CC and BCC, with one display name among them.
    IDispatch* NewMessage() {
        IDispatch* message = CreateByProgID(u"Corvelin.Message");
        EXPECT_NE(message, nullptr);
        if (message != nullptr) {
            m_messages.push_back(message);
            Put(message, "Sender", "Sam Sender <sam@example.test>");
            Put(message, "Recipients", "ann@example.test; Bob <bob@example.test>");
            Put(message, "RecipientsCC", "carol@example.test");
            Put(message, "RecipientsBCC", "dave@example.test; eve@example.test");
            Put(message, "Subject", "By name");
        }
        return message;
    }
    HRESULT Send(IDispatch* message, std::string* failure) {
        CVariant argument(message);
        return Call(m_smtp, "Send", DISPATCH_METHOD, &argument, nullptr, failure);
    }

    // Must stay the first member: m_directory is initialised from it, and as members are destroyed
    // in reverse order it outlives the server that writes into its directory.
    CPrivateRegistry m_registry;
    const std::string m_directory = m_registry.Dir();
    CServerProcess m_server;
    IDispatch* m_smtp = nullptr;
    std::vector<IDispatch*> m_messages;
};

// What the server stores is the message's own raw text, single-part and multipart alike, with
// lines that begin with periods ("." and ".." lines, a period after a quoted-printable soft
// break) as they were set; the envelope holds every recipient, the header no Bcc.
TEST_F(SMTPByNameTest, DeliveredMessagesEqualTheirRawText) {
    IDispatch* single = NewMessage();
    IDispatch* multi = NewMessage();
    ASSERT_TRUE(single != nullptr && multi != nullptr);
    // Without period doubling on the wire, the lone "." line would end the data early and "end"
    // would be lost; the other two lines would each lose a period.
    Put(single, "Text", "Hello,\r\n.one period\r\n..two periods\r\n.\r\nend\r\n");
    // The run of 77 characters forces a quoted-printable soft break, and its length is chosen so
    // that the break falls right before the period. The check for "=\r\n.after soft break" below
    // confirms that it did.
    Put(multi, "Text",
        ".starts with a period\r\n.\r\n..\r\n" + std::string(77, 'x') + ".after soft break\r\n");
    Put(multi, "TextHTML", "<p>\r\n.html</p>");
    std::string failure;
    // The order of the two sends fixes the indexes used below: delivered[0] is the single-part
    // message and delivered[1] the multipart one.
    EXPECT_EQ(Send(single, &failure), S_OK) << failure;
    EXPECT_EQ(Send(multi, &failure), S_OK) << failure;
    // 221 answers QUIT, so Send has closed the session by itself, unlike Deliver in the session
    // tests.
    EXPECT_THAT(GetText(m_smtp, "LastCommandResponse", DISPATCH_PROPERTYGET),
                ::testing::StartsWith("221"));

    auto delivered = CMaildir::Read(m_directory + "/mail");
    ASSERT_EQ(delivered.size(), 2u);
    // Read after the sending, so the equality below also requires that GetRaw yields the same
    // generated header fields and boundary that went out.
    const std::string multiRaw = GetText(multi, "GetRaw", DISPATCH_METHOD);
    EXPECT_THAT(multiRaw, ::testing::HasSubstr("=\r\n.after soft break"));
    EXPECT_EQ(delivered[0].message,
              CMaildir::AsDelivered(GetText(single, "GetRaw", DISPATCH_METHOD)));
    EXPECT_EQ(delivered[1].message, CMaildir::AsDelivered(multiRaw));
    for (const auto& delivery : delivered) {
        // The list runs To, CC, BCC, and Bob's display name is gone from his address. The closing
        // bracket in the pattern rules out a sixth recipient.
        EXPECT_THAT(delivery.envelope,
                    ::testing::HasSubstr("\"to\": [\"ann@example.test\", \"bob@example.test\", "
                                         "\"carol@example.test\", \"dave@example.test\", "
                                         "\"eve@example.test\"]"));
        // One BCC address stands for both here: it is in the envelope above but must not appear
        // anywhere in the stored message.
        EXPECT_THAT(delivery.message, ::testing::Not(::testing::HasSubstr("dave@")));
    }
}

// An envelope set by name reaches the server as MAIL FROM and RCPT TO, and the stored message is
// the message's own raw text, its header as it was.
TEST_F(SMTPByNameTest, EnvelopeSetByNameLeavesTheHeaderAsItIs) {
    IDispatch* message = NewMessage();
    ASSERT_NE(message, nullptr);
    Put(message, "Text", "Hello\r\n");
    Put(m_smtp, "EnvelopeFrom", "bounces@lists.example.test");
    // Separated by a comma, where the message's own recipients use semicolons; reading the
    // property back must give the text unchanged.
    Put(m_smtp, "EnvelopeRecipients", "list-member@example.test, other@example.test");
    EXPECT_EQ(GetText(m_smtp, "EnvelopeRecipients", DISPATCH_PROPERTYGET),
              "list-member@example.test, other@example.test");
    std::string failure;
    EXPECT_EQ(Send(message, &failure), S_OK) << failure;
    auto delivered = CMaildir::Read(m_directory + "/mail");
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].message,
              CMaildir::AsDelivered(GetText(message, "GetRaw", DISPATCH_METHOD)));
    EXPECT_THAT(delivered[0].envelope,
                ::testing::HasSubstr("\"from\": \"bounces@lists.example.test\""));
    // With both brackets in the pattern, exactly these two are addressed: the five recipients in
    // the message's own fields are replaced, not added to.
    EXPECT_THAT(
        delivered[0].envelope,
        ::testing::HasSubstr("\"to\": [\"list-member@example.test\", \"other@example.test\"]"));
}

// The server checks the logins: the right password delivers, a wrong one is refused.
TEST_F(SMTPByNameTest, LoginMethodsAgainstTheServersOwnChecks) {
    IDispatch* message = NewMessage();
    ASSERT_NE(message, nullptr);
    Put(message, "Text", "logged in");
    Put(m_smtp, "Username", "bob");
    // The right password is set again at the start of each pass, because the property still holds
    // "wrong" from the pass before.
    for (LONG method : {CramMD5Method, AuthLoginMethod}) {
        Put(m_smtp, "LoginMethod", method);
        Put(m_smtp, "Password", "s3cret pass");
        std::string failure;
        EXPECT_EQ(Send(message, &failure), S_OK) << method << ": " << failure;
        Put(m_smtp, "Password", "wrong");
        EXPECT_EQ(Send(message, &failure), DISP_E_EXCEPTION) << method;
        // The refused login is reported as a failure of the connecting step, with its whole text
        // compared, so a change of wording in the component breaks this test.
        EXPECT_EQ(failure,
                  "Connect / Login failed (CSMTPConnection::Connect, An unexpected HELO/EHLO "
                  "response was received)");
    }
    auto delivered = CMaildir::Read(m_directory + "/mail");
    // Two methods with two sends each make four attempts, and only the two with the right password
    // may leave a message.
    ASSERT_EQ(delivered.size(), 2u);
    for (const auto& delivery : delivered) {
        EXPECT_THAT(delivery.envelope, ::testing::HasSubstr("\"login\": \"bob\""));
    }
}

// The literal is split because a hex escape takes in every hex digit that follows: the "c" of
// "cher" would otherwise become part of \xBC.
const char* const UTF8_ADDRESS =
    "j\xC3\xB6rg@b\xC3\xBC"
    "cher.example";

// One session of several messages against aiosmtpd offering SMTPUTF8 and a SIZE limit: a
// non-ASCII recipient goes out with SMTPUTF8, a message above the limit is refused before MAIL
// with both sizes named, and the session carries the next message over the same connection.
TEST_F(SMTPByNameTest, SessionWithTheExtensionsOfAnInternationalServer) {
    // A second server with its own options runs beside the fixture's, and changing ServerPort
    // below moves m_smtp over to it. It stores in "/utf8", so the fixture's "/mail" folder plays
    // no part here.
    CServerProcess server;
    ASSERT_TRUE(server.Start("smtp_server.py",
                             {m_directory + "/utf8", "--smtputf8", "--size-limit", "4000"}))
        << server.Error();
    Put(m_smtp, "ServerPort", server.Port());
    // SMTP servers list their extensions only in the answer to EHLO, so the SIZE and SMTPUTF8
    // checks depend on this.
    PutBool(m_smtp, "UseEHLO", true);
    IDispatch* international = NewMessage();
    IDispatch* large = NewMessage();
    IDispatch* plain = NewMessage();
    ASSERT_TRUE(international != nullptr && large != nullptr && plain != nullptr);
    // Replaces only the To recipients; the CC and BCC addresses from NewMessage stay.
    Put(international, "Recipients", UTF8_ADDRESS);
    Put(international, "Text", "international");
    // The body alone is over the limit of 4000, whatever the header adds.
    Put(large, "Text", std::string(5000, 'x'));
    Put(plain, "Text", "after the refusal");

    std::string failure;
    // Open, Deliver and Close keep one connection across several messages, and the Deliver calls
    // must stand between the other two.
    ASSERT_EQ(Call(m_smtp, "Open", DISPATCH_METHOD, nullptr, nullptr, &failure), S_OK) << failure;
    const std::string offered = GetText(m_smtp, "ServerExtensions", DISPATCH_PROPERTYGET);
    EXPECT_THAT(offered, ::testing::HasSubstr("SIZE 4000\r\n"));
    EXPECT_THAT(offered, ::testing::HasSubstr("SMTPUTF8"));
    CVariant first(international);
    EXPECT_EQ(Call(m_smtp, "Deliver", DISPATCH_METHOD, &first, nullptr, &failure), S_OK) << failure;
    CVariant second(large);
    EXPECT_EQ(Call(m_smtp, "Deliver", DISPATCH_METHOD, &second, nullptr, &failure),
              DISP_E_EXCEPTION);
    // The header and line breaks add to the 5000 characters of text, so the pattern accepts a
    // total from 5000 to 5999 instead of fixing the exact size.
    EXPECT_THAT(failure, ::testing::MatchesRegex(
                             "SendMessage failed\\.\nCSMTPConnection::SendMessage, The message of "
                             "5[0-9]{3} bytes is larger than the 4000 bytes the SMTP server "
                             "127\\.0\\.0\\.1 accepts"));
    // Succeeds only if the refusal left the session ready for another message, with no
    // half-finished transaction behind.
    CVariant third(plain);
    EXPECT_EQ(Call(m_smtp, "Deliver", DISPATCH_METHOD, &third, nullptr, &failure), S_OK) << failure;
    // After Deliver the last response is the server's answer to the message itself; after Close it
    // is the 221 that answers QUIT.
    EXPECT_THAT(GetText(m_smtp, "LastResponse", DISPATCH_PROPERTYGET),
                ::testing::StartsWith("250 OK delivered"));
    EXPECT_EQ(Call(m_smtp, "Close", DISPATCH_METHOD, nullptr, nullptr, &failure), S_OK);
    EXPECT_THAT(GetText(m_smtp, "LastResponse", DISPATCH_PROPERTYGET),
                ::testing::StartsWith("221"));
    server.Stop();

    auto delivered = CMaildir::Read(m_directory + "/utf8");
    // The large message is missing, so delivered[1] is the third one, "after the refusal".
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_THAT(delivered[0].envelope,
                ::testing::HasSubstr("\"to\": [\"j\\u00f6rg@b\\u00fccher.example\", "));
    EXPECT_THAT(delivered[0].envelope, ::testing::HasSubstr("\"SMTPUTF8\""));
    // The extension is requested per message: the plain one in the same session goes without it,
    // although the server offers it.
    EXPECT_THAT(delivered[1].envelope, ::testing::Not(::testing::HasSubstr("\"SMTPUTF8\"")));
    // Takes the record from the client's port to its end. Equal ports mean that both messages came
    // over one connection. If the key is absent, find gives npos and substr throws, which fails
    // the test.
    const auto port = [](const std::string& envelope) {
        return envelope.substr(envelope.find("\"peer_port\""));
    };
    EXPECT_EQ(port(delivered[0].envelope), port(delivered[1].envelope));
    for (const auto& delivery : delivered) {
        // As the server offered SIZE, both messages must have declared their size along with the
        // sender.
        EXPECT_THAT(delivery.envelope, ::testing::ContainsRegex("\"SIZE=[0-9]+\""));
    }
}

// To a server that does not offer SMTPUTF8 a non-ASCII address is not sent at all.
TEST_F(SMTPByNameTest, InternationalAddressToAServerWithoutSmtpUtf8) {
    PutBool(m_smtp, "UseEHLO", true);
    IDispatch* message = NewMessage();
    ASSERT_NE(message, nullptr);
    // Only the CC address is non-ASCII; the To and BCC recipients are plain, yet this one address
    // must stop the whole message.
    Put(message, "RecipientsCC", UTF8_ADDRESS);
    std::string failure;
    EXPECT_EQ(Send(message, &failure), DISP_E_EXCEPTION);
    EXPECT_EQ(failure, std::string("SendMessage failed.\nCSMTPConnection::SendMessage, The "
                                   "address \"") +
                           UTF8_ADDRESS +
                           "\" needs SMTPUTF8, which the SMTP server 127.0.0.1 does not offer");
    // Shows that EHLO was answered and its list kept after the failed send, so the refusal rests
    // on the missing SMTPUTF8 and not on a missing list.
    EXPECT_THAT(GetText(m_smtp, "ServerExtensions", DISPATCH_PROPERTYGET),
                ::testing::HasSubstr("8BITMIME"));
    // Nothing arrived for the plain recipients either, so the message was not sent in part.
    EXPECT_TRUE(CMaildir::Read(m_directory + "/mail").empty());
}

// Dovecot's submission service (RFC 6409), relaying to aiosmtpd, offers PIPELINING, SIZE,
// 8BITMIME, CHUNKING and ENHANCEDSTATUSCODES: a session after a PLAIN login sends two messages
// pipelined, and both arrive whole at the server it relays to.
TEST(SMTPSubmissionByNameTest, SessionThroughDovecotSubmission) {
    // Declared first and so destroyed last: the relay stores its mail in this registry's
    // directory.
    CPrivateRegistry registry;
    ASSERT_TRUE(RegisterComponent());
    CServerProcess relay;
    // Must run before Dovecot is configured, because RelayTo needs the port it listens on.
    ASSERT_TRUE(relay.Start("smtp_server.py", {registry.Dir() + "/relayed"})) << relay.Error();
    corvelin::test::CDovecotServer dovecot("bob", "s3cret pass");
    dovecot.RelayTo(relay.Port());
    ASSERT_TRUE(dovecot.Start()) << dovecot.Error();
    IDispatch* smtp = CreateByProgID(u"Corvelin.SMTP");
    ASSERT_NE(smtp, nullptr);
    for (const auto& [name, text] :
         {std::pair{"ServerAddr", "127.0.0.1"}, std::pair{"Username", "bob"},
          std::pair{"Password", "s3cret pass"}}) {
        Put(smtp, name, text);
    }
    Put(smtp, "ServerPort", dovecot.SubmissionPort());
    Put(smtp, "TimeoutMS", 10000);
    // Chosen by mechanism name, where the other login tests set a LoginMethod number.
    Put(smtp, "Mechanism", "PLAIN");
    PutBool(smtp, "UseEHLO", true);
    std::string failure;
    ASSERT_EQ(Call(smtp, "Open", DISPATCH_METHOD, nullptr, nullptr, &failure), S_OK) << failure;
    const std::string offered = GetText(smtp, "ServerExtensions", DISPATCH_PROPERTYGET);
    for (const char* keyword :
         {"PIPELINING", "SIZE", "8BITMIME", "CHUNKING", "ENHANCEDSTATUSCODES"}) {
        EXPECT_THAT(offered, ::testing::HasSubstr(keyword)) << offered;
    }
    std::vector<std::string> raws;
    // Both messages go through the one open session, and their differing subjects and bodies let
    // the final comparison notice a swap or a mix-up.
    for (const char* subject : {"first through submission", "second through submission"}) {
        IDispatch* message = CreateByProgID(u"Corvelin.Message");
        ASSERT_NE(message, nullptr);
        Put(message, "Sender", "bob@example.test");
        Put(message, "Recipients", "ann@example.test; carol@example.test");
        Put(message, "Subject", subject);
        Put(message, "Text", std::string("Body of the ") + subject + "\r\n");
        CVariant argument(message);
        EXPECT_EQ(Call(smtp, "Deliver", DISPATCH_METHOD, &argument, nullptr, &failure), S_OK)
            << failure;
        // The raw text is saved now because the message is released on the next line. Its index in
        // raws matches the order of delivery.
        raws.push_back(GetText(message, "GetRaw", DISPATCH_METHOD));
        message->Release();
    }
    EXPECT_EQ(Call(smtp, "Close", DISPATCH_METHOD, nullptr, nullptr, &failure), S_OK);
    EXPECT_THAT(GetText(smtp, "LastResponse", DISPATCH_PROPERTYGET), ::testing::StartsWith("221"));
    smtp->Release();
    dovecot.Stop();
    relay.Stop();
    // The folder is read only after the session is closed and both servers have stopped.
    auto delivered = CMaildir::Read(registry.Dir() + "/relayed");
    ASSERT_EQ(delivered.size(), 2u);
    for (std::size_t i = 0; i < delivered.size(); ++i) {
        // Only the end is compared, because a relaying server puts trace fields of its own above
        // the message. All that the component wrote must still follow unchanged.
        EXPECT_THAT(delivered[i].message, ::testing::EndsWith(CMaildir::AsDelivered(raws[i])));
        EXPECT_THAT(delivered[i].envelope,
                    ::testing::HasSubstr("\"to\": [\"ann@example.test\", \"carol@example.test\"]"));
    }
    CoFreeUnusedLibraries();
}

// A script sets the transport members by name (found after ISMTP's own) and sends with a
// login through STARTTLS and implicit TLS, the server's certificate verified against the
// test's private authority; without that authority the same send fails with the reason, and
// succeeds only once verification is off.
TEST(SMTPSecureByNameTest, SendsThroughStartTLSAndImplicitTLSWithVerification) {
    CPrivateRegistry registry;
    ASSERT_TRUE(RegisterComponent());
    corvelin::test::CTestCertificates certificates(registry.Dir());
    ASSERT_TRUE(certificates.Made());
    // 1 goes with a server started for "starttls" and 2 with one for "implicit", as the server
    // arguments below show.
    for (LONG security : {1, 2}) {
        SCOPED_TRACE(security);
        // A folder for each mode keeps the count of two deliveries below from including those of
        // the pass before.
        const std::string folder = registry.Dir() + "/mail" + std::to_string(security);
        CServerProcess server;
        ASSERT_TRUE(
            server.Start("smtp_server.py",
                         {folder, "--user", "bob", "--password", "s3cret pass", "--tls",
                          security == 1 ? "starttls" : "implicit", "--cert",
                          certificates.Certificate("good"), "--key", certificates.Key("good")}))
            << server.Error();
        IDispatch* smtp = CreateByProgID(u"Corvelin.SMTP");
        IDispatch* message = CreateByProgID(u"Corvelin.Message");
        ASSERT_TRUE(smtp != nullptr && message != nullptr);
        Put(message, "Sender", "sam@example.test");
        Put(message, "Recipients", "ann@example.test");
        Put(message, "Text", "secure");
        for (const auto& [name, text] :
             {std::pair{"ServerAddr", "localhost"}, std::pair{"Username", "bob"},
              std::pair{"Password", "s3cret pass"}}) {
            Put(smtp, name, text);
        }
        Put(smtp, "ServerPort", server.Port());
        Put(smtp, "TimeoutMS", 10000);
        Put(smtp, "LoginMethod", AuthLoginMethod);
        Put(smtp, "Security", security);
        // Read before anything sets it, so this checks the default: verification is on unless a
        // script turns it off.
        CVariant verify;
        ASSERT_EQ(Call(smtp, "VerifyServer", DISPATCH_PROPERTYGET, nullptr, &verify), S_OK);
        EXPECT_EQ(verify.vt, VT_BOOL);
        EXPECT_EQ(verify.boolVal, VARIANT_TRUE);

        CVariant argument(message);
        std::string failure;
        // CAFile is not set yet, so the chain leads to an authority that the client does not know
        // and the send must fail.
        EXPECT_EQ(Call(smtp, "Send", DISPATCH_METHOD, &argument, nullptr, &failure),
                  DISP_E_EXCEPTION);
        // The method named in the error tells when the handshake took place: in StartTLS after a
        // plain start, or within Connect for implicit TLS. The rest of the text is the same for
        // both.
        EXPECT_EQ(failure, "Connect / Login failed (CSMTPConnection::" +
                               std::string(security == 1 ? "StartTLS" : "Connect") +
                               ", TLS handshake with the SMTP server localhost on port " +
                               std::to_string(server.Port()) +
                               " failed: certificate verify failed: unable to get local issuer "
                               "certificate)");
        // A handshake that failed must leave no protocol, cipher or certificate text behind.
        EXPECT_EQ(GetText(smtp, "TLSInfo", DISPATCH_PROPERTYGET), "");
        // With only this setting changed the same send works, so the certificate check was the
        // sole cause of the failure above.
        PutBool(smtp, "VerifyServer", false);
        EXPECT_EQ(Call(smtp, "Send", DISPATCH_METHOD, &argument, nullptr, &failure), S_OK)
            << failure;

        // Verification is turned on again together with the private authority's file, so this
        // success comes from a verified chain and not from the setting before.
        PutBool(smtp, "VerifyServer", true);
        Put(smtp, "CAFile", certificates.CAFile());
        EXPECT_EQ(Call(smtp, "Send", DISPATCH_METHOD, &argument, nullptr, &failure), S_OK)
            << failure;
        // The parts are the protocol version (TLS 1.2 or 1.3), the cipher name and the subject of
        // the server's certificate.
        EXPECT_THAT(
            GetText(smtp, "TLSInfo", DISPATCH_PROPERTYGET),
            ::testing::MatchesRegex("TLSv1\\.[23]; [A-Z0-9_-]+; O=Corvelin Tests,CN=localhost"));
        message->Release();
        smtp->Release();
        server.Stop();
        auto delivered = CMaildir::Read(folder);
        // Of three sends in this mode only two delivered: the one without verification and the one
        // with the private authority.
        ASSERT_EQ(delivered.size(), 2u);
        for (const auto& delivery : delivered) {
            EXPECT_THAT(delivery.envelope, ::testing::HasSubstr("\"tls\": true"));
            EXPECT_THAT(delivery.envelope, ::testing::HasSubstr("\"login\": \"bob\""));
        }
    }
    CoFreeUnusedLibraries();
}

// Points the component's mail-exchanger lookups at a local name server through an environment
// variable that holds for the whole process.
class MXByNameTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(RegisterComponent());
        ASSERT_TRUE(m_dns.Start(corvelin::test::MXTestZone())) << m_dns.Error();
        // Set after the start, when the server's address is known, and before the test creates an
        // SMTP object.
        setenv("CORVELIN_DNS_SERVER", m_dns.Address().c_str(), 1);
    }
    void TearDown() override {
        CoFreeUnusedLibraries();
        // Removed again so that later tests in the same process do not send lookups to a server
        // that is gone.
        unsetenv("CORVELIN_DNS_SERVER");
    }

    CPrivateRegistry m_registry;
    CDnsServer m_dns;
};

// The lowest-preference exchanger and its address, the host name of one without an address,
// nothing for a domain without MX; each domain asked once per object, again by a new object.
TEST_F(MXByNameTest, GetMXAndGetMXIPAnswerFromTheNameServer) {
    // The counter is also the expected number of queries: the name server counts across both
    // passes, so a domain stands at 1 after the first object and at 2 after the second.
    for (int object = 1; object <= 2; ++object) {
        IDispatch* smtp = CreateByProgID(u"Corvelin.SMTP");
        ASSERT_NE(smtp, nullptr);
        // An address and a bare domain are both accepted. This call and the next ask for the same
        // domain in the two forms and together may cost only one query.
        EXPECT_EQ(CallText(smtp, "GetMX", "ann@many.test.invalid"), "primary.test.invalid");
        EXPECT_EQ(CallText(smtp, "GetMXIP", "many.test.invalid"), "127.0.0.7");
        EXPECT_EQ(CallText(smtp, "GetMXIP", "bob@noaddr.test.invalid"), "lonely.test.invalid");
        EXPECT_EQ(CallText(smtp, "GetMX", "nomx.test.invalid"), "");
        EXPECT_EQ(CallText(smtp, "GetMXIP", "nomx.test.invalid"), "");
        // An address with nothing after the "@" gives an empty text and not an error.
        EXPECT_EQ(CallText(smtp, "GetMX", "ann@"), "");
        smtp->Release();
        for (const char* domain :
             {"many.test.invalid", "noaddr.test.invalid", "nomx.test.invalid"}) {
            // The domain without MX was asked for twice per object but counts once, so an empty
            // answer is remembered just like a found one.
            EXPECT_EQ(m_dns.Queries(domain), object) << domain;
        }
    }
}

}  // namespace
