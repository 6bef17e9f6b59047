// Messages that break the rules: each is read without a fault, with every property a message
// takes from it, and gives what can still be read. The small ones live in tests/data/mime; the
// huge ones are generated here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "encoding/Charset.h"
#include "mime/FieldParameters.h"
#include "mime/HeaderFields.h"
#include "mime/MessageFields.h"
#include "mime/MimeParser.h"
#include "tests/mime/MimeTestText.h"

namespace corvelin {
namespace {

using namespace std::string_literals;
using test::Attachment;

std::string ReadData(const std::string& name) {
    std::ifstream file(std::string(CORVELIN_MIME_TEST_DATA) + "/" + name, std::ios::binary);
    EXPECT_TRUE(file.good()) << name;
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Everything that the import of a message reads from it.
struct Reading {
    std::string from;
    std::string subject;
    std::string text;
    std::string html;
    std::string charset;
    std::vector<Attachment> attachments;
};

Reading Read(std::string_view message) {
    Reading reading;
    reading.from = GetHeaderField(message, "From");
    reading.subject = GetHeaderField(message, "Subject");
    for (const char* name : {"To", "CC", "BCC", "Date"}) {
        GetHeaderField(message, name);
    }
    GetReplyAddress(message);
    LONG priority = 0;
    ReadPriorityField(message, priority);
    DATE date = 0;
    ReadDateField(message, date);
    std::unique_ptr<CParsedAttachment> list;
    CMimeParser parser;
    parser.ParseBody(message, list);
    reading.text = parser.GetText();
    reading.html = parser.GetHTML();
    reading.charset = parser.GetCharset();
    reading.attachments = test::Records(list.get());
    return reading;
}

TEST(MalformedMessage, EveryDataFileIsRead) {
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(CORVELIN_MIME_TEST_DATA)) {
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        Read(ReadData(name));
        ++files;
    }
    EXPECT_GT(files, 0);
}

TEST(MalformedMessage, TruncatedHeaderKeepsItsFields) {
    const Reading r = Read(ReadData("truncated-header.eml"));
    EXPECT_EQ(r.from, "Ann <ann@example.invalid>");
    EXPECT_EQ(r.subject, "cut off in the mid");
    EXPECT_EQ(r.text, "");
    EXPECT_TRUE(r.attachments.empty());
}

// Without the blank line the header ends at the delimiter line, so every part is found.
TEST(MalformedMessage, MissingBlankLineLosesNoPart) {
    const Reading r = Read(ReadData("missing-blank-line.eml"));
    EXPECT_EQ(r.from, "ann@example.invalid");
    EXPECT_EQ(r.text, "first part, whose header the message header swallowed");
    EXPECT_EQ(r.html, "<p>second part</p>");
}

TEST(MalformedMessage, TruncatedPartGivesWhatItHolds) {
    const Reading r = Read(ReadData("truncated-multipart.eml"));
    EXPECT_EQ(r.text, "complete part");
    ASSERT_EQ(r.attachments.size(), 1u);
    EXPECT_EQ(r.attachments[0].name, "cut.pdf");
    EXPECT_EQ(r.attachments[0].data, "%PDF-1.");
}

TEST(MalformedMessage, ZeroBytesAreOrdinaryBytes) {
    const Reading r = Read(ReadData("nul-bytes.eml"));
    EXPECT_EQ(r.from, "a\0b@example.invalid"s);
    EXPECT_EQ(r.subject, "zero \0 inside"s);
    EXPECT_EQ(r.text, "text with \0 zero"s);
    EXPECT_EQ(r.charset, "utf-8");
    ASSERT_EQ(r.attachments.size(), 1u);
    EXPECT_EQ(r.attachments[0].data, "\0\0\0\0"s);
}

TEST(MalformedMessage, InvalidUtf8StaysBytesUntilDecoded) {
    const Reading r = Read(ReadData("invalid-utf8.eml"));
    EXPECT_EQ(r.subject, "\xFF \xFF\xFE \xC3");
    EXPECT_EQ(r.text, "bad \xC3\x28 and \xF0\x28\x8C\x28 and lone \x80\r\n");
    std::u16string decoded;
    EXPECT_TRUE(CharsetDecode(r.text, r.charset, decoded));
    EXPECT_EQ(decoded, u"bad \uFFFD( and \uFFFD(\uFFFD( and lone \uFFFD\r\n");
}

// Garbage is skipped and padding ends the data: the "=" among the letters of the text pad
// nothing until one completes a group, and the pads after the image's last group end it.
TEST(MalformedMessage, Base64GarbageIsSkippedAndPaddingEndsTheData) {
    const Reading r = Read(ReadData("base64-garbage.eml"));
    EXPECT_EQ(r.text, "he");
    ASSERT_EQ(r.attachments.size(), 1u);
    EXPECT_EQ(r.attachments[0].data, "\x89PNG\r\n\x1A");
}

TEST(MalformedMessage, UnclosedQuotesRunToTheEndOfTheirField) {
    const Reading r = Read(ReadData("unclosed-quotes.eml"));
    EXPECT_EQ(r.subject, "=?utf-8?Q?unclosed");
    ASSERT_EQ(r.attachments.size(), 1u);
    EXPECT_EQ(r.attachments[0].name, "a\\");
    EXPECT_EQ(r.attachments[0].data, "data");
}

// A message stored with LF line ends reads like its CR LF form: the From value does not
// swallow the text, and the soft break of the quoted-printable text is one.
TEST(MalformedMessage, LfOnlyReadsLikeCrLf) {
    const std::string lf = ReadData("lf-only.eml");
    const Reading r = Read(lf);
    EXPECT_EQ(r.from, "Ann <ann@example.invalid>");
    EXPECT_EQ(r.subject, "LF only");
    EXPECT_EQ(r.text, "soft break");
    EXPECT_EQ(r.charset, "utf-8");
    ASSERT_EQ(r.attachments.size(), 1u);
    EXPECT_EQ(r.attachments[0].data, "\0\1\2"s);
    const Reading crlf = Read(test::Crlf(lf));
    EXPECT_EQ(crlf.text, r.text);
    EXPECT_EQ(crlf.attachments, r.attachments);
}

TEST(MalformedMessage, MegabyteHeaderLine) {
    const std::string word(1 << 20, 'w');
    const Reading r =
        Read("Subject: " + word + "\r\nContent-Type: text/plain; charset=" + word + "\r\n\r\nbody");
    EXPECT_EQ(r.subject, word);
    EXPECT_EQ(r.charset, word);
    EXPECT_EQ(r.text, "body");
}

// One level reads at most its first hundred parts, however many it has.
TEST(MalformedMessage, HundredThousandPartsReadOnlyTheFirstHundred) {
    std::string tiny = "Content-Type: multipart/mixed; boundary=b\r\n\r\n";
    std::string named = tiny;
    for (int i = 0; i < 100000; ++i) {
        tiny += "--b\r\nx\r\n";
        named +=
            "--b\r\nContent-Type: application/x-n; name=" + std::to_string(i) + "\r\n\r\n.\r\n";
    }
    tiny += "--b\r\nContent-Type: text/plain\r\n\r\nbeyond the bound\r\n--b--\r\n";
    const Reading few = Read(tiny);
    EXPECT_EQ(few.text, "x");
    EXPECT_EQ(few.attachments.size(), 99u);  // the other texts of a mixed body
    const Reading r = Read(named);
    ASSERT_EQ(r.attachments.size(), 100u);
    EXPECT_EQ(r.attachments.front().name, "99");
    EXPECT_EQ(r.attachments.back().name, "0");
}

// A message whose text part lies inside `nesting` multipart parts.
std::string Nested(int nesting) {
    std::string open;
    std::string close;
    for (int i = 0; i <= nesting; ++i) {
        const std::string b = "b" + std::to_string(i);
        open += "Content-Type: multipart/mixed; boundary=" + b + "\r\n\r\n--" + b + "\r\n";
        close = "\r\n--" + b + "--\r\n" + close;
    }
    return open + "Content-Type: text/plain\r\n\r\ninnermost text" + close;
}

TEST(MalformedMessage, NestingIsDescendedToItsBoundOnly) {
    EXPECT_EQ(Read(Nested(CMimeParser::MAX_NESTING)).text, "innermost text");
    EXPECT_EQ(Read(Nested(CMimeParser::MAX_NESTING + 1)).text, "");
    EXPECT_EQ(Read(Nested(1000)).text, "");
}

// A hostile boundary as long as the body, over a body of dashes, still costs one scan.
TEST(MalformedMessage, MegabyteBoundaryOverDashes) {
    const std::string dashes(1 << 20, '-');
    const Reading r = Read("Content-Type: multipart/mixed; boundary=\"" + dashes + "\"\r\n\r\n" +
                           dashes + "\r\n" + dashes + "\r\n");
    EXPECT_EQ(r.text, "");
    EXPECT_TRUE(r.attachments.empty());
}

}  // namespace
}  // namespace corvelin
