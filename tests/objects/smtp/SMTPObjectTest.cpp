/*
 * Drives the SMTP object through its COM interfaces against scripted servers on the local machine,
 * and checks the lines on the wire, the HRESULTs, the thread's error record and the stored
 * replies. The fixture builds one message model, registers it under a handle, and the tests wrap
 * that handle in a CForeignMessage, from which Send finds its way back to the model. A test with a
 * dialogue writes the server's script first, starts the server, points the object at its port,
 * sends, and calls Finish before it reads the server's Problems. Derived fixtures reuse this
 * set-up for parameterized logins, refusals and envelopes, and for sessions that carry several
 * messages over one connection.
 */
#include "objects/smtp/SMTP.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <functional>
#include <string>
#include <vector>

#include "message/MailMessage.h"
#include "message/MessageHandles.h"
#include "platform/Bstr.h"
#include "platform/CodePage.h"
#include "platform/ErrorInfo.h"
#include "platform/Socket.h"
#include "tests/objects/ForeignMessage.h"
#include "tests/support/DnsServer.h"
#include "tests/support/MXTestZone.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/StartTlsPeer.h"
#include "tests/support/TempDirectory.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/allocation/FailingAllocation.h"

namespace {

using corvelin::test::CScriptedServer;

// Takes ownership of the string: it is copied and then freed, so the caller's BSTR variable
// dangles afterwards and may only be overwritten, as the tests do when they pass it to the next
// getter.
std::string Take(BSTR text) {
    std::string narrow = corvelin::BstrToNarrow(text);
    SysFreeString(text);
    return narrow;
}

// The description of the calling thread's error record, which the call consumes.
std::string ErrorDescription() {
    // GetErrorInfo hands the record over and clears it from the thread, so a second call after one
    // failure yields the marker text below. The marker keeps "no record at all" apart from a
    // record whose description is empty.
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) != S_OK || info == nullptr) {
        return "<no error record>";
    }
    BSTR description = nullptr;
    info->GetDescription(&description);
    info->Release();
    return Take(description);
}

// Gives its tests a fresh SMTP object and a registered message. Setters and getters are passed as
// member pointers, so that one helper serves all the text properties of ISMTP.
class SMTPObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(CSMTP::CreateInstance(nullptr, IID_ISMTP, reinterpret_cast<void**>(&m_smtp)),
                  S_OK);
        // The scripts below spell this message out: sam in MAIL FROM, ann in RCPT TO and "hello"
        // as the body. Changing a value here means changing those scripts as well.
        m_model.m_sender.m_address = "sam@example.test";
        m_model.AddRecipients("ann@example.test", RecipientTo);
        m_model.SetPlainText("hello");
        // The registry gets the model's address, so what a test adds to m_model later is part of
        // the message that Send sees; the tests with extra recipients depend on that.
        m_handle = RegisterMessageHandle(&m_model);
    }
    void TearDown() override {
        // The handle refers to m_model, which dies with the fixture, so it has to be withdrawn
        // while the model still exists.
        UnregisterMessageHandle(m_handle);
        m_smtp->Release();
    }
    // An in parameter stays the caller's under COM rules, so the string is freed here as soon as
    // the setter has returned.
    void PutText(HRESULT (ISMTP::*put)(BSTR), const std::string& text) {
        BSTR value = corvelin::ToBstr(text);
        EXPECT_EQ((m_smtp->*put)(value), S_OK);
        SysFreeString(value);
    }
    // An out BSTR belongs to the caller; Take frees it after the copy, so tests can compare the
    // result without any clean-up.
    std::string GetText(HRESULT (ISMTP::*get)(BSTR*)) {
        BSTR value = nullptr;
        EXPECT_EQ((m_smtp->*get)(&value), S_OK);
        return Take(value);
    }
    // Needs the port alone, which the server has before Start. Tests that expect no connection
    // therefore call this on a server they never start.
    void Target(const CScriptedServer& server) {
        PutText(&ISMTP::put_ServerAddr, "127.0.0.1");
        m_smtp->put_ServerPort(server.Port());
    }
    // Scripts pairs of a client line and the server's reply, each without its CR LF.
    static void Play(CScriptedServer& server, const std::vector<std::string>& pairs,
                     std::size_t from = 0) {
        // A last line without a partner is skipped, since i + 1 must still be inside the list.
        // With from = 1 and three entries, the pair 1 and 2 is scripted and the loop ends at i =
        // 3; with a single entry nothing is scripted.
        for (std::size_t i = from; i + 1 < pairs.size(); i += 2) {
            server.Expect(pairs[i] + "\r\n").Send(pairs[i + 1] + "\r\n");
        }
    }
    // The credentials bob and "s3cret pass", and the login method.
    void LogInAsBob(LONG loginMethod) {
        // The client's answers in the login rows below follow from exactly these credentials, so a
        // new name or password needs new dialogue lines there.
        PutText(&ISMTP::put_Username, "bob");
        PutText(&ISMTP::put_Password, "s3cret pass");
        // The rows carry the login method as a plain LONG, hence the cast to the interface's
        // enumeration.
        m_smtp->put_LoginMethod(static_cast<_SMTPLoginMethod>(loginMethod));
    }
    // Scripts the opening that a client without a login method makes, HELO and not EHLO. It
    // returns the same server, so that the caller can chain the next expected line.
    static CScriptedServer& Greeted(CScriptedServer& server) {
        return server.Send("220 ready\r\n")
            .Expect("HELO " + corvelin::LocalHostName() + "\r\n")
            .Send("250 hi\r\n");
    }

    ISMTP* m_smtp = nullptr;
    // Has to outlive its registration under m_handle; TearDown ends that registration before the
    // members are destroyed.
    CMailMessage m_model;
    LONG m_handle = 0;
};

TEST_F(SMTPObjectTest, PropertiesStartAtTheirDefaultsAndKeepWhatIsStored) {
    LONG port = 0;
    LONG timeout = 0;
    // Starts at a value other than the expected default, as the two numbers above do, so that a
    // getter which returns S_OK without writing is noticed.
    _SMTPLoginMethod method = CramMD5Method;
    EXPECT_EQ(m_smtp->get_ServerPort(&port), S_OK);
    EXPECT_EQ(m_smtp->get_TimeoutMS(&timeout), S_OK);
    EXPECT_EQ(m_smtp->get_LoginMethod(&method), S_OK);
    EXPECT_EQ(port, 25);
    EXPECT_EQ(timeout, 60000);
    EXPECT_EQ(method, NoLoginMethod);
    // Before the first Send there is no reply to report, and the getter still succeeds.
    EXPECT_EQ(GetText(&ISMTP::get_LastCommandResponse), "");
    EXPECT_EQ(GetText(&ISMTP::get_ServerAddr), "");

    // Stored without validation.
    PutText(&ISMTP::put_ServerAddr, "mail.example.test");
    PutText(&ISMTP::put_Username, "bob");
    PutText(&ISMTP::put_Password, "s3cret");
    // A negative port and a negative timeout are accepted and read back unchanged below; the
    // setters are no place to rely on for range checks.
    m_smtp->put_ServerPort(-7);
    m_smtp->put_TimeoutMS(-1);
    m_smtp->put_LoginMethod(LoginPlainMethod);
    EXPECT_EQ(GetText(&ISMTP::get_ServerAddr), "mail.example.test");
    EXPECT_EQ(GetText(&ISMTP::get_Username), "bob");
    EXPECT_EQ(GetText(&ISMTP::get_Password), "s3cret");
    m_smtp->get_ServerPort(&port);
    m_smtp->get_TimeoutMS(&timeout);
    m_smtp->get_LoginMethod(&method);
    EXPECT_EQ(port, -7);
    EXPECT_EQ(timeout, -1);
    EXPECT_EQ(method, LoginPlainMethod);

    // A null out pointer is refused with an error code and not dereferenced.
    EXPECT_EQ(m_smtp->get_ServerPort(nullptr), E_POINTER);
    // Starts null and is still null after both lookups, which shows that a lookup without a result
    // leaves the out pointer alone although it returns S_OK.
    BSTR mx = nullptr;
    EXPECT_EQ(m_smtp->GetMX(nullptr, &mx), S_OK);  // a null domain is empty: nothing is asked
    EXPECT_EQ(m_smtp->GetMXIP(nullptr, &mx), S_OK);
    EXPECT_EQ(mx, nullptr);
}

// Without a message of this component there is nothing to send: no connection is made.
TEST_F(SMTPObjectTest, RefusesMissingOrForeignMessagesWithoutNetwork) {
    // Never started: it lends its port, so that a connection attempt would be left pending and
    // show up in the last check.
    CScriptedServer server;
    Target(server);
    // An otherwise ordinary message whose handle the fixture did not register.
    CForeignMessage unknown(m_handle + 1000);
    // This one carries the registered handle, so its refusal comes from the failing call set up on
    // the next line and not from an unknown handle.
    CForeignMessage failing(m_handle);
    failing.FailGetRef();
    // A null message is told apart from an unusable one: E_POINTER here, E_INVALIDARG for the two
    // that follow.
    EXPECT_EQ(m_smtp->Send(nullptr), E_POINTER);
    EXPECT_EQ(m_smtp->Send(&unknown), E_INVALIDARG);
    EXPECT_EQ(m_smtp->Send(&failing), E_INVALIDARG);
    // Checked once after the three calls, so it covers all of them.
    EXPECT_FALSE(server.HasPendingConnection());
}

// A whole Send: HELO, envelope, data, QUIT. The credentials stay home without a login method.
TEST_F(SMTPObjectTest, SendDeliversAndEndsWithQuit) {
    CScriptedServer server;
    Greeted(server).Expect("MAIL FROM:<sam@example.test>\r\n").Send("250 ok\r\n");
    server.Expect("RCPT TO:<ann@example.test>\r\n").Send("250 ok\r\n");
    server.Expect("DATA\r\n").Send("354 go on\r\n");
    // The expected data is the header, an empty line, the body, and the line with a single period
    // that ends the data. The header is built here, before the Send builds its own, so the
    // comparison holds only if building it twice gives the same text.
    server.ExpectData(m_model.BuildHeader() + "\r\nhello\r\n.\r\n").Send("250 queued\r\n");
    server.Expect("QUIT\r\n").Send("221 closing\r\n");
    server.Start();
    Target(server);
    // The credentials are set but put_LoginMethod is not called. The searches of the transcript
    // below then prove that having them stored does not send them.
    PutText(&ISMTP::put_Username, "bob");
    PutText(&ISMTP::put_Password, "s3cret");
    CForeignMessage message(m_handle);
    EXPECT_EQ(m_smtp->Send(&message), S_OK);
    // QUIT is part of a successful Send, so the last response is its reply and not the "250
    // queued" that accepted the message.
    EXPECT_EQ(GetText(&ISMTP::get_LastCommandResponse), "221 closing");
    // Finish returns the text that the client sent, which is what must be free of the credentials;
    // Problems then tells whether the client left the script.
    std::string transcript = server.Finish();
    EXPECT_THAT(server.Problems(), ::testing::IsEmpty());
    EXPECT_EQ(transcript.find("bob"), std::string::npos);
    EXPECT_EQ(transcript.find("s3cret"), std::string::npos);
}

// Memory that runs out while a getter makes its string is E_OUTOFMEMORY, never an exception out
// of the member; the out pointer stays as it was. Code page 1250 converts through iconv into a
// wide copy from operator new, and every text is set longer than a string keeps inline (a Send
// over TLS, refused at MAIL, leaves a reply and the TLS description), so each getter allocates.
TEST_F(SMTPObjectTest, TextGettersAnswerOutOfMemoryWhenAllocationFails) {
    corvelin::test::CTempDirectory folder("smtp-out-of-memory");
    corvelin::test::CTestCertificates certificates(folder.Path());
    ASSERT_TRUE(certificates.Made());
    const std::string helo = "HELO " + corvelin::LocalHostName() + "\r\n";
    // The first callback, for the clear-text stage, exchanges nothing and lets the handshake
    // follow at once. The greeting is then the first line inside TLS, which is the order that
    // Security 2 expects.
    corvelin::test::CStartTlsPeer peer(
        certificates.Certificate("good"), certificates.Key("good"),
        [](corvelin::test::CPeerLines&) { return true; },
        [&helo](corvelin::test::CPeerLines& secure) {
            // The && chain stops at the first step that fails, and Followed reports below whether
            // the peer got through. Refusing MAIL keeps the dialogue short and still leaves a
            // final reply, "221 closing", for the getter table.
            return secure.Send("220 ready\r\n") && secure.Expect(helo) &&
                   secure.Send("250 hi\r\n") && secure.Expect("MAIL FROM:<sam@example.test>\r\n") &&
                   secure.Send("550 no\r\n") && secure.Expect("QUIT\r\n") &&
                   secure.Send("221 closing\r\n");
        });
    PutText(&ISMTP::put_ServerAddr, "127.0.0.1");
    m_smtp->put_ServerPort(peer.Port());
    // Replaces the default of 60000 ms, so that a stalled handshake fails the test within seconds.
    m_smtp->put_TimeoutMS(5000);
    // Longer than the "bob" of the other tests on purpose: a short text would fit inside the
    // string object, no allocation would take place, and the getter could not fail.
    PutText(&ISMTP::put_Username, "bob.example");
    PutText(&ISMTP::put_Password, "s3cret words");
    ISMTPTransport* transport = nullptr;
    ASSERT_EQ(m_smtp->QueryInterface(IID_ISMTPTransport, reinterpret_cast<void**>(&transport)),
              S_OK);
    EXPECT_EQ(transport->put_Security(2), S_OK);
    // Server verification is on by default, so the private authority that signed the peer's
    // certificate has to be named before the Send.
    BSTR file = corvelin::ToBstr(certificates.CAFile());
    EXPECT_EQ(transport->put_CAFile(file), S_OK);
    SysFreeString(file);
    CForeignMessage message(m_handle);
    // The 550 to MAIL makes this fail as scripted. The TLS description is still readable after
    // that failure and after the connection has ended.
    EXPECT_EQ(m_smtp->Send(&message), DISP_E_EXCEPTION);
    EXPECT_TRUE(peer.Followed());
    BSTR info = nullptr;
    ASSERT_EQ(transport->get_TLSInfo(&info), S_OK);
    const std::string tlsInfo = Take(info);
    // A precondition for the table: an empty description would give the getter nothing to allocate
    // for.
    ASSERT_NE(tlsInfo, "");

    // Pairs each getter with the text it must return once memory is available again. The lambdas
    // hide that four of them belong to ISMTP and two to the transport interface.
    const struct {
        const char* name;
        std::function<HRESULT(BSTR*)> get;
        std::string text;
    } getters[] = {
        {"ServerAddr", [&](BSTR* v) { return m_smtp->get_ServerAddr(v); }, "127.0.0.1"},
        {"Username", [&](BSTR* v) { return m_smtp->get_Username(v); }, "bob.example"},
        {"Password", [&](BSTR* v) { return m_smtp->get_Password(v); }, "s3cret words"},
        {"LastCommandResponse", [&](BSTR* v) { return m_smtp->get_LastCommandResponse(v); },
         "221 closing"},
        {"CAFile", [&](BSTR* v) { return transport->get_CAFile(v); }, certificates.CAFile()},
        {"TLSInfo", [&](BSTR* v) { return transport->get_TLSInfo(v); }, tlsInfo},
    };
    // Set before allocations start to fail, because the conversion path that the getters take
    // depends on the thread's code page.
    ASSERT_TRUE(corvelin::SetThreadCodePage(1250));
    for (const auto& getter : getters) {
        SCOPED_TRACE(getter.name);
        BSTR untouched = nullptr;
        // Declared outside the inner block, so that the result survives the block in which
        // allocations fail.
        HRESULT result = S_OK;
        {
            // Its lifetime is the failing period. The checks stand after the closing brace because
            // the test framework itself allocates when it reports.
            corvelin::test::CFailingAllocations failing;
            result = getter.get(&untouched);
        }
        EXPECT_EQ(result, E_OUTOFMEMORY);
        EXPECT_EQ(untouched, nullptr);
        BSTR value = nullptr;
        // The same getter works straight after its failure, so running out of memory has not
        // damaged the stored text.
        EXPECT_EQ(getter.get(&value), S_OK);
        EXPECT_EQ(Take(value), getter.text);
    }
    // The code page belongs to the thread and outlasts the test; without this line later tests on
    // the same thread would convert through 1250.
    corvelin::SetThreadCodePage(1252);
    transport->Release();
}

// Setting a login method is enough to change the greeting from HELO to EHLO, since the client has
// to learn which AUTH forms the server offers.
TEST_F(SMTPObjectTest, LoginMethodChoosesTheExtendedGreeting) {
    CScriptedServer server;
    server.Send("220 ready\r\n").Expect("EHLO " + corvelin::LocalHostName() + "\r\n");
    server.Send("250 AUTH LOGIN\r\n").Expect("AUTH LOGIN\r\n").Send("535 no\r\n");
    server.Expect("QUIT\r\n").Send("221 closing\r\n");
    server.Start();
    Target(server);
    m_smtp->put_LoginMethod(AuthLoginMethod);
    CForeignMessage message(m_handle);
    EXPECT_EQ(m_smtp->Send(&message), DISP_E_EXCEPTION);
    // A refused AUTH LOGIN is described by this general text, which does not contain the server's
    // 535 line. A caller that wants the reason has to read the last command response.
    EXPECT_EQ(ErrorDescription(),
              "Connect / Login failed (CSMTPConnection::Connect, An unexpected HELO/EHLO response "
              "was received)");
    server.Finish();
    EXPECT_THAT(server.Problems(), ::testing::IsEmpty());
}

// A password given with a zero byte reaches the login whole: it is refused there, not sent cut
// short at the zero.
TEST_F(SMTPObjectTest, PasswordWithZeroByteIsRefusedNotCut) {
    CScriptedServer server;
    server.Send("220 ready\r\n").Expect("EHLO " + corvelin::LocalHostName() + "\r\n");
    // This login method sends "AUTH LOGIN PLAIN" and then the user name as it is, so the script
    // can expect a bare "bob".
    server.Send("250 AUTH LOGIN\r\n").Expect("AUTH LOGIN PLAIN\r\n").Send("334 Username:\r\n");
    server.Expect("bob\r\n").Send("334 Password:\r\n");
    // QUIT follows the password prompt directly: no password line, not even an empty one, may come
    // between them.
    server.Expect("QUIT\r\n").Send("221 closing\r\n");
    server.Start();
    Target(server);
    PutText(&ISMTP::put_Username, "bob");
    // The length is given because construction from the literal alone would stop at the zero byte.
    // The seven characters are s, 3, c, the zero byte, r, e and t.
    PutText(&ISMTP::put_Password, std::string("s3c\0ret", 7));
    m_smtp->put_LoginMethod(LoginPlainMethod);
    CForeignMessage message(m_handle);
    EXPECT_EQ(m_smtp->Send(&message), DISP_E_EXCEPTION);
    EXPECT_EQ(ErrorDescription(),
              "Connect / Login failed (CSMTPConnection::Connect, An unexpected HELO/EHLO response "
              "was received)");
    // Searches for the part before the zero byte, which is what a cut password would have put on
    // the wire.
    EXPECT_EQ(server.Finish().find("s3c"), std::string::npos);
    EXPECT_THAT(server.Problems(), ::testing::IsEmpty());
}

// An envelope address that would smuggle ESMTP parameters into RCPT TO fails the Send before
// it connects: the server sees no connection, and the description names the address.
TEST_F(SMTPObjectTest, UnsafeEnvelopeAddressFailsBeforeConnecting) {
    CScriptedServer server;
    Target(server);
    m_smtp->put_TimeoutMS(300);  // a connection, if one were made, would fail soon
    // Added after the fixture registered the message, yet Send sees it through the handle. It is a
    // Bcc recipient, so the check covers the whole envelope and not just the addressees that SetUp
    // gave.
    m_model.AddRecipient(CMailAddress("", "victim@example.test> NOTIFY=SUCCESS"), RecipientBcc);
    CForeignMessage message(m_handle);
    EXPECT_EQ(m_smtp->Send(&message), DISP_E_EXCEPTION);
    EXPECT_EQ(ErrorDescription(),
              "SendMessage failed.\nCSMTPConnection::CheckEnvelope, The recipient address "
              "\"victim@example.test> NOTIFY=SUCCESS\" holds characters that an envelope address "
              "cannot carry");
    // The server was never started, so a connection attempt would still be waiting here.
    EXPECT_FALSE(server.HasPendingConnection());
}

// A refusal after the login is reported in two places: the error description keeps the refusing
// reply, while the last command response moves on.
TEST_F(SMTPObjectTest, FailedTransferReportsTheRefusingReply) {
    CScriptedServer server;
    Greeted(server).Expect("MAIL FROM:<sam@example.test>\r\n").Send("250 ok\r\n");
    server.Expect("RCPT TO:<ann@example.test>\r\n").Send("550 no such user\r\n");
    server.Expect("QUIT\r\n").Send("221 closing\r\n");
    server.Start();
    Target(server);
    CForeignMessage message(m_handle);
    EXPECT_EQ(m_smtp->Send(&message), DISP_E_EXCEPTION);
    // The server's line is quoted whole after the fixed first line, so the user can see which
    // reply stopped the message.
    EXPECT_EQ(ErrorDescription(), "SendMessage failed.\n550 no such user");
    // The QUIT after a failed transfer overwrites the 550 here. SMTPRefusedConnectTest below pins
    // the opposite for refusals during connection and login, where the refusing reply stays.
    EXPECT_EQ(GetText(&ISMTP::get_LastCommandResponse), "221 closing");
    server.Finish();
    EXPECT_THAT(server.Problems(), ::testing::IsEmpty());
}

// A zero byte in the refusing reply is shown, and the text after it stays in the description.
TEST_F(SMTPObjectTest, ZeroByteInTheReplyDoesNotCutTheDescription) {
    CScriptedServer server;
    Greeted(server).Expect("MAIL FROM:<sam@example.test>\r\n").Send("250 ok\r\n");
    server.Expect("RCPT TO:<ann@example.test>\r\n").Send(std::string("550 no\0such user\r\n", 19));
    server.Expect("QUIT\r\n").Send("221 closing\r\n");
    server.Start();
    Target(server);
    CForeignMessage message(m_handle);
    EXPECT_EQ(m_smtp->Send(&message), DISP_E_EXCEPTION);
    // The zero byte appears as two visible characters, a backslash and a 0. A raw zero byte would
    // end the text for a reader that treats it as a C string.
    EXPECT_EQ(ErrorDescription(), "SendMessage failed.\n550 no\\0such user");
    server.Finish();
    EXPECT_THAT(server.Problems(), ::testing::IsEmpty());
}

TEST_F(SMTPObjectTest, ConnectFailuresCarryTheLastConnectionText) {
    CForeignMessage message(m_handle);
    // Names under .invalid are reserved never to resolve, so the failure does not depend on the
    // network. Target has not been called yet, which is why the text names the default port 25.
    PutText(&ISMTP::put_ServerAddr, "no-such-host.invalid");
    EXPECT_EQ(m_smtp->Send(&message), DISP_E_EXCEPTION);
    EXPECT_EQ(ErrorDescription(),
              "Connect / Login failed (CSMTPConnection::Connect, Could not connect to the SMTP "
              "server no-such-host.invalid on port 25, GetLastError returns: 10022)");

    // Not cut at its zero byte, the address would reach the host named before it.
    PutText(&ISMTP::put_ServerAddr, std::string("127.0.0.1\0.invalid", 18));
    EXPECT_EQ(m_smtp->Send(&message), DISP_E_EXCEPTION);
    EXPECT_EQ(ErrorDescription(),
              "Connect / Login failed (CSMTPConnection::Connect, Could not connect to the SMTP "
              "server 127.0.0.1\\0.invalid on port 25, GetLastError returns: 10022)");

    // A silent server: the greeting times out, then so does the reply to QUIT; the description
    // names the greeting and why it failed, not the QUIT that followed.
    CScriptedServer server;
    // Started with an empty script: it takes the connection and says nothing.
    server.Start();
    Target(server);
    // The timeout is waited out twice, for the greeting and for the reply to QUIT, so this costs
    // about 0.6 seconds; with the default of 60000 ms it would be two minutes.
    m_smtp->put_TimeoutMS(300);
    EXPECT_EQ(m_smtp->Send(&message), DISP_E_EXCEPTION);
    EXPECT_EQ(ErrorDescription(),
              "Connect / Login failed (CSMTPConnection::Connect, An unexpected SMTP login "
              "response was received, the reply timed out)");
    // The whole transcript is QUIT: without a greeting the client must not go on to HELO.
    EXPECT_EQ(server.Finish(), "QUIT\r\n");
}

// Through the vtable the result is written only when an exchanger is found; a null out pointer
// is refused before anything is asked.
TEST_F(SMTPObjectTest, MXLookupsWriteTheResultOnlyWhenAnExchangerIsFound) {
    corvelin::test::CDnsServer dns;
    ASSERT_TRUE(dns.Start(corvelin::test::MXTestZone())) << dns.Error();
    // Points the lookups at the private server. The address is known only after Start, and the
    // variable is process-wide, so it is removed again at the end.
    setenv("CORVELIN_DNS_SERVER", dns.Address().c_str(), 1);
    // GetMX accepts a mail address as well as a domain; the queries counted below are for the part
    // after the @.
    BSTR found = corvelin::ToBstr("ann@many.test.invalid");
    BSTR missing = corvelin::ToBstr("nomx.test.invalid");
    BSTR untouched = corvelin::ToBstr("untouched");
    EXPECT_EQ(m_smtp->GetMX(found, nullptr), E_POINTER);
    EXPECT_EQ(m_smtp->GetMXIP(found, nullptr), E_POINTER);
    // Still zero after two calls with a valid address, so the pointer check comes before the
    // lookup.
    EXPECT_EQ(dns.Queries("many.test.invalid"), 0);

    // Filled with a known string so that the pointer comparison below can tell "left alone" from
    // "set to null" or "replaced by an equal text".
    BSTR result = untouched;
    EXPECT_EQ(m_smtp->GetMX(missing, &result), S_OK);
    EXPECT_EQ(m_smtp->GetMXIP(missing, &result), S_OK);
    EXPECT_EQ(result, untouched);
    // The new string overwrites result, but the old one is not lost: untouched still points to it
    // and frees it at the end.
    EXPECT_EQ(m_smtp->GetMX(found, &result), S_OK);
    EXPECT_EQ(Take(result), "primary.test.invalid");
    EXPECT_EQ(m_smtp->GetMXIP(found, &result), S_OK);
    EXPECT_EQ(Take(result), "127.0.0.7");
    // GetMX and GetMXIP were both called for each name, yet the server saw one query per name. The
    // second call is answered from the first one's outcome, and that holds for the name without an
    // exchanger too.
    EXPECT_EQ(dns.Queries("nomx.test.invalid"), 1);
    EXPECT_EQ(dns.Queries("many.test.invalid"), 1);
    SysFreeString(found);
    SysFreeString(missing);
    SysFreeString(untouched);
    unsetenv("CORVELIN_DNS_SERVER");
}

// The transport interface: answered beside ISMTP on the same object, with its defaults; a
// Security value outside 0 to 2 is refused and leaves the setting as it was.
TEST_F(SMTPObjectTest, TransportInterfaceDefaultsAndIdentity) {
    ISMTPTransport* transport = nullptr;
    ASSERT_EQ(m_smtp->QueryInterface(IID_ISMTPTransport, reinterpret_cast<void**>(&transport)),
              S_OK);
    // Both variables start at values that differ from the expected defaults, -1 against 0 and
    // false against true, so the getters have to write them.
    LONG security = -1;
    VARIANT_BOOL verify = VARIANT_FALSE;
    BSTR text = nullptr;
    EXPECT_EQ(transport->get_Security(&security), S_OK);
    EXPECT_EQ(security, 0);
    EXPECT_EQ(transport->get_VerifyServer(&verify), S_OK);
    EXPECT_EQ(verify, VARIANT_TRUE);
    EXPECT_EQ(transport->get_CAFile(&text), S_OK);
    EXPECT_EQ(Take(text), "");
    EXPECT_EQ(transport->get_TLSInfo(&text), S_OK);
    EXPECT_EQ(Take(text), "");
    EXPECT_EQ(transport->get_TLSInfo(nullptr), E_POINTER);

    // Moved off the default first: if a refused value reset the setting to 0, the check for 2
    // below would catch it.
    EXPECT_EQ(transport->put_Security(2), S_OK);
    // The two values that lie directly outside the range, one at either end.
    for (LONG bad : {3, -1}) {
        EXPECT_EQ(transport->put_Security(bad), E_INVALIDARG);
    }
    EXPECT_EQ(transport->get_Security(&security), S_OK);
    EXPECT_EQ(security, 2);
    EXPECT_EQ(transport->put_VerifyServer(VARIANT_FALSE), S_OK);
    EXPECT_EQ(transport->get_VerifyServer(&verify), S_OK);
    EXPECT_EQ(verify, VARIANT_FALSE);

    // One object: the same identity and the same ISMTP from either interface.
    IUnknown* fromTransport = nullptr;
    IUnknown* fromSmtp = nullptr;
    ISMTP* back = nullptr;
    // COM defines identity through IUnknown: asked through any interface of one object, it must
    // return the same pointer. ISMTP must likewise be reachable from the transport interface and
    // not only the other way round.
    ASSERT_EQ(transport->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&fromTransport)),
              S_OK);
    ASSERT_EQ(m_smtp->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&fromSmtp)), S_OK);
    ASSERT_EQ(transport->QueryInterface(IID_ISMTP, reinterpret_cast<void**>(&back)), S_OK);
    EXPECT_EQ(fromTransport, fromSmtp);
    EXPECT_EQ(back, m_smtp);
    // Each successful QueryInterface added a reference, so each pointer is released once; the
    // fixture's own m_smtp keeps its reference until TearDown.
    back->Release();
    fromTransport->Release();
    fromSmtp->Release();
    transport->Release();
}

// The login interface: answered beside ISMTP with its defaults; a name it does not know is
// refused and leaves the setting as it was; the token is never read back; a refused login
// names the mechanism and the server's reply in the description and in LoginResponse.
TEST_F(SMTPObjectTest, LoginInterfaceSettingsAndARefusedToken) {
    IMailLogin* login = nullptr;
    ASSERT_EQ(m_smtp->QueryInterface(IID_IMailLogin, reinterpret_cast<void**>(&login)), S_OK);
    BSTR text = nullptr;
    VARIANT_BOOL allow = VARIANT_TRUE;
    // The four text getters share one signature, so a list of member pointers can check the
    // default and the null pointer for all of them.
    for (auto get : {&IMailLogin::get_Mechanism, &IMailLogin::get_AccessToken,
                     &IMailLogin::get_MechanismUsed, &IMailLogin::get_LoginResponse}) {
        EXPECT_EQ((login->*get)(&text), S_OK);
        EXPECT_EQ(Take(text), "");
        EXPECT_EQ((login->*get)(nullptr), E_POINTER);
    }
    EXPECT_EQ(login->get_AllowPlainText(&allow), S_OK);
    EXPECT_EQ(allow, VARIANT_FALSE);
    // The accepted name has to come first: the refusals after it can then be shown to leave
    // XOAUTH2 in place.
    for (const auto& [name, result] :
         {std::pair{"xoauth2", S_OK}, std::pair{"SCRAM-SHA-1", E_INVALIDARG},
          std::pair{"GSSAPI", E_INVALIDARG}}) {
        BSTR value = corvelin::ToBstr(name);
        EXPECT_EQ(login->put_Mechanism(value), result) << name;
        SysFreeString(value);
    }
    EXPECT_EQ(login->get_Mechanism(&text), S_OK);
    // The name was given in lower case and is stored in the mechanism's upper-case spelling.
    EXPECT_EQ(Take(text), "XOAUTH2");
    BSTR token = corvelin::ToBstr("ya29.secret-token");
    EXPECT_EQ(login->put_AccessToken(token), S_OK);
    SysFreeString(token);
    EXPECT_EQ(login->get_AccessToken(&text), S_OK);
    // Empty although a token was set two steps earlier. That the token was stored shows only in
    // the AUTH line of the Send below.
    EXPECT_EQ(Take(text), "");

    CScriptedServer server;
    server.Send("220 ready\r\n").Expect("EHLO " + corvelin::LocalHostName() + "\r\n");
    // The server offers two mechanisms, and the client must take the one that was named. The login
    // method is still NoLoginMethod, so a mechanism alone is enough to bring about EHLO and a
    // login.
    server.Send("250-hi\r\n250 AUTH PLAIN XOAUTH2\r\n")
        .Expect("AUTH XOAUTH2 dXNlcj1hbm4BYXV0aD1CZWFyZXIgeWEyOS5zZWNyZXQtdG9rZW4BAQ==\r\n")
        .Send("535 5.7.8 Authentication credentials invalid\r\n");
    server.Expect("QUIT\r\n").Send("221 closing\r\n");
    server.Start();
    Target(server);
    // The scripted AUTH line depends on this user name and on the token above; changing either
    // calls for a new line in the script.
    PutText(&ISMTP::put_Username, "ann");
    CForeignMessage message(m_handle);
    EXPECT_EQ(m_smtp->Send(&message), DISP_E_EXCEPTION);
    EXPECT_EQ(ErrorDescription(),
              "Connect / Login failed (CSMTPConnection::Login, AUTH XOAUTH2 was refused: 535 5.7.8 "
              "Authentication credentials invalid)");
    server.Finish();
    EXPECT_THAT(server.Problems(), ::testing::IsEmpty());
    // The login interface keeps the refusal for itself, so it can still be read after QUIT has
    // been answered.
    EXPECT_EQ(login->get_LoginResponse(&text), S_OK);
    EXPECT_EQ(Take(text), "535 5.7.8 Authentication credentials invalid");
    EXPECT_EQ(login->get_MechanismUsed(&text), S_OK);
    // Stays empty after a refused login, although the mechanism was tried and the error text names
    // it.
    EXPECT_EQ(Take(text), "");
    login->Release();
}

// Each row: a login against the scripted server with the trace on. The trace holds the
// greeting, EHLO and every reply; the answers of the login are "<hidden>", so neither the
// password nor any base64 that carries it is in it.
struct STraceCase {
    const char* name;
    // NoLoginMethod in a row that names a mechanism instead; the two ways of choosing a login are
    // not mixed in one row.
    LONG loginMethod;
    const char* mechanism;              // IMailLogin's, or null
    std::vector<std::string> dialogue;  // after EHLO's reply: client line, server reply, ...
    // Pieces of text that may occur nowhere in the trace, the password itself as well as encoded
    // forms from the dialogue. Some are given shortened, so that a partial leak is found too.
    std::vector<std::string> secrets;
    std::string traced;  // the trace after the EHLO exchange
};

// GoogleTest finds this overload by the argument's type and prints the row's name in a failure, in
// place of the raw bytes of the structure.
void PrintTo(const STraceCase& c, std::ostream* out) {
    *out << c.name;
}

// Adds the parameter through WithParamInterface because SMTPObjectTest already derives from
// ::testing::Test; TestWithParam would bring in a second copy of that base.
class SMTPTraceTest : public SMTPObjectTest, public ::testing::WithParamInterface<STraceCase> {};

TEST_P(SMTPTraceTest, ShowsTheDialogueAndHidesTheLogin) {
    const STraceCase& c = GetParam();
    const std::string ehlo = "EHLO " + corvelin::LocalHostName();
    CScriptedServer server;
    // Both login forms are offered in every row, so the row's own settings decide which one is
    // used.
    server.Send("220 ready\r\n").Expect(ehlo + "\r\n").Send("250-hi\r\n250 AUTH LOGIN PLAIN\r\n");
    Play(server, c.dialogue);
    server.Expect("MAIL FROM:<sam@example.test>\r\n").Send("250 ok\r\n");
    server.Expect("RCPT TO:<ann@example.test>\r\n").Send("250 ok\r\n");
    server.Expect("DATA\r\n").Send("354 go on\r\n").ExpectData().Send("250 queued\r\n");
    server.Expect("QUIT\r\n").Send("221 closing\r\n");
    server.Start();
    Target(server);
    LogInAsBob(c.loginMethod);
    IMailLogin* login = nullptr;
    IProtocolTrace* trace = nullptr;
    ASSERT_EQ(m_smtp->QueryInterface(IID_IMailLogin, reinterpret_cast<void**>(&login)), S_OK);
    ASSERT_EQ(m_smtp->QueryInterface(IID_IProtocolTrace, reinterpret_cast<void**>(&trace)), S_OK);
    // Plain-text logins are off by default and this dialogue runs without TLS, so a row that names
    // a mechanism has to allow them before the Send.
    if (c.mechanism != nullptr) {
        BSTR name = corvelin::ToBstr(c.mechanism);
        EXPECT_EQ(login->put_Mechanism(name), S_OK);
        EXPECT_EQ(login->put_AllowPlainText(VARIANT_TRUE), S_OK);
        SysFreeString(name);
    }
    // Switched on before the Send, since the trace must begin with the server's greeting.
    EXPECT_EQ(trace->put_TraceEnabled(VARIANT_TRUE), S_OK);
    CForeignMessage message(m_handle);
    // The text after << is evaluated only when the check fails, so a success does not consume the
    // error record.
    EXPECT_EQ(m_smtp->Send(&message), S_OK) << ErrorDescription();
    server.Finish();
    EXPECT_THAT(server.Problems(), ::testing::IsEmpty());
    BSTR text = nullptr;
    ASSERT_EQ(trace->get_Trace(&text), S_OK);
    const std::string traced = Take(text);
    // Compares what comes before MAIL: the greeting, EHLO and the login. If no MAIL line were
    // traced, find would return npos, substr would return the whole trace and the comparison would
    // fail. A reply of several lines gets "S: " on each line.
    EXPECT_EQ(
        traced.substr(0, traced.find("C: MAIL ")),
        "S: 220 ready\r\nC: " + ehlo + "\r\nS: 250-hi\r\nS: 250 AUTH LOGIN PLAIN\r\n" + c.traced);
    EXPECT_THAT(traced, ::testing::EndsWith("C: QUIT\r\nS: 221 closing\r\n"));
    // Searches the whole trace and not just the compared part, so a secret that turns up after the
    // login is found as well.
    for (const std::string& secret : c.secrets) {
        EXPECT_EQ(traced.find(secret), std::string::npos) << secret;
    }
    trace->Release();
    login->Release();
}

// One row logs in through the login method, the other through a named mechanism. In the first, six
// dialogue entries make three exchanges, and both client answers to a 334 are traced as
// "<hidden>", the user name's included. The closing lambda turns the row's name into the test's
// name, so names may hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Logins, SMTPTraceTest,
    ::testing::Values(
        STraceCase{"AuthLogin",
                   AuthLoginMethod,
                   nullptr,
                   {"AUTH LOGIN", "334 VXNlcm5hbWU6", "Ym9i", "334 UGFzc3dvcmQ6",
                    "czBjvpH7BONcf1M=", "235 welcome"},
                   {"s3cret", "czNjcmV0IHBhc3M"},
                   "C: AUTH LOGIN\r\nS: 334 VXNlcm5hbWU6\r\nC: <hidden>\r\nS: 334 UGFzc3dvcmQ6\r\n"
                   "C: <hidden>\r\nS: 235 welcome\r\n"},
        // The initial response on the AUTH line: the mechanism's name stays visible.
        STraceCase{"SaslPlain",
                   NoLoginMethod,
                   "PLAIN",
                   {"AUTH PLAIN AGJvYgBzM2NyZXQgcGFzcw==", "235 welcome"},
                   {"s3cret", "AGJvYgBzM2NyZXQgcGFzcw", "czNjcmV0"},
                   "C: AUTH PLAIN <hidden>\r\nS: 235 welcome\r\n"}),
    [](const ::testing::TestParamInfo<STraceCase>& row) { return row.param.name; });

// Each row: a Send whose connection or login the server refuses. The refusing reply stays the
// last command response across the QUIT that follows, so the caller can read the server's
// reason.
struct SRefusalCase {
    const char* name;
    LONG loginMethod;
    std::vector<std::string> dialogue;  // server's greeting, then client line, server reply, ...
    // Equal to the last entry of the dialogue: the reply at which the client gives up.
    std::string refusal;
};

void PrintTo(const SRefusalCase& c, std::ostream* out) {
    *out << c.name;
}

class SMTPRefusedConnectTest : public SMTPObjectTest,
                               public ::testing::WithParamInterface<SRefusalCase> {};

// The dialogue must have an odd number of entries, the greeting and then pairs. "WrongPassword"
// has nine, which makes a greeting and four exchanges; "Greeting" has one, so QUIT follows it
// directly.
TEST_P(SMTPRefusedConnectTest, KeepsTheRefusingReply) {
    const SRefusalCase& c = GetParam();
    CScriptedServer server;
    server.Send(c.dialogue[0] + "\r\n");
    // Starts at 1 because entry 0, the greeting, answers no client line and was scripted above.
    Play(server, c.dialogue, 1);
    server.Expect("QUIT\r\n").Send("221 closing\r\n");
    server.Start();
    Target(server);
    // The credentials are set for each row; a row with NoLoginMethod leaves them unused and
    // expects HELO.
    LogInAsBob(c.loginMethod);
    CForeignMessage message(m_handle);
    EXPECT_EQ(m_smtp->Send(&message), DISP_E_EXCEPTION);
    server.Finish();
    EXPECT_THAT(server.Problems(), ::testing::IsEmpty());
    // QUIT was answered with "221 closing" after the refusal, so this fails if the closing
    // exchange is allowed to replace the stored reply.
    EXPECT_EQ(GetText(&ISMTP::get_LastCommandResponse), c.refusal);
}

// The rows refuse at three successive stages: on the greeting, on HELO, and on the password at the
// end of the login.
INSTANTIATE_TEST_SUITE_P(
    Refusals, SMTPRefusedConnectTest,
    ::testing::Values(
        SRefusalCase{"Greeting", NoLoginMethod, {"554 5.3.2 no service"}, "554 5.3.2 no service"},
        SRefusalCase{"TlsRequired",
                     NoLoginMethod,
                     {"220 ready", "HELO " + corvelin::LocalHostName(),
                      "530 5.7.0 Must issue a STARTTLS command first"},
                     "530 5.7.0 Must issue a STARTTLS command first"},
        SRefusalCase{"WrongPassword",
                     AuthLoginMethod,
                     {"220 ready", "EHLO " + corvelin::LocalHostName(), "250 AUTH LOGIN",
                      "AUTH LOGIN", "334 VXNlcm5hbWU6", "Ym9i", "334 UGFzc3dvcmQ6",
                      "czBjvpH7BONcf1M=", "535 5.7.8 Authentication credentials invalid"},
                     "535 5.7.8 Authentication credentials invalid"}),
    [](const ::testing::TestParamInfo<SRefusalCase>& row) { return row.param.name; });

// Each row: the envelope set through ISMTPEnvelope, and the MAIL and RCPT lines it makes. The
// header the server receives is the message's, unchanged, whatever the envelope says.
struct SEnvelopeCase {
    const char* name;
    const char* from;
    const char* recipients;
    // The MAIL line and then the RCPT lines, in the order in which they must arrive and without CR
    // LF; the test answers each with "250 ok".
    std::vector<std::string> commands;
};

void PrintTo(const SEnvelopeCase& c, std::ostream* out) {
    *out << c.name;
}

class SMTPEnvelopeTest : public SMTPObjectTest,
                         public ::testing::WithParamInterface<SEnvelopeCase> {
protected:
    // Sets both sides on every call, so a value from an earlier case cannot linger when the same
    // object is used again.
    void SetEnvelope(ISMTPEnvelope* envelope, const char* from, const char* recipients) {
        for (const auto& [put, text] :
             {std::pair{&ISMTPEnvelope::put_EnvelopeFrom, from},
              std::pair{&ISMTPEnvelope::put_EnvelopeRecipients, recipients}}) {
            BSTR value = corvelin::ToBstr(text);
            EXPECT_EQ((envelope->*put)(value), S_OK);
            SysFreeString(value);
        }
    }
};

TEST_P(SMTPEnvelopeTest, ReachesTheServerAndLeavesTheHeader) {
    const SEnvelopeCase& c = GetParam();
    // A Bcc recipient beside ann, so that the rows which keep the message's recipients expect two
    // RCPT lines.
    m_model.AddRecipients("cy@example.test", RecipientBcc);
    // Taken before the envelope is set. It serves as the expected data and is compared again after
    // the Send, which shows that the envelope changed neither the header sent nor the model.
    const std::string header = m_model.BuildHeader();
    CScriptedServer server;
    Greeted(server);
    for (const std::string& command : c.commands) {
        server.Expect(command + "\r\n").Send("250 ok\r\n");
    }
    server.Expect("DATA\r\n").Send("354 go on\r\n");
    server.ExpectData(header + "\r\nhello\r\n.\r\n").Send("250 queued\r\n");
    server.Expect("QUIT\r\n").Send("221 closing\r\n");
    server.Start();
    Target(server);
    ISMTPEnvelope* envelope = nullptr;
    ASSERT_EQ(m_smtp->QueryInterface(IID_ISMTPEnvelope, reinterpret_cast<void**>(&envelope)), S_OK);
    SetEnvelope(envelope, c.from, c.recipients);
    CForeignMessage message(m_handle);
    EXPECT_EQ(m_smtp->Send(&message), S_OK) << ErrorDescription();
    server.Finish();
    EXPECT_THAT(server.Problems(), ::testing::IsEmpty());
    EXPECT_EQ(m_model.BuildHeader(), header);
    BSTR text = nullptr;
    EXPECT_EQ(envelope->get_EnvelopeRecipients(&text), S_OK);
    // The list is returned as it was given. In "BothGiven" that includes the stray blanks and
    // commas, although just two RCPT lines were made from it.
    EXPECT_EQ(Take(text), c.recipients);
    envelope->Release();
}

// "BothGiven" shows how the list is read: it is split at commas, blanks around an address are
// dropped, and the empty pieces at the end make no RCPT line. "OnlyTheRecipients" and
// "OnlyTheSender" show that the two sides are independent, and "<>" goes out as the null reverse
// path with no address in it.
INSTANTIATE_TEST_SUITE_P(
    Envelopes, SMTPEnvelopeTest,
    ::testing::Values(
        SEnvelopeCase{"TheMessagesByDefault",
                      "",
                      "",
                      {"MAIL FROM:<sam@example.test>", "RCPT TO:<ann@example.test>",
                       "RCPT TO:<cy@example.test>"}},
        SEnvelopeCase{"BothGiven",
                      "bounce@lists.example.test",
                      " dee@one.example.test,eve@two.example.test , ,",
                      {"MAIL FROM:<bounce@lists.example.test>", "RCPT TO:<dee@one.example.test>",
                       "RCPT TO:<eve@two.example.test>"}},
        SEnvelopeCase{"OnlyTheRecipients",
                      "",
                      "dee@one.example.test",
                      {"MAIL FROM:<sam@example.test>", "RCPT TO:<dee@one.example.test>"}},
        SEnvelopeCase{"TheNullReversePath",
                      "<>",
                      "",
                      {"MAIL FROM:<>", "RCPT TO:<ann@example.test>", "RCPT TO:<cy@example.test>"}},
        SEnvelopeCase{"OnlyTheSender",
                      "bounce@lists.example.test",
                      "",
                      {"MAIL FROM:<bounce@lists.example.test>", "RCPT TO:<ann@example.test>",
                       "RCPT TO:<cy@example.test>"}}),
    [](const ::testing::TestParamInfo<SEnvelopeCase>& row) { return row.param.name; });

// An envelope address that would change its command fails the Send before it connects, as the
// message's own addresses do; the description names it.
TEST_F(SMTPEnvelopeTest, UnsafeAddressSendsNothing) {
    // A plain TEST_F on a parameterized fixture: it can use SetEnvelope, but GetParam must not be
    // called here because there is no row.
    ISMTPEnvelope* envelope = nullptr;
    ASSERT_EQ(m_smtp->QueryInterface(IID_ISMTPEnvelope, reinterpret_cast<void**>(&envelope)), S_OK);
    const struct {
        const char* from;
        const char* recipients;
        // The middle part of the expected description, telling which side was refused and quoting
        // the address. In the second case dee is acceptable and eve is not, and just eve is named,
        // with the CR LF quoted as it stands.
        std::string refused;
    } cases[] = {
        {"bounce@lists.example.test> SIZE=1", "",
         "sender address \"bounce@lists.example.test> SIZE=1\""},
        {"", "dee@one.example.test, eve@two.example.test\r\nRSET",
         "recipient address \"eve@two.example.test\r\nRSET\""},
    };
    for (const auto& c : cases) {
        // A new server for each case, never started, so that a pending connection could come only
        // from this case's Send.
        CScriptedServer server;
        Target(server);
        m_smtp->put_TimeoutMS(300);  // a connection, if one were made, would fail soon
        SetEnvelope(envelope, c.from, c.recipients);
        CForeignMessage message(m_handle);
        EXPECT_EQ(m_smtp->Send(&message), DISP_E_EXCEPTION);
        EXPECT_EQ(ErrorDescription(), "SendMessage failed.\nCSMTPConnection::CheckEnvelope, The " +
                                          c.refused +
                                          " holds characters that an envelope address cannot "
                                          "carry");
        EXPECT_FALSE(server.HasPendingConnection());
    }
    envelope->Release();
}

// ISMTPSession: several messages over one connection.
class SMTPSessionTest : public SMTPObjectTest {
protected:
    void SetUp() override {
        // Must run first, because it creates the m_smtp that is queried here.
        SMTPObjectTest::SetUp();
        ASSERT_EQ(m_smtp->QueryInterface(IID_ISMTPSession, reinterpret_cast<void**>(&m_session)),
                  S_OK);
        m_smtp->put_TimeoutMS(5000);
    }
    void TearDown() override {
        // The session interface is a further reference to the same object and is given back before
        // the base class releases its own.
        m_session->Release();
        SMTPObjectTest::TearDown();
    }
    // One transaction that the server accepts.
    static void Accepted(CScriptedServer& server) {
        server.Expect("MAIL FROM:<sam@example.test>\r\n").Send("250 ok\r\n");
        server.Expect("RCPT TO:<ann@example.test>\r\n").Send("250 ok\r\n");
        server.Expect("DATA\r\n").Send("354 go on\r\n");
        server.ExpectData().Send("250 queued\r\n");
    }
    // Reads the session interface's own response property, not ISMTP's LastCommandResponse.
    std::string LastResponse() {
        BSTR text = nullptr;
        EXPECT_EQ(m_session->get_LastResponse(&text), S_OK);
        return Take(text);
    }

    ISMTPSession* m_session = nullptr;
};

// After a refused recipient and a refused DATA the transaction is reset (RSET) and the same
// connection carries the next message; the failure is described as Send describes it.
TEST_F(SMTPSessionTest, RefusedMessagesAreResetAndTheConnectionCarriesOn) {
    CScriptedServer server;
    Greeted(server);
    Accepted(server);
    server.Expect("MAIL FROM:<sam@example.test>\r\n").Send("250 ok\r\n");
    server.Expect("RCPT TO:<ann@example.test>\r\n").Send("550-5.1.1 no such\r\n550 5.1.1 user\r\n");
    server.Expect("RSET\r\n").Send("250 reset\r\n");
    server.Expect("MAIL FROM:<sam@example.test>\r\n").Send("250 ok\r\n");
    server.Expect("RCPT TO:<ann@example.test>\r\n").Send("250 ok\r\n");
    // DATA is refused before any content is sent, so the connection is still waiting for commands
    // and RSET can follow.
    server.Expect("DATA\r\n").Send("554 not now\r\n");
    server.Expect("RSET\r\n").Send("250 reset\r\n");
    Accepted(server);
    server.Expect("QUIT\r\n").Send("221 bye\r\n");
    server.Start();
    Target(server);
    CForeignMessage message(m_handle);
    // Open covers the greeting and HELO; the deliveries below start directly at MAIL.
    ASSERT_EQ(m_session->Open(), S_OK);
    EXPECT_EQ(m_session->Deliver(&message), S_OK);
    EXPECT_EQ(m_session->Deliver(&message), DISP_E_EXCEPTION);
    // As Send: the last line of a reply that carries no expected code, its enhanced code kept.
    EXPECT_EQ(ErrorDescription(), "SendMessage failed.\n550 5.1.1 user");
    // The error description keeps the refusal, while the last response has already moved on to the
    // answer to RSET.
    EXPECT_EQ(LastResponse(), "250 reset");
    EXPECT_EQ(m_session->Deliver(&message), DISP_E_EXCEPTION);
    EXPECT_EQ(ErrorDescription(), "SendMessage failed.\n554 not now");
    EXPECT_EQ(m_session->Deliver(&message), S_OK);
    EXPECT_EQ(LastResponse(), "250 queued");
    EXPECT_EQ(m_session->Close(), S_OK);
    EXPECT_EQ(LastResponse(), "221 bye");
    server.Finish();
    EXPECT_THAT(server.Problems(), ::testing::IsEmpty());
    // Four deliveries, two of them refused, went over this one connection.
    EXPECT_EQ(server.Connections(), 1);
}

// A pipelined DATA accepted for one recipient while another was refused cannot be ended without
// delivering: that connection is dropped unfinished, and the session goes on over a new one.
TEST_F(SMTPSessionTest, AConnectionGivenUpIsReplacedByANewOne) {
    m_model.AddRecipients("bob@example.test", RecipientCc);
    CScriptedServer server;
    const std::string ehlo = "EHLO " + corvelin::LocalHostName() + "\r\n";
    // PIPELINING is what allows the client to send MAIL, both RCPT lines and DATA without waiting.
    // The script therefore answers all four in a single piece, with bob's refusal third and the
    // 354 last.
    server.Send("220 ready\r\n").Expect(ehlo).Send("250-hi\r\n250 PIPELINING\r\n");
    server.Expect("MAIL FROM:<sam@example.test>\r\n")
        .Expect("RCPT TO:<ann@example.test>\r\n")
        .Expect("RCPT TO:<bob@example.test>\r\n")
        .Expect("DATA\r\n")
        .Send("250 ok\r\n250 ok\r\n550 no bob\r\n354 go on\r\n");
    // The second connection is greeted afresh and its EHLO reply lists no extensions.
    server.NextConnection().Send("220 again\r\n").Expect(ehlo).Send("250 hi\r\n");
    server.Expect("QUIT\r\n").Send("221 bye\r\n");
    server.Start();
    Target(server);
    // Has to be set before Open: the session greets with HELO by default, and extensions are
    // announced only in the reply to EHLO.
    ASSERT_EQ(m_session->put_UseEHLO(VARIANT_TRUE), S_OK);
    CForeignMessage message(m_handle);
    ASSERT_EQ(m_session->Open(), S_OK);
    EXPECT_EQ(m_session->Deliver(&message), DISP_E_EXCEPTION);
    EXPECT_EQ(ErrorDescription(), "SendMessage failed.\n550 no bob");
    BSTR offered = nullptr;
    EXPECT_EQ(m_session->get_ServerExtensions(&offered), S_OK);
    // PIPELINING belonged to the connection that was dropped and must no longer be reported.
    EXPECT_EQ(Take(offered), "");
    EXPECT_EQ(m_session->Close(), S_OK);
    // The transcript joins both connections. The DATA line of the first is therefore followed
    // directly by the EHLO of the second, and the QUIT belongs to the second.
    const std::string sent = server.Finish();
    EXPECT_THAT(server.Problems(), ::testing::IsEmpty());
    // The replacement was made by the session itself: the test calls Open once.
    EXPECT_EQ(server.Connections(), 2);
    // Neither an end of data nor QUIT went over the first connection.
    EXPECT_THAT(sent, ::testing::HasSubstr("DATA\r\n" + ehlo + "QUIT\r\n"));
}

// Deliver wants an open session, Send none; Close is harmless either way.
TEST_F(SMTPSessionTest, DeliverNeedsAnOpenSessionAndSendNone) {
    CForeignMessage message(m_handle);
    VARIANT_BOOL useEhlo = VARIANT_TRUE;
    EXPECT_EQ(m_session->get_UseEHLO(&useEhlo), S_OK);
    EXPECT_EQ(useEhlo, VARIANT_FALSE);
    // No session is open yet, so E_POINTER here shows that the null message is checked before the
    // session's state.
    EXPECT_EQ(m_session->Deliver(nullptr), E_POINTER);
    EXPECT_EQ(m_session->Close(), S_OK);
    EXPECT_EQ(m_session->Deliver(&message), DISP_E_EXCEPTION);
    EXPECT_EQ(ErrorDescription(), "Deliver needs an open session: call Open first");

    CScriptedServer server;
    Greeted(server);
    server.Expect("QUIT\r\n").Send("221 bye\r\n");
    server.Start();
    Target(server);
    ASSERT_EQ(m_session->Open(), S_OK);
    EXPECT_EQ(m_smtp->Send(&message), DISP_E_EXCEPTION);
    // The refused Send must not disturb the open session. The script expects nothing but QUIT
    // after the greeting, so any command from Send would be listed among the Problems.
    EXPECT_EQ(ErrorDescription(), "Send cannot be used while a session is open: call Close first");
    EXPECT_EQ(m_session->Close(), S_OK);
    // The second Close succeeds without another QUIT, for which the script has no place.
    EXPECT_EQ(m_session->Close(), S_OK);
    // After Close the object is back in the state it had before Open, and the same message says
    // so.
    EXPECT_EQ(m_session->Deliver(&message), DISP_E_EXCEPTION);
    EXPECT_EQ(ErrorDescription(), "Deliver needs an open session: call Open first");
    server.Finish();
    EXPECT_THAT(server.Problems(), ::testing::IsEmpty());
}

}  // namespace
