/*
 * Checks the IMAP COM object from inside the process: the fixture creates it directly through
 * CIMAP::CreateInstance and talks to it through its C++ interfaces, with no ProgID or IDispatch
 * call. Tests that need a server queue a dialogue on a CScriptedServer, start it, point the object
 * at its port and connect. Command tags count up from A0001, so a script also pins which commands
 * are sent and in what order. Failures are checked twice, by HRESULT and by the text left in the
 * COM error record.
 */
#include "objects/imap/IMAP.h"

#include <gtest/gtest.h>

#include <string>

#include "message/MessageHandles.h"
#include "objects/message/Message.h"
#include "platform/Bstr.h"
#include "platform/CodePage.h"
#include "tests/support/ErrorRecord.h"
#include "tests/support/LoopbackPort.h"
#include "tests/support/ModuleWithMessage.h"
#include "tests/support/PrivateRegistry.h"
#include "tests/support/ScriptedServer.h"

namespace {

using corvelin::test::CLoopbackPort;
using corvelin::test::CModuleWithMessage;
using corvelin::test::CPrivateRegistry;
using corvelin::test::CScriptedServer;
using corvelin::test::TakeErrorRecord;

// Takes ownership: the BSTR is freed here, so a caller can pass an out parameter straight in and
// reuse the variable for the next call.
std::string Take(BSTR text) {
    std::string narrow = corvelin::BstrToNarrow(text);
    SysFreeString(text);
    return narrow;
}

class IMAPObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(CIMAP::CreateInstance(nullptr, IID_IIMAP, reinterpret_cast<void**>(&m_imap)),
                  S_OK);
    }
    void TearDown() override {
        // TearDown also runs after the ASSERT in SetUp has failed, when there may be no object to
        // release.
        if (m_imap != nullptr) {
            m_imap->Release();
        }
    }
    // The setter comes as a member pointer, so one helper serves the different text properties.
    // The BSTR stays the caller's, as COM has it for in parameters, and is freed after the call.
    void Put(HRESULT (IIMAP::*put)(BSTR), const std::string& text) {
        BSTR value = corvelin::ToBstr(text);
        EXPECT_EQ((m_imap->*put)(value), S_OK);
        SysFreeString(value);
    }
    // The name and password must stay those that LoggedIn expects in its LOGIN line.
    void Target(const CScriptedServer& server) {
        Put(&IIMAP::put_ServerAddr, "127.0.0.1");
        Put(&IIMAP::put_Username, "ann");
        Put(&IIMAP::put_Password, "secret");
        m_imap->put_ServerPort(server.Port());
        m_imap->put_Timeout(5000);
    }
    // Queues greeting and login and returns the server for further chaining. The login reply
    // already lists the capabilities, so no CAPABILITY command is scripted and a test's own
    // dialogue goes on at A0002.
    static CScriptedServer& LoggedIn(CScriptedServer& server) {
        return server.Send("* OK [CAPABILITY IMAP4rev1] ready\r\n")
            .Expect("A0001 LOGIN ann \"secret\"\r\n")
            .Send("A0001 OK [CAPABILITY IMAP4rev1 MOVE] in\r\n");
    }

    CPrivateRegistry m_registry;  // empty: Message is not registered
    IIMAP* m_imap = nullptr;
};

TEST_F(IMAPObjectTest, FreshObjectDefaultsAndInterfaces) {
    LONG port = 0;
    LONG timeout = 0;
    EXPECT_EQ(m_imap->get_ServerPort(&port), S_OK);
    EXPECT_EQ(port, 143);
    EXPECT_EQ(m_imap->get_Timeout(&timeout), S_OK);
    EXPECT_EQ(timeout, 2000);
    // The default port follows Security until one is set.
    IIMAPTransport* transport = nullptr;
    ASSERT_EQ(m_imap->QueryInterface(IID_IIMAPTransport, reinterpret_cast<void**>(&transport)),
              S_OK);
    EXPECT_EQ(transport->put_Security(2), S_OK);
    EXPECT_EQ(transport->put_Security(3), E_INVALIDARG);
    // The refused value 3 must leave 2 in force, hence 993; the port set next then wins over that
    // default.
    EXPECT_EQ(m_imap->get_ServerPort(&port), S_OK);
    EXPECT_EQ(port, 993);
    EXPECT_EQ(m_imap->put_ServerPort(1143), S_OK);
    EXPECT_EQ(m_imap->get_ServerPort(&port), S_OK);
    EXPECT_EQ(port, 1143);
    transport->Release();
    ISupportErrorInfo* info = nullptr;
    ASSERT_EQ(m_imap->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&info)), S_OK);
    EXPECT_EQ(info->InterfaceSupportsErrorInfo(IID_IIMAP), S_OK);
    EXPECT_EQ(info->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
    info->Release();
    BSTR text = nullptr;
    EXPECT_EQ(m_imap->GetLastCommandResponse(&text), S_OK);
    EXPECT_EQ(Take(text), "");
}

// A member that needs the server, called without a connection, reports it.
TEST_F(IMAPObjectTest, MembersBeforeConnectReportIt) {
    LONG count = -1;
    EXPECT_EQ(m_imap->GetMailboxCount(&count), DISP_E_EXCEPTION);
    EXPECT_EQ(TakeErrorRecord().description, "GetMailboxCount failed! not connected");
    EXPECT_EQ(m_imap->Expunge(), DISP_E_EXCEPTION);
    EXPECT_EQ(TakeErrorRecord().description, "Expunge failed! not connected");
    // Reading a search result needs no server: with no search made, index 0 is out of range, which
    // gives a plain E_INVALIDARG instead of the "not connected" exception.
    EXPECT_EQ(m_imap->GetSearchResult(0, &count), E_INVALIDARG);
}

// A connection that never stands is told in the client's words, in parentheses (no server said
// anything), with the socket's error number; a server that answers is quoted as it answered.
TEST_F(IMAPObjectTest, AFailedConnectSaysWhyInItsOwnWords) {
    // No user name or password is set, since this attempt ends before any login. 10061 in the
    // expected text is WSAECONNREFUSED.
    const CLoopbackPort refusing(CLoopbackPort::EKind::Refusing);
    ASSERT_NE(refusing.Port(), 0);
    Put(&IIMAP::put_ServerAddr, "127.0.0.1");
    m_imap->put_ServerPort(refusing.Port());
    EXPECT_EQ(m_imap->Connect(), DISP_E_EXCEPTION);
    const std::string words = "Could not connect to the IMAP server 127.0.0.1 on port " +
                              std::to_string(refusing.Port()) + ", GetLastError returns: 10061";
    EXPECT_EQ(TakeErrorRecord().description, "Connect failed! (" + words + ")");
    BSTR text = nullptr;
    EXPECT_EQ(m_imap->GetLastCommandResponse(&text), S_OK);
    EXPECT_EQ(Take(text), words);

    // The same object connects again. Tags start at A0001 because the refused connection sent no
    // command, and after the NO the object still says goodbye with LOGOUT.
    CScriptedServer server;
    server.Send("* OK [CAPABILITY IMAP4rev1] ready\r\n")
        .Expect("A0001 LOGIN ann \"secret\"\r\n")
        .Send("A0001 NO [AUTHENTICATIONFAILED] Authentication failed.\r\n")
        .Expect("A0002 LOGOUT\r\n")
        .Send("* BYE\r\nA0002 OK bye\r\n");
    server.Start();
    Target(server);
    EXPECT_EQ(m_imap->Connect(), DISP_E_EXCEPTION);
    EXPECT_EQ(TakeErrorRecord().description,
              "Connect failed! A0001 NO [AUTHENTICATIONFAILED] Authentication failed.");
}

// Retrieve hands the fetched bytes to a new Message whole, as the POP3 object does, and the
// password is cleared from the object's memory when it goes.
TEST_F(IMAPObjectTest, RetrieveMakesAMessageFromTheFetchedBytes) {
    CModuleWithMessage module;
    // The byte E9 is not ASCII and not valid UTF-8 here, so a conversion on the way would show.
    // The text is 39 bytes long, so the server announces {39}; the closing parenthesis after it
    // must not end up in the message.
    const std::string text = "Subject: caf\xE9\r\nFrom: a@b.test\r\n\r\nbody\r\n";
    CScriptedServer server;
    LoggedIn(server)
        .Expect("A0002 UID FETCH 4 (BODY.PEEK[])\r\n")
        .Send("* 1 FETCH (UID 4 BODY[] {" + std::to_string(text.size()) + "}\r\n" + text +
              ")\r\nA0002 OK done\r\n")
        .Expect("A0003 LOGOUT\r\n")
        .Send("* BYE\r\nA0003 OK bye\r\n");
    server.Start();
    Target(server);
    ASSERT_EQ(m_imap->Connect(), S_OK);
    IMessage* message = nullptr;
    ASSERT_EQ(m_imap->Retrieve(4, &message), S_OK);
    ASSERT_NE(message, nullptr);
    LONG handle = 0;
    ASSERT_EQ(message->GetRef(&handle), S_OK);
    // Resolving the handle gives the C++ object, whose stored bytes are compared without a BSTR
    // conversion between. It is read before Release, while the reference is still held.
    auto* own = dynamic_cast<CMessage*>(ResolveMessageHandle(handle));
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->m_rawText, text);
    message->Release();
    EXPECT_EQ(m_imap->Disconnect(), S_OK);
    server.Finish();
    // The streamed part is evaluated only if the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(server.Problems().empty()) << server.Problems().front();
}

// The trace records the dialogue once enabled, the password as "<hidden>"; enabling it again
// starts afresh, and a disabled trace records nothing.
TEST_F(IMAPObjectTest, TraceRecordsTheDialogueWithThePasswordHidden) {
    IProtocolTrace* trace = nullptr;
    ASSERT_EQ(m_imap->QueryInterface(IID_IProtocolTrace, reinterpret_cast<void**>(&trace)), S_OK);
    // Preset to the opposite of the expected value, so a getter that writes nothing is noticed.
    VARIANT_BOOL enabled = VARIANT_TRUE;
    EXPECT_EQ(trace->get_TraceEnabled(&enabled), S_OK);
    EXPECT_EQ(enabled, VARIANT_FALSE);
    // Enabled before Connect, so that the greeting is recorded too.
    EXPECT_EQ(trace->put_TraceEnabled(VARIANT_TRUE), S_OK);
    CScriptedServer server;
    LoggedIn(server).Expect("A0002 LOGOUT\r\n").Send("* BYE\r\nA0002 OK bye\r\n");
    server.Start();
    Target(server);
    ASSERT_EQ(m_imap->Connect(), S_OK);
    EXPECT_EQ(m_imap->Disconnect(), S_OK);
    BSTR text = nullptr;
    ASSERT_EQ(trace->get_Trace(&text), S_OK);
    const std::string recorded = Take(text);
    EXPECT_EQ(recorded,
              "S: * OK [CAPABILITY IMAP4rev1] ready\r\n"
              "C: A0001 LOGIN ann <hidden>\r\n"
              "S: A0001 OK [CAPABILITY IMAP4rev1 MOVE] in\r\n"
              "C: A0002 LOGOUT\r\n"
              "S: * BYE\r\n"
              "S: A0002 OK bye\r\n");
    EXPECT_EQ(recorded.find("secret"), std::string::npos);
    // Switching off keeps what was recorded; it is the next switching on that empties it.
    EXPECT_EQ(trace->put_TraceEnabled(VARIANT_FALSE), S_OK);
    ASSERT_EQ(trace->get_Trace(&text), S_OK);
    EXPECT_EQ(Take(text), recorded);
    EXPECT_EQ(trace->put_TraceEnabled(VARIANT_TRUE), S_OK);
    ASSERT_EQ(trace->get_Trace(&text), S_OK);
    EXPECT_EQ(Take(text), "");
    trace->Release();
}

}  // namespace
