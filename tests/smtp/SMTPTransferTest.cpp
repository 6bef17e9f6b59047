#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "message/MailBodyPart.h"
#include "message/MailMessage.h"
#include "platform/LastError.h"
#include "smtp/SMTPConnection.h"
#include "tests/smtp/SMTPTestConnection.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TempDirectory.h"

namespace {

using corvelin::test::CScriptedServer;
using ::testing::IsEmpty;

constexpr std::int64_t FIXED_DATE = 1059998587;  // 2003-08-04 12:03:07 UTC

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// What the data phase must carry of a message text (RFC 5321 §4.5.2), written out here on its
// own: every period that begins a line, the first line included, doubled once.
std::string WireForm(const std::string& text) {
    std::string wire;
    bool lineStart = true;
    for (const char c : text) {
        if (lineStart && c == '.') {
            wire += '.';
        }
        wire += c;
        lineStart = c == '\n';
    }
    return wire;
}

// The rendered pieces of a part, in the order the data phase carries them.
std::string Rendered(CMailBodyPart& part, bool (CMailBodyPart::*render)(char*&, DWORD&)) {
    char* buffer = nullptr;
    DWORD length = 0;
    EXPECT_TRUE((part.*render)(buffer, length));
    std::string text(buffer != nullptr ? buffer : "", length);
    CMailBodyPart::FreeBuffer(buffer);
    return text;
}

// A greeted connection to a scripted server; each test adds the transfer's part of the script.
class SMTPTransferTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_message.m_date = FIXED_DATE;
        m_server.Send("220 ready\r\n").Expect("HELO client.example\r\n").Send("250 hi\r\n");
    }
    void TearDown() override { m_connection.Disconnect(false); }
    void Open() {
        m_server.Start();
        ASSERT_TRUE(m_connection.Connect("127.0.0.1", 0, "", "", m_server.Port(), nullptr));
    }
    // The transcript after HELO.
    std::string Transfer() {
        std::string all = m_server.Finish();
        EXPECT_THAT(m_server.Problems(), IsEmpty());
        return all.substr(std::string("HELO client.example\r\n").size());
    }

    CMailMessage m_message;
    CScriptedServer m_server;
    CTestConnection m_connection;
};

// The whole data phase of a single-part message: envelope in list order (Bcc last), the
// header with a line-leading period doubled, the stored text with its line-leading periods
// doubled (the first line's too), and the end-of-data line after the text's own final line end.
TEST_F(SMTPTransferTest, SinglePartMessageWholeTranscript) {
    m_message.m_sender = CMailAddress("Sam", "sam@example.test");
    m_message.AddRecipients("ann@example.test; Bob <bob@example.test>", RecipientTo);
    m_message.AddRecipients("hidden@example.test", RecipientBcc);
    m_message.m_subject = "Dots";
    m_message.AddCustomHeader("X-Note: one\r\n.X-Trail: two");
    m_message.SetPlainText(".first\r\nsecond\r\n.third\r\n");
    std::string header = m_message.BuildHeader();
    ASSERT_EQ(header.find("hidden"), std::string::npos);

    m_server.Expect("MAIL FROM:<sam@example.test>\r\n").Send("250 ok\r\n");
    m_server.Expect("RCPT TO:<ann@example.test>\r\n").Send("250 ok\r\n");
    m_server.Expect("RCPT TO:<bob@example.test>\r\n").Send("250 ok\r\n");
    m_server.Expect("RCPT TO:<hidden@example.test>\r\n").Send("250 ok\r\n");
    m_server.Expect("DATA\r\n").Send("354 go on\r\n");
    m_server.ExpectData().Send("250 queued as 7\r\n");
    Open();
    EXPECT_TRUE(m_connection.SendMessage(m_message));
    EXPECT_EQ(m_connection.GetLastResponse(), "250 queued as 7");
    m_connection.Disconnect(false);

    std::string data = Replace(header, "\r\n.X-Trail", "\r\n..X-Trail") + "\r\n" +
                       "..first\r\nsecond\r\n..third\r\n" + "\r\n.\r\n";
    EXPECT_EQ(Transfer(),
              "MAIL FROM:<sam@example.test>\r\nRCPT TO:<ann@example.test>\r\n"
              "RCPT TO:<bob@example.test>\r\nRCPT TO:<hidden@example.test>\r\n"
              "DATA\r\n" +
                  data);
    EXPECT_TRUE(m_connection.LastFailure().IsOk());
}

struct RefusalCase {
    const char* name;
    std::function<void(CMailMessage&)> fill;
    std::vector<std::pair<std::string, std::string>> script;  // client line, server reply
    std::string failure;
    std::string lastResponse;
};

void PrintTo(const RefusalCase& c, std::ostream* out) {
    *out << c.name;
}

class SMTPTransferRefusalTest : public SMTPTransferTest,
                                public ::testing::WithParamInterface<RefusalCase> {};

// Any refused step ends the transfer at once with its text and last error 22.
TEST_P(SMTPTransferRefusalTest, StopsAtTheRefusedStep) {
    const RefusalCase& c = GetParam();
    c.fill(m_message);
    std::string transcript;
    for (const auto& [client, reply] : c.script) {
        if (client == "DATA") {
            m_server.ExpectData();
        } else {
            m_server.Expect(client);
            transcript += client;
        }
        m_server.Send(reply);
    }
    Open();
    WSASetLastError(0);
    EXPECT_FALSE(m_connection.SendMessage(m_message));
    EXPECT_EQ(GetLastError(), ERROR_BAD_COMMAND);
    EXPECT_EQ(m_connection.GetLastResponse(), c.lastResponse);
    EXPECT_EQ(m_connection.Failure(), c.failure);
    m_connection.Disconnect(false);
    std::string sent = Transfer();
    EXPECT_EQ(sent.substr(0, transcript.size()), transcript);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, SMTPTransferRefusalTest,
    ::testing::Values(
        RefusalCase{"Mail",
                    [](CMailMessage& m) { m.m_sender.m_address = "sam@example.test"; },
                    {{"MAIL FROM:<sam@example.test>\r\n", "550 no such sender\r\n"}},
                    "CSMTPConnection::SendMessage, An unexpected MAIL response was received",
                    "550 no such sender"},
        // An empty sender has nothing between the brackets; with no recipient DATA comes next.
        RefusalCase{"DataWithoutRecipients",
                    [](CMailMessage&) {},
                    {{"MAIL FROM:<>\r\n", "250 ok\r\n"}, {"DATA\r\n", "503 no recipients\r\n"}},
                    "CSMTPConnection::SendMessage, An unexpected DATA response was received",
                    "503 no recipients"},
        // Spaces inside a quoted local part belong to the address (RFC 5321 §4.1.2).
        RefusalCase{"QuotedLocalPartsAreSent",
                    [](CMailMessage& m) {
                        m.m_sender.m_address = "\"sam jones\"@example.test";
                        m.AddRecipient(CMailAddress("", "\"ann \\\" b\"@example.test"),
                                       RecipientCc);
                    },
                    {{"MAIL FROM:<\"sam jones\"@example.test>\r\n", "250 ok\r\n"},
                     {"RCPT TO:<\"ann \\\" b\"@example.test>\r\n", "250 ok\r\n"},
                     {"DATA\r\n", "503 no\r\n"}},
                    "CSMTPConnection::SendMessage, An unexpected DATA response was received",
                    "503 no"},
        // 251 is a success in RFC 5321, but the transfer wants 250; later recipients wait.
        RefusalCase{"RecipientForwarded",
                    [](CMailMessage& m) {
                        m.m_sender.m_address = "sam@example.test";
                        m.AddRecipients("ann@example.test; bob@example.test", RecipientTo);
                    },
                    {{"MAIL FROM:<sam@example.test>\r\n", "250 ok\r\n"},
                     {"RCPT TO:<ann@example.test>\r\n", "251 forwarded\r\n"}},
                    "CSMTPConnection::SendRCPTForRecipient, An unexpected RCPT response was "
                    "received",
                    "251 forwarded"},
        RefusalCase{"EndOfData",
                    [](CMailMessage& m) {
                        m.m_sender.m_address = "sam@example.test";
                        m.AddRecipients("ann@example.test", RecipientCc);
                        m.SetPlainText("hello");
                    },
                    {{"MAIL FROM:<sam@example.test>\r\n", "250 ok\r\n"},
                     {"RCPT TO:<ann@example.test>\r\n", "250 ok\r\n"},
                     {"DATA\r\n", "354 go on\r\n"},
                     {"DATA", "554 rejected\r\n"}},
                    "CSMTPConnection::SendMessage, An unexpected end of message response was "
                    "received",
                    "554 rejected"}),
    [](const ::testing::TestParamInfo<RefusalCase>& row) { return std::string(row.param.name); });

// The MIME tree goes depth-first: each part's header and body, its children, then its closing
// delimiter when it has children. The top-level part's header lines are the message header's.
TEST_F(SMTPTransferTest, MultipartBodyGoesDepthFirst) {
    CMailBodyPart child;
    child.SetText("child .text");
    CMailBodyPart grandchild;
    grandchild.SetText(".first grandchild");
    child.AddChild(grandchild);
    grandchild.SetText("second grandchild");
    child.AddChild(grandchild);
    m_message.m_sender.m_address = "sam@example.test";
    m_message.AddBodyPart(child);
    CMailBodyPart& top = m_message.m_body;
    CMailBodyPart& first = *top.GetChild(0);
    std::string body = Rendered(top, &CMailBodyPart::RenderBody);
    body +=
        Rendered(first, &CMailBodyPart::RenderHeader) + Rendered(first, &CMailBodyPart::RenderBody);
    for (int i = 0; i < 2; ++i) {
        body += Rendered(*first.GetChild(i), &CMailBodyPart::RenderHeader) +
                Rendered(*first.GetChild(i), &CMailBodyPart::RenderBody);
    }
    body +=
        Rendered(first, &CMailBodyPart::RenderFooter) + Rendered(top, &CMailBodyPart::RenderFooter);

    m_server.Expect("MAIL FROM:<sam@example.test>\r\n").Send("250 ok\r\n");
    m_server.Expect("DATA\r\n").Send("354 go on\r\n");
    m_server.ExpectData(WireForm(m_message.BuildHeader() + "\r\n" + body) + "\r\n.\r\n")
        .Send("250 ok\r\n");
    Open();
    EXPECT_TRUE(m_connection.SendMessage(m_message));
    m_connection.Disconnect(false);
    Transfer();
    EXPECT_TRUE(m_connection.LastFailure().IsOk());
}

// The composed text keeps its periods as set; on the wire every line that begins with one has it
// doubled exactly once: hard lines, lines that a quoted-printable soft break starts, and the
// lines of every part, whatever piece of the rendering they come in.
TEST_F(SMTPTransferTest, EveryLineLeadingPeriodIsDoubledOnceOnTheWire) {
    m_message.m_sender.m_address = "sam@example.test";
    m_message.SetPlainText(".first\r\n.\r\n..\r\n" + std::string(77, 'x') + ".soft\r\n");
    m_message.SetHTML("<p>\r\n.html</p>", "");
    const std::string composed = m_message.ComposeText();
    ASSERT_NE(composed.find("=\r\n.soft"), std::string::npos);
    ASSERT_NE(composed.find("\r\n\r\n.first\r\n.\r\n..\r\n"), std::string::npos);
    const std::string wire = WireForm(composed);
    EXPECT_NE(wire.find("=\r\n..soft"), std::string::npos);
    EXPECT_NE(wire.find("\r\n...\r\n"), std::string::npos);

    m_server.Expect("MAIL FROM:<sam@example.test>\r\n").Send("250 ok\r\n");
    m_server.Expect("DATA\r\n").Send("354 go on\r\n");
    m_server.ExpectData(wire + "\r\n.\r\n").Send("250 ok\r\n");
    Open();
    EXPECT_TRUE(m_connection.SendMessage(m_message));
    m_connection.Disconnect(false);
    Transfer();
    EXPECT_TRUE(m_connection.LastFailure().IsOk());
    EXPECT_EQ(m_message.ComposeText(), composed);
}

// Multipart mode without children: the top-level rendering alone, no closing delimiter.
TEST_F(SMTPTransferTest, MultipartModeWithoutChildrenSendsNoFooter) {
    m_message.m_sender.m_address = "sam@example.test";
    m_message.SetMultipart(true);
    ASSERT_EQ(m_message.m_body.GetChildCount(), 0);
    std::string body = Rendered(m_message.m_body, &CMailBodyPart::RenderBody);
    m_server.Expect("MAIL FROM:<sam@example.test>\r\n").Send("250 ok\r\n");
    m_server.Expect("DATA\r\n").Send("354 go on\r\n");
    m_server.ExpectData(WireForm(m_message.BuildHeader() + "\r\n" + body) + "\r\n.\r\n")
        .Send("250 ok\r\n");
    Open();
    EXPECT_TRUE(m_connection.SendMessage(m_message));
    m_connection.Disconnect(false);
    Transfer();
}

// An attachment whose file went away cannot be rendered: the transfer stops inside the data
// phase, without the end-of-data line.
TEST_F(SMTPTransferTest, UnreadableAttachmentStopsTheTransfer) {
    corvelin::test::CTempDirectory directory("unreadable-attachment");
    std::string path = directory.PathOf("gone.bin");
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("data", file);
    std::fclose(file);
    m_message.m_sender.m_address = "sam@example.test";
    m_message.SetPlainText("see attached");
    ASSERT_EQ(m_message.AddAttachments(path), 1);
    unlink(path.c_str());

    m_server.Expect("MAIL FROM:<sam@example.test>\r\n").Send("250 ok\r\n");
    m_server.Expect("DATA\r\n").Send("354 go on\r\n");
    Open();
    EXPECT_FALSE(m_connection.SendMessage(m_message));
    m_connection.Disconnect(false);
    EXPECT_EQ(Transfer().find("\r\n.\r\n"), std::string::npos);
    EXPECT_THAT(m_connection.Failure(),
                ::testing::StartsWith("CSMTPConnection::SendBodyPart, Failed in call to send "
                                      "body parts body, GetLastError returns: "));
}

// When a part cannot be rendered the server is inside the data phase, where QUIT would travel as
// message text and its reply never come: the connection closes instead, at once, and the server
// discards the unfinished message.
TEST_F(SMTPTransferTest, UnreadableAttachmentClosesWithoutQuit) {
    std::string path;
    {
        corvelin::test::CTempDirectory directory("vanished-attachment");
        path = directory.PathOf("gone.bin");
        std::ofstream(path, std::ios::binary) << "data";
        m_message.m_sender.m_address = "sam@example.test";
        m_message.SetPlainText("see attached");
        ASSERT_EQ(m_message.AddAttachments(path), 1);
    }
    m_server.Expect("MAIL FROM:<sam@example.test>\r\n").Send("250 ok\r\n");
    m_server.Expect("DATA\r\n").Send("354 go on\r\n");
    m_connection.SetTimeout(1000);
    Open();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(m_connection.SendMessage(m_message));
    EXPECT_FALSE(m_connection.Disconnect(true));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1000));
    EXPECT_FALSE(m_connection.IsConnected());
    EXPECT_THAT(m_connection.Failure(),
                ::testing::StartsWith("CSMTPConnection::SendBodyPart, Failed in call to send "
                                      "body parts body, GetLastError returns: "));
    const std::string sent = Transfer();
    EXPECT_EQ(sent.find("QUIT"), std::string::npos);
    EXPECT_EQ(sent.find("\r\n.\r\n"), std::string::npos);
}

struct EnvelopeCase {
    const char* name;
    std::function<void(CMailMessage&)> fill;
    std::string failure;
};

void PrintTo(const EnvelopeCase& c, std::ostream* out) {
    *out << c.name;
}

class SMTPEnvelopeTest : public SMTPTransferTest,
                         public ::testing::WithParamInterface<EnvelopeCase> {};

// An address that would change the envelope commands (parameters after a ">", a command of its
// own after a line break) is refused before any of the envelope goes out, even when it is the
// last recipient: the server sees no MAIL, the connection stays ready and quits cleanly.
TEST_P(SMTPEnvelopeTest, NothingReachesTheServer) {
    const EnvelopeCase& c = GetParam();
    m_message.m_sender.m_address = "sam@example.test";
    m_message.AddRecipients("ann@example.test; \"bob smith\"@example.test", RecipientTo);
    c.fill(m_message);
    m_server.Expect("QUIT\r\n").Send("221 bye\r\n");
    Open();
    WSASetLastError(0);
    EXPECT_FALSE(m_connection.SendMessage(m_message));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(WSAEINVAL));
    EXPECT_EQ(m_connection.Failure(), c.failure);
    EXPECT_TRUE(m_connection.Disconnect(true));
    EXPECT_EQ(Transfer(), "QUIT\r\n");
}

std::string RefusedText(const char* role, const std::string& address) {
    return std::string("CSMTPConnection::CheckEnvelope, The ") + role + " address \"" + address +
           "\" holds characters that an envelope address cannot carry";
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, SMTPEnvelopeTest,
    ::testing::Values(
        EnvelopeCase{"SenderWithParameters",
                     [](CMailMessage& m) {
                         m.m_sender.m_address = "sam@example.test> SIZE=1 BODY=8BITMIME";
                     },
                     RefusedText("sender", "sam@example.test> SIZE=1 BODY=8BITMIME")},
        EnvelopeCase{"SenderWithLineBreak",
                     [](CMailMessage& m) {
                         m.m_sender.m_address = "sam@example.test>\r\nRSET\r\nMAIL FROM:<x";
                     },
                     RefusedText("sender", "sam@example.test>\r\nRSET\r\nMAIL FROM:<x")},
        EnvelopeCase{"SenderWithZeroByte",
                     [](CMailMessage& m) {
                         m.m_sender.m_address = std::string("sam@example.test\0admin", 23);
                     },
                     RefusedText("sender", std::string("sam@example.test\0admin", 23))},
        EnvelopeCase{"ToWithParameters",
                     [](CMailMessage& m) {
                         m.AddRecipient(CMailAddress("", "victim@example.test> NOTIFY=SUCCESS"),
                                        RecipientTo);
                     },
                     RefusedText("recipient", "victim@example.test> NOTIFY=SUCCESS")},
        EnvelopeCase{"CcWithSpace",
                     [](CMailMessage& m) {
                         m.AddRecipient(CMailAddress("", "carl smith@example.test"), RecipientCc);
                     },
                     RefusedText("recipient", "carl smith@example.test")},
        EnvelopeCase{"LastBccWithZeroByte",
                     [](CMailMessage& m) {
                         m.AddRecipients("hidden@example.test", RecipientBcc);
                         m.AddRecipient(CMailAddress("", std::string("x@example.test\0>", 16)),
                                        RecipientBcc);
                     },
                     RefusedText("recipient", std::string("x@example.test\0>", 16))}),
    [](const ::testing::TestParamInfo<EnvelopeCase>& row) { return std::string(row.param.name); });

// A server that stops reading in the middle of the data must not hold the caller for ever: a
// send that makes no progress for the idle time-out fails like a reply that never comes.
TEST_F(SMTPTransferTest, ServerThatStopsReadingTimesOutTheSend) {
    m_message.m_sender.m_address = "sam@example.test";
    // Far more than the loopback socket buffers hold, so the sends must wait for the server.
    m_message.SetPlainText(std::string(48 << 20, 'x'));
    m_server.Expect("MAIL FROM:<sam@example.test>\r\n")
        .Send("250 ok\r\n")
        .Expect("DATA\r\n")
        .Send("354 go on\r\n")
        .Silence(3000);
    m_connection.SetTimeout(300);
    Open();
    EXPECT_FALSE(m_connection.SendMessage(m_message));
    EXPECT_EQ(m_connection.Failure(),
              "CSMTPConnection::SendMessage, Failed in call to send the message body, "
              "GetLastError returns: 10060");
    m_connection.Disconnect(false);
    m_server.Finish();
}

// A server that stops reading during a 20 MB attachment: the send that fails ends the transfer
// (no later part, no closing delimiter) and the connection closes without QUIT, whose send and
// reply could only wait out the time-out again. The server stays silent longer than the bound,
// so only the client's own time-out can end the call in time; the bound leaves room for reading
// and encoding the start of the file on a slow or sanitized build.
TEST_F(SMTPTransferTest, ServerThatStopsReadingEndsTheTransferAndTheConnection) {
    corvelin::test::CTempDirectory directory("stalled-attachment");
    std::string big(20 << 20, '\0');
    std::mt19937 random(20);
    for (char& c : big) {
        c = static_cast<char>(random());
    }
    std::ofstream(directory.PathOf("big.bin"), std::ios::binary) << big;
    std::ofstream(directory.PathOf("after.txt"), std::ios::binary) << "never sent";
    m_message.m_sender.m_address = "sam@example.test";
    m_message.SetPlainText("see attached");
    ASSERT_EQ(
        m_message.AddAttachments(directory.PathOf("big.bin") + ";" + directory.PathOf("after.txt")),
        2);
    m_server.Expect("MAIL FROM:<sam@example.test>\r\n")
        .Send("250 ok\r\n")
        .Expect("DATA\r\n")
        .Send("354 go on\r\n")
        .Silence(5000);
    m_connection.SetTimeout(1000);
    Open();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(m_connection.SendMessage(m_message));
    EXPECT_FALSE(m_connection.Disconnect(true));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(4000));
    EXPECT_EQ(m_connection.Failure(),
              "CSMTPConnection::SendBodyPart, Failed in call to send body parts body, "
              "GetLastError returns: 10060");
    const std::string sent = Transfer();
    EXPECT_EQ(sent.find("after.txt"), std::string::npos);
    EXPECT_EQ(sent.find(m_message.m_body.GetBoundary() + "--"), std::string::npos);
    EXPECT_EQ(sent.find("\r\nQUIT\r\n"), std::string::npos);
}

}  // namespace
