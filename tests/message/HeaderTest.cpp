#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "encoding/EncodedWordDecoder.h"
#include "encoding/MailDate.h"
#include "message/HeaderDate.h"
#include "message/MailMessage.h"
#include "tests/message/ModelFixture.h"

namespace {

class HeaderTest : public ModelTest {
protected:
    // A fixed moment lets the tests compare the Date line with literal text.
    HeaderTest() { m_message.m_date = FIXED_DATE; }
    CMailMessage m_message;
};

// From, To and Subject are written even when empty, while Cc and Reply-To are left out.
TEST_F(HeaderTest, NewMessageWritesTheFixedLines) {
    EXPECT_EQ(m_message.BuildHeader(),
              "From: \r\n"
              "To: \r\n"
              "Subject: \r\n"
              "Date: Tue, 05 Aug 2003 12:03:07 +0000\r\n"
              "X-Mailer: Corvelin (CSMTPConnection v2.25)\r\n"
              "Content-Type: text/plain;\r\n"
              "\tcharset=iso-8859-1\r\n");
}

// The semicolon between recipients comes out as a comma, and the Bcc address appears nowhere.
// Reply-To follows the content lines, and custom lines come last in the order they were added.
TEST_F(HeaderTest, AllFieldsInTheirOrderWithoutBcc) {
    m_message.m_sender = CMailAddress("\"Ann\"", "ann@x");
    m_message.AddRecipients("to1; To Two <to2>", RecipientTo);
    m_message.AddRecipients("cc1", RecipientCc);
    m_message.AddRecipients("secret", RecipientBcc);
    m_message.m_subject = "Report";
    m_message.m_replyTo = CMailAddress("", "desk");
    m_message.AddCustomHeader("X-Priority: 1");
    // One call may bring several header lines: the CR LF between them is kept without a folding
    // space, so X-Three stays a field of its own.
    m_message.AddCustomHeader("X-Two: a\r\nX-Three: b");
    EXPECT_EQ(m_message.BuildHeader(),
              "From: \"Ann\" <ann@x>\r\n"
              "To: to1,To Two <to2>\r\n"
              "Cc: cc1\r\n"
              "Subject: Report\r\n"
              "Date: Tue, 05 Aug 2003 12:03:07 +0000\r\n"
              "X-Mailer: Corvelin (CSMTPConnection v2.25)\r\n"
              "Content-Type: text/plain;\r\n"
              "\tcharset=iso-8859-1\r\n"
              "Reply-To: desk\r\n"
              "X-Priority: 1\r\n"
              "X-Two: a\r\nX-Three: b\r\n");
}

TEST_F(HeaderTest, EightBitValuesBecomeEncodedWordsInTheMessageCharset) {
    m_message.m_sender = CMailAddress("\"Ren\xE9\"", "r@x");
    m_message.m_subject = "caf\xE9 ok";
    m_message.m_body.m_charset = "iso-8859-15";
    const std::string header = m_message.BuildHeader();
    EXPECT_NE(header.find("From: =?iso-8859-15?q?Ren=E9?= <r@x>\r\n"), std::string::npos);
    EXPECT_NE(header.find("Subject: =?iso-8859-15?q?caf=E9_ok?=\r\n"), std::string::npos);
}

// A message read from one that named no charset has none: its Content-Type names none rather
// than "charset=" without a value, and its 8-bit words say "unknown-8bit" (RFC 1428), where
// "=??q?" would be no encoded word. The text part of a multipart message does the same.
TEST_F(HeaderTest, NoCharsetIsNamedAsNoneNotAsAnEmptyOne) {
    m_message.m_subject = "caf\xE9";
    m_message.m_body.m_charset.clear();
    std::string header = m_message.BuildHeader();
    EXPECT_NE(header.find("Subject: =?unknown-8bit?q?caf=E9?=\r\n"), std::string::npos) << header;
    EXPECT_TRUE(header.ends_with("Content-Type: text/plain\r\n")) << header;
    m_message.SetPlainText("body");
    m_message.SetHTML("<p>body</p>", "");
    for (CMailBodyPart* part : {m_message.m_body.GetChild(0), m_message.m_body.GetChild(1)}) {
        ASSERT_NE(part, nullptr);
        part->m_charset.clear();
    }
    const std::string text = m_message.ComposeText();
    EXPECT_NE(text.find("Content-Type: text/plain\r\nContent-Transfer-Encoding"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("charset=\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("charset=;"), std::string::npos) << text;
}

// RFC 2047 §5(3): only a display name is encoded, each address of a list on its own, in the
// narrower alphabet of a phrase; the address is never inside a word.
TEST_F(HeaderTest, OnlyDisplayNamesAreEncoded) {
    struct Case {
        const char* name;
        std::vector<CMailAddress> list;
        const char* line;
    };
    const Case cases[] = {
        {"QuotesAroundTheNameGo",
         {{"\"J\xC3\xBCrgen M\xC3\xBCller\"", "juergen@example.test"}},
         "To: =?utf-8?q?J=C3=BCrgen_M=C3=BCller?= <juergen@example.test>\r\n"},
        {"EachAddressOnItsOwn",
         {{"\xC3\x89ve", "eve@x"}, {"Ann", "ann@x"}, {"", "bare@x"}, {"\xC3\xA9", "e@x"}},
         "To: =?utf-8?q?=C3=89ve?= <eve@x>,Ann <ann@x>,bare@x,=?utf-8?q?=C3=A9?= <e@x>\r\n"},
        {"PhraseSpecialsAreEncoded",
         {{"\"M\xC3\xBCller, H. \\\"Hans\\\" (x)\"", "h@x"}},
         "To: =?utf-8?q?M=C3=BCller=2C_H=2E_=22Hans=22_=28x=29?= <h@x>\r\n"},
        {"EightBitAddressStaysLiteral",
         {{"J\xC3\xB6rg",
           "j\xC3\xB6rg@b\xC3\xBC"
           "cher.example"}},
         "To: =?utf-8?q?J=C3=B6rg?= <j\xC3\xB6rg@b\xC3\xBC"
         "cher.example>\r\n"},
        {"AsciiNameAsBefore", {{"\"Smith, John\"", "js@x"}}, "To: \"Smith, John\" <js@x>\r\n"},
    };
    m_message.m_body.m_charset = "utf-8";
    for (const Case& c : cases) {
        m_message.m_to = c.list;
        const std::string header = m_message.BuildHeader();
        EXPECT_NE(header.find(c.line), std::string::npos) << c.name << "\n" << header;
    }
    // Reply-To, kept as given, is read as a list where it has 8-bit names.
    m_message.m_replyTo = CMailAddress("", "\"R\xC3\xA9mi\" <r@x>, desk@x");
    EXPECT_NE(m_message.BuildHeader().find("\r\nReply-To: =?utf-8?q?R=C3=A9mi?= <r@x>,desk@x\r\n"),
              std::string::npos);
}

// A long name becomes several words, each within 75 characters and holding whole characters of
// the charset, and the field folds between them within 78 columns.
TEST_F(HeaderTest, LongNamesSplitBetweenCharacters) {
    struct Case {
        const char* charset;
        std::string character;  // one character, repeated to make the name
    };
    const Case cases[] = {
        {"utf-8", "\xE7\x8E\x8B"},        // a CJK ideograph, three bytes
        {"utf-8", "\xF0\x9F\x98\x80"},    // an emoji, four bytes
        {"shift_jis", "\x95\x5C"},        // a kanji whose second byte is "\"
        {"gb18030", "\x81\x30\x81\x30"},  // a four-byte character
        {"iso-8859-7", "\xE1"},           // Greek, one byte
    };
    for (const Case& c : cases) {
        std::string name;
        for (int i = 0; i < 40; ++i) {
            name += c.character;
        }
        m_message.m_body.m_charset = c.charset;
        m_message.m_sender = CMailAddress(name, "long@example.test");
        const std::string header = m_message.BuildHeader();
        const std::string field = header.substr(0, header.find("\r\nTo: "));
        std::string joined;
        std::size_t words = 0;
        for (std::size_t start = 6; start < field.size();) {
            const std::size_t end = std::min(field.find_first_of(" \r", start), field.size());
            const std::string word = field.substr(start, end - start);
            start = field.find_first_not_of(" \r\n", end);
            if (word.starts_with("<")) {
                EXPECT_EQ(word, "<long@example.test>") << c.charset;
                break;
            }
            ASSERT_LE(word.size(), 75u) << c.charset << " " << word;
            std::string decoded = word;
            corvelin::DecodeEncodedWords(decoded);
            ASSERT_EQ(decoded.size() % c.character.size(), 0u) << c.charset << " " << word;
            joined += decoded;
            ++words;
        }
        EXPECT_GT(words, 1u) << c.charset;
        EXPECT_EQ(joined, name) << c.charset;
        for (std::size_t start = 0; start < field.size();) {
            const std::size_t end = std::min(field.find("\r\n", start), field.size());
            EXPECT_LE(end - start, 78u) << c.charset << " " << field.substr(start, end - start);
            start = end + 2;
        }
    }
}

// A line break inside a value must never start a header field of its own.
TEST_F(HeaderTest, LineBreaksInValuesAreFolded) {
    // The values cover CR LF, a lone LF and a lone CR; each break becomes CR LF plus a space. Two
    // LFs in a row give two folds, hence the line in Reply-To that holds just a space.
    m_message.m_subject = "Hi\r\nBcc: victim@x";
    m_message.m_sender = CMailAddress("Eve\nBcc: a", "e@x");
    m_message.AddRecipient(CMailAddress("", "to\rCc: b"), RecipientTo);
    m_message.m_replyTo = CMailAddress("", "r\n\nX: y");
    m_message.m_body.m_charset = "x\r\nX-Evil: 1";
    m_message.AddCustomHeader("X-Own: ok");
    const std::string header = m_message.BuildHeader();
    EXPECT_NE(header.find("Subject: Hi\r\n Bcc: victim@x\r\n"), std::string::npos);
    EXPECT_NE(header.find("From: Eve\r\n Bcc: a <e@x>\r\n"), std::string::npos);
    EXPECT_NE(header.find("To: to\r\n Cc: b\r\n"), std::string::npos);
    EXPECT_NE(header.find("Reply-To: r\r\n \r\n X: y\r\n"), std::string::npos);
    EXPECT_NE(header.find("charset=x\r\n X-Evil: 1\r\n"), std::string::npos);
    // Every line but the custom one starts with a field name or folding white space.
    for (const char* injected : {"\r\nBcc:", "\r\nCc:", "\r\nX:", "\r\nX-Evil:"}) {
        EXPECT_EQ(header.find(injected), std::string::npos) << injected;
    }
    EXPECT_NE(header.find("\r\nX-Own: ok\r\n"), std::string::npos);
}

// A custom line keeps its CR LF line breaks (whole lines of its own); a lone CR or LF is folded
// as in every other value, so that no bare CR or LF reaches the wire and every line start is
// one that dot-stuffing sees: a lone period after a bare CR could otherwise end the data on a
// server that takes a bare CR for a line end.
TEST_F(HeaderTest, CustomLinesKeepTheirCrLfAndFoldLoneLineBreaks) {
    const struct {
        const char* line;
        const char* written;
    } cases[] = {
        {"X-Test: a\r.\r\nb", "X-Test: a\r\n .\r\nb\r\n"},
        {"X-Test: a\n.\nb", "X-Test: a\r\n .\r\n b\r\n"},
        {"X-Test: a\n\rb", "X-Test: a\r\n \r\n b\r\n"},
        {"X-Two: a\r\nX-Three: b", "X-Two: a\r\nX-Three: b\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        CMailMessage message;
        message.AddCustomHeader(c.line);
        const std::string header = message.BuildHeader();
        EXPECT_NE(header.find(std::string("\r\n") + c.written), std::string::npos);
        for (std::size_t i = 0; i < header.size(); ++i) {
            if (header[i] == '\r') {
                ASSERT_EQ(header[i + 1], '\n') << "bare CR at " << i;
            } else if (header[i] == '\n') {
                ASSERT_TRUE(i > 0 && header[i - 1] == '\r') << "bare LF at " << i;
            }
        }
        EXPECT_EQ(header.find("\n."), std::string::npos);
    }
}

// The zone written is the offset in force at the message's date, whatever the season of today.
TEST_F(HeaderTest, DateUsesLocalTimeAndTheZoneOffsetOfThatDate) {
    struct Case {
        const char* zone;
        std::int64_t time;
        const char* date;
    };
    constexpr const char* BERLIN = "CET-1CEST,M3.5.0,M10.5.0/3";
    const Case cases[] = {
        {"IST-5:30", FIXED_DATE, "Date: Tue, 05 Aug 2003 17:33:07 +0530\r\n"},
        {"NST3:30", FIXED_DATE, "Date: Tue, 05 Aug 2003 08:33:07 -0330\r\n"},
        {"XYZ+10", FIXED_DATE, "Date: Tue, 05 Aug 2003 02:03:07 -1000\r\n"},
        {BERLIN, FIXED_DATE, "Date: Tue, 05 Aug 2003 14:03:07 +0200\r\n"},
        {BERLIN, 1072429200, "Date: Fri, 26 Dec 2003 10:00:00 +0100\r\n"},
        {"UTC0", -3786825600, "Date: Tue, 01 Jan 1850 00:00:00 +0000\r\n"},
        // Local mean time, -03:06:28: the time at the nearest whole minute, so that the text
        // still names the moment.
        {"America/Sao_Paulo", -3786825600, "Date: Mon, 31 Dec 1849 20:54:00 -0306\r\n"},
        // Four digits of year: three would read as a year from 1900 on.
        {"UTC0", -30641760000, "Date: Tue, 01 Jan 0999 00:00:00 +0000\r\n"},
    };
    for (const Case& c : cases) {
        CScopedTimeZone zone(c.zone);
        m_message.m_date = c.time;
        EXPECT_NE(m_message.BuildHeader().find(c.date), std::string::npos) << c.zone;
    }
}

TEST_F(HeaderTest, DateBeyondLocalTimeLeavesTheOffsetAlone) {
    // The year of this time does not fit the int in struct tm, so no local date can be formed and
    // the offset stands alone.
    m_message.m_date = INT64_MAX;
    EXPECT_NE(m_message.BuildHeader().find("\r\nDate: +0000\r\n"), std::string::npos);
}

// A message without a date is dated when it is composed, not on the first second of 1970.
TEST_F(HeaderTest, MessageWithoutDateGetsTheTimeOfComposition) {
    m_message.m_date = CMailMessage::NO_DATE;
    // The clock is read on both sides of BuildHeader. Header dates hold whole seconds, so the
    // written time may equal either reading.
    const std::int64_t before = std::time(nullptr);
    const std::string header = m_message.BuildHeader();
    const std::int64_t after = std::time(nullptr);
    const std::size_t line = header.find("\r\nDate: ");
    ASSERT_NE(line, std::string::npos);
    // Skips the eight characters of the search text, CR LF included, to reach the date itself.
    const std::size_t start = line + 8;
    const std::string date = header.substr(start, header.find("\r\n", start) - start);
    const std::int64_t written = DateToTime(ParseMailDate(date));
    EXPECT_GE(written, before) << date;
    EXPECT_LE(written, after) << date;
}

TEST(HeaderDate, ZoneOffsetTexts) {
    // The bias is in minutes to add to local time to get UTC, so zones east of UTC are negative
    // and the sign flips in the text: 210 is 3 hours 30 minutes behind, giving -0330.
    const std::pair<LONG, const char*> cases[] = {
        {-120, "+0200"}, {300, "-0500"},      {-330, "+0530"}, {210, "-0330"},
        {0, "+0000"},    {-60 - 60, "+0200"},  // one hour ahead plus one hour of daylight saving
    };
    for (const auto& [bias, text] : cases) {
        EXPECT_EQ(corvelin::FormatZoneOffset(bias), text) << bias;
    }
}

// A multipart body as a whole has no transfer encoding of its own (RFC 2045 §6.4 allows only
// the identity ones there; its parts carry theirs).
TEST_F(HeaderTest, MultipartContentLines) {
    m_message.SetMultipart(true);
    const std::string empty = m_message.BuildHeader();
    EXPECT_EQ(empty.find("Content-Transfer-Encoding"), std::string::npos) << empty;
    EXPECT_NE(empty.find("X-Mailer: Corvelin (CSMTPConnection v2.25)\r\n"
                         "MIME-Version: 1.0\r\n"
                         "Content-Type: multipart/mixed\r\n"),
              std::string::npos);
    m_message.SetHTML("<p/>", "");
    EXPECT_NE(m_message.BuildHeader().find("Content-Type: multipart/related; boundary=\"b-1\"\r\n"),
              std::string::npos);
}

}  // namespace
