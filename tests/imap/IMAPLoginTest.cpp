/*
 * Checks how CIMAPClient gets from the server's greeting to a logged-in session, or fails to. A
 * row of CASES scripts the whole dialogue from the greeting on, so tags start at A0001. The test
 * queues the steps on a scripted server, attaches a recording trace, calls Connect and compares
 * the result, the last response and the capabilities. Once the client is gone it compares the
 * bytes sent and searches the trace, where the password must not appear but the marker for hidden
 * text must, if a login took place.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imap/IMAPClient.h"
#include "tests/support/RecordingTrace.h"
#include "tests/support/ScriptedServer.h"

namespace {

using corvelin::test::CRecordingTrace;
using corvelin::test::CScriptedServer;

// The client's line is awaited first and the server's bytes follow. The first step of a row has no
// client line, because in IMAP the server speaks first.
struct Step {
    std::string client;
    std::string server;
};

struct LoginCase {
    const char* name;
    // Also searched for in every trace line, so it must not occur in the other text of its row,
    // the server's replies included.
    std::string password;
    std::vector<Step> steps;  // from the greeting on
    bool connected;
    // Empty after PREAUTH, where the client has sent no command that could be answered.
    std::string lastResponse;
    // Names joined by single spaces in the client's order and in upper case: "IMAP4rev1" is
    // expected as "IMAP4REV1".
    std::string capabilities;  // joined, when connected
};

void PrintTo(const LoginCase& c, std::ostream* out) {
    *out << c.name;
}

const LoginCase CASES[] = {
    {"LoginTakesTheCapabilitiesOfItsReply",
     "pass word",
     {{"", "* OK [CAPABILITY IMAP4rev1 AUTH=PLAIN] ready\r\n"},
      {"A0001 LOGIN ann \"pass word\"\r\n", "A0001 OK [CAPABILITY IMAP4rev1 IDLE MOVE] in\r\n"}},
     true,
     "A0001 OK [CAPABILITY IMAP4rev1 IDLE MOVE] in",
     "IMAP4REV1 IDLE MOVE"},
    {"CapabilitiesAskedWhenNotGiven",
     "pw",
     {{"", "* OK ready\r\n"},
      {"A0001 CAPABILITY\r\n", "* CAPABILITY IMAP4rev1 LITERAL+\r\nA0001 OK done\r\n"},
      {"A0002 LOGIN ann \"pw\"\r\n", "A0002 OK in\r\n"},
      {"A0003 CAPABILITY\r\n", "* CAPABILITY IMAP4rev1 LITERAL+ IDLE\r\nA0003 OK done\r\n"}},
     true,
     "A0003 OK done",
     "IMAP4REV1 LITERAL+ IDLE"},
    {"EightBitPasswordAsALiteral",
     "p\xC3\xA4ss",
     {{"", "* OK [CAPABILITY IMAP4rev1] ready\r\n"},
      {"A0001 LOGIN ann {5}\r\n", "+ go\r\n"},
      {"p\xC3\xA4ss\r\n", "A0001 OK [CAPABILITY IMAP4rev1] in\r\n"}},
     true,
     "A0001 OK [CAPABILITY IMAP4rev1] in",
     "IMAP4REV1"},
    // RFC 3501 §6.2.3: with LOGINDISABLED, AUTHENTICATE PLAIN (RFC 4616) instead.
    {"AuthenticatePlainWhenLoginIsDisabled",
     "pass",
     {{"", "* OK [CAPABILITY IMAP4rev1 LOGINDISABLED AUTH=PLAIN] ready\r\n"},
      {"A0001 AUTHENTICATE PLAIN\r\n", "+ \r\n"},
      {"AGFubgBwYXNz\r\n", "A0001 OK [CAPABILITY IMAP4rev1] in\r\n"}},
     true,
     "A0001 OK [CAPABILITY IMAP4rev1] in",
     "IMAP4REV1"},
    // RFC 4959: with SASL-IR the response goes with the command.
    {"AuthenticatePlainWithAnInitialResponse",
     "pass",
     {{"", "* OK [CAPABILITY IMAP4rev1 LOGINDISABLED AUTH=PLAIN SASL-IR] ready\r\n"},
      {"A0001 AUTHENTICATE PLAIN AGFubgBwYXNz\r\n", "A0001 OK [CAPABILITY IMAP4rev1] in\r\n"}},
     true,
     "A0001 OK [CAPABILITY IMAP4rev1] in",
     "IMAP4REV1"},
    {"NoLoginThisClientSpeaks",
     "pass",
     {{"", "* OK [CAPABILITY IMAP4rev1 LOGINDISABLED AUTH=GSSAPI] ready\r\n"},
      {"A0001 LOGOUT\r\n", "* BYE\r\nA0001 OK bye\r\n"}},
     false,
     "The IMAP server 127.0.0.1 offers no login method this client supports",
     ""},
    {"WrongPasswordLogsOut",
     "bad",
     {{"", "* OK [CAPABILITY IMAP4rev1] ready\r\n"},
      {"A0001 LOGIN ann \"bad\"\r\n", "A0001 NO [AUTHENTICATIONFAILED] Authentication failed.\r\n"},
      {"A0002 LOGOUT\r\n", "* BYE\r\nA0002 OK bye\r\n"}},
     false,
     "A0001 NO [AUTHENTICATIONFAILED] Authentication failed.",
     ""},
    {"PreauthNeedsNoLogin",
     "pw",
     {{"", "* PREAUTH [CAPABILITY IMAP4rev1] hello ann\r\n"}},
     true,
     "",
     "IMAP4REV1"},
    {"ByeGreeting", "pw", {{"", "* BYE too busy\r\n"}}, false, "* BYE too busy", ""},
    {"StartTlsNotOffered",
     "pw",
     {{"", "* OK [CAPABILITY IMAP4rev1] ready\r\n"}, {"A0001 LOGOUT\r\n", "A0001 OK bye\r\n"}},
     false,
     "The IMAP server 127.0.0.1 does not offer STARTTLS",
     ""},
    {"StartTlsRefused",
     "pw",
     {{"", "* OK [CAPABILITY IMAP4rev1 STARTTLS] ready\r\n"},
      {"A0001 STARTTLS\r\n", "A0001 BAD not now\r\n"},
      {"A0002 LOGOUT\r\n", "A0002 OK bye\r\n"}},
     false,
     "The IMAP server 127.0.0.1 refused STARTTLS: A0001 BAD not now",
     ""},
};

class IMAPLoginTest : public ::testing::TestWithParam<LoginCase> {};

// Plays a row's script through Connect, then checks both the wire and the trace.
TEST_P(IMAPLoginTest, FollowsTheScript) {
    const LoginCase& c = GetParam();
    CScriptedServer server;
    std::string transcript;
    for (const Step& step : c.steps) {
        if (!step.client.empty()) {
            server.Expect(step.client);
            transcript += step.client;
        }
        server.Send(step.server);
    }
    server.Start();
    CRecordingTrace trace;
    {
        CIMAPClient client;
        client.Settings().timeoutMs = 5000;
        // The row's name selects the transport: a new STARTTLS row needs this prefix, or it runs
        // without it. Both present rows end before a TLS handshake, which the script could not
        // play.
        if (std::string(c.name).starts_with("StartTls")) {
            client.Settings().security = STransportSettings::SECURITY_STARTTLS;
        }
        // Set before Connect so that the greeting is recorded. The trace is declared outside the
        // scope and thus outlives the client that points to it.
        client.Transport().SetTrace(&trace);
        EXPECT_EQ(client.Connect("127.0.0.1", server.Port(), "ann", c.password), c.connected);
        // After a failed login this is the reason for the failure, not the reply to the LOGOUT
        // that the script holds after it.
        EXPECT_EQ(client.LastResponse(), c.lastResponse);
        std::string joined;
        for (const std::string& capability : client.Capabilities()) {
            joined += (joined.empty() ? "" : " ") + capability;
        }
        // After a failed Connect the list is not compared; those rows leave their field empty.
        if (c.connected) {
            EXPECT_EQ(joined, c.capabilities);
        }
        // The script of a connected row has no answer to the closing LOGOUT, so the wait for it is
        // kept short.
        client.Settings().timeoutMs = 100;
    }
    const std::string sent = server.Finish();
    EXPECT_TRUE(server.Problems().empty()) << server.Problems().front();
    // Compares the beginning only, since a connected client still sends a LOGOUT that its row does
    // not list.
    EXPECT_EQ(sent.substr(0, transcript.size()), transcript);
    // The trace shows every line, never the password nor its encoding.
    ASSERT_FALSE(trace.m_lines.empty());
    EXPECT_TRUE(trace.m_lines[0].starts_with("S: * ")) << trace.m_lines[0];
    bool hidden = false;
    for (const std::string& line : trace.m_lines) {
        EXPECT_EQ(line.find(c.password), std::string::npos) << line;
        EXPECT_EQ(line.find("AGFubgBwYXNz"), std::string::npos) << line;
        // One marked line is enough; the flag stays true from then on.
        hidden = hidden || line.find(CLineTrace::HIDDEN) != std::string::npos;
    }
    // The transcript holds only the client's lines, so LOGINDISABLED in a greeting does not count.
    // With PREAUTH or without a usable method no secret is sent, and the marker must be absent.
    EXPECT_EQ(hidden, transcript.find("LOGIN") != std::string::npos ||
                          transcript.find("AUTHENTICATE") != std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Rows, IMAPLoginTest, ::testing::ValuesIn(CASES),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
