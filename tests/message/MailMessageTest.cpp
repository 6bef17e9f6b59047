#include "message/MailMessage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "encoding/Base64Codec.h"
#include "encoding/QuotedPrintable.h"
#include "message/AttachmentBytes.h"
#include "tests/message/ModelFixture.h"

namespace {

// The header lines every composed message of this file shares, up to X-Mailer.
const std::string HEADER_START =
    "From: Sender <s@x>\r\n"
    "To: ann,Bob <bob>\r\n"
    "Subject: Hi\r\n"
    "Date: Tue, 05 Aug 2003 12:03:07 +0000\r\n"
    "X-Mailer: Corvelin (CSMTPConnection v2.25)\r\n";

std::string MultipartHeader(const std::string& type) {
    return HEADER_START +
           "MIME-Version: 1.0\r\n"
           "Content-Type: " +
           type + "; boundary=\"b-1\"\r\n\r\nThis is a multi-part message in MIME format";
}

const std::string PLAIN_PART =
    "\r\n--b-1\r\n"
    "Content-Type: text/plain; charset=iso-8859-1\r\n"
    "Content-Transfer-Encoding: quoted-printable\r\n\r\n"
    "Plain caf=E9\r\n.dot";
const std::string HTML_PART =
    "\r\n--b-1\r\n"
    "Content-Type: text/html; charset=iso-8859-1\r\n"
    "Content-Transfer-Encoding: quoted-printable\r\n\r\n"
    "<p>a=3Db</p>";
const std::string ATTACHMENT_PART =
    "\r\n\r\n--b-1\r\n"
    "Content-Type: text/plain; charset=iso-8859-1; name=a.txt\r\n"
    "Content-Transfer-Encoding: base64\r\n"
    "Content-Disposition: attachment; filename=\"a.txt\"\r\n\r\n"
    "aGVsbG8=\r\n";
// After a text the empty line before the delimiter would be the text's last line: none stands.
const std::string ATTACHMENT_AFTER_TEXT = ATTACHMENT_PART.substr(2);
const std::string FOOTER = "\r\n--b-1--";

// A message with the fixed sender, recipients, subject and date, and the three steps of the
// structure table.
struct SComposer {
    explicit SComposer(std::string attachmentPath) : attachment(std::move(attachmentPath)) {
        message.m_date = FIXED_DATE;
        message.m_sender = CMailAddress("Sender", "s@x");
        message.AddRecipients("ann; Bob <bob>", RecipientTo);
        message.m_subject = "Hi";
    }

    void Text() { message.SetPlainText("Plain caf\xE9\n.dot"); }
    // What the Message object's TextHTML setter does.
    void Html() {
        message.SetMultipart(true);
        message.SetHTML("<p>a=b</p>", "");
    }
    void Attach() { ASSERT_EQ(message.AddAttachments(attachment), 1); }

    CMailMessage message;
    std::string attachment;
};

class CompositionTest : public ModelTest {
protected:
    // A new composer whose message takes boundary "b-1".
    std::unique_ptr<SComposer> Fresh() {
        m_boundaryCount = 0;
        return std::make_unique<SComposer>(m_attachment);
    }

    std::string m_attachment = WriteFile("a.txt", "hello");
    std::unique_ptr<SComposer> m_composer = Fresh();
    CMailMessage& m_message = m_composer->message;
    void Text() { m_composer->Text(); }
    void Html() { m_composer->Html(); }
    void Attach() { m_composer->Attach(); }
};

TEST_F(CompositionTest, NewMessageIsHeaderAndBlankLine) {
    EXPECT_EQ(m_message.ComposeText(),
              HEADER_START + "Content-Type: text/plain;\r\n\tcharset=iso-8859-1\r\n\r\n");
}

TEST_F(CompositionTest, TextOnlyIsSinglePartAsStored) {
    Text();
    EXPECT_EQ(m_message.ComposeText(), HEADER_START +
                                           "Content-Type: text/plain;\r\n\tcharset=iso-8859-1\r\n"
                                           "\r\nPlain caf\xE9\r\n.dot");
}

// One golden message for every row of the structure table: the order of the calls decides the
// top-level type and the order of the children.
TEST_F(CompositionTest, EveryCallOrderGivesItsStructure) {
    struct Row {
        const char* calls;
        std::string type;
        std::string body;
    };
    const Row rows[] = {
        {"H", "multipart/related", HTML_PART},
        {"TH", "multipart/related", PLAIN_PART + HTML_PART},
        {"HT", "multipart/mixed", HTML_PART + PLAIN_PART},
        {"TA", "multipart/mixed", PLAIN_PART + ATTACHMENT_AFTER_TEXT},
        {"A", "multipart/mixed", ATTACHMENT_PART},
        {"THA", "multipart/related", PLAIN_PART + HTML_PART + ATTACHMENT_AFTER_TEXT},
        {"TAH", "multipart/related", PLAIN_PART + ATTACHMENT_AFTER_TEXT + HTML_PART},
        {"HAT", "multipart/mixed", HTML_PART + ATTACHMENT_AFTER_TEXT + PLAIN_PART},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.calls);
        const auto composer = Fresh();
        for (const char* call = row.calls; *call != '\0'; ++call) {
            *call == 'T' ? composer->Text() : *call == 'H' ? composer->Html() : composer->Attach();
        }
        EXPECT_EQ(composer->message.ComposeText(), MultipartHeader(row.type) + row.body + FOOTER);
    }
}

// Leading periods: the stored texts and the renderings are the message's own text, so a period
// that begins a line stays as it was set, also once the text has moved into a child part and
// after a soft line break. Doubling them is the SMTP transfer's business alone.
TEST_F(CompositionTest, LeadingPeriodsStayAsSet) {
    m_message.SetPlainText(".a\n.b\r\n..c");
    EXPECT_EQ(m_message.m_body.GetText(), ".a\r\n.b\r\n..c");
    Attach();
    CMailBodyPart* plain = m_message.m_body.FindChild("text/plain");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetText(), ".a\r\n.b\r\n..c");
    char* buffer = nullptr;
    DWORD length = 0;
    ASSERT_TRUE(plain->RenderBody(buffer, length));
    EXPECT_EQ(std::string(buffer, length), ".a\r\n.b\r\n..c");
    CMailBodyPart::FreeBuffer(buffer);
    EXPECT_EQ(buffer, nullptr);

    plain->SetText(std::string(77, 'x') + ".y");
    ASSERT_TRUE(plain->RenderBody(buffer, length));
    EXPECT_EQ(std::string(buffer, length), std::string(77, 'x') + "=\r\n.y");
    CMailBodyPart::FreeBuffer(buffer);
}

// A zero byte is a byte of the text like any other: the text part's encoding escapes it and goes
// on, in the body and in the composed message alike.
TEST_F(CompositionTest, ZeroByteInATextPartIsEncodedNotCut) {
    m_message.SetPlainText(std::string("before\0after\r\n\0", 15));
    Html();
    const CMailBodyPart* plain = m_message.m_body.FindChild("text/plain");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetText(), std::string("before\0after\r\n\0", 15));
    EXPECT_NE(m_message.ComposeText().find("\r\n\r\nbefore=00after\r\n=00\r\n--b-1\r\n"),
              std::string::npos);
}

TEST_F(CompositionTest, LineEndsBecomeCrLf) {
    m_message.SetPlainText("a\rb\nc\r\nd\n\re");
    EXPECT_EQ(m_message.GetPlainText(), "a\r\nb\r\nc\r\nd\r\n\r\ne");
}

TEST_F(CompositionTest, SecondHtmlReplacesAndTextAfterHtmlMakesMixed) {
    Html();
    m_message.SetHTML("<b>2</b>", "http://base/");
    ASSERT_EQ(m_message.m_body.GetChildCount(), 1);
    EXPECT_EQ(m_message.GetHTML(), "<b>2</b>");
    EXPECT_EQ(m_message.m_body.GetChild(0)->m_contentBase, "http://base/");
    EXPECT_EQ(m_message.m_body.m_contentType, "multipart/related");
    Text();
    EXPECT_EQ(m_message.m_body.m_contentType, "multipart/mixed");
    // A second plain text replaces the child's.
    m_message.SetPlainText("again");
    ASSERT_EQ(m_message.m_body.GetChildCount(), 2);
    EXPECT_EQ(m_message.m_body.FindChild("text/plain")->GetText(), "again");
}

// A child copies the top-level charset when it is created and keeps it afterwards; attachments
// always carry iso-8859-1.
TEST_F(CompositionTest, ChildrenTakeTheCharsetOfTheirTime) {
    m_message.m_body.m_charset = "utf-8";
    Text();
    EXPECT_NE(m_message.BuildHeader().find("\tcharset=utf-8\r\n"), std::string::npos);
    Html();
    m_message.m_body.m_charset = "koi8-r";
    Attach();
    m_message.SetHTML("<i>x</i>", "");
    m_message.SetPlainText("y");
    std::vector<std::string> charsets;
    for (int i = 0; i < m_message.m_body.GetChildCount(); ++i) {
        charsets.push_back(m_message.m_body.GetChild(i)->m_charset);
    }
    EXPECT_EQ(charsets, (std::vector<std::string>{"utf-8", "utf-8", "iso-8859-1"}));
    const auto fresh = Fresh();
    fresh->message.m_body.m_charset = "koi8-r";
    fresh->Html();
    EXPECT_EQ(fresh->message.m_body.GetChild(0)->m_charset, "koi8-r");
}

TEST_F(CompositionTest, MultipartWithoutChildrenRendersPreambleAndFooter) {
    Attach();
    m_message.RemoveAllAttachments();
    const std::string text = m_message.ComposeText();
    EXPECT_NE(text.find("Content-Type: multipart/mixed\r\n\r\n"), std::string::npos);
    EXPECT_EQ(text.find("boundary="), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 52),
              "This is a multi-part message in MIME format" + FOOTER);
}

TEST_F(CompositionTest, PartsHaveDistinctRandomBoundaries) {
    CBoundarySource real(nullptr);
    CMailMessage message;
    message.SetMultipart(true);
    message.SetHTML("<p/>", "");
    const std::string top = message.m_body.GetBoundary();
    const std::string child = message.m_body.GetChild(0)->GetBoundary();
    EXPECT_NE(top, child);
    EXPECT_EQ(top.size(), 36u);
    EXPECT_NE(message.BuildHeader().find("boundary=\"" + top + "\""), std::string::npos);
}

// The flat coder's text of bytes, broken into lines of 76 characters, each ending in CR LF.
std::string Base64Lines(const std::string& bytes) {
    corvelin::CBase64Codec codec;
    codec.Encode(bytes.data(), static_cast<DWORD>(bytes.size()));
    const std::string flat(codec.GetEncodedData(), codec.GetEncodedSize());
    std::string lines;
    for (std::size_t at = 0; at < flat.size(); at += 76) {
        lines.append(flat.substr(at, 76)).append("\r\n");
    }
    return lines;
}

// Files and data are encoded a slice at a time and texts a piece at a time: bodies several
// slices and pieces long, ending mid-slice, with lines of every length around the cut (one far
// longer than a piece) and escapes everywhere, compose to the encodings of their whole.
TEST_F(CompositionTest, LargeBodiesComposeAsTheirWholeEncodings) {
    std::mt19937 random(18);
    std::string bytes(3 * CAttachmentBytes::SLICE + 5, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(random());
    }
    const char letters[] = "ab =\t\xE9.z";
    std::string text;
    while (text.size() < 300000) {
        const std::size_t length =
            text.size() > 100000 && text.size() < 101000 ? 150000 : random() % 200;
        for (std::size_t i = 0; i < length; ++i) {
            text += letters[random() % (sizeof letters - 1)];
        }
        text += "\r\n";
    }
    m_message.SetPlainText(text);
    ASSERT_EQ(m_message.AddAttachments(WriteFile("big.bin", bytes)), 1);
    CMailBodyPart held;
    const std::size_t heldSize = 2 * CAttachmentBytes::SLICE + 1;
    auto data = std::make_unique<BYTE[]>(heldSize);
    std::memcpy(data.get(), bytes.data(), heldSize);
    held.SetData(std::move(data), static_cast<LONG>(heldSize));
    m_message.AddBodyPart(held);

    CMailBodyPart& body = m_message.m_body;
    ASSERT_EQ(body.GetChildCount(), 3);
    const std::string bodies[] = {
        corvelin::EncodeQuotedPrintable(body.GetChild(0)->GetText()),
        Base64Lines(bytes),
        Base64Lines(bytes.substr(0, heldSize)),
    };
    std::string expected = m_message.BuildHeader() + "\r\n" + CMailMessage::MULTIPART_PREAMBLE;
    for (int i = 0; i < 3; ++i) {
        expected += body.GetChild(i)->HeaderText() + bodies[i];
    }
    expected += body.FooterText();
    EXPECT_TRUE(m_message.ComposeText() == expected);  // not printed when it fails
}

// Counts what a composition tells and what it writes.
class CCountingSink : public CTextSink {
public:
    void Expect(std::uint64_t bytes) override {
        ++expectCalls;
        expected = bytes;
    }
    bool Append(std::string_view piece) override {
        text.append(piece);
        return true;
    }
    void Mark() override { mark = text.size(); }
    bool Rewind() override {
        text.resize(mark);
        return true;
    }

    int expectCalls = 0;
    std::uint64_t expected = 0;
    std::size_t mark = 0;
    std::string text;
};

class ComposedSizeTest;

struct SizeCase {
    const char* name;
    std::function<void(ComposedSizeTest&, CMailMessage&)> fill;
};

void PrintTo(const SizeCase& c, std::ostream* out) {
    *out << c.name;
}

class ComposedSizeTest : public CompositionTest, public testing::WithParamInterface<SizeCase> {
public:
    using CompositionTest::WriteFile;
};

// Texts of every kind the quoted-printable count must follow: escapes (three characters a byte),
// soft breaks in long lines, white space before line ends; attachments around a base64 line;
// a body left out; both forms. The count comes before the first piece, once, and is exact.
TEST_P(ComposedSizeTest, ComposeIntoTellsTheExactSizeFirst) {
    GetParam().fill(*this, m_message);
    for (auto form : {CMailMessage::ComposeForm::Text, CMailMessage::ComposeForm::Transfer}) {
        CCountingSink sink;
        EXPECT_EQ(m_message.ComposeInto(sink, form), CMailMessage::ComposeStep::Done);
        EXPECT_EQ(sink.expectCalls, 1);
        EXPECT_EQ(sink.expected, sink.text.size());
        EXPECT_EQ(m_message.ComposedSize(form), sink.text.size());
    }
}

std::string Repeated(const std::string& piece, std::size_t bytes) {
    std::string text;
    while (text.size() < bytes) {
        text += piece;
    }
    return text;
}

const SizeCase SIZE_CASES[] = {
    {"NewMessage", [](ComposedSizeTest&, CMailMessage&) {}},
    {"SinglePartUtf8",
     [](ComposedSizeTest&, CMailMessage& m) { m.SetPlainText("Gr\xC3\xBC\xC3\x9F dich\n"); }},
    {"MultipartWithoutChildren", [](ComposedSizeTest&, CMailMessage& m) { m.SetMultipart(true); }},
    {"AccentedProse",
     [](ComposedSizeTest&, CMailMessage& m) {
         m.SetMultipart(true);
         m.SetPlainText(
             Repeated("Le caf\xC3\xA9 \xC3\xA0 l'\xC3\xA9t\xC3\xA9, d\xC3\xA9j\xC3\xA0 "
                      "ferm\xC3\xA9.\r\n",
                      20000));
     }},
    {"CyrillicLongLines",
     [](ComposedSizeTest&, CMailMessage& m) {
         m.SetMultipart(true);
         m.SetPlainText(Repeated("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 ", 20000));
     }},
    {"CjkBesideAttachments",
     [](ComposedSizeTest& t, CMailMessage& m) {
         m.SetPlainText(Repeated("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \t\r\n", 150000));
         for (std::size_t size : {0u, 57u, 58u, 100000u}) {
             const std::string name = "a" + std::to_string(size);
             ASSERT_EQ(m.AddAttachments(t.WriteFile(name, std::string(size, '\xFF'))), 1);
         }
     }},
    {"MissingAttachmentLeftOut",
     [](ComposedSizeTest& t, CMailMessage& m) {
         m.SetPlainText("see attached");
         const std::string path = t.WriteFile("gone", "data");
         ASSERT_EQ(m.AddAttachments(path), 1);
         std::remove(path.c_str());
     }},
    {"HeldDataAndHtml",
     [](ComposedSizeTest&, CMailMessage& m) {
         m.SetMultipart(true);
         m.SetHTML(
             "<p>Stra\xC3\x9F"
             "e</p>",
             "");
         CMailBodyPart held;
         auto data = std::make_unique<BYTE[]>(1000);
         held.SetData(std::move(data), 1000);
         m.AddBodyPart(held);
     }},
};

INSTANTIATE_TEST_SUITE_P(Rows, ComposedSizeTest, testing::ValuesIn(SIZE_CASES),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(MailBodyPart, CopiesAreDeep) {
    CMailBodyPart top;
    CMailBodyPart child;
    child.SetText("child");
    auto data = std::make_unique<BYTE[]>(3);
    data[0] = 'x';
    child.SetData(std::move(data), 3);
    top.AddChild(child);
    CMailBodyPart copy(top);
    ASSERT_EQ(copy.GetChildCount(), 1);
    EXPECT_EQ(copy.GetBoundary(), top.GetBoundary());
    EXPECT_EQ(copy.GetChild(0)->GetParent(), &copy);
    EXPECT_NE(copy.GetChild(0)->GetData(), top.GetChild(0)->GetData());
    EXPECT_EQ(copy.GetChild(0)->GetData()[0], 'x');
    top.RemoveChild(0);
    EXPECT_EQ(copy.GetChild(0)->GetText(), "child");
    EXPECT_EQ(copy.GetChild(1), nullptr);
    EXPECT_EQ(copy.GetChild(-1), nullptr);
}

// Assigning a part one of its own children replaces the children the source belongs to.
TEST(MailBodyPart, AssignmentFromOwnChild) {
    CMailBodyPart top;
    CMailBodyPart child;
    child.SetText("child");
    auto data = std::make_unique<BYTE[]>(3);
    data[0] = 'x';
    child.SetData(std::move(data), 3);
    top.AddChild(child);
    top = *top.GetChild(0);
    EXPECT_EQ(top.GetText(), "child");
    EXPECT_EQ(top.GetChildCount(), 0);
    ASSERT_EQ(top.GetDataSize(), 3);
    EXPECT_EQ(top.GetData()[0], 'x');
}

}  // namespace
