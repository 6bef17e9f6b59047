// Connecting and logging in, quitting, and what a failed Connect leaves behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>

#include "platform/LastError.h"
#include "pop3/POP3Client.h"
#include "tests/support/LoopbackPort.h"
#include "tests/support/ScriptedServer.h"

namespace {

using corvelin::test::CLoopbackPort;
using corvelin::test::CScriptedServer;
using ::testing::IsEmpty;

// One row of the login table. User and password go to Connect, the steps become the server's
// script, and the remaining fields are what the client must show afterwards.
struct LoginCase {
    // Also becomes the end of the test's name, so it has to be unique in the table and free of
    // spaces and punctuation.
    const char* name;
    std::string user;
    std::string password;
    // The server's part after the greeting, as (expected client line, reply) pairs; an empty
    // line expects nothing, an empty reply closes the connection.
    std::vector<std::pair<std::string, std::string>> steps;
    bool loggedIn;
    // Read straight after Connect, without the line end. A later +OK does not replace the text of
    // a refusal: "-ERR invalid login" is still there after the QUIT was answered with "+OK bye".
    std::string lastResponse;
    // All that the client sent over the connection, in order, including the QUIT that a failed
    // Connect sends by itself.
    std::string transcript;
};

// GoogleTest finds this overload by argument type and prints the row's name instead of the raw
// bytes of the struct.
void PrintTo(const LoginCase& c, std::ostream* out) {
    *out << c.name;
}

class POP3LoginTest : public ::testing::TestWithParam<LoginCase> {};

TEST_P(POP3LoginTest, FollowsTheScript) {
    const LoginCase& c = GetParam();
    CScriptedServer server;
    server.Send("+OK ready\r\n");
    for (const auto& [line, reply] : c.steps) {
        if (!line.empty()) {
            server.Expect(line);
        }
        if (reply.empty()) {
            server.Close();
        } else {
            server.Send(reply);
        }
    }
    server.Start();
    CPOP3Client client;
    client.SetTimeout(5000);
    EXPECT_EQ(client.Connect("127.0.0.1", c.user, c.password, server.Port()), c.loggedIn);
    EXPECT_EQ(client.IsConnected(), c.loggedIn);
    EXPECT_EQ(client.GetLastResponse(), c.lastResponse);
    if (c.loggedIn) {
        EXPECT_TRUE(client.Quit());
    }
    EXPECT_EQ(server.Finish(), c.transcript);
    EXPECT_THAT(server.Problems(), IsEmpty());
}

// With the command word and CR LF these make lines of 607 and 907 bytes, so a client that cut or
// split long lines would show it in the transcript.
const std::string LONG_USER(600, 'u');
const std::string LONG_PASSWORD(900, 'p');

INSTANTIATE_TEST_SUITE_P(
    Logins, POP3LoginTest,
    ::testing::Values(
        LoginCase{
            "Accepted",
            "ann",
            "secret",
            {{"USER ann\r\n", "+OK\r\n"}, {"PASS secret\r\n", "+OK\r\n"}, {"QUIT\r\n", "+OK\r\n"}},
            true,
            "",
            "USER ann\r\nPASS secret\r\nQUIT\r\n"},
        // Names and passwords of any length go out whole, each on its one line.
        LoginCase{"LongCredentialsSentWhole",
                  LONG_USER,
                  LONG_PASSWORD,
                  {{"USER " + LONG_USER + "\r\n", "+OK\r\n"},
                   {"PASS " + LONG_PASSWORD + "\r\n", "+OK\r\n"},
                   {"QUIT\r\n", "+OK\r\n"}},
                  true,
                  "",
                  "USER " + LONG_USER + "\r\nPASS " + LONG_PASSWORD + "\r\nQUIT\r\n"},
        LoginCase{"PasswordRefusedThenQuit",
                  "ann",
                  "wrong",
                  {{"USER ann\r\n", "+OK\r\n"},
                   {"PASS wrong\r\n", "-ERR invalid login\r\n"},
                   {"QUIT\r\n", "+OK bye\r\n"}},
                  false,
                  "-ERR invalid login",
                  "USER ann\r\nPASS wrong\r\nQUIT\r\n"},
        // The QUIT exchange fails too: its (empty) text is the last response.
        LoginCase{
            "PasswordRefusedThenClosed",
            "ann",
            "wrong",
            {{"USER ann\r\n", "+OK\r\n"}, {"PASS wrong\r\n", "-ERR invalid login\r\n"}, {"", ""}},
            false,
            "",
            "USER ann\r\nPASS wrong\r\n"},
        LoginCase{"UserRefused",
                  "nobody",
                  "x",
                  {{"USER nobody\r\n", "-ERR unknown\r\n"}, {"QUIT\r\n", "+OK\r\n"}},
                  false,
                  "-ERR unknown",
                  "USER nobody\r\nQUIT\r\n"},
        // A CR or LF would end the line early and send the rest as a command of its own.
        LoginCase{"LineBreakInUserNameIsNotSent",
                  "ann\r\nDELE 1",
                  "secret",
                  {{"QUIT\r\n", "+OK\r\n"}},
                  false,
                  "",
                  "QUIT\r\n"},
        LoginCase{"LineFeedInPasswordIsNotSent",
                  "ann",
                  "pw\nDELE 1",
                  {{"USER ann\r\n", "+OK\r\n"}, {"QUIT\r\n", "+OK\r\n"}},
                  false,
                  "",
                  "USER ann\r\nQUIT\r\n"},
        // Cut at the zero byte, the rest would log in with a shorter name or password.
        LoginCase{"ZeroByteInUserNameIsNotSent",
                  std::string("ann\0other", 9),
                  "secret",
                  {{"QUIT\r\n", "+OK\r\n"}},
                  false,
                  "",
                  "QUIT\r\n"},
        LoginCase{"ZeroByteInPasswordIsNotSent",
                  "ann",
                  std::string("s3c\0ret", 7),
                  {{"USER ann\r\n", "+OK\r\n"}, {"QUIT\r\n", "+OK\r\n"}},
                  false,
                  "",
                  "USER ann\r\nQUIT\r\n"}),
    [](const ::testing::TestParamInfo<LoginCase>& row) { return std::string(row.param.name); });

TEST(POP3ConnectTest, RefusedLineBreakLeavesInvalidArgument) {
    CScriptedServer server;
    server.Send("+OK ready\r\n").Expect("QUIT\r\n").Send("+OK\r\n");
    server.Start();
    CPOP3Client client;
    // Cleared first so that the code checked below must have been set by Connect. It also has to
    // outlast the successful QUIT exchange that follows the refusal.
    WSASetLastError(0);
    EXPECT_FALSE(client.Connect("127.0.0.1", "a\rb", "", server.Port()));
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
    server.Finish();
}

// A host with a zero byte is not cut to the name before it: it fails as a name that does not
// resolve, without trying any address.
TEST(POP3ConnectTest, HostWithAZeroByteDoesNotResolve) {
    const CLoopbackPort refusing(CLoopbackPort::EKind::Refusing);
    CPOP3Client client;
    WSASetLastError(0);
    EXPECT_FALSE(
        client.Connect(std::string("127.0.0.1\0.invalid", 18), "ann", "pw", refusing.Port()));
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
}

// A host that never answers the connect fails within the time-out, as a silent server does.
TEST(POP3ConnectTest, ConnectThatNeverStandsTimesOut) {
    CScriptedServer silent;
    ASSERT_TRUE(silent.FillAcceptQueue());
    CPOP3Client client;
    client.SetTimeout(300);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(client.Connect("127.0.0.1", "ann", "pw", silent.Port()));
    EXPECT_EQ(WSAGetLastError(), WSAETIMEDOUT);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

// A server that greets and then reads nothing: a user name far larger than the loopback socket
// buffers cannot go out, and the send gives up after the time-out rather than waiting for the
// server; the connection closes without a QUIT, which could only wait out the time-out again.
// The server stays silent longer than the bound, so only the client's time-out ends the call.
TEST(POP3ConnectTest, SendToAServerThatReadsNothingEndsWithinTheTimeOut) {
    CScriptedServer server;
    server.Send("+OK ready\r\n").Silence(5000);
    server.Start();
    CPOP3Client client;
    client.SetTimeout(300);
    const std::string user(48 << 20, 'u');
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(client.Connect("127.0.0.1", user, "pw", server.Port()));
    const auto elapsed = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(WSAGetLastError(), WSAETIMEDOUT);
    EXPECT_EQ(client.Outcome().kind, SDialogueOutcome::Kind::TimedOut);
    EXPECT_EQ(client.GetLastFailure(), "sending failed, GetLastError returns: 10060");
    EXPECT_FALSE(client.IsConnected());
    EXPECT_GE(elapsed, std::chrono::milliseconds(300));
    EXPECT_LT(elapsed, std::chrono::milliseconds(3500));
    const std::string sent = server.Finish();
    EXPECT_EQ(sent.find("QUIT"), std::string::npos);
}

// A Connect that fails before any reply shows no reply of an earlier, unrelated failure.
TEST(POP3ConnectTest, FailureAtTheSocketHasAnEmptyLastResponse) {
    CScriptedServer server;
    server.Send("-ERR go away\r\n").Expect("QUIT\r\n").Send("+OK\r\n");
    server.Start();
    CPOP3Client client;
    EXPECT_FALSE(client.Connect("127.0.0.1", "ann", "pw", server.Port()));
    EXPECT_EQ(client.GetLastResponse(), "-ERR go away");
    server.Finish();

    const CLoopbackPort refusing(CLoopbackPort::EKind::Refusing);
    EXPECT_FALSE(client.Connect("127.0.0.1", "ann", "pw", refusing.Port()));
    EXPECT_EQ(client.GetLastResponse(), "");
    client.Connect("127.0.0.1", "ann", "pw", refusing.Port());
    WSASetLastError(0);
    EXPECT_FALSE(client.Connect("nowhere.invalid", "ann", "pw", 110));
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
    EXPECT_FALSE(client.IsConnected());
    EXPECT_EQ(client.GetLastResponse(), "");
}

// A second Connect quits and closes the first connection; after a new Connect the listings
// are asked for again.
TEST(POP3ConnectTest, ReconnectQuitsFirstAndListsAgain) {
    // Both connections get the same script except for the size in LIST, 5 on the first and 6 on
    // the second. A listing kept from the first connection would give 5 twice.
    CScriptedServer server;
    for (int connection = 0; connection < 2; ++connection) {
        if (connection > 0) {
            server.NextConnection();
        }
        server.Send("+OK ready\r\n")
            .Expect("USER ann\r\n")
            .Send("+OK\r\n")
            .Expect("PASS pw\r\n")
            .Send("+OK\r\n")
            .Expect("STAT\r\n")
            .Send("+OK 1 5\r\n")
            .Expect("LIST\r\n")
            .SendMultiLine("+OK", "1 " + std::to_string(5 + connection))
            .Expect("QUIT\r\n")
            .Send("+OK\r\n");
    }
    server.Start();
    CPOP3Client client;
    DWORD sizes[2] = {};
    // No Quit is called between the rounds: the second Connect has to end the first connection.
    // GetMessageSize is what triggers STAT and LIST.
    for (DWORD& size : sizes) {
        ASSERT_TRUE(client.Connect("127.0.0.1", "ann", "pw", server.Port()));
        ASSERT_TRUE(client.GetMessageSize(1, size));
    }
    EXPECT_EQ(sizes[0], 5u);
    EXPECT_EQ(sizes[1], 6u);
    EXPECT_TRUE(client.Quit());
    // The connection is already ended, so this fails and sends nothing; the transcript below has
    // one QUIT for each connection.
    EXPECT_FALSE(client.Quit());
    const std::string one = "USER ann\r\nPASS pw\r\nSTAT\r\nLIST\r\nQUIT\r\n";
    EXPECT_EQ(server.Finish(), one + one);
    EXPECT_EQ(server.Connections(), 2);
    EXPECT_THAT(server.Problems(), IsEmpty());
}

// Destroying a connected client quits; a client that never connected sends nothing.
TEST(POP3ConnectTest, DestructionQuitsAnOpenConnection) {
    CScriptedServer server;
    server.Send("+OK\r\n")
        .Expect("USER ann\r\n")
        .Send("+OK\r\n")
        .Expect("PASS pw\r\n")
        .Send("+OK\r\n")
        .Expect("QUIT\r\n")
        .Send("+OK\r\n");
    server.Start();
    {
        // The inner block ends the client's life before Finish collects the transcript, so the
        // QUIT in it can come just from the destructor.
        CPOP3Client client;
        ASSERT_TRUE(client.Connect("127.0.0.1", "ann", "pw", server.Port()));
    }
    EXPECT_EQ(server.Finish(), "USER ann\r\nPASS pw\r\nQUIT\r\n");
    // Without a connection the lookup fails and the id stays empty.
    CPOP3Client never;
    std::string uid;
    EXPECT_FALSE(never.GetMessageUID(1, uid));
    EXPECT_EQ(uid, "");
}

}  // namespace
