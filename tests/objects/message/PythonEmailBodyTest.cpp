// Bodies as Python's email package (policy default) reads what Corvelin writes: the text that
// comes before an attachment is the text that was set, and an attached text file reads as its
// own text, whatever charset its bytes are in, because its part says which one they are.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "objects/message/Message.h"
#include "platform/Bstr.h"
#include "tests/objects/message/MessageObject.h"
#include "tests/support/TempDirectory.h"
#include "tests/support/TestText.h"

namespace {

using corvelin::test::ReadFile;

// One "key<TAB>value" line each: the plain text, and per attachment its name, charset, content
// (line ends shown as "\n" and "\r") and every defect Python finds in its Content-Type.
constexpr const char* READ_SCRIPT = R"(import sys, email
from email import policy
with open(sys.argv[1], 'rb') as f:
    m = email.message_from_binary_file(f, policy=policy.default)
show = lambda t: t.replace('\r', '\\r').replace('\n', '\\n')
out = []
out.append(('plain', show(m.get_body(('plain',)).get_content())))
for part in m.iter_attachments():
    out.append(('attachment', part.get_filename() + ' ' + str(part.get_content_charset())))
    out.append(('content', show(part.get_content())))
    for d in part['Content-Type'].defects:
        out.append(('defect', type(d).__name__))
with open(sys.argv[2], 'w', encoding='utf-8') as f:
    for k, v in out:
        f.write(k + '\t' + v + '\n')
)";

struct BodyCase {
    const char* label;
    const char* messageCharset;
    std::string fileBytes;
    std::string reading;  // what read.py writes, in UTF-8
};

void PrintTo(const BodyCase& c, std::ostream* out) {
    *out << c.label;
}

class PythonEmailBodyTest : public testing::TestWithParam<BodyCase> {
protected:
    void SetUp() override { std::ofstream(m_dir.PathOf("read.py")) << READ_SCRIPT; }

    // What read.py finds in raw; "<failed>" with Python's errors when it does not finish.
    std::string PythonReading(const std::string& raw) {
        std::ofstream(m_dir.PathOf("message.eml"), std::ios::binary) << raw;
        const std::string command = "cd '" + m_dir.Path() +
                                    "' && timeout 60 /usr/bin/python3 read.py message.eml "
                                    "read.txt 2>errors.txt";
        if (std::system(command.c_str()) != 0) {
            return "<failed>" + ReadFile(m_dir.PathOf("errors.txt"));
        }
        return ReadFile(m_dir.PathOf("read.txt"));
    }

    corvelin::test::CTempDirectory m_dir{"python-body"};
};

TEST_P(PythonEmailBodyTest, PythonReadsTheTextsAndTheAttachedTextAsTheyWere) {
    const BodyCase& c = GetParam();
    const std::string text = "Hello\r\nWorld";
    const std::string path = m_dir.PathOf("notes.txt");
    std::ofstream(path, std::ios::binary) << c.fileBytes;
    CMessageHandle message;
    ASSERT_EQ(message.Put(&IMessage::put_CharSet, c.messageCharset), S_OK);
    ASSERT_EQ(message.Put(&IMessage::put_Text, text), S_OK);
    ASSERT_EQ(message.Put(&IMessage::AddAttachment, path), S_OK);
    const std::string raw = message.Get(&IMessage::GetRaw);
    EXPECT_EQ(PythonReading(raw), c.reading) << raw;

    CMessageHandle loaded;
    ASSERT_EQ(loaded.Put(&IMessage::PutRaw, raw), S_OK);
    EXPECT_EQ(loaded.Get(&IMessage::get_Text), text);
}

INSTANTIATE_TEST_SUITE_P(
    Files, PythonEmailBodyTest,
    testing::Values(BodyCase{"Ascii", "iso-8859-1", "plain text\r\n",
                             "plain\tHello\\nWorld\nattachment\tnotes.txt iso-8859-1\n"
                             "content\tplain text\\r\\n\n"},
                    BodyCase{"Utf8", "iso-8859-1",
                             "Gr\xC3\xBC\xC3\x9F"
                             "e \xE2\x82\xAC\r\n",
                             "plain\tHello\\nWorld\nattachment\tnotes.txt utf-8\n"
                             "content\tGr\xC3\xBC\xC3\x9F"
                             "e \xE2\x82\xAC\\r\\n\n"},
                    BodyCase{"MessageCharset", "koi8-r", "\xF0\xD2\xC9\xD7\xC5\xD4",
                             "plain\tHello\\nWorld\nattachment\tnotes.txt koi8-r\n"
                             "content\t\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\n"},
                    BodyCase{"NotUtf8InAUtf8Message", "utf-8", "caf\xE9",
                             "plain\tHello\\nWorld\nattachment\tnotes.txt iso-8859-1\n"
                             "content\tcaf\xC3\xA9\n"}),
    [](const testing::TestParamInfo<BodyCase>& row) { return std::string(row.param.label); });

}  // namespace
