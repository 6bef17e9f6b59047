/*
 * Drives a real CSMTPConnection over loopback against a scripted server and checks the connect,
 * quit and reply-reading paths. A test queues what the server sends and expects, calls Start, and
 * then lets the client connect. Finish gives back the bytes the client sent, and Problems lists
 * departures from the script. Results are judged by three things the connection leaves behind: the
 * last response, the kept failure and the thread's last error. The reply-reading tests first pass
 * the greeting and HELO, so their own replies start on a connection that is already in step.
 */
#include "smtp/SMTPConnection.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/LastError.h"
#include "platform/Socket.h"
#include "tests/smtp/SMTPTestConnection.h"
#include "tests/support/LoopbackPort.h"
#include "tests/support/ScriptedServer.h"

namespace {

using corvelin::test::CLoopbackPort;
using corvelin::test::CScriptedServer;
using ::testing::IsEmpty;

// Failure texts are compared whole, so a change of wording in the connection must be made here
// too. Where the server closes the connection, a suffix is added to this text.
const char* const LOGIN_RESPONSE_TEXT =
    "CSMTPConnection::Connect, An unexpected SMTP login response was received";
const char* const HELO_RESPONSE_TEXT =
    "CSMTPConnection::Connect, An unexpected HELO/EHLO response was received";
const char* const TIMEOUT_TEXT =
    "CSMTPConnection::ReadResponse, Timed Out waiting for response from SMTP server";

// Login method 0 with empty credentials and no local address, so the dialogue goes from the
// greeting to HELO and then stops.
bool ConnectTo(CSMTPConnection& connection, const CScriptedServer& server) {
    return connection.Connect("127.0.0.1", 0, "", "", server.Port(), nullptr);
}

// A fresh connection greets with the local host name, and QUIT ends it cleanly.
TEST(SMTPConnectTest, GreetsWithTheLocalHostNameAndQuits) {
    std::string host = corvelin::LocalHostName();
    ASSERT_FALSE(host.empty());
    CScriptedServer server;
    server.Send("220 ready\r\n").Expect("HELO " + host + "\r\n").Send("250 hello\r\n");
    server.Expect("QUIT\r\n").Send("221 bye\r\n");
    server.Start();
    CTestConnection connection;
    // The name "auto" is replaced during Connect: GetHeloName then returns the host name that was
    // sent. Tests that set no name expect client.example instead.
    connection.SetHeloName("auto");
    ASSERT_TRUE(ConnectTo(connection, server));
    EXPECT_EQ(connection.GetHeloName(), host);
    EXPECT_EQ(connection.GetLastResponse(), "250 hello");
    // True here means that QUIT was sent and its 221 reply accepted. That reply then replaces the
    // HELO reply as the last response.
    EXPECT_TRUE(connection.Disconnect(true));
    EXPECT_EQ(connection.GetLastResponse(), "221 bye");
    EXPECT_EQ(server.Finish(), "HELO " + host + "\r\nQUIT\r\n");
    EXPECT_THAT(server.Problems(), IsEmpty());
    EXPECT_TRUE(connection.LastFailure().IsOk());
}

// Each row: what the server says to the greeting, HELO and QUIT, and what the client must
// keep as its failure. The transcript is the whole of what the client sent.
struct ConnectCase {
    const char* name;
    // The chunks are sent one by one, so a row can cut a reply anywhere, even between CR and LF.
    std::vector<std::string> greeting;  // chunks
    const char* heloReply;              // null: the script stops after the greeting
    const char* quitReply;
    bool connected;
    std::string transcript;
    std::string failure;
    // Compared only in rows where Connect fails; the 0 in the connected rows is not checked.
    DWORD lastError;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of a dump
// of its bytes.
void PrintTo(const ConnectCase& c, std::ostream* out) {
    *out << c.name;
}

class SMTPConnectDialogueTest : public ::testing::TestWithParam<ConnectCase> {};

TEST_P(SMTPConnectDialogueTest, FollowsTheScript) {
    const ConnectCase& c = GetParam();
    CScriptedServer server;
    server.SendChunks(c.greeting);
    if (c.heloReply != nullptr) {
        server.Expect("HELO client.example\r\n").Send(c.heloReply);
    }
    // QUIT is scripted for every row: a Connect that fails after the greeting or HELO sends it
    // itself, while a connected row sends it through Disconnect below.
    server.Expect("QUIT\r\n").Send(c.quitReply);
    server.Start();
    CTestConnection connection;
    EXPECT_EQ(ConnectTo(connection, server), c.connected);
    if (c.connected) {
        EXPECT_TRUE(connection.Disconnect(true));
    } else {
        // Read straight after Connect, before other calls can replace the thread's last error.
        EXPECT_EQ(GetLastError(), c.lastError);
    }
    EXPECT_FALSE(connection.IsConnected());
    EXPECT_EQ(server.Finish(), c.transcript);
    EXPECT_THAT(server.Problems(), IsEmpty());
    // For connected rows the expected text is empty, so a clean dialogue must leave no failure
    // behind.
    EXPECT_EQ(connection.Failure(), c.failure);
}

// The two refused-greeting rows differ only in the reply to QUIT. With 221 the last error stays
// 10043; with 500 it becomes ERROR_BAD_COMMAND, while the failure text is the greeting's in both.
// The last error therefore follows the latest exchange and the text the first failure.
INSTANTIATE_TEST_SUITE_P(
    Dialogues, SMTPConnectDialogueTest,
    ::testing::Values(ConnectCase{"MultiLineGreetingInOneChunk",
                                  {"220-first\r\n220 second\r\n"},
                                  "250 hi\r\n",
                                  "221 bye\r\n",
                                  true,
                                  "HELO client.example\r\nQUIT\r\n",
                                  "",
                                  0},
                      ConnectCase{"GreetingCutInsideItsLines",
                                  {"22", "0-first\r", "\n220 sec", "ond\r\n"},
                                  "250 hi\r\n",
                                  "221 bye\r\n",
                                  true,
                                  "HELO client.example\r\nQUIT\r\n",
                                  "",
                                  0},
                      ConnectCase{"RefusedGreetingStillQuits",
                                  {"554 go away\r\n"},
                                  nullptr,
                                  "221 bye\r\n",
                                  false,
                                  "QUIT\r\n",
                                  LOGIN_RESPONSE_TEXT,
                                  10043},
                      // The QUIT exchange fails too, but the failure kept is the failed Connect's.
                      ConnectCase{"RefusedGreetingAndRefusedQuit",
                                  {"554 go away\r\n"},
                                  nullptr,
                                  "500 what\r\n",
                                  false,
                                  "QUIT\r\n",
                                  LOGIN_RESPONSE_TEXT,
                                  ERROR_BAD_COMMAND},
                      ConnectCase{"RefusedHelo",
                                  {"220 ready\r\n"},
                                  "550 no\r\n",
                                  "221 bye\r\n",
                                  false,
                                  "HELO client.example\r\nQUIT\r\n",
                                  HELO_RESPONSE_TEXT,
                                  10043}),
    [](const ::testing::TestParamInfo<ConnectCase>& row) { return row.param.name; });

// A greeting name holding a zero byte is not sent, with HELO or with EHLO: the connection quits
// at once, and the server sees nothing of the name.
TEST(SMTPConnectTest, GreetingNameWithZeroByteIsNotSent) {
    for (const int loginMethod : {0, 2}) {
        CScriptedServer server;
        server.Send("220 ready\r\n").Expect("QUIT\r\n").Send("221 bye\r\n");
        server.Start();
        CTestConnection connection;
        // The length is given because a plain literal would end at the zero byte: 6 bytes of
        // "client", the zero and 8 bytes of ".example" make 15.
        connection.SetHeloName(std::string("client\0.example", 15));
        EXPECT_FALSE(connection.Connect("127.0.0.1", loginMethod, "alice", "secret", server.Port(),
                                        nullptr));
        EXPECT_EQ(server.Finish(), "QUIT\r\n") << loginMethod;
        EXPECT_THAT(server.Problems(), IsEmpty());
        EXPECT_EQ(connection.Failure(), HELO_RESPONSE_TEXT);
        // The text is the same as for a HELO the server refuses; the kind is what tells a caller
        // that the name itself was at fault.
        EXPECT_EQ(connection.LastFailure().kind, SDialogueOutcome::Kind::BadArgument);
    }
}

TEST(SMTPConnectTest, ServerClosingWithoutAnswerFailsAtOnce) {
    CScriptedServer server;
    server.Close();
    server.Start();
    CTestConnection connection;
    // The time-out is far above the 10 seconds allowed below, so a client that waited it out
    // instead of noticing the close would fail the test.
    connection.SetTimeout(30000);
    auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(ConnectTo(connection, server));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_EQ(connection.Failure(),
              std::string(LOGIN_RESPONSE_TEXT) + ", the server closed the connection");
    EXPECT_EQ(connection.LastFailure().kind, SDialogueOutcome::Kind::Closed);
    EXPECT_FALSE(connection.IsConnected());
}

TEST(SMTPConnectTest, ConnectionFailuresNameServerPortAndLocalAddress) {
    const CLoopbackPort refusing(CLoopbackPort::EKind::Refusing);
    const int closedPort = refusing.Port();
    struct Case {
        const char* host;
        int port;
        const char* local;
        std::string text;
    };
    // The port 65536 + closedPort has closedPort in its low 16 bits. With closedPort 40000 the
    // text must say 105536, not the shortened 40000, and the error is still 10061. An empty local
    // address adds nothing to the text, as a null one does. A name that cannot be resolved gives
    // 10022, whether it is the server's or the local one.
    const Case cases[] = {
        {"no-such-host.invalid", 25, nullptr,
         "CSMTPConnection::Connect, Could not connect to the SMTP server no-such-host.invalid on "
         "port 25, "
         "GetLastError returns: 10022"},
        {"127.0.0.1", 65536 + closedPort, "",
         "CSMTPConnection::Connect, Could not connect to the SMTP server 127.0.0.1 on port " +
             std::to_string(65536 + closedPort) + ", GetLastError returns: 10061"},
        {"127.0.0.1", closedPort, "127.0.0.1",
         "CSMTPConnection::Connect, Could not connect to the SMTP server 127.0.0.1 on port " +
             std::to_string(closedPort) +
             " from LocalAddress:127.0.0.1, GetLastError returns: 10061"},
        {"127.0.0.1", closedPort, "no-such-host.invalid",
         "CSMTPConnection::Connect, Could not connect to the SMTP server 127.0.0.1 on port " +
             std::to_string(closedPort) +
             " from LocalAddress:no-such-host.invalid, GetLastError returns: 10022"},
    };
    for (const Case& c : cases) {
        CTestConnection connection;
        EXPECT_FALSE(connection.Connect(c.host, 0, "", "", c.port, c.local));
        EXPECT_EQ(connection.Failure(), c.text);
        EXPECT_FALSE(connection.IsConnected());
    }
}

// A server whose accept queue is full drops the handshake, like a host that drops packets: the
// connect gives up after the time-out instead of the system's minutes of retries.
TEST(SMTPConnectTest, ConnectGivesUpAfterTheTimeOut) {
    CScriptedServer server;
    // The queue must be full before the client connects, or the handshake would complete and the
    // test would measure the wait for a greeting instead.
    ASSERT_TRUE(server.FillAcceptQueue());
    CTestConnection connection;
    connection.SetTimeout(500);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(ConnectTo(connection, server));
    // Twice the 500 ms time-out leaves room for a slow machine and is still far below the system's
    // own retries.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1000));
    EXPECT_EQ(WSAGetLastError(), WSAETIMEDOUT);
    EXPECT_EQ(connection.Failure(),
              "CSMTPConnection::Connect, Could not connect to the SMTP server 127.0.0.1 on port " +
                  std::to_string(server.Port()) + ", GetLastError returns: 10060");
    EXPECT_FALSE(connection.IsConnected());
}

// With no descriptor left the socket cannot be created; that text ends in a line feed.
TEST(SMTPConnectTest, SocketCreationFailureReportsTheSystemError) {
    CTestConnection connection;
    // A first failing attempt warms the sanitizer's type-check cache, which needs descriptors.
    connection.Connect("no-such-host.invalid", 0, "", "", 25, nullptr);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit none = saved;
    // Only the soft limit is lowered, so it can be raised again without privileges. Descriptors
    // already open keep working, but no new one can be made.
    none.rlim_cur = 0;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
    // No assertion stands between lowering and restoring the limit: a fatal one would return early
    // and leave the rest of the process without descriptors.
    bool connected = connection.Connect("127.0.0.1", 0, "", "", 25, nullptr);
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_FALSE(connected);
    EXPECT_EQ(connection.Failure(),
              "CSMTPConnection::Connect, Failed to create client socket, "
              "GetLastError returns: 10024\n");
}

TEST(SMTPDisconnectTest, IdleOrWithoutQuit) {
    CTestConnection idle;
    EXPECT_FALSE(idle.Disconnect(true));
    EXPECT_EQ(idle.Failure(),
              "CSMTPConnection::Disconnect, Already disconnected from SMTP server, doing nothing");

    CScriptedServer server;
    server.Send("220 ready\r\n").Expect("HELO client.example\r\n").Send("250 hi\r\n");
    server.Start();
    CTestConnection connection;
    ASSERT_TRUE(ConnectTo(connection, server));
    // Disconnect(false) closes without QUIT and returns false although the connection is gone, so
    // false alone does not mean an error. No failure is kept for it, as the last check shows.
    EXPECT_FALSE(connection.Disconnect(false));
    EXPECT_FALSE(connection.IsConnected());
    EXPECT_EQ(server.Finish(), "HELO client.example\r\n");
    EXPECT_TRUE(connection.LastFailure().IsOk());
}

TEST(SMTPDisconnectTest, DestructionQuitsAnOpenConnection) {
    CScriptedServer server;
    server.Send("220 ready\r\n").Expect("HELO client.example\r\n").Send("250 hi\r\n");
    server.Expect("QUIT\r\n").Send("221 bye\r\n");
    server.Start();
    {
        // The inner scope ends the connection's life before Finish, so the QUIT in the transcript
        // can only come from its destruction.
        CTestConnection connection;
        ASSERT_TRUE(ConnectTo(connection, server));
    }
    EXPECT_EQ(server.Finish(), "HELO client.example\r\nQUIT\r\n");
    EXPECT_THAT(server.Problems(), IsEmpty());
}

// Replies read over a greeted connection: the server plays its part after HELO.
class SMTPReadResponseTest : public ::testing::Test {
protected:
    // Only scripts the greeting and HELO. A test adds its own replies to m_server and then calls
    // Open, which starts the server.
    void SetUp() override { Greeted(m_server); }
    // Closes without QUIT, which these scripts do not expect.
    void TearDown() override { m_connection.Disconnect(false); }
    // A failed ASSERT in here returns from Open only; the calling test goes on.
    void Open() {
        m_server.Start();
        ASSERT_TRUE(ConnectTo(m_connection, m_server));
    }
    // Static and taking the server as an argument, so that tests with one server per row can use
    // it too. The reference returned lets the row's replies be chained on.
    static CScriptedServer& Greeted(CScriptedServer& server) {
        return server.Send("220 ready\r\n").Expect("HELO client.example\r\n").Send("250 hi\r\n");
    }

    CScriptedServer m_server;
    CTestConnection m_connection;
};

// Bytes after a complete reply belong to the next one, however the server cut them.
TEST_F(SMTPReadResponseTest, RepliesSplitOrJoinedStayInStep) {
    // All four rows carry the same bytes, cut differently. Their chunk counts 1, 3, 2 and 5
    // differ, so the count printed on failure names the row.
    const std::vector<std::vector<std::string>> splits = {
        {"250-a\r\n250 b\r\n354 go\r\n"},
        {"250-a\r\n", "250 b\r\n", "354 go\r\n"},
        {"250-a\r\n250 b\r\n35", "4 go\r\n"},
        {"2", "50-a\r", "\n250 b\r\n354", " go\r", "\n"},
    };
    for (const auto& chunks : splits) {
        CScriptedServer server;
        Greeted(server).SendChunks(chunks);
        CTestConnection connection;
        server.Start();
        ASSERT_TRUE(ConnectTo(connection, server));
        EXPECT_TRUE(connection.ReadResponse(250)) << chunks.size();
        // The line end inside a reply is kept and the last one is dropped.
        EXPECT_EQ(connection.GetLastResponse(), "250-a\r\n250 b");
        EXPECT_TRUE(connection.ReadResponse(354)) << chunks.size();
        EXPECT_EQ(connection.GetLastResponse(), "354 go");
        connection.Disconnect(false);
    }
}

TEST_F(SMTPReadResponseTest, ExpectedCodeOnAnyLine) {
    struct Case {
        std::string reply;
        int expected;
        bool result;
        std::string response;
        LONG lastCode;
    };
    // A reply ends at its first line without a hyphen after the code, and it succeeds if any of
    // its lines has the expected code. The kept response starts at that line: "550-no" is dropped
    // before "250 ok", while "250-ok" keeps the "550 no" after it. For "abc" and "2500 ok" the
    // last code stays the 250 of the HELO reply.
    const Case cases[] = {
        {"250-ok\r\n550 no\r\n", 250, true, "250-ok\r\n550 no", 250},
        {"550 no\r\n", 250, false, "550 no", 550},
        {"550-no\r\n250 ok\r\n", 250, true, "250 ok", 250},
        {"abc\r\n", 250, false, "abc", 250},          // no code: the earlier code stays
        {"2500 ok\r\n", 250, false, "2500 ok", 250},  // four digits are no code (RFC 5321 §4.2)
    };
    for (const Case& c : cases) {
        CScriptedServer server;
        Greeted(server).Send(c.reply);
        CTestConnection connection;
        server.Start();
        ASSERT_TRUE(ConnectTo(connection, server));
        // Cleared so that the error checked below must come from this ReadResponse.
        WSASetLastError(0);
        EXPECT_EQ(connection.ReadResponse(c.expected), c.result) << c.reply;
        EXPECT_EQ(connection.GetLastResponse(), c.response);
        EXPECT_EQ(connection.GetLastCode(), c.lastCode) << c.reply;
        if (!c.result) {
            EXPECT_EQ(WSAGetLastError(), WSAEPROTONOSUPPORT) << c.reply;
        }
        connection.Disconnect(false);
    }
}

TEST_F(SMTPReadResponseTest, LongRepliesGrowTheBuffer) {
    std::string reply;
    for (int i = 0; i < 120; ++i) {
        // Each line is 4 + 60 + 2 = 66 bytes, so 120 lines and the 9-byte end line make 7929. The
        // changing letter shows up a piece that was lost or repeated as the buffer grew.
        reply += "250-" + std::string(60, static_cast<char>('a' + i % 26)) + "\r\n";
    }
    reply += "250 end\r\n";
    // Sent twice, once for each ReadResponse overload tested below.
    m_server.Send(reply).Send(reply);
    Open();
    ASSERT_TRUE(m_connection.ReadResponse(250));
    EXPECT_EQ(m_connection.GetLastResponse(), reply.substr(0, reply.size() - 2));

    char buffer[256];
    char* grown = nullptr;
    // The reply does not fit in 256 bytes, so the text comes back zero-terminated in a new block
    // through grown, which the caller must release with delete[].
    ASSERT_TRUE(m_connection.ReadResponse(buffer, sizeof buffer, "\r\n", 250, &grown, 4096));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(std::string(grown), reply.substr(0, reply.size() - 2));
    delete[] grown;
}

// A server that never ends its reply cannot make the reader grow without bound.
TEST_F(SMTPReadResponseTest, EndlessReplyStopsAtTheLimit) {
    std::string lines;
    // Every line has the hyphen of a continued reply, so the reader meets the limit before any
    // last line.
    while (lines.size() <= CSMTPConnection::MAX_REPLY_BYTES) {
        lines += "250-" + std::string(90, 'x') + "\r\n";
    }
    m_server.Send(lines);
    Open();
    EXPECT_FALSE(m_connection.ReadResponse(250));
    EXPECT_EQ(WSAGetLastError(), WSAEMSGSIZE);
    // Unlike a time-out, passing the limit leaves no failure on the connection; the caller learns
    // of it from the false result and the last error.
    EXPECT_TRUE(m_connection.LastFailure().IsOk());
}

// The idle time-out ends the wait: after 300 ms of silence and at most one poll step more, well
// before the whole-reply bound of ten time-outs would.
TEST_F(SMTPReadResponseTest, SilenceTimesOutKeepingThePartialText) {
    m_server.Send("250-partial\r\n");
    Open();
    // Set after Open, so the greeting and HELO do not run under the short time-out.
    m_connection.SetTimeout(300);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(m_connection.ReadResponse(250));
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_GE(waited, std::chrono::milliseconds(300));
    // The whole-reply bound would be 10 x 300 = 3000 ms, so ending before 1500 ms shows that the
    // idle clock ended the wait.
    EXPECT_LT(waited, std::chrono::milliseconds(1500));
    EXPECT_EQ(WSAGetLastError(), WSAETIMEDOUT);
    // A partial reply keeps its line end, unlike a complete one.
    EXPECT_EQ(m_connection.GetLastResponse(), "250-partial\r\n");
    EXPECT_EQ(m_connection.Failure(), TIMEOUT_TEXT);
}

// Every byte restarts the idle clock, so a slow but steady server does not time out...
TEST_F(SMTPReadResponseTest, TrickleRestartsTheIdleClock) {
    // Ten bytes at 100 ms take about a second: more than the 300 ms idle time-out, less than the
    // 3000 ms allowed for the whole reply.
    m_server.Trickle("250 slow\r\n", 100);
    Open();
    m_connection.SetTimeout(300);
    EXPECT_TRUE(m_connection.ReadResponse(250));
    EXPECT_EQ(m_connection.GetLastResponse(), "250 slow");
    EXPECT_TRUE(m_connection.LastFailure().IsOk());
}

// ...but it cannot hold the caller for ever: a reply that is not whole within ten idle
// time-outs (here 2 s) fails as a time-out, although a byte comes every 40 ms.
TEST_F(SMTPReadResponseTest, EndlessTrickleTimesOutAfterTenIdleTimeOuts) {
    // 204 bytes at 40 ms would take about 8 seconds, and no line end comes, so the reply cannot
    // complete before the 2-second bound.
    m_server.Trickle("250-" + std::string(200, 'x'), 40);
    Open();
    m_connection.SetTimeout(200);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(m_connection.ReadResponse(250));
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_GE(waited, std::chrono::milliseconds(1800));
    EXPECT_LT(waited, std::chrono::milliseconds(4000));
    EXPECT_EQ(WSAGetLastError(), WSAETIMEDOUT);
    EXPECT_EQ(m_connection.Failure(), TIMEOUT_TEXT);
    // How many bytes arrive before the time-out varies, so only the start of the partial text is
    // compared.
    EXPECT_EQ(m_connection.GetLastResponse().substr(0, 5), "250-x");
}

}  // namespace
