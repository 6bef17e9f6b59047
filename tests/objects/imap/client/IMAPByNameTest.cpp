// A client as a script drives the component: the module registered into a private registry,
// "Corvelin.IMAP" created by ProgID and called by member name against a private Dovecot IMAP
// (Debian's dovecot-imapd) over clear text, STARTTLS and port-993-style TLS, and a whole road:
// a message sent through "Corvelin.SMTP" to aiosmtpd delivering into the Maildir that Dovecot
// serves, found, retrieved, flagged and moved through IMAP.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "corvelin/corvelin.h"
#include "tests/support/ComponentRegistration.h"
#include "tests/support/DispatchClient.h"
#include "tests/support/DovecotServer.h"
#include "tests/support/PrivateRegistry.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TempDirectory.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TestText.h"

namespace {

using corvelin::test::CallByName;
using corvelin::test::CDovecotServer;
using corvelin::test::CFlagVariant;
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

// The flags handed to IDispatch::Invoke: METHOD for calls, GET for reading properties.
constexpr WORD METHOD = DISPATCH_METHOD;
constexpr WORD GET = DISPATCH_PROPERTYGET;

// A text argument that is not narrow text of the thread's code page.
struct CWideVariant : CVariant {
    // SysAllocString copies up to the terminating zero, so the pointer need not outlive the
    // constructor.
    explicit CWideVariant(const char16_t* text) {
        vt = VT_BSTR;
        bstrVal = SysAllocString(text);
    }
};

// Reads a text result without narrowing it. A failed call or a result that is no BSTR gives
// "<failed>", which then shows up in the caller's comparison; the length comes from the BSTR
// itself, not from a search for a zero.
std::u16string WideByName(IDispatch* object, const char* name, WORD flags,
                          std::vector<VARIANT*> arguments = {}) {
    CVariant result;
    if (FAILED(CallByName(object, name, flags, arguments, &result)) || result.vt != VT_BSTR) {
        return u"<failed>";
    }
    return std::u16string(result.bstrVal, SysStringLen(result.bstrVal));
}

// The messages of the INBOX (stored seen), with LF line ends as a Maildir holds them.
const std::string FIRST =
    "From: Ann Example <ann@example.test>\n"
    "To: bob@example.test\n"
    "Subject: =?UTF-8?B?R3LDvMOfZQ==?=\n"
    "Date: Thu, 26 Jun 2003 10:00:00 +0000\n"
    "\n"
    "first\n";
// Becomes UID 2. Its Cc and X-Priority lines are there for the header test, which reads them back
// as RecipientsCC and PriorityLevel.
const std::string SECOND =
    "From: carol@example.test\n"
    "To: ann@example.test\n"
    "Cc: dan@example.test\n"
    "Subject: Urgent\n"
    "X-Priority: 2 (High)\n"
    "\n"
    "Please read.\n";
// Has no Date line, and neither has SECOND, so the date searches below cannot rest on that header.
const std::string THIRD = "From: eve@example.test\nSubject: Third\n\nthird\n";

// Gives each test its own Dovecot with three messages in the INBOX and an object that is set up
// but not yet connected; the tests call Connect themselves. Tests therefore may delete, move or
// add messages without disturbing one another.
class IMAPByNameTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to come before NewIMAP, which finds the class by ProgID. The registration goes into
        // the private registry, which as a member already stands when SetUp runs.
        ASSERT_TRUE(RegisterComponent());
        // The order counts: the tests rely on FIRST, SECOND and THIRD having the UIDs 1, 2 and 3.
        for (const std::string* text : {&FIRST, &SECOND, &THIRD}) {
            m_dovecot.AddMessage(*text);
        }
        CDovecotServer::SListener listener;
        listener.service = "imap";
        ASSERT_TRUE(m_dovecot.Start(listener)) << m_dovecot.Error();
        m_imap = NewIMAP(m_dovecot.Port());
        ASSERT_NE(m_imap, nullptr);
    }
    void TearDown() override {
        if (m_imap != nullptr) {
            m_imap->Release();
        }
        // Comes after the Release, because COM can unload a module only when it has no live
        // objects left.
        CoFreeUnusedLibraries();
        m_dovecot.Stop();
    }
    // Returns an object with its properties set but no connection made, or null if it could not be
    // created; the caller releases it. The default password is the one m_dovecot is built with, so
    // a test passes another to have the login refused.
    static IDispatch* NewIMAP(int port, const std::string& password = "pop pass") {
        IDispatch* imap = CreateByProgID(u"Corvelin.IMAP");
        if (imap != nullptr) {
            PutByName(imap, "ServerAddr", "127.0.0.1");
            PutByName(imap, "ServerPort", port);
            PutByName(imap, "Username", "ann");
            PutByName(imap, "Password", password);
            PutByName(imap, "Timeout", 10000);
        }
        return imap;
    }
    // For members whose return value does not matter; failure, if given, receives the error
    // description.
    HRESULT Call(const char* name, std::vector<VARIANT*> arguments = {},
                 std::string* failure = nullptr) {
        return CallByName(m_imap, name, METHOD, arguments, nullptr, failure);
    }
    LONG Number(const char* name, std::vector<VARIANT*> arguments = {}) {
        return NumberByName(m_imap, name, METHOD, arguments);
    }
    // Returns the number of messages in the mailbox. The braces around the argument are needed:
    // with parentheses the line would declare a function named name instead of a variable.
    LONG Select(const char* mailbox) {
        CVariant name{std::string(mailbox)};
        return Number("SelectMailbox", {&name});
    }
    // Returns the number of matches; Result then gives their UIDs. The criteria go as wide text,
    // so that a word such as "grüße" does not depend on the thread's code page.
    LONG Search(const char16_t* criteria) {
        CWideVariant text(criteria);
        return Number("Search", {&text});
    }
    // The index counts from 0 within the latest search, and the value is a UID that Flags, Fetch
    // and the others accept.
    LONG Result(LONG index) {
        CVariant argument(index);
        return Number("GetSearchResult", {&argument});
    }
    // Turns a sequence number, which in IMAP counts from 1, into a UID.
    LONG Uid(LONG sequence) {
        CVariant argument(sequence);
        return Number("GetMessageUID", {&argument});
    }
    std::string Flags(LONG uid) {
        CVariant argument(uid);
        return TextByName(m_imap, "GetFlags", METHOD, {&argument});
    }
    // The flags are one text separated by spaces, such as "\Flagged $Label1"; add set to false
    // takes them away instead.
    HRESULT SetFlags(LONG uid, const char* flags, bool add) {
        CVariant id(uid);
        CVariant text{std::string(flags)};
        CFlagVariant how(add);
        return Call("SetFlags", {&id, &text, &how});
    }
    // Serves Copy and Move, which both take the UID first and the target mailbox second.
    HRESULT WithMailbox(const char* member, LONG uid, const char* mailbox) {
        CVariant id(uid);
        CVariant name{std::string(mailbox)};
        return Call(member, {&id, &name});
    }
    // Serves Retrieve and RetrieveHeader. The caller checks for null and releases the object.
    IDispatch* Fetch(const char* method, LONG uid) {
        CVariant argument(uid);
        return ObjectByName(m_imap, method, METHOD, {&argument});
    }

    // Declared first, so it is built before the other members and destroyed after them.
    CPrivateRegistry m_registry;
    CDovecotServer m_dovecot{"ann", "pop pass"};
    IDispatch* m_imap = nullptr;
};

TEST_F(IMAPByNameTest, BothProgIDsNameTheIMAPClass) {
    for (const char16_t* progId : {u"Corvelin.IMAP", u"Corvelin.IMAP.1"}) {
        // Zeroed, so that a lookup that writes nothing cannot pass the comparison below.
        CLSID clsid{};
        EXPECT_EQ(CLSIDFromProgID(progId, &clsid), S_OK);
        EXPECT_TRUE(clsid == CLSID_IMAP);
    }
}

TEST_F(IMAPByNameTest, WrongPasswordIsReportedWithTheServersReply) {
    // A second object is used, so the fixture's own stays unconnected with its right password.
    IDispatch* imap = NewIMAP(m_dovecot.Port(), "wrong");
    ASSERT_NE(imap, nullptr);
    std::string failure;
    std::string source;
    EXPECT_EQ(CallByName(imap, "Connect", METHOD, {}, nullptr, &failure, &source),
              DISP_E_EXCEPTION);
    EXPECT_EQ(failure, "Connect failed! A0001 NO [AUTHENTICATIONFAILED] Authentication failed.");
    // The source is the ProgID with its version, although the object was created by the name
    // without one.
    EXPECT_EQ(source, "Corvelin.IMAP.1");
    // The object sends a LOGOUT after a refused login; the reply kept here must still be the one
    // to LOGIN.
    EXPECT_EQ(TextByName(imap, "GetLastCommandResponse", METHOD),
              "A0001 NO [AUTHENTICATIONFAILED] Authentication failed.");
    imap->Release();
}

TEST_F(IMAPByNameTest, ListsSelectsAndSearches) {
    ASSERT_EQ(Call("Connect"), S_OK);
    EXPECT_NE(TextByName(m_imap, "Capabilities", GET).find("IDLE"), std::string::npos);
    // Sent, Trash and Archive are made at the first login (auto = create).
    const LONG count = Number("GetMailboxCount");
    std::string names;
    // Mailbox indexes count from 0. The ";" after a name makes "Sent;" match at the end of a name,
    // and the joined text is printed when a check fails.
    for (LONG i = 0; i < count; ++i) {
        CVariant index(i);
        names += TextByName(m_imap, "GetMailboxName", METHOD, {&index}) + ";";
    }
    // INBOX and the three mailboxes made at login.
    EXPECT_EQ(count, 4) << names;
    for (const char* name : {"INBOX;", "Sent;", "Trash;", "Archive;"}) {
        EXPECT_NE(names.find(name), std::string::npos) << names;
    }
    ASSERT_EQ(Select("INBOX"), 3);
    EXPECT_EQ(TextByName(m_imap, "Mailbox", GET), "INBOX");
    // IMAP allows only non-zero UIDVALIDITY values, so 0 would mean that none was taken from the
    // server.
    EXPECT_NE(NumberByName(m_imap, "UIDValidity", GET), 0);
    EXPECT_EQ(Number("GetMessageCount"), 3);
    // Nothing has been removed yet, so sequence numbers and UIDs still agree.
    EXPECT_EQ(Uid(1), 1);
    EXPECT_EQ(Uid(3), 3);
    // The column first is the UID expected at index 0. UNSEEN finds nothing because the messages
    // are stored seen. SINCE goes by the server's internal date, not the Date header, so all three
    // match 2000. The lower-case "grüße" must match the encoded subject of FIRST, since IMAP
    // searches ignore case, and OR joins the two keys after it, giving UIDs 2 and 3.
    const struct {
        const char16_t* criteria;
        LONG matches;
        LONG first;
    } searches[] = {
        {u"ALL", 3, 1},
        {u"UNSEEN", 0, 0},
        {u"FROM carol", 1, 2},
        {u"SUBJECT \"gr\u00fc\u00dfe\"", 1, 1},
        {u"OR SUBJECT Urgent SUBJECT Third", 2, 2},
        {u"SINCE 1-Jan-2000", 3, 1},
        {u"SINCE 1-Jan-2100", 0, 0},
    };
    for (const auto& s : searches) {
        EXPECT_EQ(Search(s.criteria), s.matches) << corvelin::WideToNarrow(s.criteria);
        // Without matches there is no index 0 to read.
        if (s.matches > 0) {
            EXPECT_EQ(Result(0), s.first);
        }
    }
    std::string failure;
    // Sent as it is, the CR LF would end the SEARCH command and the rest would count as a second
    // one, A9 LOGOUT. The object refuses the argument in its own words.
    CVariant broken{std::string("ALL\r\nA9 LOGOUT")};
    EXPECT_EQ(Call("Search", {&broken}, &failure), DISP_E_EXCEPTION);
    EXPECT_EQ(failure, "Search failed! an argument holds CR, LF or a zero byte");
    CVariant missing{std::string("Nope")};
    LONG none = 0;
    (void)none;
    EXPECT_EQ(CallByName(m_imap, "SelectMailbox", METHOD, {&missing}, nullptr, &failure),
              DISP_E_EXCEPTION);
    // Checks only how the text starts: the "A" begins the tag of the server's reply, whose number
    // and wording are left open. That a server reply arrives at all shows the connection outlived
    // the refused search.
    EXPECT_EQ(failure.rfind("SelectMailbox failed! A", 0), 0u) << failure;
}

// BODY.PEEK leaves \Seen alone; flags come and go; the sizes are those of the CR LF text.
TEST_F(IMAPByNameTest, FetchesAndFlagsWithoutMarkingSeen) {
    ASSERT_EQ(Call("Connect"), S_OK);
    ASSERT_EQ(Select("INBOX"), 3);
    CVariant uid(LONG{2});
    // SECOND has 118 bytes with LF ends in seven lines; a CR added to each makes 125.
    EXPECT_EQ(Number("GetMessageSize", {&uid}), static_cast<LONG>(WithCRLF(SECOND).size()));
    // rfind with position 0 looks only at the start, so this asks whether the flags begin with
    // \Seen.
    EXPECT_EQ(Flags(2).rfind("\\Seen", 0), 0u);
    // The message was stored seen, so the flag must go first; otherwise a fetch that sets it would
    // pass unnoticed.
    EXPECT_EQ(SetFlags(2, "\\Seen", false), S_OK);
    EXPECT_EQ(SetFlags(2, "\\Flagged $Label1", true), S_OK);
    EXPECT_EQ(Search(u"UNSEEN"), 1);
    IDispatch* header = Fetch("RetrieveHeader", 2);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(TextByName(header, "Subject", GET), "Urgent");
    EXPECT_EQ(TextByName(header, "RecipientsCC", GET), "dan@example.test");
    EXPECT_EQ(NumberByName(header, "PriorityLevel", GET), High);
    header->Release();
    IDispatch* message = Fetch("Retrieve", 2);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(TextByName(message, "GetRaw", METHOD), WithCRLF(SECOND));
    EXPECT_EQ(TextByName(message, "Text", GET), "Please read.\r\n");
    message->Release();
    // Read after both fetches, so either of them setting \Seen would show here.
    const std::string flags = Flags(2);
    EXPECT_EQ(flags.find("\\Seen"), std::string::npos) << flags;
    EXPECT_NE(flags.find("\\Flagged"), std::string::npos) << flags;
    EXPECT_NE(flags.find("$Label1"), std::string::npos) << flags;
    // FIRST, whose subject is an encoded word. The expected literal below is split before its last
    // letter because a hex escape takes as many hex digits as follow, and "e" is one.
    IDispatch* encoded = Fetch("RetrieveHeader", 1);
    ASSERT_NE(encoded, nullptr);
    // The decoded subject keeps the bytes of its charset, as every Message's does.
    EXPECT_EQ(TextByName(encoded, "Subject", GET),
              "Gr\xC3\xBC\xC3\x9F"
              "e");
    encoded->Release();
    std::string failure;
    // A server answers a fetch of an unknown UID with OK and no data, so the object itself has to
    // notice that nothing came and word the error.
    CVariant gone(LONG{99});
    CVariant result;
    EXPECT_EQ(CallByName(m_imap, "Retrieve", METHOD, {&gone}, &result, &failure), DISP_E_EXCEPTION);
    EXPECT_EQ(failure, "Retrieve failed! no message with UID 99");
    // A failed call must not leave an object in the result.
    EXPECT_EQ(result.vt, VT_EMPTY);
}

TEST_F(IMAPByNameTest, CopiesMovesDeletesAndExpunges) {
    ASSERT_EQ(Call("Connect"), S_OK);
    ASSERT_EQ(Select("INBOX"), 3);
    // Copy leaves the INBOX at three messages; Move takes UID 2 out, which leaves two, UIDs 1 and
    // 3.
    EXPECT_EQ(WithMailbox("Copy", 1, "Trash"), S_OK);
    EXPECT_EQ(WithMailbox("Move", 2, "Archive"), S_OK);
    EXPECT_EQ(Number("GetMessageCount"), 2);
    EXPECT_EQ(Search(u"ALL"), 2);
    // Without its argument the call is turned down for the parameter count, and no message is
    // touched.
    EXPECT_EQ(Call("Delete", {}), DISP_E_BADPARAMCOUNT);
    CVariant third(LONG{3});
    EXPECT_EQ(Call("Delete", {&third}), S_OK);
    // Delete only marks the message, which can still be asked for its flags; Expunge then removes
    // it and the count falls from 2 to 1.
    EXPECT_NE(Flags(3).find("\\Deleted"), std::string::npos);
    EXPECT_EQ(Call("Expunge"), S_OK);
    EXPECT_EQ(Number("GetMessageCount"), 1);
    // The moved message must be the one from carol, and the copy in Trash the one from ann.
    EXPECT_EQ(Select("Archive"), 1);
    EXPECT_EQ(Search(u"FROM carol"), 1);
    EXPECT_EQ(Select("Trash"), 1);
    EXPECT_EQ(Search(u"FROM ann"), 1);
    std::string failure;
    // The target does not exist, so the server refuses; the calls that follow show that the
    // connection survives it.
    EXPECT_EQ(WithMailbox("Move", 1, "Nowhere"), DISP_E_EXCEPTION);
    // A mailbox with a name beyond ASCII, made, listed and selected.
    CWideVariant name(u"Entw\u00fcrfe");
    EXPECT_EQ(Call("CreateMailbox", {&name}), S_OK);
    // Asked for again after the creation, so that the indexes below cover the new mailbox too.
    const LONG count = Number("GetMailboxCount");
    bool listed = false;
    for (LONG i = 0; i < count; ++i) {
        CVariant index(i);
        // The place of the new name in the list is not fixed, so a match at any index counts and
        // is kept through the later rounds.
        listed =
            listed || WideByName(m_imap, "GetMailboxName", METHOD, {&index}) == u"Entw\u00fcrfe";
    }
    EXPECT_TRUE(listed);
    CWideVariant again(u"Entw\u00fcrfe");
    // A new mailbox holds 0 messages; the Mailbox property then confirms that this one is
    // selected.
    EXPECT_EQ(Number("SelectMailbox", {&again}), 0);
    EXPECT_EQ(WideByName(m_imap, "Mailbox", GET), u"Entw\u00fcrfe");
}

// A composed message stored in Sent comes back byte for byte, with the flags given.
TEST_F(IMAPByNameTest, AppendedMessageComesBackByteForByte) {
    ASSERT_EQ(Call("Connect"), S_OK);
    IDispatch* message = CreateByProgID(u"Corvelin.Message");
    ASSERT_NE(message, nullptr);
    PutByName(message, "Sender", "Ann <ann@example.test>");
    PutByName(message, "Recipients", "bob@example.test");
    PutByName(message, "Subject", "Stored copy");
    // The second line starts with a period, which SMTP and POP3 double in transit. IMAP sends a
    // counted literal, so here it must stay single.
    PutByName(message, "Text", "Line one\r\n.line two\r\n");
    PutByName(message, "TextHTML", "<p>one</p>");
    CVariant mailbox{std::string("Sent")};
    // Passes the Message as an object, not as text; Append takes the mailbox, the message and the
    // flags in this order.
    CVariant argument(message);
    CVariant flags{std::string("\\Seen")};
    std::string failure;
    ASSERT_EQ(Call("Append", {&mailbox, &argument, &flags}, &failure), S_OK) << failure;
    // Sent starts out empty, so the appended message is its only one.
    ASSERT_EQ(Select("Sent"), 1);
    ASSERT_EQ(Search(u"SUBJECT \"Stored copy\""), 1);
    const LONG uid = Result(0);
    EXPECT_EQ(Flags(uid).rfind("\\Seen", 0), 0u);
    IDispatch* stored = Fetch("Retrieve", uid);
    ASSERT_NE(stored, nullptr);
    // Compares with the raw text read after the Append, so the message must also give the same
    // text again when asked a second time.
    EXPECT_EQ(TextByName(stored, "GetRaw", METHOD), TextByName(message, "GetRaw", METHOD));
    EXPECT_EQ(TextByName(stored, "TextHTML", GET), "<p>one</p>");
    stored->Release();
    message->Release();
}

// IDLE: a message delivered by SMTP while the object waits ends the wait with the new count;
// with nothing delivered the wait ends after its time with -1, and the connection goes on.
TEST_F(IMAPByNameTest, WaitForChangeSeesAMessageDeliveredBySMTP) {
    ASSERT_EQ(Call("Connect"), S_OK);
    ASSERT_EQ(Select("INBOX"), 3);
    // Nothing is delivered yet, so this wait must last its full 300 ms. Only a lower bound is
    // checked, since a busy machine may take longer.
    CVariant shortWait(LONG{300});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Number("WaitForChange", {&shortWait}), -1);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    CServerProcess smtp;
    // The SMTP server gets Dovecot's home directory, so what it accepts lands in the mailbox that
    // m_imap has selected.
    ASSERT_TRUE(smtp.Start("smtp_server.py", {m_dovecot.Home(), "--seconds", "60"}))
        << smtp.Error();
    const int port = smtp.Port();
    // Sends from a second thread, because WaitForChange blocks this one; the pause lets the wait
    // begin first. The thread makes its own Message and does not touch m_imap. It checks nothing
    // itself: if the sending fails, no fourth message arrives and the wait below does not return
    // 4.
    std::thread deliver([port] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        IDispatch* message = CreateByProgID(u"Corvelin.Message");
        if (message == nullptr) {
            return;
        }
        PutByName(message, "Sender", "sam@example.test");
        PutByName(message, "Recipients", "ann@example.test");
        PutByName(message, "Subject", "While idling");
        PutByName(message, "Text", "news");
        std::string failure;
        SendByName(message, port, failure);
        message->Release();
    });
    CVariant longWait(LONG{20000});
    const auto delivered = std::chrono::steady_clock::now();
    // The three messages from SetUp and the new one make 4. This and the next check are EXPECT,
    // not ASSERT: an early return would destroy the thread before join, which ends the whole
    // program.
    EXPECT_EQ(Number("WaitForChange", {&longWait}), 4);
    // Well below the 20 seconds allowed, which tells an announced change from a wait that merely
    // ran out.
    EXPECT_LT(std::chrono::steady_clock::now() - delivered, std::chrono::seconds(15));
    deliver.join();
    smtp.Stop();
    // An ordinary command works again on the same connection once the wait is over.
    EXPECT_EQ(Search(u"SUBJECT \"While idling\""), 1);
}

// The whole road: sent through Corvelin.SMTP into the Maildir Dovecot serves, then found by
// search, retrieved whole, flagged and moved to Archive through Corvelin.IMAP.
TEST_F(IMAPByNameTest, SentMessageIsFoundRetrievedFlaggedAndArchived) {
    CTempDirectory files("imap-road");
    // 9 bytes of heading and 4096 more, in which each of the 256 byte values comes 16 times. Zero
    // bytes, bare CR or LF and bytes above 127 all have to survive the encoding for mail.
    std::string attachment = "%PDF-1.4\n";
    for (int i = 0; i < 4096; ++i) {
        attachment += static_cast<char>(i % 256);
    }
    const std::string path = files.PathOf("report.pdf");
    // The unnamed stream closes at the end of this statement, so the file is complete before
    // AddAttachment is given its path.
    std::ofstream(path, std::ios::binary) << attachment;
    CServerProcess smtp;
    ASSERT_TRUE(smtp.Start("smtp_server.py", {m_dovecot.Home(), "--seconds", "60"}))
        << smtp.Error();
    IDispatch* message = CreateByProgID(u"Corvelin.Message");
    ASSERT_TRUE(message != nullptr);
    PutByName(message, "Sender", "Sam Sender <sam@example.test>");
    PutByName(message, "Recipients", "ann@example.test; Bob <bob@example.test>");
    PutByName(message, "Subject", "Order 4711");
    PutByName(message, "Text", "Hello,\r\n.a line with a period\r\nbye\r\n");
    PutByName(message, "TextHTML", "<p>Hello,</p>");
    CVariant file(path);
    ASSERT_EQ(CallByName(message, "AddAttachment", METHOD, {&file}, nullptr), S_OK);
    std::string failure;
    ASSERT_EQ(SendByName(message, smtp.Port(), failure), S_OK) << failure;
    smtp.Stop();

    // Connects only after the delivery, so the new message is already counted and no waiting is
    // needed.
    ASSERT_EQ(Call("Connect"), S_OK);
    ASSERT_EQ(Select("INBOX"), 4);
    // Search keys side by side must both match. The UID is then taken from the result rather than
    // assumed to be 4.
    ASSERT_EQ(Search(u"FROM sam@example.test SUBJECT \"Order 4711\""), 1);
    const LONG uid = Result(0);
    IDispatch* received = Fetch("Retrieve", uid);
    ASSERT_NE(received, nullptr);
    // The text as composed, with the line end that ended the data phase (RFC 5321 §4.1.1.4).
    const std::string composed = TextByName(message, "GetRaw", METHOD);
    EXPECT_EQ(TextByName(received, "GetRaw", METHOD), composed + "\r\n");
    for (const char* property : {"Sender", "Recipients", "Subject"}) {
        EXPECT_EQ(TextByName(received, property, GET), TextByName(message, property, GET))
            << property;
    }
    // The texts read as the sender's own text reads.
    IDispatch* reread = CreateByProgID(u"Corvelin.Message");
    // Feeds the composed raw text to a fresh Message, so that both sides of the comparison have
    // been parsed from raw text.
    ASSERT_NE(reread, nullptr);
    CVariant sent(composed);
    ASSERT_EQ(CallByName(reread, "PutRaw", METHOD, {&sent}, nullptr), S_OK);
    // The line that starts with a period must have exactly one: SMTP doubles it on sending, and
    // the receiver takes the extra one away.
    EXPECT_EQ(TextByName(received, "Text", GET), "Hello,\r\n.a line with a period\r\nbye\r\n");
    for (const char* property : {"Text", "TextHTML"}) {
        EXPECT_EQ(TextByName(received, property, GET), TextByName(reread, property, GET))
            << property;
    }
    reread->Release();
    // Attachments count from 0, so this is the report.
    CVariant zero(LONG{0});
    const std::string saved = files.PathOf("saved.pdf");
    CVariant target(saved);
    EXPECT_EQ(CallByName(received, "SaveAttachment", METHOD, {&zero, &target}, nullptr), S_OK);
    EXPECT_EQ(ReadFile(saved), attachment);
    received->Release();
    message->Release();
    // Flagged before the move, because uid is valid only in the INBOX; Archive gives the message a
    // UID of its own. The flag must travel along, which the FLAGGED search in Archive confirms.
    EXPECT_EQ(SetFlags(uid, "\\Flagged", true), S_OK);
    EXPECT_EQ(WithMailbox("Move", uid, "Archive"), S_OK);
    // Four messages less the moved one.
    EXPECT_EQ(Number("GetMessageCount"), 3);
    ASSERT_EQ(Select("Archive"), 1);
    EXPECT_EQ(Search(u"FLAGGED SUBJECT \"Order 4711\""), 1);
    EXPECT_EQ(Call("Disconnect"), S_OK);
}

// STARTTLS and TLS from the first byte, the certificate verified against the test's own
// authority; a clear-text Connect of the same object afterwards has no TLS info left.
TEST(IMAPSecureByNameTest, ReadsThroughStartTlsAndImplicitTls) {
    // This test has no fixture, so the order of these locals matters: the private registry must
    // stand before RegisterComponent writes to it, and it is destroyed last.
    CPrivateRegistry registry;
    ASSERT_TRUE(RegisterComponent());
    CTestCertificates certificates(registry.Dir());
    ASSERT_TRUE(certificates.Made());
    // A server without TLS, shared by both cases and used for the second connection in each.
    CDovecotServer clear("ann", "pop pass");
    CDovecotServer::SListener plain;
    plain.service = "imap";
    ASSERT_TRUE(clear.Start(plain)) << clear.Error();
    const struct {
        const char* name;
        const char* tls;
        LONG security;
    } cases[] = {{"STARTTLS", "stls", 1}, {"imaps", "implicit", 2}};
    // Each case runs its own server, holding one message, and its own object, so nothing carries
    // over from STARTTLS to implicit TLS.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CDovecotServer dovecot("ann", "pop pass");
        dovecot.AddMessage(SECOND);
        CDovecotServer::SListener listener;
        listener.service = "imap";
        listener.tls = c.tls;
        listener.certificate = certificates.Certificate("good");
        listener.key = certificates.Key("good");
        ASSERT_TRUE(dovecot.Start(listener)) << dovecot.Error();
        IDispatch* imap = CreateByProgID(u"Corvelin.IMAP");
        ASSERT_NE(imap, nullptr);
        PutByName(imap, "ServerAddr", "localhost");
        PutByName(imap, "Username", "ann");
        PutByName(imap, "Password", "pop pass");
        PutByName(imap, "Timeout", 10000);
        EXPECT_EQ(PutByName(imap, "Security", c.security), S_OK);
        // Read before a port is set, since a set port would hide the default. STARTTLS begins in
        // clear text on the usual 143; only TLS from the first byte moves it to 993.
        EXPECT_EQ(NumberByName(imap, "ServerPort", GET), c.security == 2 ? 993 : 143);
        PutByName(imap, "ServerPort", dovecot.Port());
        std::string failure;
        // Without the test's authority the certificate is not trusted.
        EXPECT_EQ(CallByName(imap, "Connect", METHOD, {}, nullptr, &failure), DISP_E_EXCEPTION);
        // Looks for a part of the text that names the failed step and the server, leaving the TLS
        // library's own wording open.
        EXPECT_NE(failure.find("TLS handshake with the IMAP server localhost"), std::string::npos)
            << failure;
        // The same object goes on with the authority added, so a failed handshake must leave it
        // able to connect again.
        PutByName(imap, "CAFile", certificates.CAFile());
        ASSERT_EQ(CallByName(imap, "Connect", METHOD, {}, nullptr, &failure), S_OK) << failure;
        // The prefix leaves the minor version to what both sides agree on.
        EXPECT_EQ(TextByName(imap, "TLSInfo", GET).rfind("TLSv1.", 0), 0u);
        CVariant inbox{std::string("INBOX")};
        EXPECT_EQ(NumberByName(imap, "SelectMailbox", METHOD, {&inbox}), 1);
        CVariant uid(LONG{1});
        CVariant result;
        ASSERT_EQ(CallByName(imap, "Retrieve", METHOD, {&uid}, &result), S_OK);
        // An ASSERT, since the next line uses pdispVal, which is valid only for VT_DISPATCH.
        ASSERT_EQ(result.vt, VT_DISPATCH);
        EXPECT_EQ(TextByName(result.pdispVal, "Subject", GET), "Urgent");
        // The same object, reused over clear text, shows no TLS info of the last connection.
        PutByName(imap, "Security", 0);
        // The port has to be set anew as well: the one put earlier stays in force when Security
        // changes. No Disconnect comes between, so Connect itself must cope with the TLS
        // connection made before.
        PutByName(imap, "ServerAddr", "127.0.0.1");
        PutByName(imap, "ServerPort", clear.Port());
        ASSERT_EQ(CallByName(imap, "Connect", METHOD, {}, nullptr, &failure), S_OK) << failure;
        EXPECT_EQ(TextByName(imap, "TLSInfo", GET), "");
        imap->Release();
        dovecot.Stop();
    }
}

}  // namespace
