// PutRaw and LoadFromFile rebuild a Message from raw MIME text; the loaded message returns that
// text until it is changed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "encoding/MailDate.h"
#include "platform/CodePage.h"
#include "tests/message/ModelFixture.h"
#include "tests/mime/MimeTestText.h"
#include "tests/objects/message/MessageObject.h"
#include "tests/support/ErrorRecord.h"
#include "tests/support/ScopedTimeZone.h"
#include "tests/support/TestText.h"

namespace {

using corvelin::test::Crlf;
using corvelin::test::CScopedTimeZone;
using corvelin::test::ReadFile;

// text with every "\n" written as lineEnd.
std::string WithLineEnds(const std::string& text, const std::string& lineEnd) {
    return lineEnd == "\n" ? text : Crlf(text);
}

class MessageImportTest : public ModelTest {
protected:
    HRESULT PutRaw(const std::string& raw) { return m_message.Put(&IMessage::PutRaw, raw); }
    std::string Get(HRESULT (IMessage::*getter)(BSTR*)) { return m_message.Get(getter); }
    LONG Priority() {
        _MessagePriorityLevel level = Normal;
        EXPECT_EQ(m_message->get_PriorityLevel(&level), S_OK);
        return static_cast<LONG>(level);
    }
    DATE Date() {
        DATE date = -1;
        EXPECT_EQ(m_message->get_Date(&date), S_OK);
        return date;
    }
    LONG Count() {
        LONG count = -1;
        EXPECT_EQ(m_message->GetAttachmentCount(&count), S_OK);
        return count;
    }
    std::string Name(LONG index) {
        BSTR name = nullptr;
        EXPECT_EQ(m_message->GetAttachmentName(index, &name), S_OK);
        std::string text = corvelin::BstrToNarrow(name);
        SysFreeString(name);
        return text;
    }
    // The bytes SaveAttachment writes for attachment index.
    std::string Saved(LONG index) {
        const std::string path = m_dir + "/saved-" + std::to_string(index);
        BSTR target = corvelin::ToBstr(path);
        EXPECT_EQ(m_message->SaveAttachment(index, target), S_OK);
        SysFreeString(target);
        return ReadFile(path);
    }

    CMessageHandle m_message;
};

// Fields are found in any letter case, unfolded (a TAB becomes a space), decoded from encoded
// words and, for the address lists, parsed; the first of two "To" fields counts. Bare LF line ends
// read like CR LF ones.
TEST_F(MessageImportTest, HeaderFieldsBecomeProperties) {
    const std::string text =
        "from: =?iso-8859-1?q?Ren=E9?= <rene@x>\n"
        "Subject: two\n  lines\tand a tab\n"
        "To: ann@x, Bob <bob@x>\n"
        "To: second@x\n"
        "Cc: cy@x\n"
        "BCC: dee@x\n"
        "Reply-To: Desk <desk@x>\n"
        "\n"
        "Subject: not this one\n";
    for (const std::string lineEnd : {"\r\n", "\n"}) {
        SCOPED_TRACE(lineEnd == "\n" ? "LF" : "CRLF");
        ASSERT_EQ(PutRaw(WithLineEnds(text, lineEnd)), S_OK);
        EXPECT_EQ(Get(&IMessage::get_Sender), "\"Ren\xE9\" <rene@x>");
        EXPECT_EQ(Get(&IMessage::get_Subject), "two  lines and a tab");
        EXPECT_EQ(Get(&IMessage::get_Recipients), "ann@x;Bob <bob@x>");
        EXPECT_EQ(Get(&IMessage::get_RecipientsCC), "cy@x");
        EXPECT_EQ(Get(&IMessage::get_RecipientsBCC), "dee@x");
        EXPECT_EQ(Get(&IMessage::get_ReplyTo), "Desk <desk@x>");
        EXPECT_EQ(Get(&IMessage::get_Text), "Subject: not this one\r\n");
    }
}

// Address fields are split before their display names are decoded, so an encoded comma, "@"
// or angle bracket stays inside its name; groups give their members.
TEST_F(MessageImportTest, AddressFieldsAreSplitBeforeNamesAreDecoded) {
    ASSERT_EQ(PutRaw("From: =?us-ascii?Q?attacker=40evil.example=2C?= <victim@example.test>\r\n"
                     "To: =?iso-8859-1?Q?M=FCller=2C_Hans?= <hans@example.test>, jane@example.test"
                     "\r\nCC: undisclosed-recipients:;\r\n"
                     "BCC: team: a@example.test, b@example.test;\r\n\r\n"),
              S_OK);
    EXPECT_EQ(Get(&IMessage::get_Sender), "\"attacker@evil.example,\" <victim@example.test>");
    EXPECT_EQ(Get(&IMessage::get_ReplyTo), "\"attacker@evil.example,\" <victim@example.test>");
    EXPECT_EQ(Get(&IMessage::get_Recipients),
              "\"M\xFCller, Hans\" <hans@example.test>;jane@example.test");
    EXPECT_EQ(Get(&IMessage::get_RecipientsCC), "");
    EXPECT_EQ(Get(&IMessage::get_RecipientsBCC), "a@example.test;b@example.test");
}

// A loaded message's lists, set into a new message, give the same mailboxes there and in the
// message it composes: names with quotes, backslashes, brackets and separators in them stay
// whole.
TEST_F(MessageImportTest, LoadedRecipientsSetBackGiveTheSameMailboxes) {
    ASSERT_EQ(
        PutRaw(
            "From: \"Joe \\\"JJ\\\" Smith\" <joe@example.test>\r\n"
            "To: \"Joe \\\"JJ\\\" Smith\" <joe@example.test>, \"a\\\\b <c>\" <ab@example.test>\r\n"
            "CC: =?utf-8?Q?=22Jay=22_J=C3=BCrgen=3B_M=2E?= <jj@example.test>, "
            "\"x>y, z\" <xz@example.test>\r\n\r\n"),
        S_OK);
    const std::string to = Get(&IMessage::get_Recipients);
    const std::string cc = Get(&IMessage::get_RecipientsCC);
    const std::string sender = Get(&IMessage::get_Sender);
    EXPECT_EQ(to, "\"Joe \\\"JJ\\\" Smith\" <joe@example.test>;\"a\\\\b <c>\" <ab@example.test>");
    CMessageHandle copy;
    copy.Put(&IMessage::put_Sender, sender);
    copy.Put(&IMessage::put_Recipients, to);
    copy.Put(&IMessage::put_RecipientsCC, cc);
    EXPECT_EQ(copy.Get(&IMessage::get_Sender), sender);
    EXPECT_EQ(copy.Get(&IMessage::get_Recipients), to);
    EXPECT_EQ(copy.Get(&IMessage::get_RecipientsCC), cc);
    CMessageHandle again;
    ASSERT_EQ(again.Put(&IMessage::PutRaw, copy.Get(&IMessage::GetRaw)), S_OK);
    EXPECT_EQ(again.Get(&IMessage::get_Sender), sender);
    EXPECT_EQ(again.Get(&IMessage::get_Recipients), to);
    EXPECT_EQ(again.Get(&IMessage::get_RecipientsCC), cc);
}

TEST_F(MessageImportTest, ReplyToFallsBackToFromSenderAndReturnPath) {
    const std::pair<const char*, const char*> cases[] = {
        {"From: Ann <ann@x>\r\nSender: s@x\r\n\r\n", "Ann <ann@x>"},
        {"Sender: s@x\r\nReturn-Path: <bounce@x>\r\n\r\n", "s@x"},
        {"Return-Path: <bounce@x>\r\n\r\n", "bounce@x"},
        {"Subject: none of them\r\n\r\n", ""},
    };
    for (const auto& [raw, replyTo] : cases) {
        ASSERT_EQ(PutRaw(raw), S_OK);
        EXPECT_EQ(Get(&IMessage::get_ReplyTo), replyTo) << raw;
    }
}

// The charset is the parameter of the first Content-Type field that names one, in any letter
// case, quotes removed; a word in a body never counts. Decoding the text with it gives its
// characters.
TEST_F(MessageImportTest, CharsetOfTheFirstContentTypeThatNamesOne) {
    const std::pair<std::string, const char*> cases[] = {
        {"Content-Type: text/plain; charset=\"utf-8\"\r\n\r\ncharset=koi8-r\r\n", "utf-8"},
        {"Content-Type: text/plain;\r\n\tCHARSET=ISO-8859-2\r\n\r\nx", "ISO-8859-2"},
        {"Subject: none\r\n\r\ncharset=utf-8\r\n", ""},
        {Crlf("Content-Type: multipart/mixed; boundary=b\n\ncharset=x\n--b\n"
              "Content-Type: text/plain; Charset=windows-1251\n\nx\n--b--\n"),
         "windows-1251"},
    };
    for (const auto& [raw, charset] : cases) {
        ASSERT_EQ(PutRaw(raw), S_OK);
        EXPECT_EQ(Get(&IMessage::get_CharSet), charset) << raw;
    }

    ASSERT_EQ(PutRaw("Content-Type: text/plain; charset=utf-8\r\n\r\nGr\xC3\xBC\xC3\x9F"), S_OK);
    BSTR text = corvelin::ToBstr(Get(&IMessage::get_Text));
    BSTR charset = corvelin::ToBstr(Get(&IMessage::get_CharSet));
    BSTR decoded = nullptr;
    ASSERT_EQ(m_message->CharsetDecode(text, charset, &decoded), S_OK);
    EXPECT_EQ(std::u16string(decoded, SysStringLen(decoded)), u"Gr\u00FC\u00DF");
    SysFreeString(text);
    SysFreeString(charset);
    SysFreeString(decoded);
}

// Bytes turn into characters by the charset's code page, every one of them: a zero byte is a
// character of the result, not its end.
TEST_F(MessageImportTest, CharsetDecodeKeepsEveryCharacter) {
    struct Case {
        std::string bytes;
        const char* charset;
        std::u16string text;
    };
    const Case cases[] = {
        {"\xC3\xA9", "UTF-8", u"\u00E9"},
        {"\xCF\xF0\xE8", "Windows-1251", u"\u041F\u0440\u0438"},
        {"\xF0", "koi8-u", u"\u041F"},
        {"\xE9", "\"iso-8859-1\"", u"\uFFFD"},  // quoted: no such name, so US-ASCII
        {std::string("a\0b", 3), "utf-8", std::u16string(u"a\0b", 3)},
        {"", "utf-8", u""},
    };
    for (const Case& c : cases) {
        BSTR text = corvelin::ToBstr(c.bytes);
        BSTR charset = corvelin::ToBstr(c.charset);
        BSTR decoded = nullptr;
        ASSERT_EQ(m_message->CharsetDecode(text, charset, &decoded), S_OK) << c.charset;
        EXPECT_EQ(std::u16string(decoded, SysStringLen(decoded)), c.text) << c.charset;
        SysFreeString(text);
        SysFreeString(charset);
        SysFreeString(decoded);
    }
    EXPECT_EQ(m_message->CharsetDecode(nullptr, nullptr, nullptr), E_POINTER);
}

// A priority is set only from a field that starts with a number; without one, earlier priority
// lines go and none is added. Other custom lines stay.
TEST_F(MessageImportTest, PriorityOnlyFromAFieldThatNamesOne) {
    struct Case {
        const char* field;
        LONG level;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"X-Priority: 1 (Highest)\r\n", 1, {"X-Own: kept", "X-Priority: 1"}},
        {"x-priority: -3\r\n", -3, {"X-Own: kept", "X-Priority: -3"}},
        {"", 0, {"X-Own: kept"}},
        {"X-Priority: high\r\n", 0, {"X-Own: kept"}},
    };
    for (const Case& c : cases) {
        m_message.Object().m_customHeaders = {"X-Own: kept"};
        m_message->put_PriorityLevel(Lowest);
        ASSERT_EQ(PutRaw(std::string("Subject: p\r\n") + c.field + "\r\nbody"), S_OK);
        EXPECT_EQ(Priority(), c.level) << c.field;
        EXPECT_EQ(m_message.Object().m_customHeaders, c.lines) << c.field;
    }
}

// A readable Date field gives the date; a missing or unreadable one gives no date (0.0), which the
// header of the edited message replaces with the time of composition.
TEST_F(MessageImportTest, DateFromTheFieldOrNone) {
    for (const char* field :
         {"Date: Tue, 05 Aug 2003 12:03:07 +0000\r\n", "date: 5 Aug 2003 14:03:07 +0200\r\n"}) {
        ASSERT_EQ(PutRaw(std::string(field) + "\r\n"), S_OK);
        EXPECT_EQ(DateToTime(Date()), FIXED_DATE) << field;
    }
    for (const char* field : {"", "Date: someday\r\n", "Date: \r\n"}) {
        m_message->put_Date(40000.5);
        ASSERT_EQ(PutRaw(std::string("Subject: d\r\n") + field + "\r\n"), S_OK);
        EXPECT_EQ(Date(), 0.0) << field;
        EXPECT_EQ(m_message.Object().m_date, CMailMessage::NO_DATE) << field;
    }
    const std::int64_t before = std::time(nullptr);
    m_message.Put(&IMessage::put_Subject, "edited");
    const std::string header = Get(&IMessage::GetHeader);
    const std::size_t date = header.find("\r\nDate: ") + 8;
    const std::int64_t written =
        DateToTime(ParseMailDate(header.substr(date, header.find("\r\n", date) - date)));
    EXPECT_GE(written, before) << header;
    EXPECT_LE(written, std::time(nullptr)) << header;
}

// The date an edited message writes is the one it was read with, in the zone of that day: an
// obsolete two-digit year, a comment before the zone, a year before 1900 and a summer date read
// in winter all come back as they were meant.
TEST_F(MessageImportTest, DateIsWrittenBackAsItWasRead) {
    const struct {
        const char* zone;
        const char* field;
        const char* written;
    } cases[] = {
        {"UTC0", "Date: Thu, 26 Jun 95 10:00:00 +0000", "Date: Mon, 26 Jun 1995 10:00:00 +0000"},
        {"UTC0", "Date: Thu, 26 Jun 2003 16:21:03 (EDT) -0400",
         "Date: Thu, 26 Jun 2003 20:21:03 +0000"},
        {"UTC0", "Date: Sat, 1 Jun 1850 12:00:00 +0000", "Date: Sat, 01 Jun 1850 12:00:00 +0000"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", "Date: Sat, 26 Jul 2003 10:00:00 +0000",
         "Date: Sat, 26 Jul 2003 12:00:00 +0200"},
    };
    for (const auto& c : cases) {
        CScopedTimeZone zone(c.zone);
        ASSERT_EQ(PutRaw(std::string(c.field) + "\r\nSubject: d\r\n\r\n"), S_OK);
        m_message.Put(&IMessage::put_Subject, "edited");
        const std::string header = Get(&IMessage::GetHeader);
        EXPECT_NE(header.find(c.written), std::string::npos) << c.field << "\n" << header;
    }
}

const char* const EIGHT_BIT_TEXTS =
    "From: =?koi8-r?B?8NLJ18XU?= <ivan@example.test>\n"
    "To: =?iso-8859-1?Q?M=FCller=2C_Hans?= <hans@example.test>\n"
    "Subject: =?iso-8859-1?Q?caf=E9?= =?shift_jis?B?grGC8YLJgr+CzQ==?=\n"
    "Content-Type: multipart/alternative; boundary=b\n"
    "\n"
    "--b\n"
    "Content-Type: text/plain; charset=koi8-r\n"
    "Content-Transfer-Encoding: base64\n"
    "\n"
    "8NLJ18XU\n"
    "--b\n"
    "Content-Type: text/html; charset=iso-8859-1\n"
    "Content-Transfer-Encoding: quoted-printable\n"
    "\n"
    "<p>caf=E9</p>\n"
    "--b--\n";

// A thread whose code page is UTF-8 reads each text of a loaded message converted from its own
// charset (the encoded word's, the part's), as long as the member holds what was loaded; a 1252
// thread gets the bytes exactly, for CharsetDecode.
TEST_F(MessageImportTest, Utf8ThreadReadsTextsConvertedFromTheirCharsets) {
    const std::string raw = Crlf(EIGHT_BIT_TEXTS);
    ASSERT_EQ(corvelin::SetThreadCodePage(CP_UTF8), TRUE);
    const HRESULT put = PutRaw(raw);
    const std::string subject = Get(&IMessage::get_Subject);
    const std::string sender = Get(&IMessage::get_Sender);
    const std::string recipients = Get(&IMessage::get_Recipients);
    const std::string text = Get(&IMessage::get_Text);
    const std::string html = Get(&IMessage::get_TextHTML);
    m_message.Put(&IMessage::put_Subject, "changed \xE2\x82\xAC");
    const std::string changed = Get(&IMessage::get_Subject);
    const std::string textAfter = Get(&IMessage::get_Text);
    corvelin::SetThreadCodePage(1252);
    ASSERT_EQ(put, S_OK);
    EXPECT_EQ(subject, "caf\xC3\xA9\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF");
    EXPECT_EQ(sender, "\"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\" <ivan@example.test>");
    EXPECT_EQ(recipients, "\"M\xC3\xBCller, Hans\" <hans@example.test>");
    EXPECT_EQ(text, "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82");
    EXPECT_EQ(html, "<p>caf\xC3\xA9</p>");
    EXPECT_EQ(changed, "changed \xE2\x82\xAC");
    EXPECT_EQ(textAfter, text);

    ASSERT_EQ(PutRaw(raw), S_OK);
    EXPECT_EQ(Get(&IMessage::get_Subject), "caf\xE9\x82\xB1\x82\xF1\x82\xC9\x82\xBF\x82\xCD");
    EXPECT_EQ(Get(&IMessage::get_Text), "\xF0\xD2\xC9\xD7\xC5\xD4");
    EXPECT_EQ(Get(&IMessage::get_TextHTML), "<p>caf\xE9</p>");
}

// Raw 8-bit header bytes and names with a charset of their own read converted on a UTF-8
// thread too: UTF-8 bytes stay, other bytes are taken to be in the message's charset (a raw
// attachment name in its part's first); a 1252 thread gets every byte as it was. Written again,
// each name keeps the charset it came in.
const char* const RAW_EIGHT_BIT =
    "From: Ren\xE9 \"L\xE9on\" =?utf-8?Q?M=C3=BCller?= <rene@example.test>\n"
    "To: \xC3\x9C"
    "ber <u@example.test>\n"
    "Subject: caf\xE9 =?koi8-r?B?8NLJ18XU?=\n"
    "Content-Type: multipart/mixed; boundary=b; charset=windows-1252\n"
    "\n"
    "--b\n"
    "Content-Type: application/pdf\n"
    "Content-Disposition: attachment; filename*=iso-8859-1''r%E9sum%E9.pdf\n"
    "\n"
    "x\n"
    "--b\n"
    "Content-Type: application/pdf; name=\"=?koi8-r?B?8NLJ18XU?=.pdf\"\n"
    "\n"
    "x\n"
    "--b\n"
    "Content-Type: text/plain; charset=koi8-r\n"
    "Content-Disposition: attachment; filename=\"\xF0\xD2\xC9.txt\"\n"
    "\n"
    "x\n"
    "--b\n"
    "Content-Type: application/pdf\n"
    "Content-Disposition: attachment; filename=\"\x80 \xC3\xA9.pdf\"\n"
    "\n"
    "x\n"
    "--b--\n";

TEST_F(MessageImportTest, Utf8ThreadReadsRawHeaderBytesAndNamesConverted) {
    // A file, since the text that PutRaw takes on a UTF-8 thread cannot carry other 8-bit bytes.
    const std::string file = WriteFile("raw.eml", Crlf(RAW_EIGHT_BIT));
    const auto load = [&] { return m_message.Put(&IMessage::LoadFromFile, file); };
    const auto read = [&] {
        std::vector<std::string> texts = {Get(&IMessage::get_Sender),
                                          Get(&IMessage::get_Recipients),
                                          Get(&IMessage::get_Subject)};
        for (LONG i = 0; i < Count(); ++i) {
            texts.push_back(Name(i));
        }
        return texts;
    };
    ASSERT_EQ(corvelin::SetThreadCodePage(CP_UTF8), TRUE);
    const HRESULT put = load();
    const std::vector<std::string> utf8 = read();
    m_message.Put(&IMessage::put_Subject, "edited");
    const std::string again = m_dir + "/again.eml";
    const HRESULT saved = m_message.Put(&IMessage::SaveToFile, again);
    const HRESULT reloaded = m_message.Put(&IMessage::LoadFromFile, again);
    std::vector<std::string> names = read();
    corvelin::SetThreadCodePage(1252);
    ASSERT_EQ(put, S_OK);
    ASSERT_EQ(saved, S_OK);
    ASSERT_EQ(reloaded, S_OK);
    ASSERT_EQ(names.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(names.begin() + 3, names.end()),
              std::vector<std::string>(utf8.begin() + 3, utf8.end()));
    const std::vector<std::string> expectedUtf8 = {
        "\"Ren\xC3\xA9 L\xC3\xA9on M\xC3\xBCller\" <rene@example.test>",
        "\xC3\x9C"
        "ber <u@example.test>",
        "caf\xC3\xA9 \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82",
        "r\xC3\xA9sum\xC3\xA9.pdf",
        "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82.pdf",
        "\xD0\x9F\xD1\x80\xD0\xB8.txt",
        "\xE2\x82\xAC \xC3\x83\xC2\xA9.pdf",
    };
    EXPECT_EQ(utf8, expectedUtf8);

    ASSERT_EQ(load(), S_OK);
    const std::vector<std::string> bytes = {
        "\"Ren\xE9 L\xE9on M\xC3\xBCller\" <rene@example.test>",
        "\xC3\x9C"
        "ber <u@example.test>",
        "caf\xE9 \xF0\xD2\xC9\xD7\xC5\xD4",
        "r\xE9sum\xE9.pdf",
        "\xF0\xD2\xC9\xD7\xC5\xD4.pdf",
        "\xF0\xD2\xC9.txt",
        "\x80 \xC3\xA9.pdf",
    };
    EXPECT_EQ(read(), bytes);
}

const char* const MIXED =
    "From: a@x\n"
    "Content-Type: multipart/mixed; boundary=\"outer\"\n"
    "\n"
    "--outer\n"
    "Content-Type: multipart/alternative; boundary=inner\n"
    "\n"
    "--inner\n"
    "Content-Type: text/plain; charset=iso-8859-1\n"
    "Content-Transfer-Encoding: quoted-printable\n"
    "\n"
    "caf=E9 =\n"
    "au lait\n"
    "--inner\n"
    "Content-Type: text/html\n"
    "\n"
    "<p>caf\xE9</p>\n"
    "--inner--\n"
    "--outer\n"
    "Content-Type: text/plain; name=a.txt\n"
    "Content-Disposition: attachment; filename=\"a.txt\"\n"
    "\n"
    "first file\n"
    "--outer\n"
    "Content-Type: application/pdf; charset=us-ascii\n"
    "Content-Disposition: attachment; filename=b.pdf\n"
    "Content-Transfer-Encoding: base64\n"
    "\n"
    "JVBERi0=\n"
    "--outer\n"
    "Content-Type: image/png\n"
    "Content-Transfer-Encoding: base64\n"
    "\n"
    "iVBORw==\n"
    "--outer--\n";

// Texts come from the nested alternative part, decoded; the attachments follow in document order,
// with their types, names (given or generated), file names and charsets, a named text/plain file
// among them. A second PutRaw replaces all of them.
TEST_F(MessageImportTest, TextsAndAttachmentsOfTheBody) {
    for (const std::string lineEnd : {"\r\n", "\n"}) {
        SCOPED_TRACE(lineEnd == "\n" ? "LF" : "CRLF");
        ASSERT_EQ(PutRaw(WithLineEnds(MIXED, lineEnd)), S_OK);
        EXPECT_EQ(Get(&IMessage::get_Text), "caf\xE9 au lait");
        EXPECT_EQ(Get(&IMessage::get_TextHTML), "<p>caf\xE9</p>");
        ASSERT_EQ(Count(), 3);
        const std::vector<std::string> names = {"a.txt", "b.pdf", "Att0.png"};
        const std::vector<std::string> bytes = {"first file", "%PDF-", "\x89PNG"};
        for (LONG i = 0; i < 3; ++i) {
            EXPECT_EQ(Name(i), names[static_cast<std::size_t>(i)]);
            EXPECT_EQ(Saved(i), bytes[static_cast<std::size_t>(i)]);
        }
        const CMailBodyPart* pdf = m_message.Object().LocateAttachment(1);
        EXPECT_EQ(pdf->GetContentType(), "application/pdf");
        EXPECT_EQ(pdf->m_filePath, "b.pdf");
        EXPECT_EQ(pdf->GetCharset(), "us-ascii");
        EXPECT_EQ(m_message.Object().LocateAttachment(0)->GetContentType(), "text/plain");
    }
    ASSERT_EQ(PutRaw("Subject: plain\r\n\r\njust text"), S_OK);
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(Get(&IMessage::get_TextHTML), "");
    EXPECT_EQ(Get(&IMessage::get_Text), "just text");
}

// A single part that is no text, or that its sender meant as a file, is the message's one
// attachment with its exact bytes (no line end of it made CR LF); the Text is empty.
TEST_F(MessageImportTest, SinglePartFileIsOneAttachmentWithItsBytes) {
    const struct {
        const char* name;
        std::string raw;
        std::string file;
        std::string bytes;
    } cases[] = {
        {"base64 image",
         "Content-Type: image/png; name=scan.png\r\nContent-Transfer-Encoding: base64\r\n\r\n"
         "iVBORw0KGgoNCg==\r\n",
         "scan.png", "\x89PNG\r\n\x1A\n\r\n"},
        {"binary pdf with bare LF",
         "Content-Type: application/pdf\r\nContent-Disposition: attachment; "
         "filename=a.pdf\r\n\r\n" +
             std::string("%PDF\n\r\0"
                         "end",
                         10),
         "a.pdf",
         std::string("%PDF\n\r\0"
                     "end",
                     10)},
        {"text meant as a file",
         "Content-Type: text/plain\r\nContent-Disposition: attachment; filename=n.txt\r\n\r\n"
         "line\n",
         "n.txt", "line\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(PutRaw(c.raw), S_OK);
        EXPECT_EQ(Get(&IMessage::get_Text), "");
        ASSERT_EQ(Count(), 1);
        EXPECT_EQ(Name(0), c.file);
        EXPECT_TRUE(Saved(0) == c.bytes);
    }
}

// GetRaw, GetSize and SaveToFile give the loaded text unchanged, LF-only line ends and periods
// included, whether it came through PutRaw or from a file; GetHeader gives its header block
// without the last line end. Any change composes anew.
TEST_F(MessageImportTest, LoadedStateGivesTheRawText) {
    struct Case {
        const char* name;
        std::string lineEnd;
        bool fromFile;
    };
    const Case cases[] = {{"CRLF", "\r\n", false}, {"LF", "\n", false}, {"LF file", "\n", true}};
    const std::string path = m_dir + "/saved.eml";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string raw = WithLineEnds("Subject: raw\nFrom: a@x\n\n.one\n..two\n", c.lineEnd);
        ASSERT_EQ(c.fromFile ? m_message.Put(&IMessage::LoadFromFile, WriteFile("in.eml", raw))
                             : PutRaw(raw),
                  S_OK);
        EXPECT_EQ(Get(&IMessage::GetRaw), raw);
        EXPECT_EQ(Get(&IMessage::GetHeader), "Subject: raw" + c.lineEnd + "From: a@x");
        EXPECT_EQ(Get(&IMessage::GetOriginalHeader), "Subject: raw" + c.lineEnd + "From: a@x");
        LONG size = 0;
        EXPECT_EQ(m_message->GetSize(&size), S_OK);
        EXPECT_EQ(size, static_cast<LONG>(raw.size()));
        ASSERT_EQ(m_message.Put(&IMessage::SaveToFile, path), S_OK);
        EXPECT_EQ(ReadFile(path), raw);
        EXPECT_EQ(Get(&IMessage::get_Subject), "raw");
        EXPECT_EQ(Get(&IMessage::get_Text), ".one\r\n..two\r\n");
    }
    m_message.Put(&IMessage::put_Subject, "changed");
    EXPECT_NE(Get(&IMessage::GetRaw).find("Subject: changed\r\n"), std::string::npos);
}

// A saved file begins with the Bcc line; loading and saving it again keeps that one line.
TEST_F(MessageImportTest, SavedBlindCopiesAreWrittenOnce) {
    m_message.Put(&IMessage::put_RecipientsBCC, "ann@x; bob@x");
    m_message.Put(&IMessage::put_Subject, "bcc");
    const std::string path = m_dir + "/bcc.eml";
    ASSERT_EQ(m_message.Put(&IMessage::SaveToFile, path), S_OK);
    const std::string first = ReadFile(path);
    ASSERT_EQ(first.rfind("BCC: ann@x,bob@x\r\nFrom: ", 0), 0u);
    for (int round = 0; round < 2; ++round) {
        CMessageHandle loaded;
        ASSERT_EQ(loaded.Put(&IMessage::LoadFromFile, path), S_OK);
        EXPECT_EQ(loaded.Get(&IMessage::get_RecipientsBCC), "ann@x;bob@x");
        ASSERT_EQ(loaded.Put(&IMessage::SaveToFile, path), S_OK);
        EXPECT_EQ(ReadFile(path), first) << round;
    }
}

TEST_F(MessageImportTest, LoadFromFileThatCannotBeOpenedChangesNothing) {
    const std::string directory = m_dir + "/folder";
    ASSERT_EQ(mkdir(directory.c_str(), 0700), 0);
    m_message.Put(&IMessage::put_Subject, "kept");
    for (const std::string& path : {m_dir + "/missing.eml", directory}) {
        EXPECT_EQ(m_message.Put(&IMessage::LoadFromFile, path), DISP_E_EXCEPTION) << path;
        const corvelin::test::SErrorRecord record = corvelin::test::TakeErrorRecord();
        EXPECT_EQ(record.description,
                  "Corvelin.Message: Error in LoadFromFile while opening message file.");
        EXPECT_EQ(Get(&IMessage::get_Subject), "kept");
    }
}

// The file's bytes reach the message as they are, whatever the thread's code page could
// represent, zero bytes included: a binary part keeps them.
TEST_F(MessageImportTest, LoadFromFileTakesTheBytesAsTheyAre) {
    const std::string path =
        WriteFile("bytes.eml", std::string("Subject: caf\xE9\0!\r\n\r\nte\0xt \x81\x8D\r\n", 29) +
                                   std::string(40000, 'x'));
    ASSERT_EQ(corvelin::SetThreadCodePage(CP_UTF8), TRUE);
    const HRESULT hr = m_message.Put(&IMessage::LoadFromFile, path);
    corvelin::SetThreadCodePage(1252);
    ASSERT_EQ(hr, S_OK);
    EXPECT_EQ(m_message.Object().m_subject, std::string("caf\xE9\0!", 6));
    EXPECT_TRUE(m_message.Object().m_body.GetText() ==
                std::string("te\0xt \x81\x8D\r\n", 10) + std::string(40000, 'x'));

    const std::string bytes("\0\x01\r\n\0\xFF\0", 7);
    const std::string binary = WriteFile("binary.eml",
                                         "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
                                         "Content-Type: application/octet-stream; name=z.bin\r\n"
                                         "Content-Transfer-Encoding: binary\r\n\r\n" +
                                             bytes + "\r\n--b--\r\n");
    ASSERT_EQ(m_message.Put(&IMessage::LoadFromFile, binary), S_OK);
    ASSERT_EQ(Count(), 1);
    EXPECT_TRUE(Saved(0) == bytes);

    const std::string empty = WriteFile("empty.eml", "");
    m_message.Put(&IMessage::put_Subject, "old");
    ASSERT_EQ(m_message.Put(&IMessage::LoadFromFile, empty), S_OK);
    EXPECT_EQ(Get(&IMessage::get_Subject), "");
    EXPECT_EQ(Get(&IMessage::get_Text), "");
    EXPECT_EQ(Count(), 0);
}

}  // namespace
