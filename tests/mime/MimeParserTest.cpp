#include "mime/MimeParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "encoding/MimeTypeTable.h"
#include "tests/mime/MimeTestText.h"

namespace corvelin {
namespace {

using test::Attachment;
using test::Crlf;

// One row of the tables: a message and what the parser must make of it. It is filled by position,
// so a new field belongs at the end with a default, as charset has, or the existing rows stop
// matching their fields.
struct StructureCase {
    // Becomes the last piece of the test's name through the lambda given to each
    // INSTANTIATE_TEST_SUITE_P. GoogleTest accepts only letters, digits and underscores there, and
    // the name must be unique within its instantiation.
    const char* name;
    std::string message;
    std::string text;
    std::string html;
    // A row with {} demands an empty list, since Records gives no entries for a null head.
    std::vector<Attachment> attachments;  // in list order: the last of the text first
    // What GetCharset must return, which need not belong to the text that was chosen.
    // FirstNonEmptyTextWins expects "first" from a part whose own text is empty, and
    // QuotedPrintableAttachment expects koi8-r from a part that becomes an attachment. Rows that
    // leave the field out require an empty charset.
    std::string charset = "";
};

// GoogleTest finds this overload through the argument's namespace and uses it when it describes a
// parameter. Without it a failure would show the struct as a dump of its raw bytes.
void PrintTo(const StructureCase& c, std::ostream* os) {
    *os << c.name;
}

// Has no state of its own. It only binds the parameter type, so that the one TEST_P body and the
// three instantiations belong to the same suite.
class BodyStructureTest : public testing::TestWithParam<StructureCase> {};

// Runs once for each row of the SinglePart, Multipart and Delimiters tables. A row shows up as,
// for example, Multipart/BodyStructureTest.SplitsTextHtmlAndAttachments/Alternative, which can be
// used as a filter.
TEST_P(BodyStructureTest, SplitsTextHtmlAndAttachments) {
    const StructureCase& c = GetParam();
    // Starts out null and owns the head of the records that ParseBody adds. It is declared before
    // the parser, so it is destroyed after it.
    std::unique_ptr<CParsedAttachment> list;
    CMimeParser parser;
    parser.ParseBody(c.message, list);
    // The four checks are EXPECT and not ASSERT, so that one run shows every result a row gets
    // wrong. A part sorted into the wrong place usually upsets two of them at once.
    EXPECT_EQ(parser.GetText(), c.text);
    EXPECT_EQ(parser.GetHTML(), c.html);
    // Compares count, order and each field of the records, data bytes included. A record added at
    // the other end of the list fails here even when its content is right.
    EXPECT_EQ(test::Records(list.get()), c.attachments);
    EXPECT_EQ(parser.GetCharset(), c.charset);
}

// Generated attachment names end in the extension that the type table gives. Asking the table
// keeps the expected names in step with it, while QuotedPrintableAttachment spells out "Att0.dat"
// and so pins one entry.
const std::string PDF = ContentTypeToExtension("application/pdf");
const std::string GIF = ContentTypeToExtension("image/gif");

INSTANTIATE_TEST_SUITE_P(
    SinglePart, BodyStructureTest,
    testing::Values(
        StructureCase{"Plain",
                      Crlf("Content-Type: text/plain; charset=us-ascii\n\nHello\nWorld\n"),
                      Crlf("Hello\nWorld\n"),
                      "",
                      {},
                      "us-ascii"},
        StructureCase{"NoContentType", Crlf("Subject: s\n\nHello"), "Hello", "", {}},
        StructureCase{"QuotedPrintable",
                      Crlf("Content-Transfer-Encoding: quoted-printable\n\ncaf=E9 =\nau lait"),
                      "caf\xE9 au lait",
                      "",
                      {}},
        StructureCase{"QuotedPrintableHtml",
                      Crlf("Content-Type: TEXT/HTML\nContent-Transfer-Encoding: Quoted-Printable\n"
                           "\n<p>=3D</p>"),
                      "",
                      "<p>=</p>",
                      {}},
        StructureCase{"Base64TextUpperCaseField",
                      Crlf("CONTENT-TRANSFER-ENCODING: BASE64\n\naGVs\nbG8=\n"),
                      "hello",
                      "",
                      {}},
        // A single part that is no text, or that its sender meant as a file, is the one
        // attachment, its bytes exact (no line end made CR LF); a text is the text.
        StructureCase{"Base64Pdf",
                      Crlf("Content-Type: application/pdf\nContent-Transfer-Encoding: base64\n\n"
                           "JVBERi0=\n"),
                      "",
                      "",
                      {{"application/pdf", "Att0" + PDF, "", "", "%PDF-"}}},
        StructureCase{"BinaryImageBytesExact",
                      "Content-Type: image/png\r\nContent-Transfer-Encoding: base64\r\n\r\n"
                      "iVBORw0KGgoNCg==\r\n",
                      "",
                      "",
                      {{"image/png", "Att0" + ContentTypeToExtension("image/png"), "", "",
                        "\x89PNG\r\n\x1A\n\r\n"}}},
        StructureCase{"NamedTextIsAFile",
                      Crlf("Content-Type: text/plain; charset=utf-8\n"
                           "Content-Disposition: attachment; filename=\"a b.txt\"\n\nline\n"),
                      "",
                      "",
                      {{"text/plain", "a b.txt", "a b.txt", "utf-8", Crlf("line\n")}},
                      "utf-8"},
        StructureCase{
            "DispositionWithoutType",
            Crlf("Content-Disposition: attachment\n\nbytes"),
            "",
            "",
            {{"text/plain", "Att0" + ContentTypeToExtension("text/plain"), "", "", "bytes"}}},
        StructureCase{"MultipartWithoutBoundaryIsText",
                      Crlf("Content-Type: multipart/mixed\n\nwords"),
                      "words",
                      "",
                      {}},
        // "binary" (like 7bit and 8bit) is no encoding: the bytes stay as they are.
        StructureCase{"BinaryNotDecoded",
                      Crlf("Content-Transfer-Encoding: binary\n\nb=41 aGk=\n"),
                      Crlf("b=41 aGk=\n"),
                      "",
                      {}},
        StructureCase{"BlankLineThenNothing", Crlf("Subject: s\n\n"), "", "", {}},
        StructureCase{"NoBlankLine", Crlf("Subject: s\nFrom: a\n"), "", "", {}},
        StructureCase{"TruncatedHeader", "Subject: s\r\nContent-Ty", "", "", {}},
        StructureCase{"Empty", "", "", "", {}},
        // LF-only line ends read like CR LF.
        StructureCase{"LfOnly",
                      "Content-Type: text/html\nContent-Transfer-Encoding: quoted-printable\n\n"
                      "<b>=\nx</b>\n",
                      "",
                      "<b>x</b>\n",
                      {}}),
    [](const testing::TestParamInfo<StructureCase>& p) { return p.param.name; });

// The body of a two-part alternative, from its first delimiter to the closing one, without the
// header that declares the boundary "alt". It is kept with bare LF so that it can stand at the top
// level, be nested inside another multipart, or be used unconverted by LfOnlyMultipart. The
// encoded =E2=82=AC decodes to the three bytes of one UTF-8 character, the euro sign.
const std::string ALTERNATIVE_PARTS =
    "--alt\n"
    "Content-Type: text/plain; charset=utf-8\n"
    "\n"
    "plain\n"
    "--alt\n"
    "Content-Type: text/html; charset=utf-8\n"
    "Content-Transfer-Encoding: quoted-printable\n"
    "\n"
    "<p>=E2=82=AC</p>\n"
    "--alt--\n";

INSTANTIATE_TEST_SUITE_P(
    Multipart, BodyStructureTest,
    testing::Values(
        StructureCase{
            "Alternative",
            Crlf("Content-Type: multipart/alternative; boundary=alt\n\n" + ALTERNATIVE_PARTS),
            "plain",
            "<p>\xE2\x82\xAC</p>",
            {},
            "utf-8"},
        StructureCase{"MixedWithNestedAlternativeAndFile",
                      Crlf("Content-Type: multipart/mixed; boundary=\"mix\"\n\n"
                           "preamble\n"
                           "--mix\n"
                           "Content-Type: multipart/alternative; boundary=alt\n\n" +
                           ALTERNATIVE_PARTS +
                           "\n--mix\n"
                           "Content-Type: application/pdf; name=\"doc.pdf\"\n"
                           "Content-Transfer-Encoding: base64\n"
                           "Content-Disposition: attachment; filename=\"doc.pdf\"\n"
                           "\n"
                           "JVBERi0xLjQK\n"
                           "--mix--\n"
                           "epilogue\n"),
                      "plain",
                      "<p>\xE2\x82\xAC</p>",
                      {{"application/pdf", "doc.pdf", "doc.pdf", "", "%PDF-1.4\n"}},
                      "utf-8"},
        // The plain text before a nested walk stays when that walk finds none.
        StructureCase{"MixedTextThenRelated",
                      Crlf("Content-Type: multipart/mixed; boundary=m\n\n"
                           "--m\n"
                           "Content-Type: text/plain\n\n"
                           "outer text\n"
                           "--m\n"
                           "Content-Type: multipart/related; boundary=r\n\n"
                           "--r\n"
                           "Content-Type: text/html\n\n"
                           "<img src=cid:i>\n"
                           "--r\n"
                           "Content-Type: image/gif\n"
                           "Content-Transfer-Encoding: base64\n\n"
                           "R0lGODlh\n"
                           "--r--\n"
                           "\n"
                           "--m--\n"),
                      "outer text",
                      "<img src=cid:i>",
                      {{"image/gif", "Att0" + GIF, "", "", "GIF89a"}}},
        // The first non-empty text of each kind counts, in document order; in a mixed body a
        // later one, and a text of another type, is a content of its own: an attachment.
        StructureCase{
            "FirstNonEmptyTextWins",
            Crlf("Content-Type: multipart/mixed; boundary=m\n\n"
                 "--m\n"
                 "Content-Type: text/plain; charset=first\n\n"
                 "\n"
                 "--m\n"
                 "Content-Type: text/plain\n\n"
                 "second\n"
                 "--m\n"
                 "Content-Type: text/calendar\n\n"
                 "third\n"
                 "--m\n"
                 "Content-Type: text/html\n\n"
                 "<p>1</p>\n"
                 "--m\n"
                 "Content-Type: text/plain\n\n"
                 "fifth\n"
                 "--m--\n"),
            "second",
            "<p>1</p>",
            {{"text/plain", "Att1" + ContentTypeToExtension("text/plain"), "", "", "fifth"},
             {"text/calendar", "Att0" + ContentTypeToExtension("text/calendar"), "", "", "third"}},
            "first"},
        // In an alternative a later text is another form of the same content.
        StructureCase{"LaterAlternativeDropped",
                      Crlf("Content-Type: multipart/alternative; boundary=a\n\n"
                           "--a\n"
                           "Content-Type: text/plain\n\n"
                           "one\n"
                           "--a\n"
                           "Content-Type: text/plain\n\n"
                           "two\n"
                           "--a--\n"),
                      "one",
                      "",
                      {}},
        StructureCase{"TextWithFileNameIsAttachment",
                      Crlf("Content-Type: multipart/mixed; boundary=m\n\n"
                           "--m\n"
                           "Content-Type: text/plain; charset=iso-8859-1\n"
                           "Content-Disposition: attachment; FileName=notes.txt\n\n"
                           "file text\n"
                           "--m\n"
                           "Content-Type: text/plain; Name=\"shown.txt\"\n\n"
                           "body text\n"
                           "--m--\n"),
                      "body text",
                      "",
                      {{"text/plain", "notes.txt", "notes.txt", "iso-8859-1", "file text"}},
                      "iso-8859-1"},
        // Unnamed attachments: "Att%d" and the extension of the type, counted per level.
        StructureCase{"GeneratedNames",
                      Crlf("Content-Type: multipart/mixed; boundary=m\n\n"
                           "--m\n"
                           "Content-Type: application/pdf\n\n"
                           "pdf bytes\n"
                           "--m\n"
                           "Content-Type: application/x-corvelin-unlisted\n\n"
                           "other bytes\n"
                           "--m\n"
                           "Content-Type: multipart/mixed; boundary=n\n\n"
                           "--n\n"
                           "Content-Type: image/gif\n\n"
                           "gif bytes\n"
                           "--n--\n"
                           "\n"
                           "--m--\n"),
                      "",
                      "",
                      {{"image/gif", "Att0" + GIF, "", "", "gif bytes"},
                       {"application/x-corvelin-unlisted", "Att1", "", "", "other bytes"},
                       {"application/pdf", "Att0" + PDF, "", "", "pdf bytes"}}},
        // A part without Content-Type is text/plain; one without header, all content; one
        // whose header no blank line ends, an empty content (RFC 2046 §5.1.1).
        StructureCase{"PartsWithoutTypeOrHeader",
                      Crlf("Content-Type: multipart/mixed; boundary=m\n\n"
                           "--m\n"
                           "X-Note: no type here\n\n"
                           "first text\n"
                           "--m\n"
                           "\n"
                           "no header at all\n"
                           "--m\n"
                           "not a header line\n"
                           "--m\n"
                           "Content-Type: application/pdf; name=empty.pdf\n"
                           "--m\n"
                           "Content-Type: image/gif; name=blank.gif\n\n"
                           "--m--\n"),
                      "first text",
                      "",
                      {{"image/gif", "blank.gif", "", "", ""},
                       {"application/pdf", "empty.pdf", "", "", ""},
                       {"text/plain", "Att1" + ContentTypeToExtension("text/plain"), "", "",
                        "not a header line"},
                       {"text/plain", "Att0" + ContentTypeToExtension("text/plain"), "", "",
                        "no header at all"}}},
        // The parts of a digest are messages unless they say otherwise (RFC 2046 §5.1.5).
        StructureCase{"DigestPartsAreMessages",
                      Crlf("Content-Type: multipart/digest; boundary=d\n\n"
                           "--d\n"
                           "\n"
                           "Subject: inside\n\nhello\n"
                           "--d--\n"),
                      "",
                      "",
                      {{"message/rfc822", "Att0" + ContentTypeToExtension("message/rfc822"), "", "",
                        Crlf("Subject: inside\n\nhello")}}},
        // Empty parts hold nothing and the walk goes on after them.
        StructureCase{"EmptyPartsSkipped",
                      Crlf("Content-Type: multipart/mixed; boundary=m\n\n"
                           "--m\n"
                           "--m\n"
                           "\n"
                           "--m\n"
                           "Content-Type: text/plain\n\n"
                           "after the empty ones\n"
                           "--m--\n"),
                      "after the empty ones",
                      "",
                      {}},
        StructureCase{"CapitalBoundaryParameter",
                      Crlf("Content-Type: multipart/mixed; Boundary=m\n\n"
                           "--m\n"
                           "Content-Type: text/plain\n\n"
                           "found\n"
                           "--m--\n"),
                      "found",
                      "",
                      {}},
        StructureCase{"UnquotedBoundaryBeforeAnotherParameter",
                      Crlf("Content-Type: multipart/related; boundary=m; type=text/html\n\n"
                           "--m\n"
                           "Content-Type: text/html\n\n"
                           "<p>found</p>\n"
                           "--m--\n"),
                      "",
                      "<p>found</p>",
                      {}},
        StructureCase{"FoldedQuotedParameters",
                      Crlf("Content-Type: multipart/mixed;\n\tboundary=\"=_a b;c\"\n\n"
                           "--=_a b;c\n"
                           "Content-Type: application/octet-stream;\n name=\"x; y.bin\"\n\n"
                           "bytes\n"
                           "--=_a b;c--\n"),
                      "",
                      "",
                      {{"application/octet-stream", "x; y.bin", "", "", "bytes"}}},
        StructureCase{
            "QuotedPrintableAttachment",
            Crlf("Content-Type: multipart/mixed; boundary=m\n\n"
                 "--m\n"
                 "Content-Type: application/applefile; charset=\"koi8-r\"\n"
                 "Content-Transfer-Encoding: quoted-printable\n\n"
                 "a=00b=\nc\n"
                 "--m--\n"),
            "",
            "",
            {{"application/applefile", "Att0.dat", "", "koi8-r", std::string("a\0bc", 4)}},
            "koi8-r"},
        StructureCase{"EmptyBase64Attachment",
                      Crlf("Content-Type: multipart/mixed; boundary=m\n\n"
                           "--m\n"
                           "Content-Type: application/pdf; name=empty.pdf\n"
                           "Content-Transfer-Encoding: base64\n\n"
                           "\n"
                           "--m--\n"),
                      "",
                      "",
                      {{"application/pdf", "empty.pdf", "", "", ""}}}),
    [](const testing::TestParamInfo<StructureCase>& p) { return p.param.name; });

// A header that no blank line ends stops before its first line that is no field, the message's
// and a part's alike, so the text after it is not lost.
INSTANTIATE_TEST_SUITE_P(
    HeaderEnds, BodyStructureTest,
    testing::Values(StructureCase{"DelimiterRightAfterTheHeader",
                                  Crlf("Content-Type: multipart/mixed; boundary=m\n"
                                       "--m\n"
                                       "Content-Type: text/plain\n\n"
                                       "first\n"
                                       "--m--\n"),
                                  "first",
                                  "",
                                  {}},
                    StructureCase{"PartTextRightAfterItsHeader",
                                  Crlf("Content-Type: multipart/mixed; boundary=m\n\n"
                                       "--m\n"
                                       "Content-Type: text/html\n"
                                       "<p>x</p>\n"
                                       "--m--\n"),
                                  "",
                                  "<p>x</p>",
                                  {}},
                    StructureCase{"SinglePartTextRightAfterTheHeader",
                                  Crlf("Subject: s\nHello there\n\nmore"),
                                  Crlf("Hello there\n\nmore"),
                                  "",
                                  {}},
                    StructureCase{"EnvelopeLineBeforeTheHeader",
                                  Crlf("From ann@example.invalid Mon Jan  4 21:00:00 2027\n"
                                       "Content-Type: text/html\n\n"
                                       "<p>x</p>"),
                                  "",
                                  "<p>x</p>",
                                  {}},
                    StructureCase{"PartBeginningLikeAnEnvelopeLine",
                                  Crlf("Content-Type: multipart/mixed; boundary=m\n\n"
                                       "--m\n"
                                       "From here on: no header\n"
                                       "--m--\n"),
                                  "From here on: no header",
                                  "",
                                  {}}),
    [](const testing::TestParamInfo<StructureCase>& p) { return p.param.name; });

// Where parts begin and end. NeverCloses keeps its last line end, because no delimiter follows to
// claim it. In EpilogueNotRead the real part is empty on purpose: the first non-empty text wins,
// so an epilogue read by mistake would appear as the text, whereas a filled first part would hide
// it. In DelimiterLinesAreWhole "--mx" and "b --m" stay in the text, and the closing "--m--"
// counts although the message ends without a line end after it.
INSTANTIATE_TEST_SUITE_P(
    Delimiters, BodyStructureTest,
    testing::Values(StructureCase{"NeverCloses",
                                  Crlf("Content-Type: multipart/mixed; boundary=m\n\n"
                                       "--m\n"
                                       "Content-Type: text/plain\n\n"
                                       "runs to the end\n"),
                                  Crlf("runs to the end\n"),
                                  "",
                                  {}},
                    StructureCase{"BoundaryNeverFound",
                                  Crlf("Content-Type: multipart/mixed; boundary=m\n\n"
                                       "--other\n"
                                       "Content-Type: text/plain\n\n"
                                       "unread\n"),
                                  "",
                                  "",
                                  {}},
                    // The epilogue is not read, even when it looks like a part.
                    StructureCase{"EpilogueNotRead",
                                  Crlf("Content-Type: multipart/mixed; boundary=m\n\n"
                                       "--m\n"
                                       "Content-Type: text/plain\n\n"
                                       "\n"
                                       "--m--\n"
                                       "--m\n"
                                       "Content-Type: text/plain\n\n"
                                       "epilogue\n"),
                                  "",
                                  "",
                                  {}},
                    // Padding after a delimiter is allowed; a longer line or one inside a line is
                    // no delimiter (RFC 2046 §5.1.1).
                    StructureCase{"DelimiterLinesAreWhole",
                                  Crlf("Content-Type: multipart/mixed; boundary=m\n\n"
                                       "--m \t\n"
                                       "Content-Type: text/plain\n\n"
                                       "a\n"
                                       "--mx\n"
                                       "b --m\n"
                                       "--m--"),
                                  Crlf("a\n--mx\nb --m"),
                                  "",
                                  {}},
                    StructureCase{
                        "LfOnlyMultipart",
                        "Content-Type: multipart/alternative; boundary=alt\n\n" + ALTERNATIVE_PARTS,
                        "plain",
                        "<p>\xE2\x82\xAC</p>",
                        {},
                        "utf-8"},
                    StructureCase{"MixedLineEnds",
                                  "Content-Type: multipart/mixed; boundary=m\r\n\n"
                                  "--m\n"
                                  "Content-Type: text/plain\r\n\r\n"
                                  "one\r\n"
                                  "--m--\r\n",
                                  "one",
                                  "",
                                  {}}),
    [](const testing::TestParamInfo<StructureCase>& p) { return p.param.name; });

// Follows one body through successive calls, each starting at the offset the call before it
// returned. The delimiter is passed with its leading "--", unlike the boundary parameter in a
// header.
TEST(ExtractPart, GivesThePartBetweenDelimiterLines) {
    // After the conversion the delimiter lines start at offsets 5, 17 and 24. "first" fills
    // offsets 10 to 14, and the CR LF after it is part of the delimiter at 17. The body is a named
    // string because part is only a view of characters and owns none.
    const std::string body = Crlf("pre\n--b\nfirst\n--b\n\n--b--\nepi");
    std::string_view part;
    std::size_t end = 0;
    // ASSERT, because the later calls depend on the offset from this one. The search skips "pre",
    // finds the delimiter at 5 and stops at the one at 17.
    ASSERT_TRUE(CMimeParser::ExtractPart(body, "--b", 0, part, end));
    EXPECT_EQ(part, "first");
    // The offset points at the next delimiter itself, not past it. The same line thus ends one
    // part and opens the following one.
    EXPECT_EQ(body.substr(end, 3), "--b");
    // Starting on the delimiter at 17, the part holds nothing: the only line end left before
    // offset 24 belongs to the closing delimiter. An empty part is still a success, so callers
    // cannot take an empty view as the end of the parts.
    ASSERT_TRUE(CMimeParser::ExtractPart(body, "--b", end, part, end));
    EXPECT_EQ(part, "");
    // The false result is what ends a walk over the parts. A closing delimiter opens no part, even
    // though text ("epi") follows it.
    EXPECT_FALSE(CMimeParser::ExtractPart(body, "--b", end, part, end));  // the closing one
    // An empty delimiter would match at any position, so it is refused. The search starts at 0,
    // where "--b" did find a part, so the failure can only come from the delimiter.
    EXPECT_FALSE(CMimeParser::ExtractPart(body, "", 0, part, end));
}

}  // namespace
}  // namespace corvelin
