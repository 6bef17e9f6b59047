// Names, subjects and addresses travel both ways between Corvelin and Python's email package
// (policy default), as they do between two mail programs: what one writes, the other reads back
// equal, for Latin, Cyrillic, Greek, CJK and emoji texts. Python also reports every defect it
// finds in the header fields Corvelin wrote, and there must be none. The scripts run from the
// test's own folder, on a UTF-8 thread, as the Python binding's threads are.
//
// Python 3.11 does not read back all of its own mail: a display name it splits into several
// encoded words comes back with a space between them (RFC 2047 §6.2 says to drop it), and where
// it folds a long subject at a space it leaves the space between two encoded words, where every
// reader drops it. The table holds texts that Python reads back from itself (the baseline rows
// check it), and long names have a test of their own: Python reads Corvelin's as it reads its
// own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "objects/message/Message.h"
#include "platform/Bstr.h"
#include "platform/CodePage.h"
#include "tests/objects/message/MessageObject.h"
#include "tests/support/TempDirectory.h"
#include "tests/support/TestText.h"

namespace {

using corvelin::test::ReadFile;

struct TextCase {
    const char* label;
    std::string sender;     // display name of the sender
    std::string recipient;  // display name of the first recipient
    std::string subject;
    std::string attachment;  // attachment name
};

void PrintTo(const TextCase& c, std::ostream* out) {
    *out << c.label;
}

// The reader: one "key<TAB>value" line per address (display name "|" address), the subject,
// every attachment name and every defect Python finds in a header field, a part's parameters or
// the structure of the message and its parts.
constexpr const char* READ_SCRIPT = R"(import sys, email
from email import policy
with open(sys.argv[1], 'rb') as f:
    m = email.message_from_binary_file(f, policy=policy.default)
out = []
for key in ('From', 'To'):
    for a in m[key].addresses:
        out.append((key, a.display_name + '|' + a.addr_spec))
out.append(('Subject', str(m['Subject'])))
for name in ('From', 'To', 'Subject'):
    for d in m[name].defects:
        out.append(('Defect', name + ': ' + type(d).__name__))
for part in m.walk():
    for d in part.defects:
        out.append(('Defect', part.get_content_type() + ': ' + type(d).__name__))
for part in m.iter_attachments():
    out.append(('Attachment', part.get_filename()))
    for d in part['Content-Disposition'].defects:
        out.append(('Defect', 'Content-Disposition: ' + type(d).__name__))
with open(sys.argv[2], 'w', encoding='utf-8') as f:
    for k, v in out:
        f.write(k + '\t' + v + '\n')
)";

// The writer: the texts from a "key<TAB>value" file into a message as Python composes it.
constexpr const char* WRITE_SCRIPT = R"(import sys
from email.message import EmailMessage
from email.headerregistry import Address
from email import policy
values = {}
with open(sys.argv[1], encoding='utf-8') as f:
    for line in f:
        k, v = line.rstrip('\n').split('\t', 1)
        values[k] = v
m = EmailMessage(policy=policy.default)
m['From'] = Address(values['sender'], addr_spec='sender@example.test')
m['To'] = [Address(values['recipient'], addr_spec='first@example.test'),
           Address('Ann Lee', addr_spec='ann@example.test')]
m['Subject'] = values['subject']
m.set_content('body\n')
m.add_attachment(b'data', maintype='application', subtype='octet-stream',
                 filename=values['attachment'])
with open(sys.argv[2], 'wb') as f:
    f.write(m.as_bytes())
)";

class PythonEmailRoundTripTest : public testing::TestWithParam<TextCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(corvelin::SetThreadCodePage(CP_UTF8));
        std::ofstream(m_dir.PathOf("read.py")) << READ_SCRIPT;
        std::ofstream(m_dir.PathOf("write.py")) << WRITE_SCRIPT;
        std::ofstream(m_dir.PathOf("data.bin")) << "data";
    }
    void TearDown() override { corvelin::SetThreadCodePage(1252); }

    // Runs a script of the folder with two file arguments; false when it does not finish well
    // within its deadline.
    bool RunScript(const char* script, const std::string& in, const std::string& out) {
        const std::string command = "cd '" + m_dir.Path() + "' && timeout 60 /usr/bin/python3 " +
                                    script + " '" + in + "' '" + out + "' 2>errors.txt";
        return std::system(command.c_str()) == 0;
    }

    std::string Errors() const { return ReadFile(m_dir.PathOf("errors.txt")); }

    // What read.py writes for a message of the case's texts.
    static std::string Reading(const TextCase& c) {
        return "From\t" + c.sender + "|sender@example.test\n" + "To\t" + c.recipient +
               "|first@example.test\n" + "To\tAnn Lee|ann@example.test\n" + "Subject\t" +
               c.subject + "\n" + "Attachment\t" + c.attachment + "\n";
    }

    // GetRaw of a message of the case's texts, composed through the Message's members.
    static std::string Compose(const TextCase& c, const std::string& attached) {
        CMessageHandle message;
        EXPECT_EQ(message.Put(&IMessage::put_Sender, c.sender + " <sender@example.test>"), S_OK);
        EXPECT_EQ(message.Put(&IMessage::put_Recipients,
                              c.recipient + " <first@example.test>; Ann Lee <ann@example.test>"),
                  S_OK);
        EXPECT_EQ(message.Put(&IMessage::put_Subject, c.subject), S_OK);
        EXPECT_EQ(message.Put(&IMessage::put_Text, "body"), S_OK);
        BSTR path = corvelin::ToBstr(attached);
        BSTR name = corvelin::ToBstr(c.attachment);
        EXPECT_EQ(message.Object().AddAttachmentAs(path, name, nullptr), S_OK);
        SysFreeString(path);
        SysFreeString(name);
        return message.Get(&IMessage::GetRaw);
    }

    // Writes the case's texts for write.py.
    void WriteValues(const TextCase& c) const {
        std::ofstream(m_dir.PathOf("values.txt"), std::ios::binary)
            << "sender\t" << c.sender << "\nrecipient\t" << c.recipient << "\nsubject\t"
            << c.subject << "\nattachment\t" << c.attachment << "\n";
    }

    corvelin::test::CTempDirectory m_dir{"python-email"};
};

TEST_P(PythonEmailRoundTripTest, WhatCorvelinWritesPythonReadsBackEqual) {
    const TextCase& c = GetParam();
    const std::string raw = Compose(c, m_dir.PathOf("data.bin"));
    std::ofstream(m_dir.PathOf("corvelin.eml"), std::ios::binary) << raw;
    ASSERT_TRUE(RunScript("read.py", "corvelin.eml", "read.txt")) << Errors();
    EXPECT_EQ(ReadFile(m_dir.PathOf("read.txt")), Reading(c)) << raw;
}

TEST_P(PythonEmailRoundTripTest, WhatPythonWritesCorvelinReadsBackEqual) {
    const TextCase& c = GetParam();
    WriteValues(c);
    ASSERT_TRUE(RunScript("write.py", "values.txt", "python.eml")) << Errors();
    CMessageHandle message;
    BSTR file = corvelin::ToBstr(m_dir.PathOf("python.eml"));
    ASSERT_EQ(message->LoadFromFile(file), S_OK);
    SysFreeString(file);
    const std::string raw = ReadFile(m_dir.PathOf("python.eml"));
    // The baseline: Python reads its own message back as it was given.
    ASSERT_TRUE(RunScript("read.py", "python.eml", "baseline.txt")) << Errors();
    ASSERT_EQ(ReadFile(m_dir.PathOf("baseline.txt")), Reading(c)) << raw;
    EXPECT_EQ(message.Get(&IMessage::get_Sender), "\"" + c.sender + "\" <sender@example.test>")
        << raw;
    EXPECT_EQ(message.Get(&IMessage::get_Recipients),
              c.recipient + " <first@example.test>;Ann Lee <ann@example.test>")
        << raw;
    EXPECT_EQ(message.Get(&IMessage::get_Subject), c.subject) << raw;
    BSTR name = nullptr;
    ASSERT_EQ(message->GetAttachmentName(0, &name), S_OK);
    EXPECT_EQ(corvelin::BstrToNarrow(name), c.attachment) << raw;
    SysFreeString(name);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, PythonEmailRoundTripTest,
    testing::Values(
        TextCase{"Latin", "J\u00fcrgen M\u00fcller", "Fran\u00e7oise L\u00e9ger",
                 "Gr\u00fc\u00dfe aus K\u00f6ln: Pr\u00fcfbericht f\u00fcr das dritte Quartal "
                 "und die n\u00e4chsten Schritte",
                 "Pr\u00fcfbericht M\u00e4rz.pdf"},
        TextCase{
            "Cyrillic", "\u0418\u0432\u0430\u043d \u041f\u0435\u0442\u0440\u043e\u0432",
            "\u041e\u043b\u044c\u0433\u0430 \u0421\u043c\u0438\u0440\u043d\u043e\u0432\u0430",
            "\u041e\u0442\u0447\u0451\u0442 \u0437\u0430 \u0442\u0440\u0435\u0442\u0438\u0439 "
            "\u043a\u0432\u0430\u0440\u0442\u0430\u043b: \u0438\u0442\u043e\u0433\u0438 \u0438 "
            "\u043f\u043b\u0430\u043d\u044b \u043d\u0430 \u0441\u043b\u0435\u0434\u0443\u044e"
            "\u0449\u0438\u0439 \u0433\u043e\u0434",
            "\u041e\u0442\u0447\u0451\u0442 \u0437\u0430 \u043a\u0432\u0430\u0440\u0442\u0430"
            "\u043b \u0441 \u043e\u0447\u0435\u043d\u044c \u0434\u043b\u0438\u043d\u043d\u044b"
            "\u043c \u0438\u043c\u0435\u043d\u0435\u043c 2024.xlsx"},
        TextCase{"Greek",
                 "\u0393\u03b9\u03ce\u03c1\u03b3\u03bf\u03c2 \u03a0\u03b1\u03c0\u03b1\u03b4\u03cc"
                 "\u03c0\u03bf\u03c5\u03bb\u03bf\u03c2",
                 "\u0395\u03bb\u03ad\u03bd\u03b7",
                 "\u0388\u03bd\u03b1 \u03bc\u03b1\u03ba\u03c1\u03cd \u03b8\u03ad\u03bc\u03b1 "
                 "\u03b3\u03b9\u03b1 \u03c4\u03b7\u03bd \u03b1\u03bd\u03b1\u03c6\u03bf\u03c1"
                 "\u03ac \u03c4\u03bf\u03c5 \u03c4\u03c1\u03af\u03c4\u03bf\u03c5 \u03c4\u03c1"
                 "\u03b9\u03bc\u03ae\u03bd\u03bf\u03c5 \u03ba\u03b1\u03b9 \u03c4\u03b1 \u03b5"
                 "\u03c0\u03cc\u03bc\u03b5\u03bd\u03b1 \u03b2\u03ae\u03bc\u03b1\u03c4\u03b1",
                 "\u0391\u03bd\u03b1\u03c6\u03bf\u03c1\u03ac.docx"},
        TextCase{"Chinese", "\u738b\u5c0f\u660e", "\u674e\u534e",
                 "\u4f1a\u8bae\u7eaa\u8981\uff1a\u7b2c\u4e09\u5b63\u5ea6\u9500\u552e\u62a5\u544a"
                 "\u4e0e\u660e\u5e74\u8ba1\u5212\u5b89\u6392\u4ee5\u53ca\u5176\u4ed6\u9700\u8981"
                 "\u8ba8\u8bba\u7684\u4e8b\u9879",
                 "\u62a5\u544a \u6700\u7ec8\u7248.pdf"},
        TextCase{"Japanese", "\u5c71\u7530\u592a\u90ce", "\u9234\u6728\u82b1\u5b50",
                 "\u4f1a\u8b70\u306e\u8b70\u4e8b\u9332\u306b\u3064\u3044\u3066",
                 "\u8b70\u4e8b\u9332.txt"},
        TextCase{"Emoji", "Zo\u00eb \U0001F600 Smith", "\U0001F389 Party Crew",
                 "Party time \U0001F389\U0001F382 at the office \U0001F3E2 on Friday \U0001F600",
                 "photo \U0001F4F7.jpg"}),
    [](const testing::TestParamInfo<TextCase>& row) { return std::string(row.param.label); });

// A name too long for one encoded word is split into several (RFC 2047 §2); Python reads
// Corvelin's words exactly as it reads those it writes itself, and Corvelin reads Python's back
// to the name.
TEST_F(PythonEmailRoundTripTest, LongNamesReadAsPythonReadsItsOwn) {
    const TextCase c{"LongGreek",
                     "\u0393\u03b9\u03ce\u03c1\u03b3\u03bf\u03c2 \u03a0\u03b1\u03c0\u03b1"
                     "\u03b4\u03cc\u03c0\u03bf\u03c5\u03bb\u03bf\u03c2-\u039a\u03c9\u03bd"
                     "\u03c3\u03c4\u03b1\u03bd\u03c4\u03b9\u03bd\u03af\u03b4\u03b7\u03c2",
                     "\u0395\u03bb\u03ad\u03bd\u03b7", "x", "a.pdf"};
    std::ofstream(m_dir.PathOf("corvelin.eml"), std::ios::binary)
        << Compose(c, m_dir.PathOf("data.bin"));
    WriteValues(c);
    ASSERT_TRUE(RunScript("write.py", "values.txt", "python.eml")) << Errors();
    ASSERT_TRUE(RunScript("read.py", "corvelin.eml", "corvelin.txt")) << Errors();
    ASSERT_TRUE(RunScript("read.py", "python.eml", "python.txt")) << Errors();
    const auto firstLine = [](const std::string& text) { return text.substr(0, text.find('\n')); };
    const std::string corvelin = ReadFile(m_dir.PathOf("corvelin.txt"));
    EXPECT_EQ(firstLine(corvelin), firstLine(ReadFile(m_dir.PathOf("python.txt"))));
    EXPECT_EQ(corvelin.find("Defect"), std::string::npos) << corvelin;
    CMessageHandle message;
    BSTR file = corvelin::ToBstr(m_dir.PathOf("python.eml"));
    ASSERT_EQ(message->LoadFromFile(file), S_OK);
    SysFreeString(file);
    EXPECT_EQ(message.Get(&IMessage::get_Sender), "\"" + c.sender + "\" <sender@example.test>");
}

}  // namespace
