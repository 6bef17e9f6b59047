// Messages written by the component's own composer read back to what was put in: texts, HTML,
// and every attachment byte, names and types included. The line end before a delimiter belongs
// to the delimiter (RFC 2046 §5.1.1), so a text followed by an attachment comes back without a
// line end added.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "message/MailMessage.h"
#include "mime/HeaderFields.h"
#include "mime/MimeParser.h"
#include "tests/mime/MimeTestText.h"

namespace corvelin {
namespace {

using test::Attachment;

// One message to compose and what must be read back from it. The expected texts are fields of
// their own, so a row can state a result that differs from its input.
struct ComposedCase {
    const char* name;
    std::string text;
    std::string html;                // none when empty
    // Each name must be one of those in the fixture's m_contents, since the file is read from its
    // directory and the expected record is looked up there.
    std::vector<std::string> files;  // attachment file names, in the order added
    std::string expectedText;
    std::string expectedHtml;
};

void PrintTo(const ComposedCase& c, std::ostream* os) {
    *os << c.name;
}

// Gives 256 bytes, 0x00 to 0xFF in order, so an attachment made of them holds zero bytes, bare CR
// and LF, and the whole 8-bit range.
std::string AllBytes() {
    std::string bytes;
    // The counter is an int because a char could not reach 256, and the loop would not end.
    for (int b = 0; b < 256; ++b) {
        bytes += static_cast<char>(b);
    }
    return bytes;
}

class ComposedMessageTest : public testing::TestWithParam<ComposedCase> {
protected:
    // GoogleTest builds a new fixture for each case, so every case writes its files into a
    // directory of its own and shares nothing with the others.
    ComposedMessageTest() {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/corvelin-composed-XXXXXX";
        m_dir = mkdtemp(pattern);
        m_contents = {{"bytes.bin", "application/octet-stream", AllBytes()},
                      {"empty.txt", "text/plain", ""},
                      {"big.dat", "application/octet-stream", Big()}};
        for (const auto& [name, type, contents] : m_contents) {
            // The stream is a temporary: it is flushed and closed at the end of this statement,
            // before the test body reads the file. Binary mode keeps line ends as they are.
            std::ofstream(m_dir + "/" + name, std::ios::binary) << contents;
        }
    }
    ~ComposedMessageTest() override { std::filesystem::remove_all(m_dir); }

    // Makes 300000 bytes that are the same on every run. Byte 1 is 7919 >> 3 = 989, cut to 0xDD;
    // byte 2 is 15838 >> 3 = 1979, cut to 0xBB. The pattern repeats after 2048 bytes and holds
    // every byte value.
    static std::string Big() {
        std::string big(300000, '\0');
        for (std::size_t i = 0; i < big.size(); ++i) {
            // The product passes two thousand million near the end, more than a 32-bit int holds,
            // so the index must stay unsigned.
            big[i] = static_cast<char>((i * 7919) >> 3);
        }
        return big;
    }

    std::string m_dir;
    // Name, the type its name gives, contents.
    std::vector<std::tuple<std::string, std::string, std::string>> m_contents;
};

TEST_P(ComposedMessageTest, ReadsBackWhatWasComposed) {
    const ComposedCase& c = GetParam();
    CMailMessage message;
    message.m_subject = "Round trip";
    message.SetPlainText(c.text);
    if (!c.html.empty()) {
        message.SetHTML(c.html, "");
    }
    std::vector<Attachment> expected;
    // Builds the expected records beside the message. Each one is put at the front, so bytes.bin,
    // empty.txt, big.dat are expected back as big.dat, empty.txt, bytes.bin.
    for (const std::string& file : c.files) {
        // One path must add exactly one attachment; otherwise the test stops here, as the
        // comparisons below would only repeat the same failure.
        ASSERT_EQ(message.AddAttachments(m_dir + "/" + file), 1);
        for (const auto& [name, type, contents] : m_contents) {
            if (name == file) {
                // Records come last attachment first.
                expected.insert(expected.begin(), {type, name, name, "iso-8859-1", contents});
            }
        }
    }
    const std::string raw = message.ComposeText();

    std::unique_ptr<CParsedAttachment> list;
    CMimeParser parser;
    parser.ParseBody(raw, list);
    EXPECT_EQ(GetHeaderField(raw, "Subject"), "Round trip");
    EXPECT_EQ(parser.GetText(), c.expectedText);
    EXPECT_EQ(parser.GetHTML(), c.expectedHtml);
    // The test sets no charset, so this is the one the composer uses by itself. It is also why the
    // 8-bit letters in the texts are written as the single byte 0xE9.
    EXPECT_EQ(parser.GetCharset(), "iso-8859-1");
    EXPECT_EQ(test::Records(list.get()), expected);
}

// Holds an "=", which is the escape character of quoted-printable, an 8-bit letter and an empty
// line. It has no line end at its end, so one added on the way would show.
const char* const TEXT = "Hello\r\nWorld = caf\xE9\r\n\r\nlast line";

INSTANTIATE_TEST_SUITE_P(
    Structures, ComposedMessageTest,
    testing::Values(ComposedCase{"TextOnly", TEXT, "", {}, TEXT, ""},
                    ComposedCase{"TextAndHtml", TEXT, "<p>caf\xE9</p>", {}, TEXT, "<p>caf\xE9</p>"},
                    ComposedCase{"TextAndAttachment", TEXT, "", {"bytes.bin"}, TEXT, ""},
                    ComposedCase{"EverythingAndEveryByte",
                                 TEXT,
                                 "<p>Hi</p>",
                                 {"bytes.bin", "empty.txt", "big.dat"},
                                 TEXT,
                                 "<p>Hi</p>"}),
    [](const testing::TestParamInfo<ComposedCase>& p) { return p.param.name; });

// Every attachment name comes back as it was written, whatever it holds: quoting, RFC 2231
// sections and charsets with several bytes a character.
TEST(ComposedNames, ReadBackAsTheyWereGiven) {
    struct Case {
        const char* charset;
        std::string name;
    };
    // The long UTF-8 name has 106 bytes, too many for one line, with characters of two, three and
    // four bytes among the ASCII ones. In the Shift_JIS name every second byte of a character is
    // 0x5C, the backslash.
    const Case cases[] = {
        {"iso-8859-1", "Q1 report.pdf"},
        {"iso-8859-1", "say \"hi\"; a\\b (1).txt"},
        {"iso-8859-1", "r\xE9sum\xE9.pdf"},
        {"utf-8", "\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82 \xE5\xA0\xB1\xE5\x91\x8A.pdf"},
        {"utf-8", std::string(30, 'x') + "\xF0\x9F\x98\x80 \xCE\xB1\xCE\xB2" +
                      std::string(60, 'y') + "\xE7\x8E\x8B.txt"},
        {"shift_jis",
         "\x95\x5C\x95\x5C\x95\x5C\x95\x5C\x95\x5C\x95\x5C\x95\x5C\x95\x5C\x95\x5C"
         "\x95\x5C\x95\x5C\x95\x5C\x95\x5C\x95\x5C\x95\x5C.xls"},
    };
    for (const Case& c : cases) {
        CMailMessage message;
        // The part is given no charset below, so this is the only place that tells which one the
        // name's bytes are in.
        message.m_body.m_charset = c.charset;
        CMailBodyPart part;
        part.m_contentType = "application/octet-stream";
        part.m_name = c.name;
        part.SetData(std::make_unique<BYTE[]>(1), 1);
        message.AddBodyPart(part);
        const std::string raw = message.ComposeText();
        std::unique_ptr<CParsedAttachment> list;
        CMimeParser parser;
        parser.ParseBody(raw, list);
        // Has to come before list is dereferenced. A failure here also ends the loop, so the cases
        // after it are not run.
        ASSERT_NE(list, nullptr) << raw;
        EXPECT_EQ(list->m_name, c.name) << raw;
        // Walks the composed message line by line, header and body alike. A line from 0 to 20 puts
        // the next start at 22, past its CR LF; text after the last CR LF is not measured.
        for (std::size_t start = 0, end; (end = raw.find("\r\n", start)) != std::string::npos;
             start = end + 2) {
            EXPECT_LE(end - start, 78u) << raw.substr(start, end - start);
        }
    }
}

}  // namespace
}  // namespace corvelin
