/*
 * Drives the POP3 object through its COM interfaces against servers on the loopback address, and
 * checks results, error records and the exact dialogue. The fixture makes a fresh object for each
 * test; a typical test scripts the server, starts it, aims the object at it, connects, calls
 * methods and disconnects before it asks the server for problems. Calls must therefore come in the
 * order of the scripted Expect lines, including commands a method sends on its own. Tests that
 * expect a Message put a CModuleWithMessage in scope first, because the fixture's private registry
 * does not hold that class.
 */
#include "objects/pop3/POP3.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>

#include "encoding/MailDate.h"
#include "objects/message/Message.h"
#include "platform/Bstr.h"
#include "platform/CodePage.h"
#include "platform/ErrorInfo.h"
#include "tests/objects/ForeignMessage.h"
#include "tests/support/ComponentRegistration.h"
#include "tests/support/ErrorRecord.h"
#include "tests/support/LoopbackPort.h"
#include "tests/support/ModuleWithMessage.h"
#include "tests/support/PrivateRegistry.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/StartTlsPeer.h"
#include "tests/support/TempDirectory.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TestText.h"

namespace {

using corvelin::test::CLoopbackPort;
using corvelin::test::CModuleWithMessage;
using corvelin::test::CPeerLines;
using corvelin::test::CPrivateRegistry;
using corvelin::test::CScriptedServer;
using corvelin::test::CStartTlsPeer;
using corvelin::test::CTempDirectory;
using corvelin::test::CTestCertificates;
using corvelin::test::ReadFile;
using corvelin::test::RegisterComponent;
using corvelin::test::TakeErrorRecord;
using ::testing::IsEmpty;

// Takes over the string: it is copied to narrow text and then freed, so the caller's pointer is
// dangling afterwards. The tests reuse one variable for several getters, which is fine as long as
// each value is taken exactly once before the next call overwrites it.
std::string Take(BSTR text) {
    std::string narrow = corvelin::BstrToNarrow(text);
    SysFreeString(text);
    return narrow;
}

// A Message of some other component, which keeps the text its PutRaw is given: made for the
// Message class, it has Retrieve hand the text over as a string.
class CRecordingMessage : public CForeignMessage {
public:
    CRecordingMessage() : CForeignMessage(0) { FailGetRef(); }
    HRESULT PutRaw(BSTR text) override {
        // The length comes from the BSTR itself and not from a terminator, so embedded null
        // characters would be kept. The text is copied, and assign replaces whatever an earlier
        // call left.
        m_raw.assign(text, SysStringLen(text));
        return S_OK;
    }
    std::u16string m_raw;
};

// One object with static lifetime, so a test can compare the returned pointer with its address and
// still read the text after the retrieval. The recorded text also outlives a test and has to be
// cleared before use.
CRecordingMessage g_recording;

// Stands in for the class's creator and hands out the shared object whatever interface is asked
// for. It adds no reference, and the test that uses it releases none.
HRESULT CreateRecordingMessage(IUnknown*, REFIID, void** object) {
    *object = static_cast<IMessage*>(&g_recording);
    // The cast to IMessage in the line above matters: a void pointer carries no type, so the
    // address stored must already be that of the IMessage part.
    return S_OK;
}

// Holds the object under test and the script fragments that the tests chain together. The
// fragments follow what the object really sends, so a change to its command order shows up here
// first.
class POP3ObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running, so the tests can use m_pop3
        // without checking it.
        ASSERT_EQ(CPOP3::CreateInstance(nullptr, IID_IPOP3, reinterpret_cast<void**>(&m_pop3)),
                  S_OK);
    }
    void TearDown() override {
        // TearDown runs even when SetUp failed, and the pointer is then still null.
        if (m_pop3 != nullptr) {
            m_pop3->Release();
        }
    }
    // Takes the setter as a member pointer so that one helper serves all string properties. The
    // BSTR is freed right after the call, so the object must have made its own copy by then.
    void PutText(HRESULT (IPOP3::*put)(BSTR), const std::string& text) {
        BSTR value = corvelin::ToBstr(text);
        EXPECT_EQ((m_pop3->*put)(value), S_OK);
        SysFreeString(value);
    }
    // The getter allocates the string and the caller owns it; Take frees it after the conversion.
    std::string GetText(HRESULT (IPOP3::*get)(BSTR*)) {
        BSTR value = nullptr;
        EXPECT_EQ((m_pop3->*get)(&value), S_OK);
        return Take(value);
    }
    // The user name and the default password are the ones LoggedIn expects, so they must change
    // together. Security is not touched here: a test that used TLS before has to reset it itself.
    void Target(const CScriptedServer& server, const std::string& password = "secret") {
        PutText(&IPOP3::put_ServerAddr, "127.0.0.1");
        PutText(&IPOP3::put_Username, "ann");
        PutText(&IPOP3::put_Password, password);
        m_pop3->put_ServerPort(server.Port());
        m_pop3->put_Timeout(5000);
    }
    // Retrieve of message 1 with the thread's code page at UTF-8 for the call alone.
    HRESULT RetrieveOnAUTF8Thread(IMessage** message) {
        // The code page is thread state that outlives the call. It is put back before returning,
        // so that string conversions in the rest of the test and in later tests work in 1252
        // again.
        EXPECT_TRUE(corvelin::SetThreadCodePage(CP_UTF8));
        const HRESULT retrieved = m_pop3->Retrieve(1, message);
        corvelin::SetThreadCodePage(1252);
        return retrieved;
    }
    // Scripts the whole of a successful Connect: the server speaks first, then USER and PASS are
    // answered. Connect sends nothing beyond these. The same server is returned so that the caller
    // can go on with the chain.
    static CScriptedServer& LoggedIn(CScriptedServer& server) {
        return server.Send("+OK ready\r\n")
            .Expect("USER ann\r\n")
            .Send("+OK\r\n")
            .Expect("PASS secret\r\n")
            .Send("+OK\r\n");
    }
    // Adds the STAT and LIST that the object sends not at Connect but at the first call that needs
    // the message list, such as GetMessageSize, Retrieve or RetrieveHeader. Later calls reuse the
    // list. The total of 300 is the sum of the two sizes, 100 and 200.
    static CScriptedServer& Listed(CScriptedServer& server) {
        return LoggedIn(server)
            .Expect("STAT\r\n")
            .Send("+OK 2 300\r\n")
            .Expect("LIST\r\n")
            .SendMultiLine("+OK", "1 100\r\n2 200");
    }
    // A mailbox of one message of size octets.
    static CScriptedServer& ListedAlone(CScriptedServer& server, std::size_t size) {
        // With a single message the mailbox total and the LIST entry are the same number. Callers
        // pass the length of their text plus 2, for the line end that SendMultiLine puts after it.
        const std::string octets = std::to_string(size);
        return LoggedIn(server)
            .Expect("STAT\r\n")
            .Send("+OK 1 " + octets + "\r\n")
            .Expect("LIST\r\n")
            .SendMultiLine("+OK", "1 " + octets);
    }

    // Being a member, it exists before SetUp creates the object and goes away after TearDown
    // releases it, so the object never works outside the private registry.
    CPrivateRegistry m_registry;  // empty: Message is not registered
    IPOP3* m_pop3 = nullptr;
};

// Without any connection the getters and the mailbox queries still succeed and give empty or zero
// results; only a null result pointer is an error.
TEST_F(POP3ObjectTest, FreshObjectHasTheDefaults) {
    LONG port = 0;
    LONG timeout = 0;
    EXPECT_EQ(m_pop3->get_ServerPort(&port), S_OK);
    EXPECT_EQ(m_pop3->get_Timeout(&timeout), S_OK);
    EXPECT_EQ(port, 110);
    EXPECT_EQ(timeout, 2000);
    EXPECT_EQ(GetText(&IPOP3::get_ServerAddr), "");
    EXPECT_EQ(GetText(&IPOP3::get_Username), "");
    EXPECT_EQ(GetText(&IPOP3::get_Password), "");
    EXPECT_EQ(GetText(&IPOP3::GetLastCommandResponse), "");
    BSTR id = nullptr;
    EXPECT_EQ(m_pop3->GetMessageID(1, &id), S_OK);
    EXPECT_EQ(Take(id), "");
    // Starts at -1 so that the 0 checked below must have been written by the call.
    LONG count = -1;
    EXPECT_EQ(m_pop3->GetMessageCount(&count), S_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(m_pop3->GetMessageCount(nullptr), E_POINTER);
    EXPECT_EQ(m_pop3->Retrieve(1, nullptr), E_POINTER);
}

TEST_F(POP3ObjectTest, AnswersErrorInfoForIPOP3AndHasNoConnectionPoints) {
    ISupportErrorInfo* support = nullptr;
    ASSERT_EQ(m_pop3->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)),
              S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IPOP3), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
    support->Release();
    IConnectionPointContainer* container = nullptr;
    ASSERT_EQ(
        m_pop3->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)),
        S_OK);
    IConnectionPoint* point = nullptr;
    // The container interface is there, but asking it for the events interface finds nothing, and
    // the enumeration below is empty to match.
    EXPECT_EQ(container->FindConnectionPoint(DIID__IPOP3Events, &point), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(point, nullptr);
    IEnumConnectionPoints* points = nullptr;
    ASSERT_EQ(container->EnumConnectionPoints(&points), S_OK);
    IConnectionPoint* first = nullptr;
    // Starts at 7 to show that Next writes the count even when it has nothing to give. S_FALSE
    // means that fewer items were fetched than asked for.
    ULONG fetched = 7;
    EXPECT_EQ(points->Next(1, &first, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    points->Release();
    container->Release();
}

// The transport interface: answered beside IPOP3 on the same object, with its defaults; a
// Security value outside 0 to 2 is refused and leaves the setting as it was.
TEST_F(POP3ObjectTest, TransportInterfaceDefaultsAndIdentity) {
    IPOP3Transport* transport = nullptr;
    ASSERT_EQ(m_pop3->QueryInterface(IID_IPOP3Transport, reinterpret_cast<void**>(&transport)),
              S_OK);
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

    // Set to 1, which is not the default, so that the reading after the refused values tells "left
    // alone" from "reset to 0". The values 3 and -1 lie just outside the range at either end.
    EXPECT_EQ(transport->put_Security(1), S_OK);
    for (LONG bad : {3, -1}) {
        EXPECT_EQ(transport->put_Security(bad), E_INVALIDARG);
    }
    EXPECT_EQ(transport->get_Security(&security), S_OK);
    EXPECT_EQ(security, 1);
    EXPECT_EQ(transport->put_VerifyServer(VARIANT_FALSE), S_OK);
    EXPECT_EQ(transport->get_VerifyServer(&verify), S_OK);
    EXPECT_EQ(verify, VARIANT_FALSE);
    BSTR file = corvelin::ToBstr("/etc/ssl/certs/ca-certificates.crt");
    EXPECT_EQ(transport->put_CAFile(file), S_OK);
    SysFreeString(file);
    EXPECT_EQ(transport->get_CAFile(&text), S_OK);
    EXPECT_EQ(Take(text), "/etc/ssl/certs/ca-certificates.crt");

    // One object: the same identity and the same IPOP3 from either interface.
    IUnknown* fromTransport = nullptr;
    // COM requires that asking any interface of an object for IUnknown gives the same pointer;
    // comparing these two is the test for one identity.
    IUnknown* fromPop3 = nullptr;
    IPOP3* back = nullptr;
    ASSERT_EQ(transport->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&fromTransport)),
              S_OK);
    ASSERT_EQ(m_pop3->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&fromPop3)), S_OK);
    ASSERT_EQ(transport->QueryInterface(IID_IPOP3, reinterpret_cast<void**>(&back)), S_OK);
    EXPECT_EQ(fromTransport, fromPop3);
    EXPECT_EQ(back, m_pop3);
    // Each successful QueryInterface added a reference. All of them are given back here, so that
    // the Release in TearDown is the last one.
    back->Release();
    fromTransport->Release();
    fromPop3->Release();
    transport->Release();
}

// TLSInfo describes the last Connect's connection: still after Disconnect, and empty again once
// a Connect in clear text follows.
TEST_F(POP3ObjectTest, TLSInfoBelongsToTheLastConnect) {
    // Declared before the certificates and the peer that use its files, so it is destroyed after
    // them.
    CTempDirectory folder("pop3-object-tls");
    CTestCertificates certificates(folder.Path());
    ASSERT_TRUE(certificates.Made());
    // The first function is the clear-text stage and does nothing, because with implicit TLS no
    // line is exchanged before the handshake. The second one plays the POP3 dialogue on the
    // secured connection; its && chain stops at the first step that fails.
    CStartTlsPeer peer(
        certificates.Certificate("good"), certificates.Key("good"),
        [](CPeerLines&) { return true; },
        [](CPeerLines& secure) {
            return secure.Send("+OK ready\r\n") && secure.Expect("USER ann\r\n") &&
                   secure.Send("+OK\r\n") && secure.Expect("PASS secret\r\n") &&
                   secure.Send("+OK\r\n") && secure.Expect("QUIT\r\n") && secure.Send("+OK\r\n");
        });
    IPOP3Transport* transport = nullptr;
    ASSERT_EQ(m_pop3->QueryInterface(IID_IPOP3Transport, reinterpret_cast<void**>(&transport)),
              S_OK);
    EXPECT_EQ(transport->put_Security(STransportSettings::SECURITY_IMPLICIT), S_OK);
    BSTR file = corvelin::ToBstr(certificates.CAFile());
    EXPECT_EQ(transport->put_CAFile(file), S_OK);
    SysFreeString(file);
    PutText(&IPOP3::put_ServerAddr, "localhost");
    PutText(&IPOP3::put_Username, "ann");
    PutText(&IPOP3::put_Password, "secret");
    m_pop3->put_ServerPort(peer.Port());
    m_pop3->put_Timeout(5000);
    ASSERT_EQ(m_pop3->Connect(), S_OK) << TakeErrorRecord().description;
    EXPECT_EQ(m_pop3->Disconnect(), S_OK);
    EXPECT_TRUE(peer.Followed());
    BSTR text = nullptr;
    EXPECT_EQ(transport->get_TLSInfo(&text), S_OK);
    EXPECT_THAT(Take(text), ::testing::HasSubstr("CN=localhost"));

    CScriptedServer server;
    LoggedIn(server).Expect("QUIT\r\n").Send("+OK\r\n");
    server.Start();
    // The same object is used again on purpose: only then does the empty TLSInfo below show that
    // the second Connect cleared the first one's text.
    EXPECT_EQ(transport->put_Security(STransportSettings::SECURITY_NONE), S_OK);
    Target(server);
    ASSERT_EQ(m_pop3->Connect(), S_OK);
    EXPECT_EQ(transport->get_TLSInfo(&text), S_OK);
    EXPECT_EQ(Take(text), "");
    EXPECT_EQ(m_pop3->Disconnect(), S_OK);
    server.Finish();
    EXPECT_THAT(server.Problems(), IsEmpty());
    transport->Release();
}

struct ConnectCase {
    const char* name;
    std::string passReply;  // empty: the server closes after the -ERR
    // The full expected text. What follows "Connect failed! " must also be what
    // GetLastCommandResponse returns.
    std::string description;
};

// GoogleTest finds this overload by argument type and prints the case by its name in messages,
// where it would otherwise dump the bytes of the struct.
void PrintTo(const ConnectCase& c, std::ostream* out) {
    *out << c.name;
}

class POP3ConnectFailureTest : public POP3ObjectTest,
                               public ::testing::WithParamInterface<ConnectCase> {};

// After the refused password the object sends QUIT. If that is answered with "+OK bye", the
// description still shows the -ERR line and not the newer, positive reply. If the server closes
// instead, QUIT itself fails without a reply, and the description ends after the fixed prefix.
TEST_P(POP3ConnectFailureTest, DescribesTheLastFailingReply) {
    const ConnectCase& c = GetParam();
    CScriptedServer server;
    server.Send("+OK\r\n").Expect("USER ann\r\n").Send("+OK\r\n").Expect("PASS wrong\r\n");
    server.Send("-ERR [AUTH] Authentication failed.\r\n");
    if (c.passReply.empty()) {
        server.Close();
    } else {
        server.Expect("QUIT\r\n").Send(c.passReply);
    }
    server.Start();
    Target(server, "wrong");
    EXPECT_EQ(m_pop3->Connect(), DISP_E_EXCEPTION);
    // Taken before the next call on the object, which could otherwise change the thread's error
    // information.
    const corvelin::test::SErrorRecord record = TakeErrorRecord();
    EXPECT_TRUE(record.present);
    EXPECT_EQ(record.description, c.description);
    EXPECT_EQ("Connect failed! " + GetText(&IPOP3::GetLastCommandResponse), c.description);
    server.Finish();
    EXPECT_THAT(server.Problems(), IsEmpty());

    // A failure at the socket afterwards shows none of that earlier reply.
    const CLoopbackPort refusing(CLoopbackPort::EKind::Refusing);
    // Only the port changes, so the object still carries the state of the refused login when the
    // connection itself fails.
    m_pop3->put_ServerPort(refusing.Port());
    EXPECT_EQ(m_pop3->Connect(), DISP_E_EXCEPTION);
    EXPECT_EQ(TakeErrorRecord().description, "Connect failed! ");
}

INSTANTIATE_TEST_SUITE_P(
    Passwords, POP3ConnectFailureTest,
    ::testing::Values(ConnectCase{"QuitAnswered", "+OK bye\r\n",
                                  "Connect failed! -ERR [AUTH] Authentication failed."},
                      ConnectCase{"ClosedAfterTheRefusal", "", "Connect failed! "}),
    [](const ::testing::TestParamInfo<ConnectCase>& row) { return std::string(row.param.name); });

// The trace shows the dialogue once enabled: USER and every reply, PASS with "<hidden>" in
// place of the password, which appears nowhere in it. A command without a connection is not
// sent, so it is not in the trace either.
TEST_F(POP3ObjectTest, TraceShowsTheDialogueWithThePasswordHidden) {
    IProtocolTrace* trace = nullptr;
    ASSERT_EQ(m_pop3->QueryInterface(IID_IProtocolTrace, reinterpret_cast<void**>(&trace)), S_OK);
    // Switched on before Connect, since the greeting is the first line the trace must show.
    EXPECT_EQ(trace->put_TraceEnabled(VARIANT_TRUE), S_OK);
    CScriptedServer server;
    // Built on LoggedIn and not on Listed, because GetMessageCount sends a STAT of its own and
    // needs no LIST.
    LoggedIn(server).Expect("STAT\r\n").Send("+OK 2 300\r\n").Expect("QUIT\r\n").Send("+OK\r\n");
    server.Start();
    Target(server);
    LONG count = 0;
    EXPECT_EQ(m_pop3->GetMessageCount(&count), S_OK);
    ASSERT_EQ(m_pop3->Connect(), S_OK);
    EXPECT_EQ(m_pop3->GetMessageCount(&count), S_OK);
    EXPECT_EQ(m_pop3->Disconnect(), S_OK);
    BSTR text = nullptr;
    ASSERT_EQ(trace->get_Trace(&text), S_OK);
    const std::string recorded = Take(text);
    EXPECT_EQ(recorded,
              "S: +OK ready\r\n"
              "C: USER ann\r\n"
              "S: +OK\r\n"
              "C: PASS <hidden>\r\n"
              "S: +OK\r\n"
              "C: STAT\r\n"
              "S: +OK 2 300\r\n"
              "C: QUIT\r\n"
              "S: +OK\r\n");
    EXPECT_EQ(recorded.find("secret"), std::string::npos);
    server.Finish();
    EXPECT_THAT(server.Problems(), IsEmpty());
    trace->Release();
}

TEST_F(POP3ObjectTest, UnresolvableHostOnAFreshObject) {
    // The top-level domain "invalid" is reserved and never resolves, so the failure comes before
    // any connection and there is no reply to show.
    PutText(&IPOP3::put_ServerAddr, "mail.nowhere.invalid");
    EXPECT_EQ(m_pop3->Connect(), DISP_E_EXCEPTION);
    EXPECT_EQ(TakeErrorRecord().description, "Connect failed! ");
}

// GetMessageSize(2) causes the STAT and LIST of the script; the size of message 3 is then answered
// as 0 from the same list, without a command. GetMessageCount asks the server again with STAT, and
// GetMessageID picks its entry from a UIDL of the whole mailbox.
TEST_F(POP3ObjectTest, CountSizesIdsDeleteResetAndDisconnect) {
    CScriptedServer server;
    Listed(server)
        .Expect("STAT\r\n")
        .Send("+OK 2 300\r\n")
        .Expect("UIDL\r\n")
        .SendMultiLine("+OK", "1 00000001aa\r\n2 00000002bb")
        .Expect("DELE 2\r\n")
        .Send("+OK\r\n")
        .Expect("RSET\r\n")
        .Send("+OK\r\n")
        .Expect("QUIT\r\n")
        .Send("+OK\r\n");
    server.Start();
    Target(server);
    ASSERT_EQ(m_pop3->Connect(), S_OK);
    LONG size = -1;
    EXPECT_EQ(m_pop3->GetMessageSize(2, &size), S_OK);
    EXPECT_EQ(size, 200);
    EXPECT_EQ(m_pop3->GetMessageSize(3, &size), S_OK);
    EXPECT_EQ(size, 0);
    LONG count = 0;
    EXPECT_EQ(m_pop3->GetMessageCount(&count), S_OK);
    EXPECT_EQ(count, 2);
    BSTR id = nullptr;
    EXPECT_EQ(m_pop3->GetMessageID(2, &id), S_OK);
    EXPECT_EQ(Take(id), "00000002bb");
    EXPECT_EQ(m_pop3->Delete(2), S_OK);
    // The mailbox has only two messages: the call succeeds, but no DELE 7 is sent, as the list of
    // commands below shows.
    EXPECT_EQ(m_pop3->Delete(7), S_OK);
    EXPECT_EQ(m_pop3->Reset(), S_OK);
    EXPECT_EQ(m_pop3->Disconnect(), S_OK);
    // Already disconnected, so this succeeds without a second QUIT.
    EXPECT_EQ(m_pop3->Disconnect(), S_OK);
    EXPECT_EQ(
        server.Finish(),
        "USER ann\r\nPASS secret\r\nSTAT\r\nLIST\r\nSTAT\r\nUIDL\r\nDELE 2\r\nRSET\r\nQUIT\r\n");
    EXPECT_THAT(server.Problems(), IsEmpty());
}

// Covers an encoded name (C3 BC and C3 9F are ü and ß in UTF-8), folded To and Subject lines, and
// a Return-Path that must not be taken for the sender. It ends with its own line end, so the one
// SendMultiLine adds becomes the blank line after the header.
const char* const HEADER =
    "Return-Path: <bounce@example.test>\r\n"
    "From: =?utf-8?Q?Ann_Gr=C3=BC=C3=9Fe?= <ann@example.test>\r\n"
    "To: bob@example.test,\r\n carol@example.test\r\n"
    "Cc: dan@example.test\r\n"
    "Subject: Quarterly\r\n report\r\n"
    "Date: Thu, 26 Jun 2003 10:00:00 +0000\r\n"
    "X-Priority: 2 (High)\r\n";

// The header is read by the import a whole message goes through: a header without Date and
// X-Priority gets neither, also once the message is composed anew.
TEST_F(POP3ObjectTest, RetrieveHeaderReadsTheHeaderAsRetrieveDoes) {
    CModuleWithMessage module;
    CScriptedServer server;
    Listed(server)
        .Expect("TOP 1 0\r\n")
        .SendMultiLine("+OK", HEADER)
        .Expect("TOP 2 0\r\n")
        .SendMultiLine("+OK", "Subject: plain\r\n")
        .Expect("QUIT\r\n")
        .Send("+OK\r\n");
    server.Start();
    Target(server);
    ASSERT_EQ(m_pop3->Connect(), S_OK);
    IMessage* first = nullptr;
    ASSERT_EQ(m_pop3->RetrieveHeader(1, &first), S_OK);
    ASSERT_NE(first, nullptr);
    BSTR text = nullptr;
    // The Message's own forms of what it was given: a quoted friendly name, a list joined by
    // semicolons.
    first->get_Sender(&text);
    EXPECT_EQ(Take(text), "\"Ann Grüße\" <ann@example.test>");
    first->get_Subject(&text);
    EXPECT_EQ(Take(text), "Quarterly report");
    // HEADER has no Reply-To line, so the From address is given here, without the quotes that
    // Sender puts around the name.
    first->get_ReplyTo(&text);
    EXPECT_EQ(Take(text), "Ann Grüße <ann@example.test>");
    first->get_Recipients(&text);
    EXPECT_EQ(Take(text), "bob@example.test;carol@example.test");
    first->get_RecipientsCC(&text);
    EXPECT_EQ(Take(text), "dan@example.test");
    _MessagePriorityLevel priority = Normal;
    first->get_PriorityLevel(&priority);
    EXPECT_EQ(priority, High);
    DATE date = 0;
    first->get_Date(&date);
    EXPECT_EQ(date, ParseMailDate("Thu, 26 Jun 2003 10:00:00 +0000"));
    // Guards the comparison above, which would also hold if both sides had failed to read the date
    // and were zero.
    EXPECT_NE(date, 0.0);
    first->Release();

    IMessage* second = nullptr;
    ASSERT_EQ(m_pop3->RetrieveHeader(2, &second), S_OK);
    ASSERT_NE(second, nullptr);
    // The variables still hold High and the first message's date, so the zeros checked here must
    // have been written by the second message.
    second->get_PriorityLevel(&priority);
    EXPECT_EQ(priority, 0);
    second->get_Date(&date);
    EXPECT_EQ(date, 0.0);
    second->GetRaw(&text);
    EXPECT_EQ(Take(text), "Subject: plain\r\n\r\n");
    BSTR edited = corvelin::ToBstr("edited");
    // Changing a property makes the message compose its header anew, where an absent date or
    // priority could slip in as a default value.
    second->put_Subject(edited);
    SysFreeString(edited);
    second->GetHeader(&text);
    const std::string composed = Take(text);
    EXPECT_EQ(composed.find("X-Priority"), std::string::npos) << composed;
    EXPECT_EQ(composed.find("1970"), std::string::npos) << composed;
    second->Release();
    EXPECT_EQ(m_pop3->Disconnect(), S_OK);
    server.Finish();
    EXPECT_THAT(server.Problems(), IsEmpty());
}

// With the class neither registered nor in this module's map, no Message can be made: the
// method still downloads, returns S_OK and leaves the caller's pointer as it was.
TEST_F(POP3ObjectTest, RetrieveWithoutAMessageClassLeavesTheResultAlone) {
    CScriptedServer server;
    Listed(server)
        .Expect("RETR 1\r\n")
        .SendMultiLine("+OK", "Subject: x\r\n\r\nbody")
        .Expect("TOP 1 0\r\n")
        .SendMultiLine("+OK", "Subject: x\r\n")
        .Expect("QUIT\r\n")
        .Send("+OK\r\n");
    server.Start();
    Target(server);
    ASSERT_EQ(m_pop3->Connect(), S_OK);
    // A marker that is never dereferenced. With a null pointer the test could not tell "left
    // alone" from "set to null".
    IMessage* untouched = reinterpret_cast<IMessage*>(0x1);
    EXPECT_EQ(m_pop3->Retrieve(1, &untouched), S_OK);
    EXPECT_EQ(untouched, reinterpret_cast<IMessage*>(0x1));
    EXPECT_EQ(m_pop3->RetrieveHeader(1, &untouched), S_OK);
    EXPECT_EQ(untouched, reinterpret_cast<IMessage*>(0x1));
    EXPECT_EQ(m_pop3->Disconnect(), S_OK);
    server.Finish();
    EXPECT_THAT(server.Problems(), IsEmpty());
}

TEST_F(POP3ObjectTest, NegativeRetrieveLeavesTheResultAndTheReply) {
    CModuleWithMessage module;
    CScriptedServer server;
    Listed(server)
        .Expect("RETR 2\r\n")
        .Send("-ERR Message is deleted.\r\n")
        .Expect("QUIT\r\n")
        .Send("+OK\r\n");
    server.Start();
    Target(server);
    // Replaces the 5000 that Target sets. A negative reply has no end-of-data line, so a method
    // that waited for one would run into the timeout; 8 seconds against the limit of 4 below keeps
    // the two outcomes well apart.
    m_pop3->put_Timeout(8000);
    ASSERT_EQ(m_pop3->Connect(), S_OK);
    IMessage* message = nullptr;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(m_pop3->Retrieve(2, &message), S_OK);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    EXPECT_EQ(message, nullptr);
    EXPECT_EQ(GetText(&IPOP3::GetLastCommandResponse), "-ERR Message is deleted.");
    EXPECT_EQ(m_pop3->Disconnect(), S_OK);
    server.Finish();
}

// Retrieve hands the message's own text (the server's stuffing periods taken off) to the new
// Message's PutRaw, the line end before the end-of-data line included: it ends the message's
// last line (RFC 1939 §3), so the Message is as long as LIST says. Two retrievals give two
// objects.
TEST_F(POP3ObjectTest, RetrieveMakesAMessageFromTheText) {
    CModuleWithMessage module;
    const std::string raw =
        "From: ann@example.test\r\nTo: bob@example.test\r\nSubject: Notes\r\n\r\n"
        ".hidden line\r\nlast";
    // The text ends with "last" and no line end; the 2 octets are the CR and LF that come before
    // the end-of-data line.
    const LONG listed = static_cast<LONG>(raw.size() + 2);
    CScriptedServer server;
    ListedAlone(server, raw.size() + 2)
        .Expect("RETR 1\r\n")
        .SendMultiLine("+OK", raw)
        .Expect("RETR 1\r\n")
        .SendMultiLine("+OK", raw)
        .Expect("QUIT\r\n")
        .Send("+OK\r\n");
    server.Start();
    Target(server);
    ASSERT_EQ(m_pop3->Connect(), S_OK);
    IMessage* first = nullptr;
    IMessage* second = nullptr;
    // LIST is scripted once but RETR twice: the second call reuses the message list and downloads
    // the text again.
    ASSERT_EQ(m_pop3->Retrieve(1, &first), S_OK);
    ASSERT_EQ(m_pop3->Retrieve(1, &second), S_OK);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(m_pop3->Disconnect(), S_OK);
    server.Finish();
    EXPECT_THAT(server.Problems(), IsEmpty());

    BSTR text = nullptr;
    // Read after Disconnect, so the Message must hold its text independently of the connection.
    first->get_Subject(&text);
    const std::string subject = Take(text);
    first->GetRaw(&text);
    const std::string stored = Take(text);
    LONG size = 0;
    first->GetSize(&size);
    first->Release();
    second->Release();
    EXPECT_EQ(subject, "Notes");
    EXPECT_EQ(stored, raw + "\r\n");
    EXPECT_EQ(size, listed);
}

// An 8-bit message keeps its bytes on a UTF-8 thread, where an automation string in the thread's
// code page could not carry them: what the Message saves is what the server sent. So it does
// with the component registered too: this module's own Message is made, not the registered
// library's, which could only be filled through such a string.
TEST_F(POP3ObjectTest, RetrieveKeepsTheBytesOfAnEightBitMessageOnAUTF8Thread) {
    CModuleWithMessage module;
    // The bytes are no valid UTF-8: FF never occurs in it, and E9 would need continuation bytes
    // where "j" follows. Any trip through a UTF-8 conversion would therefore change them.
    const std::string raw =
        "From: ann@example.test\r\nSubject: Caf\xE9\r\nContent-Type: text/plain; "
        "charset=iso-8859-1\r\nContent-Transfer-Encoding: 8bit\r\n\r\nd\xE9j\xE0 vu \x81\xFF";
    for (const bool registered : {false, true}) {
        SCOPED_TRACE(registered ? "registered" : "not registered");
        if (registered) {
            // Only the second round registers, so both cases run on the same object, each with a
            // new connection.
            ASSERT_TRUE(RegisterComponent());
        }
        CScriptedServer server;
        Listed(server)
            .Expect("RETR 1\r\n")
            .SendMultiLine("+OK", raw)
            .Expect("QUIT\r\n")
            .Send("+OK\r\n");
        server.Start();
        Target(server);
        ASSERT_EQ(m_pop3->Connect(), S_OK);
        IMessage* message = nullptr;
        ASSERT_EQ(RetrieveOnAUTF8Thread(&message), S_OK);
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(m_pop3->Disconnect(), S_OK);
        server.Finish();

        corvelin::test::CTempDirectory directory("pop3-eight-bit");
        BSTR path = corvelin::ToBstr(directory.PathOf("saved.eml"));
        EXPECT_EQ(message->SaveToFile(path), S_OK);
        SysFreeString(path);
        message->Release();
        // The comparison uses the file's bytes, because reading the text back as a BSTR would
        // itself convert them.
        EXPECT_EQ(ReadFile(directory.PathOf("saved.eml")), raw + "\r\n");
    }
}

// More than a megabyte of multi-byte UTF-8, handed to another component's Message on a UTF-8
// thread, arrives whole: the conversion into its string goes in pieces, and no piece ends inside
// a character (here the byte at 1 MiB is in the middle of one).
TEST_F(POP3ObjectTest, RetrieveIntoAnotherMessageKeepsMultiByteTextPastAMegabyte) {
    CModuleWithMessage module(&CreateRecordingMessage);
    std::string raw = "Subject: big\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n";
    // Lines of 25 three-byte characters and a line end, 77 bytes each, up to 1.5 MiB, so the text
    // passes the 1 MiB mark.
    while (raw.size() < (3u << 19)) {
        for (int i = 0; i < 25; ++i) {
            raw += "\xE2\x82\xAC";
        }
        raw += "\r\n";
    }
    raw += "caf\xC3\xA9";
    // Makes sure the text really tests the border. The header takes 57 bytes; 1048576 - 57 leaves
    // 10 bytes after 13617 full lines, and offset 10 is the second byte of a character. A change
    // to the header or the line length can move this, and the assertion then stops the test.
    ASSERT_EQ(static_cast<unsigned char>(raw[1u << 20]) & 0xC0, 0x80);
    CScriptedServer server;
    ListedAlone(server, raw.size() + 2)
        .Expect("RETR 1\r\n")
        .SendMultiLine("+OK", raw)
        .Expect("QUIT\r\n")
        .Send("+OK\r\n");
    server.Start();
    Target(server);
    ASSERT_EQ(m_pop3->Connect(), S_OK);
    IMessage* message = nullptr;
    // The recording object is shared, so text from an earlier run must not pass for this one's.
    g_recording.m_raw.clear();
    EXPECT_EQ(RetrieveOnAUTF8Thread(&message), S_OK);
    // The line end before the end-of-data line ends the message's last line (RFC 1939 §3).
    std::u16string expected;
    bool invalid = false;
    // The expected text comes from converting the whole in one go, the result that the conversion
    // in pieces has to match.
    ASSERT_TRUE(corvelin::DecodeCodePage(CP_UTF8, raw + "\r\n", expected, invalid));
    EXPECT_FALSE(invalid);
    EXPECT_EQ(message, &g_recording);
    EXPECT_EQ(m_pop3->Disconnect(), S_OK);
    server.Finish();
    EXPECT_THAT(server.Problems(), IsEmpty());
    EXPECT_EQ(g_recording.m_raw.size(), expected.size());
    // Compared as a truth value, since EXPECT_EQ would print both texts in full on a failure; the
    // size check before it gives a short hint instead.
    EXPECT_TRUE(g_recording.m_raw == expected);
}

}  // namespace
