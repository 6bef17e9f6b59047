// Hostile input, one row each: received messages through the Message object's PutRaw, and
// hostile servers against the SMTP, POP3 and IMAP clients over loopback. Every row must end without
// a crash or sanitizer report, hold memory within what the input brings, and give the sound result
// it names; a network row must also end within twice the time limit it configures, so that no
// server can hold the caller beyond its time-outs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "dialogue/FormatText.h"
#include "imap/IMAPClient.h"
#include "mime/MimeParser.h"
#include "objects/pop3/POP3.h"
#include "objects/smtp/SMTP.h"
#include "platform/Bstr.h"
#include "platform/LastError.h"
#include "pop3/POP3Client.h"
#include "pop3/POP3ReplyParser.h"
#include "tests/objects/message/MessageObject.h"
#include "tests/smtp/SMTPTestConnection.h"
#include "tests/support/ErrorRecord.h"
#include "tests/support/ScopedTimeZone.h"
#include "tests/support/ScriptedServer.h"

// The heap this binary's operator new hands out, counted so that a row can tell the most it
// held at once. Every C++ allocation of the component goes through it.
namespace {

std::atomic<std::size_t> g_heapInUse{0};
std::atomic<std::size_t> g_heapPeak{0};

void* CountedAllocate(std::size_t size) {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    const std::size_t inUse = g_heapInUse += malloc_usable_size(block);
    std::size_t peak = g_heapPeak.load();
    while (inUse > peak && !g_heapPeak.compare_exchange_weak(peak, inUse)) {
    }
    return block;
}

void CountedFree(void* block) noexcept {
    if (block != nullptr) {
        g_heapInUse -= malloc_usable_size(block);
        std::free(block);
    }
}

}  // namespace

void* operator new(std::size_t size) {
    return CountedAllocate(size);
}
void* operator new[](std::size_t size) {
    return CountedAllocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return CountedAllocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return CountedAllocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    CountedFree(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    CountedFree(block);
}
void operator delete(void* block) noexcept {
    CountedFree(block);
}
void operator delete[](void* block) noexcept {
    CountedFree(block);
}
void operator delete(void* block, std::size_t) noexcept {
    CountedFree(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    CountedFree(block);
}

namespace {

using corvelin::test::CScriptedServer;

// The most heap held at once, beyond what was held when it was made.
class CPeakHeap {
public:
    CPeakHeap() : m_base(g_heapInUse.load()) { g_heapPeak = m_base; }
    std::size_t Growth() const { return g_heapPeak.load() - m_base; }

private:
    std::size_t m_base;
};
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The idle time-out of the network rows: short, so that the suite stays quick.
constexpr LONG TIMEOUT_MS = 300;
constexpr milliseconds POLL_STEP{CReplyReader::POLL_STEP_MS};
// What a silent peer may cost one read: the time-out and one poll step.
constexpr milliseconds ONE_READ{TIMEOUT_MS + CReplyReader::POLL_STEP_MS};
// What a greeting trickled without end may cost in all: the bound on a whole reply, then one
// time-out for the QUIT exchange after it.
constexpr milliseconds TRICKLED_GREETING{(CReplyReader::WHOLE_REPLY_IDLE_PERIODS + 1) * TIMEOUT_MS};

// The SMTP object aimed at a loopback server, with a message it can send.
class CSMTPObject {
public:
    CSMTPObject() {
        EXPECT_EQ(CSMTP::CreateInstance(nullptr, IID_ISMTP, reinterpret_cast<void**>(&m_smtp)),
                  S_OK);
        m_message.Put(&IMessage::put_Sender, "sam@example.test");
        m_message.Put(&IMessage::put_Recipients, "ann@example.test");
    }
    ~CSMTPObject() { m_smtp->Release(); }
    CSMTPObject(const CSMTPObject&) = delete;
    CSMTPObject& operator=(const CSMTPObject&) = delete;

    HRESULT Send(int port) {
        BSTR address = corvelin::ToBstr("127.0.0.1");
        m_smtp->put_ServerAddr(address);
        SysFreeString(address);
        m_smtp->put_ServerPort(port);
        m_smtp->put_TimeoutMS(TIMEOUT_MS);
        return m_smtp->Send(m_message.Api());
    }

private:
    ISMTP* m_smtp = nullptr;
    CMessageHandle m_message;
};

// The POP3 object's Connect against a loopback server: its result and its description.
struct SPOP3Connect {
    HRESULT result = S_OK;
    std::string description;
    Clock::duration took{};
};

SPOP3Connect ConnectPOP3Object(CScriptedServer& server) {
    server.Start();
    IPOP3* pop3 = nullptr;
    EXPECT_EQ(CPOP3::CreateInstance(nullptr, IID_IPOP3, reinterpret_cast<void**>(&pop3)), S_OK);
    BSTR address = corvelin::ToBstr("127.0.0.1");
    pop3->put_ServerAddr(address);
    SysFreeString(address);
    pop3->put_ServerPort(server.Port());
    pop3->put_Timeout(TIMEOUT_MS);
    SPOP3Connect connect;
    const Clock::time_point start = Clock::now();
    connect.result = pop3->Connect();
    connect.took = Clock::now() - start;
    connect.description = corvelin::test::TakeErrorRecord().description;
    pop3->Release();
    server.Finish();
    return connect;
}

std::string Repeat(std::string_view piece, std::size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) {
        out.append(piece);
    }
    return out;
}

// What a received message gives through the object's properties.
struct SLoaded {
    HRESULT put = E_FAIL;
    std::string subject;
    std::string sender;
    std::string recipients;
    std::string text;
    std::string html;
    LONG attachments = -1;
    DATE date = -1;
    std::vector<LONG> sizes;  // of the first attachments
};

SLoaded Load(const std::string& raw) {
    CMessageHandle message;
    SLoaded loaded;
    loaded.put = message.Put(&IMessage::PutRaw, raw);
    loaded.subject = message.Get(&IMessage::get_Subject);
    loaded.sender = message.Get(&IMessage::get_Sender);
    loaded.recipients = message.Get(&IMessage::get_Recipients);
    loaded.text = message.Get(&IMessage::get_Text);
    loaded.html = message.Get(&IMessage::get_TextHTML);
    EXPECT_EQ(message->GetAttachmentCount(&loaded.attachments), S_OK);
    EXPECT_EQ(message->get_Date(&loaded.date), S_OK);
    for (LONG i = 0; i < std::min<LONG>(loaded.attachments, 3); ++i) {
        LONG size = -1;
        EXPECT_EQ(message->GetAttachmentSize(i, &size), S_OK);
        loaded.sizes.push_back(size);
    }
    return loaded;
}

std::string Message(std::string_view header, std::string_view body) {
    return std::string(header) + "\r\n\r\n" + std::string(body);
}

std::string Multipart(std::string_view boundary, std::string_view body) {
    return Message("Content-Type: multipart/mixed; boundary=\"" + std::string(boundary) + "\"",
                   body);
}

std::string Attachment(std::string_view encoding, std::string_view content) {
    return "Content-Type: application/octet-stream; name=\"a.bin\"\r\nContent-Transfer-Encoding: " +
           std::string(encoding) + "\r\n\r\n" + std::string(content);
}

// A message whose one attachment has the given encoding and content.
std::string WithAttachment(std::string_view encoding, std::string_view content) {
    return Multipart("b", "--b\r\n" + Attachment(encoding, content) + "\r\n--b--\r\n");
}

std::string DateOf(const std::string& field) {
    return Message("Date: " + field, "x");
}

// A row of the table: run does the hostile thing and checks the sound outcome; limit, for a
// network row, is the time its configured limits allow.
struct HostileCase {
    const char* name;
    std::function<void()> run;
    milliseconds limit{0};
};

void PrintTo(const HostileCase& c, std::ostream* out) {
    *out << c.name;
}

// --- Received messages -------------------------------------------------------------------

void HugeHeaderLine() {
    const std::string subject(10 << 20, 's');
    const SLoaded loaded =
        Load(Message("Subject: " + subject + "\r\nFrom: a@example.test", "body"));
    EXPECT_EQ(loaded.put, S_OK);
    EXPECT_EQ(loaded.subject, subject);
    EXPECT_EQ(loaded.sender, "a@example.test");
    EXPECT_EQ(loaded.text, "body");
}

// A header block of exactly size bytes (without the blank line's own line end).
void HeaderOfSize(std::size_t size) {
    const std::string start = "From: a@example.test\r\nSubject: ";
    const std::string subject(size - start.size(), 'h');
    const SLoaded loaded = Load(start + subject + "\r\n\r\nbody");
    EXPECT_EQ(loaded.put, S_OK);
    EXPECT_EQ(loaded.subject, subject);
    EXPECT_EQ(loaded.sender, "a@example.test");
    EXPECT_EQ(loaded.text, "body");
}

void ColonsInAddress() {
    const SLoaded loaded =
        Load(Message("To: " + std::string(100000, ':') + "<a@example.test>", "x"));
    EXPECT_EQ(loaded.put, S_OK);
    EXPECT_THAT(loaded.recipients, ::testing::HasSubstr("a@example.test"));
}

void ParenthesesInAddress() {
    const std::string comment = std::string(100000, '(') + std::string(100000, ')');
    const SLoaded loaded = Load(Message("From: " + comment + " a@example.test", "x"));
    EXPECT_EQ(loaded.put, S_OK);
    EXPECT_EQ(loaded.sender, "a@example.test");  // a comment is no part of the address
}

void EncodedWordWithoutEnd() {
    const SLoaded loaded = Load(Message("Subject: =?utf-8?Q?caf=C3=A9 and more", "x"));
    EXPECT_EQ(loaded.subject, "=?utf-8?Q?caf=C3=A9 and more");
}

void EncodedWordsEmptyOrUnknown() {
    const SLoaded loaded =
        Load(Message("Subject: [=?utf-8?Q?"
                     "?=][=?"
                     "?B?QQ==?=][=?x?X?abc?=][=?utf-8?q?=?=]",
                     "x"));
    EXPECT_EQ(loaded.subject, "[][A][=?x?X?abc?=][=]");
}

void ZeroBytesAndInvalidUtf8InHeaders() {
    using namespace std::string_literals;
    const std::string subject = "a\0b\xff\xfe\xc3("s;
    const std::string sender = "x\0y@example.test"s;
    const SLoaded loaded = Load(Message("Subject: " + subject + "\r\nFrom: " + sender, "body"));
    EXPECT_EQ(loaded.put, S_OK);
    EXPECT_EQ(loaded.subject, subject);
    EXPECT_EQ(loaded.sender, sender);
    EXPECT_EQ(loaded.text, "body");
}

void MixedBareLineEnds() {
    const SLoaded loaded =
        Load("From: a@example.test\rSubject: one\nTo: b@example.test\r\n\n\rbody\rend\n");
    EXPECT_EQ(loaded.put, S_OK);
    EXPECT_EQ(loaded.sender, "a@example.test\rSubject: one");
    EXPECT_EQ(loaded.recipients, "b@example.test");
    // The Text property holds CR LF line ends, whatever ended the lines it was read from.
    EXPECT_EQ(loaded.text, "\r\nbody\r\nend\r\n");
}

void BoundaryNeverAppears() {
    const SLoaded loaded = Load(Multipart("absent", "just text\r\n--other\r\n\r\nmore\r\n"));
    EXPECT_EQ(loaded.put, S_OK);
    EXPECT_EQ(loaded.attachments, 0);
}

void BoundaryNeverCloses() {
    const SLoaded loaded =
        Load(Multipart("b", "--b\r\n" + Attachment("7bit", "first attachment bytes") +
                                "\r\n--b\r\n" + Attachment("7bit", "second, never closed")));
    EXPECT_EQ(loaded.attachments, 2);
    EXPECT_THAT(loaded.sizes, ::testing::UnorderedElementsAre(22, 20));
}

void EmptyBoundary() {
    const SLoaded loaded =
        Load(Multipart("", "--\r\n" + Attachment("7bit", "attachment text here") + "\r\n----\r\n"));
    // An empty boundary is none (RFC 2046 §5.1.1 wants 1 to 70 characters): one part of text.
    EXPECT_EQ(loaded.put, S_OK);
    EXPECT_EQ(loaded.attachments, 0);
    EXPECT_THAT(loaded.text, ::testing::StartsWith("--\r\nContent-Type: application/octet-stream"));
}

void LongBoundary() {
    const std::string boundary(7 * 1024, 'q');
    const SLoaded loaded = Load(Multipart(boundary, "--" + boundary + "\r\n" +
                                                        Attachment("7bit", "attachment text here") +
                                                        "\r\n--" + boundary + "--\r\n"));
    EXPECT_EQ(loaded.attachments, 1);
    EXPECT_THAT(loaded.sizes, ::testing::ElementsAre(20));
}

void ChildBoundaryEqualsParent() {
    const std::string child = "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n" +
                              Attachment("7bit", "inner attachment text") + "\r\n--b--\r\n";
    const SLoaded loaded = Load(Multipart("b", "--b\r\n" + child + "\r\n--b--\r\n"));
    EXPECT_EQ(loaded.put, S_OK);
    // The parent's delimiters cut the child open: its attachment is read once, at the top.
    EXPECT_EQ(loaded.attachments, 1);
    EXPECT_THAT(loaded.sizes, ::testing::ElementsAre(21));
}

// Each level opens a part that is itself multipart, with a boundary of its own.
void DeepNesting() {
    std::string raw;
    for (int level = 0; level < 100000; ++level) {
        raw += "--b" + std::to_string(level) + "\r\nContent-Type: multipart/mixed; boundary=b" +
               std::to_string(level + 1) + "\r\n\r\n";
    }
    raw += "--b100000\r\n" + Attachment("7bit", "the innermost attachment");
    const SLoaded loaded = Load(Multipart("b0", raw));
    EXPECT_EQ(loaded.put, S_OK);
    EXPECT_EQ(loaded.attachments, 0);
}

void ManyTinyParts() {
    const std::string part = "--b\r\n" + Attachment("7bit", "x") + "\r\n";
    const SLoaded loaded = Load(Multipart("b", Repeat(part, 100000) + "--b--\r\n"));
    EXPECT_EQ(loaded.put, S_OK);
    EXPECT_EQ(loaded.attachments, corvelin::CMimeParser::MAX_PARTS);
}

void Base64Garbage() {
    const SLoaded loaded = Load(WithAttachment("base64", "QU!!JD\x80\xff RE*V?G"));
    ASSERT_EQ(loaded.attachments, 1);
    EXPECT_THAT(loaded.sizes, ::testing::ElementsAre(6));  // "ABCDEF"
}

void Base64PaddingInTheMiddle() {
    const SLoaded loaded = Load(WithAttachment("base64", "QQ==QkM=RA=="));
    ASSERT_EQ(loaded.attachments, 1);
    EXPECT_THAT(loaded.sizes, ::testing::Each(::testing::Le(9)));
}

void Base64OnlyPadding() {
    const SLoaded loaded = Load(WithAttachment("base64", "===="));
    ASSERT_EQ(loaded.attachments, 1);
    EXPECT_THAT(loaded.sizes, ::testing::ElementsAre(0));
}

void QuotedPrintableBrokenEscapes() {
    for (const char* text : {"ends with =", "half =4", "not hex =ZZ"}) {
        const SLoaded loaded = Load(Message(
            "Content-Type: text/plain\r\nContent-Transfer-Encoding: quoted-printable", text));
        EXPECT_EQ(loaded.text, text);
    }
}

// Tue, 05 Aug 2003 12:03:07 UTC as an automation date.
constexpr DATE AUGUST_5 = 37838.502164;

void DatesOutOfForm() {
    EXPECT_NEAR(Load(DateOf("Tue, 5 Aug 2003 12:03:07 +0000")).date, AUGUST_5, 1e-6);
    // RFC 5322 §3.3 allows zones up to +9959: this one is 25 hours east.
    EXPECT_NEAR(Load(DateOf("Tue, 5 Aug 2003 12:03:07 +2500")).date, AUGUST_5 - 25.0 / 24, 1e-6);
    // Without seconds, and with a zone name, a date still reads.
    EXPECT_NEAR(Load(DateOf("Tue, 5 Aug 2003 12:03 +0000")).date, AUGUST_5 - 7.0 / 86400, 1e-6);
    EXPECT_NEAR(Load(DateOf("Tue, 5 Aug 2003 12:03:07 GMT")).date, AUGUST_5, 1e-6);
    // Neither a year beyond any calendar nor white space reads.
    for (const char* field : {"Tue, 5 Aug 9999999999 12:03:07 +0000", " \t "}) {
        SCOPED_TRACE(field);
        EXPECT_EQ(Load(DateOf(field)).date, 0.0);
    }
}

// --- SMTP servers ----------------------------------------------------------------------------

// A failed greeting is followed by the QUIT exchange, whose outcome the last error and last
// response then hold; the failure kept is the greeting's.
struct SSMTPResult {
    bool connected = false;
    SDialogueOutcome failure;
};

SSMTPResult ConnectSMTP(CScriptedServer& server) {
    server.Start();
    CTestConnection connection;
    connection.SetTimeout(TIMEOUT_MS);
    SSMTPResult result;
    result.connected = connection.Connect("127.0.0.1", 0, "", "", server.Port(), nullptr);
    result.failure = connection.LastFailure();
    connection.Disconnect(false);
    server.Finish();
    return result;
}

const char* const GREETING_FAILED =
    "CSMTPConnection::Connect, An unexpected SMTP login response was received";

// The text that names the failed greeting comes last, followed by why the reply failed when
// it was not simply a reply with another code.
void ExpectGreetingFailed(const SSMTPResult& result, bool timedOut, const std::string& cause) {
    EXPECT_FALSE(result.connected);
    EXPECT_EQ(result.failure.text, GREETING_FAILED + cause);
    EXPECT_EQ(result.failure.kind == SDialogueOutcome::Kind::TimedOut, timedOut);
}

const std::string TOO_LONG = ", the reply is longer than 1048576 bytes";

// The reader holds at most MAX_REPLY_BYTES of a reply; the rest is never taken in.
void SMTPReplyWithoutLineEnd() {
    CScriptedServer server;
    server.Send("220 " + std::string(CSMTPConnection::MAX_REPLY_BYTES + 4096, 'x')).Close();
    ExpectGreetingFailed(ConnectSMTP(server), false, TOO_LONG);
}

void SMTPEndlessContinuation() {
    CScriptedServer server;
    server.Send(Repeat("220-more to come\r\n", CSMTPConnection::MAX_REPLY_BYTES / 16)).Close();
    ExpectGreetingFailed(ConnectSMTP(server), false, TOO_LONG);
}

void SMTPCodesOfWrongLength() {
    for (const char* greeting : {"25 ready\r\n", "2500 ready\r\n"}) {
        SCOPED_TRACE(greeting);
        CScriptedServer server;
        server.Send(greeting).Expect("QUIT\r\n").Send("221 bye\r\n");
        ExpectGreetingFailed(ConnectSMTP(server), false, "");
    }
}

void SMTPCloseMidReply() {
    CScriptedServer server;
    server.Send("220-first line\r\n220 half").Close();
    ExpectGreetingFailed(ConnectSMTP(server), false, ", the server closed the connection");
}

// The server accepts and then says nothing, to the greeting and to QUIT alike.
void SMTPNeverGreets() {
    CScriptedServer server;
    ExpectGreetingFailed(ConnectSMTP(server), true, ", the reply timed out");
}

// A greeting trickled a byte every third of the time-out, never ending its line: every byte
// restarts the idle clock, so only the bound on the whole reply ends the greeting; the QUIT
// exchange that follows then gets one time-out in all, however the trickle goes on. Through
// the SMTP object, whose description names the greeting and why it failed.
void SMTPTrickle() {
    CScriptedServer server;
    server.Trickle(std::string(80, 't'), TIMEOUT_MS / 3);
    server.Start();
    CSMTPObject smtp;
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(smtp.Send(server.Port()), DISP_E_EXCEPTION);
    EXPECT_LT(Clock::now() - start, TRICKLED_GREETING + 2 * POLL_STEP);
    EXPECT_EQ(corvelin::test::TakeErrorRecord().description,
              std::string("Connect / Login failed (") + GREETING_FAILED + ", the reply timed out)");
    server.Finish();
}

// --- POP3 servers ----------------------------------------------------------------------------

CScriptedServer& LoggedIn(CScriptedServer& server) {
    return server.Send("+OK ready\r\n")
        .Expect("USER ann\r\n")
        .Send("+OK\r\n")
        .Expect("PASS secret\r\n")
        .Send("+OK in\r\n");
}

// Runs act on a client logged in to server (whose script follows the login).
void WithPOP3(CScriptedServer& server, const std::function<void(CPOP3Client&)>& act) {
    server.Start();
    CPOP3Client client;
    client.SetTimeout(TIMEOUT_MS);
    ASSERT_TRUE(client.Connect("127.0.0.1", "ann", "secret", server.Port()));
    act(client);
    client.Quit();
    server.Finish();
}

// The script of a RETR 1 after the size lookup, for a message listed with size.
CScriptedServer& Retrieving(CScriptedServer& server, const std::string& size) {
    return LoggedIn(server)
        .Expect("STAT\r\n")
        .Send("+OK 1 " + size + "\r\n")
        .Expect("LIST\r\n")
        .SendMultiLine("+OK", "1 " + size)
        .Expect("RETR 1\r\n");
}

void POP3WithoutEndLine() {
    CScriptedServer server;
    Retrieving(server, "30").Send("+OK\r\nSubject: x\r\n\r\nno end line\r\n");
    WithPOP3(server, [](CPOP3Client& client) {
        std::string text = "kept";
        EXPECT_FALSE(client.Retrieve(1, text));
        EXPECT_EQ(GetLastError(), WSAETIMEDOUT);
        EXPECT_EQ(text, "kept");
    });
}

void POP3EndLineSplit() {
    CScriptedServer server;
    Retrieving(server, "6").SendChunks({"+OK\r\nline\r\n", ".", "\r", "\n"});
    WithPOP3(server, [](CPOP3Client& client) {
        std::string text;
        EXPECT_TRUE(client.Retrieve(1, text));
        EXPECT_EQ(text, "line\r\n");
    });
}

void POP3ListingAgainstStat(const char* stat, const char* listing, LONG number, bool listed) {
    CScriptedServer server;
    LoggedIn(server).Expect("STAT\r\n").Send(stat).Expect("LIST\r\n").SendMultiLine("+OK", listing);
    WithPOP3(server, [&](CPOP3Client& client) {
        DWORD size = 0;
        EXPECT_EQ(client.GetMessageSize(number, size), listed);
    });
}

void POP3HostileNumbers() {
    CScriptedServer server;
    LoggedIn(server)
        .Expect("STAT\r\n")
        .Send("+OK -5 99999999999999999999\r\n")
        .Expect("STAT\r\n")
        .Send("+OK 2 10\r\n")
        .Expect("LIST\r\n")
        .SendMultiLine("+OK", "-1 5\r\n0 6\r\n99999999999 7\r\n1 -3\r\n2 99999999999999");
    WithPOP3(server, [](CPOP3Client& client) {
        LONG count = 0;
        LONG size = 0;
        EXPECT_TRUE(client.Stat(count, size));
        // Counts and sizes are never negative.
        EXPECT_EQ(count, 0);
        EXPECT_EQ(size, INT32_MAX);
        DWORD listed = 1;
        EXPECT_TRUE(client.GetMessageSize(1, listed));
        EXPECT_EQ(listed, 0u);
        EXPECT_TRUE(client.GetMessageSize(2, listed));
        EXPECT_EQ(listed, 0xFFFFFFFFu);
        EXPECT_FALSE(client.GetMessageSize(-1, listed));
    });
}

void POP3LongUid() {
    const std::string uid(5000, 'u');
    CScriptedServer server;
    LoggedIn(server)
        .Expect("STAT\r\n")
        .Send("+OK 1 10\r\n")
        .Expect("UIDL\r\n")
        .SendMultiLine("+OK", "1 " + uid);
    WithPOP3(server, [&](CPOP3Client& client) {
        std::string got;
        EXPECT_TRUE(client.GetMessageUID(1, got));
        EXPECT_EQ(got, uid.substr(0, CPOP3ReplyParser::MAX_UID_LENGTH));
    });
}

void POP3SizeLies(const char* listed, std::size_t actual) {
    const std::string body(actual, 'm');
    CScriptedServer server;
    Retrieving(server, listed).SendMultiLine("+OK", body, 64 * 1024, 5);
    WithPOP3(server, [&](CPOP3Client& client) {
        std::string text;
        EXPECT_TRUE(client.Retrieve(1, text));
        EXPECT_EQ(text, body + "\r\n");
    });
}

void POP3LongBodyLine() {
    const std::string body = "Subject: long\r\n\r\n" + std::string(100 * 1024, 'l') + "\r\n.dotted";
    CScriptedServer server;
    Retrieving(server, std::to_string(body.size())).SendMultiLine("+OK", body);
    WithPOP3(server, [&](CPOP3Client& client) {
        std::string text;
        EXPECT_TRUE(client.Retrieve(1, text));
        EXPECT_EQ(text, body + "\r\n");
    });
}

// A message or a listing that never ends fails at its bound, holding about one copy of what
// came: for a message twice its listed size and the slack, for a listing what the STAT count
// allows. The last response is the status line and the start of the data; why it failed is
// the client's last failure.
void POP3EndlessReply(const char* command) {
    const bool listing = std::string_view(command) == "LIST";
    const std::size_t bound = listing ? CPOP3Client::ListingBound(1, CPOP3Client::LIST_LINE_BYTES)
                                      : CPOP3Client::MessageBound(64 * 1024);
    const std::string line = listing ? "1 65536\r\n" : "a line of a message that never ends\r\n";
    const std::string endless = Repeat(line, (bound + (2 << 20)) / line.size());
    CScriptedServer server;
    LoggedIn(server).Expect("STAT\r\n").Send("+OK 1 65536\r\n").Expect("LIST\r\n");
    if (!listing) {
        server.SendMultiLine("+OK", "1 65536").Expect(std::string(command) + "\r\n");
    }
    server.Send("+OK\r\n" + endless);
    WithPOP3(server, [&](CPOP3Client& client) {
        std::string text = "kept";
        DWORD size = 0;
        const CPeakHeap heap;
        const bool read = listing                              ? client.GetMessageSize(1, size)
                          : std::string_view(command) == "TOP" ? client.RetrieveTop(1, text)
                                                               : client.Retrieve(1, text);
        EXPECT_LT(heap.Growth(), 2 * bound);
        EXPECT_FALSE(read);
        EXPECT_EQ(GetLastError(), WSAEMSGSIZE);
        EXPECT_EQ(client.GetLastFailure(),
                  "the reply is longer than " + std::to_string(bound) + " bytes");
        // A listing shows the line it was in when it stopped, a message where its data began.
        const std::size_t data = bound - 5;
        const std::string shown = listing ? line.substr(0, data % line.size())
                                          : endless.substr(0, CPOP3Client::MAX_SHOWN_DATA);
        EXPECT_EQ(client.GetLastResponse(), "+OK\r\n" + shown);
        EXPECT_EQ(text, "kept");
    });
}

// A listing of more lines than STAT counted fails whole, with a failure of its own.
void POP3ListLongerThanStat() {
    CScriptedServer server;
    LoggedIn(server)
        .Expect("STAT\r\n")
        .Send("+OK 2 30\r\n")
        .Expect("LIST\r\n")
        .SendMultiLine("+OK 3 messages", "1 10\r\n2 10\r\n3 10");
    WithPOP3(server, [&](CPOP3Client& client) {
        DWORD size = 0;
        EXPECT_FALSE(client.GetMessageSize(1, size));
        EXPECT_EQ(GetLastError(), WSAEMSGSIZE);
        EXPECT_EQ(client.GetLastFailure(),
                  "the listing holds more lines than the 2 messages STAT counted");
        EXPECT_EQ(client.GetLastResponse(), "+OK 3 messages");
    });
}

// Through the POP3 object: a greeting that never comes, one trickled without end and one
// endless in a single piece. Connect ends within the greeting's bounds and one time-out for
// the QUIT after it, and the description says what came, cut, and why the greeting failed.
void POP3SilentGreeting() {
    CScriptedServer server;
    const SPOP3Connect connect = ConnectPOP3Object(server);
    EXPECT_EQ(connect.result, DISP_E_EXCEPTION);
    EXPECT_EQ(connect.description, "Connect failed! (the reply timed out)");
    EXPECT_LT(connect.took, 2 * ONE_READ);
}

void POP3TrickledGreeting() {
    CScriptedServer server;
    server.Trickle(std::string(80, 't'), TIMEOUT_MS / 3);
    const SPOP3Connect connect = ConnectPOP3Object(server);
    EXPECT_EQ(connect.result, DISP_E_EXCEPTION);
    EXPECT_THAT(connect.description,
                ::testing::MatchesRegex("Connect failed! t+ \\(the reply timed out\\)"));
    EXPECT_LT(connect.took, TRICKLED_GREETING + 2 * POLL_STEP);
}

void POP3EndlessGreeting() {
    const std::size_t sent = 100 * 1024;
    CScriptedServer server;
    server.Send(std::string(sent, 'g')).Close();
    const SPOP3Connect connect = ConnectPOP3Object(server);
    // The greeting stops at its bound; the rest is what the QUIT exchange received.
    const std::size_t rest = sent - CPOP3Client::MAX_STATUS_BYTES;
    EXPECT_EQ(connect.description,
              "Connect failed! " + std::string(MAX_SHOWN_SERVER_TEXT, 'g') + "... (" +
                  std::to_string(rest - MAX_SHOWN_SERVER_TEXT) +
                  " more bytes not shown) (the reply is longer than 65536 bytes)");
    EXPECT_LT(connect.took, 2 * ONE_READ);
}

// GetMessageCount and GetMessageSize through the object are never negative.
void POP3ObjectNumbers() {
    CScriptedServer server;
    LoggedIn(server)
        .Expect("STAT\r\n")
        .Send("+OK -5 99999999999999\r\n")
        .Expect("STAT\r\n")
        .Send("+OK 1 10\r\n")
        .Expect("LIST\r\n")
        .SendMultiLine("+OK", "1 4294967296")
        .Expect("QUIT\r\n")
        .Send("+OK\r\n");
    server.Start();
    IPOP3* pop3 = nullptr;
    ASSERT_EQ(CPOP3::CreateInstance(nullptr, IID_IPOP3, reinterpret_cast<void**>(&pop3)), S_OK);
    for (const auto& [put, text] :
         {std::pair{&IPOP3::put_ServerAddr, "127.0.0.1"}, std::pair{&IPOP3::put_Username, "ann"},
          std::pair{&IPOP3::put_Password, "secret"}}) {
        BSTR value = corvelin::ToBstr(text);
        (pop3->*put)(value);
        SysFreeString(value);
    }
    pop3->put_ServerPort(server.Port());
    pop3->put_Timeout(TIMEOUT_MS);
    EXPECT_EQ(pop3->Connect(), S_OK);
    LONG count = -1;
    EXPECT_EQ(pop3->GetMessageCount(&count), S_OK);
    EXPECT_EQ(count, 0);
    LONG size = -1;
    EXPECT_EQ(pop3->GetMessageSize(1, &size), S_OK);
    EXPECT_EQ(size, INT32_MAX);
    EXPECT_EQ(pop3->Disconnect(), S_OK);
    pop3->Release();
    server.Finish();
}

// A unique-id listing of many messages (12 MB of 200000 lines) is held about once, as the ids
// it leaves: never beside the listing it came as, nor as a string object per id.
void POP3ManyIds() {
    constexpr LONG COUNT = 200000;
    std::string listing;
    for (LONG number = 1; number <= COUNT; ++number) {
        listing += std::to_string(number) + " " +
                   std::string(48, static_cast<char>('a' + number % 26)) + std::to_string(number) +
                   "\r\n";
    }
    CScriptedServer server;
    LoggedIn(server)
        .Expect("STAT\r\n")
        .Send("+OK " + std::to_string(COUNT) + " 100\r\n")
        .Expect("UIDL\r\n")
        .SendMultiLine("+OK", listing.substr(0, listing.size() - 2));
    WithPOP3(server, [&](CPOP3Client& client) {
        std::string uid;
        const CPeakHeap heap;
        EXPECT_TRUE(client.GetMessageUID(COUNT, uid));
        // The ids (nine tenths of the listing), their index and a receive buffer.
        EXPECT_LT(heap.Growth(), listing.size() / 2 * 3);
        EXPECT_EQ(uid,
                  std::string(48, static_cast<char>('a' + COUNT % 26)) + std::to_string(COUNT));
    });
}

// --- IMAP ---------------------------------------------------------------------------------

const char* const IMAP_LOGGED_IN = "* OK [CAPABILITY IMAP4rev1 IDLE] ready\r\n";

// Connects and logs in against server's script (the greeting and LOGIN first), then runs act.
void WithIMAP(CScriptedServer& server, const std::function<void(CIMAPClient&)>& act) {
    server.Start();
    CIMAPClient client;
    client.Settings().timeoutMs = TIMEOUT_MS;
    ASSERT_TRUE(client.Connect("127.0.0.1", server.Port(), "ann", "pw")) << client.LastResponse();
    act(client);
    client.Logout();
    server.Finish();
}

CScriptedServer& IMAPFetching(CScriptedServer& server) {
    return server.Send(IMAP_LOGGED_IN)
        .Expect("A0001 LOGIN ann \"pw\"\r\n")
        .Send("A0001 OK [CAPABILITY IMAP4rev1 IDLE] in\r\n")
        .Expect("A0002 UID FETCH 7 (BODY.PEEK[])\r\n");
}

// What a fetch of UID 7 ends with against the server's answer to it.
void IMAPFetchEnds(const std::function<void(CScriptedServer&)>& answer,
                   CIMAPClient::Outcome outcome, const std::string& response = "") {
    CScriptedServer server;
    answer(IMAPFetching(server));
    WithIMAP(server, [&](CIMAPClient& client) {
        CIMAPClient::SFetched fetched;
        EXPECT_FALSE(client.Fetch(7, "BODY.PEEK[]", fetched));
        EXPECT_EQ(client.LastOutcome(), outcome);
        EXPECT_FALSE(client.IsConnected());
        EXPECT_TRUE(fetched.body.empty());
        if (!response.empty()) {
            EXPECT_EQ(client.LastResponse().substr(0, response.size()), response);
        }
    });
}

// The server announces 2^31 bytes and sends none: refused at once, nothing held or awaited.
void IMAPLiteralOf2GiB() {
    IMAPFetchEnds(
        [](CScriptedServer& s) { s.Send("* 1 FETCH (UID 7 BODY[] {2147483648}\r\n").Hold(5000); },
        CIMAPClient::Outcome::TooLong,
        "The IMAP server sent a literal of 2147483648 bytes announced, beyond the limit");
}

void IMAPUnbalancedParentheses() {
    IMAPFetchEnds([](CScriptedServer& s) { s.Send("* 1 FETCH (UID 7 FLAGS (\\Seen)\r\n"); },
                  CIMAPClient::Outcome::Malformed,
                  "The IMAP server sent a list not closed at the end of the line");
}

// A line that never ends: the line bound ends a fast one, the low-speed bound a slow one.
void IMAPEndlessLine() {
    IMAPFetchEnds(
        [](CScriptedServer& s) {
            s.Send("* 1 FETCH (UID 7 " + std::string(9 << 20, 'x')).Hold(5000);
        },
        CIMAPClient::Outcome::TooLong);
}

void IMAPTrickle() {
    IMAPFetchEnds([](CScriptedServer& s) { s.Trickle(std::string(200, 'x'), 20); },
                  CIMAPClient::Outcome::TimedOut);
}

// Unsolicited EXPUNGEs (more than there are messages, and a number 0) amid the FETCH: the count
// never wraps, and the message asked for still arrives by its UID.
void IMAPExpungeDuringFetch() {
    CScriptedServer server;
    server.Send(IMAP_LOGGED_IN)
        .Expect("A0001 LOGIN ann \"pw\"\r\n")
        .Send("A0001 OK [CAPABILITY IMAP4rev1] in\r\n")
        .Expect("A0002 SELECT INBOX\r\n")
        .Send("* 2 EXISTS\r\nA0002 OK done\r\n")
        .Expect("A0003 UID FETCH 7 (BODY.PEEK[])\r\n")
        .Send(
            "* 2 EXPUNGE\r\n* 1 FETCH (UID 7 BODY[] {2}\r\nhi)\r\n* 1 EXPUNGE\r\n"
            "* 1 EXPUNGE\r\n* 0 EXPUNGE\r\nA0003 OK done\r\n");
    WithIMAP(server, [](CIMAPClient& client) {
        ASSERT_TRUE(client.Select("INBOX", false));
        CIMAPClient::SFetched fetched;
        EXPECT_TRUE(client.Fetch(7, "BODY.PEEK[]", fetched));
        EXPECT_EQ(fetched.body, "hi");
        EXPECT_EQ(client.Exists(), 0u);
        std::uint32_t uid = 0;
        EXPECT_FALSE(client.MessageUid(1, uid));
    });
}

// RFC 3501 §7.1.5: a BYE at any point ends the connection with the server's words, whatever
// command was waiting.
void IMAPByeAtAnyPoint() {
    const struct {
        const char* where;
        std::vector<std::string> script;  // server lines, client lines start with "C:"
        std::function<bool(CIMAPClient&)> act;
    } points[] = {
        {"greeting", {"* BYE not today\r\n"}, nullptr},
        {"login", {IMAP_LOGGED_IN, "C:A0001 LOGIN ann \"pw\"\r\n", "* BYE not today\r\n"}, nullptr},
        {"select",
         {IMAP_LOGGED_IN, "C:A0001 LOGIN ann \"pw\"\r\n",
          "A0001 OK [CAPABILITY IMAP4rev1 IDLE] in\r\n", "C:A0002 SELECT INBOX\r\n",
          "* 3 EXISTS\r\n* BYE not today\r\n"},
         [](CIMAPClient& c) { return c.Select("INBOX", false); }},
        {"idle",
         {IMAP_LOGGED_IN, "C:A0001 LOGIN ann \"pw\"\r\n",
          "A0001 OK [CAPABILITY IMAP4rev1 IDLE] in\r\n", "C:A0002 IDLE\r\n",
          "+ idling\r\n* BYE not today\r\n"},
         [](CIMAPClient& c) {
             bool changed = false;
             return c.WaitForChange(5000, changed);
         }},
    };
    for (const auto& point : points) {
        SCOPED_TRACE(point.where);
        CScriptedServer server;
        for (const std::string& line : point.script) {
            if (line.starts_with("C:")) {
                server.Expect(line.substr(2));
            } else {
                server.Send(line);
            }
        }
        server.Close();
        server.Start();
        CIMAPClient client;
        client.Settings().timeoutMs = TIMEOUT_MS;
        const bool connected = client.Connect("127.0.0.1", server.Port(), "ann", "pw");
        EXPECT_EQ(connected, point.act != nullptr);
        if (connected) {
            EXPECT_FALSE(point.act(client));
        }
        EXPECT_FALSE(client.IsConnected());
        EXPECT_EQ(client.LastResponse(), "* BYE not today");
        server.Finish();
    }
}

const milliseconds NONE{0};
const milliseconds TWO_READS = 2 * ONE_READ;

const HostileCase CASES[] = {
    {"HeaderLineOf10MB", HugeHeaderLine},
    {"HeaderOf4095Bytes", [] { HeaderOfSize(4095); }},
    {"HeaderOf4096Bytes", [] { HeaderOfSize(4096); }},
    {"HeaderOf4097Bytes", [] { HeaderOfSize(4097); }},
    {"AddressWith100000Colons", ColonsInAddress},
    {"AddressWith100000Parentheses", ParenthesesInAddress},
    {"EncodedWordWithoutEnd", EncodedWordWithoutEnd},
    {"EncodedWordsEmptyOrUnknown", EncodedWordsEmptyOrUnknown},
    {"ZeroBytesAndInvalidUtf8InHeaders", ZeroBytesAndInvalidUtf8InHeaders},
    {"MixedBareCRAndLF", MixedBareLineEnds},
    {"BoundaryNeverAppears", BoundaryNeverAppears},
    {"BoundaryNeverCloses", BoundaryNeverCloses},
    {"EmptyBoundary", EmptyBoundary},
    {"BoundaryOf7KB", LongBoundary},
    {"ChildBoundaryEqualsParent", ChildBoundaryEqualsParent},
    {"NestingOf100000Levels", DeepNesting},
    {"Of100000TinyParts", ManyTinyParts},
    {"Base64Garbage", Base64Garbage},
    {"Base64PaddingInTheMiddle", Base64PaddingInTheMiddle},
    {"Base64OnlyPadding", Base64OnlyPadding},
    {"QuotedPrintableBrokenEscapes", QuotedPrintableBrokenEscapes},
    {"DatesOutOfForm", DatesOutOfForm},
    {"SMTPReplyOf1MBWithoutLineEnd", SMTPReplyWithoutLineEnd, TWO_READS},
    {"SMTPEndlessContinuationLines", SMTPEndlessContinuation, TWO_READS},
    {"SMTPCodes25And2500", SMTPCodesOfWrongLength, TWO_READS},
    {"SMTPCloseMidReply", SMTPCloseMidReply, TWO_READS},
    {"SMTPNeverGreets", SMTPNeverGreets, TWO_READS},
    {"SMTPTrickle", SMTPTrickle, TRICKLED_GREETING + ONE_READ},
    {"POP3WithoutEndLine", POP3WithoutEndLine, TWO_READS},
    {"POP3EndLineSplitAcrossReads", POP3EndLineSplit, TWO_READS},
    {"POP3ListLongerThanStat", POP3ListLongerThanStat, TWO_READS},
    {"POP3ListShorterThanStat",
     [] { POP3ListingAgainstStat("+OK 3 30\r\n", "1 10\r\n2 10", 3, false); }, TWO_READS},
    {"POP3NegativeAndHugeNumbers", POP3HostileNumbers, TWO_READS},
    {"POP3UidOf5000Characters", POP3LongUid, TWO_READS},
    {"POP3ListSizeTooSmall", [] { POP3SizeLies("10", 300 * 1024); }, TWO_READS},
    {"POP3ListSizeTooLarge", [] { POP3SizeLies("4000000000", 10); }, TWO_READS},
    {"POP3RetrLineOf100KB", POP3LongBodyLine, TWO_READS},
    {"POP3EndlessRetr", [] { POP3EndlessReply("RETR"); }, TWO_READS},
    {"POP3EndlessTop", [] { POP3EndlessReply("TOP"); }, TWO_READS},
    {"POP3EndlessList", [] { POP3EndlessReply("LIST"); }, TWO_READS},
    {"POP3SilentGreeting", POP3SilentGreeting, TWO_READS},
    {"POP3TrickledGreeting", POP3TrickledGreeting, TRICKLED_GREETING + ONE_READ},
    {"POP3EndlessGreeting", POP3EndlessGreeting, TWO_READS},
    {"POP3ObjectNumbersNeverNegative", POP3ObjectNumbers, TWO_READS},
    // A row about memory: making and sending 12 MB of ids takes seconds under the sanitizers on
    // two cores, which a bound of two reads would turn into a failure by chance.
    {"POP3UidlOf200000Ids", POP3ManyIds, NONE},
    {"IMAPLiteralOf2GiBAnnounced", IMAPLiteralOf2GiB, TWO_READS},
    {"IMAPUnbalancedParentheses", IMAPUnbalancedParentheses, TWO_READS},
    {"IMAPResponseLineWithoutEnd", IMAPEndlessLine, TWO_READS},
    {"IMAPResponseTrickledWithoutEnd", IMAPTrickle, TWO_READS},
    {"IMAPUnsolicitedExpungeDuringFetch", IMAPExpungeDuringFetch, TWO_READS},
    {"IMAPByeAtAnyPoint", IMAPByeAtAnyPoint, 4 * TWO_READS},
};

class HostileInputTest : public ::testing::TestWithParam<HostileCase> {
protected:
    corvelin::test::CScopedTimeZone m_zone{"UTC0"};
};

TEST_P(HostileInputTest, EndsSoundlyWithinItsLimits) {
    const HostileCase& row = GetParam();
    const Clock::time_point start = Clock::now();
    row.run();
    if (row.limit != NONE) {
        EXPECT_LT(Clock::now() - start, 2 * row.limit);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, HostileInputTest, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<HostileCase>& row) {
                             return row.param.name;
                         });

}  // namespace
