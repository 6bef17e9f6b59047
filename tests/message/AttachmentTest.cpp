#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

#include "message/AttachmentBytes.h"
#include "message/MailMessage.h"
#include "platform/LastError.h"
#include "tests/message/ModelFixture.h"
#include "tests/support/TestText.h"

namespace {

using corvelin::test::ReadFile;

class AttachmentTest : public ModelTest {
protected:
    // The rendered body of attachment index, or "<failed>".
    std::string Body(int index) {
        CMailBodyPart* part = m_message.LocateAttachment(index);
        char* buffer = nullptr;
        DWORD length = 0;
        if (part == nullptr || !part->RenderBody(buffer, length)) {
            EXPECT_EQ(buffer, nullptr);
            return "<failed>";
        }
        std::string body(buffer, length);
        EXPECT_EQ(buffer[length], '\0');
        CMailBodyPart::FreeBuffer(buffer);
        return body;
    }

    CMailMessage m_message;
};

TEST_F(AttachmentTest, BodiesAreBase64LinesOf76) {
    struct Case {
        std::size_t bytes;
        std::size_t rendered;
        std::size_t lines;
    };
    for (const Case c : {Case{57, 78, 1}, Case{58, 84, 2}, Case{1, 6, 1}, Case{570, 780, 10}}) {
        CMailMessage message;
        ASSERT_EQ(message.AddAttachments(WriteFile("f.bin", std::string(c.bytes, 'z'))), 1);
        char* buffer = nullptr;
        DWORD length = 0;
        ASSERT_TRUE(message.LocateAttachment(0)->RenderBody(buffer, length));
        const std::string body(buffer, length);
        CMailBodyPart::FreeBuffer(buffer);
        EXPECT_EQ(body.size(), c.rendered) << c.bytes;
        std::size_t lines = 0;
        for (std::size_t at = 0; at < body.size(); at = body.find("\r\n", at) + 2, ++lines) {
            EXPECT_LE(body.find("\r\n", at) - at, 76u);
        }
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(body.substr(body.size() - 2), "\r\n");
    }
}

TEST_F(AttachmentTest, FileIsReadAtRenderingTime) {
    const std::string path = WriteFile("late.txt", "first");
    ASSERT_EQ(m_message.AddAttachments(path), 1);
    WriteFile("late.txt", "hello");
    EXPECT_EQ(Body(0), "aGVsbG8=\r\n");
    WriteFile("late.txt", "");
    EXPECT_EQ(Body(0), "");  // an empty file renders an empty body
    std::filesystem::remove(path);
    EXPECT_EQ(Body(0), "<failed>");
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // The message still composes: the part header stays, its body is missing.
    const std::string text = m_message.ComposeText();
    EXPECT_NE(text.find("filename=\"late.txt\"\r\n\r\n\r\n--b-1--"), std::string::npos);
}

// Only a regular file, reached through links or not, is attached; a directory, a FIFO, a device,
// a dangling link or a path cut by a zero byte is skipped like a missing file.
TEST_F(AttachmentTest, OnlyRegularFilesAreAttached) {
    const std::string file = WriteFile("real.txt", "r");
    const std::string fifo = m_dir + "/pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(symlink(file.c_str(), (m_dir + "/link").c_str()), 0);
    ASSERT_EQ(symlink((m_dir + "/gone").c_str(), (m_dir + "/dangling").c_str()), 0);
    for (const std::string& path : {m_dir, fifo, std::string("/dev/null"), m_dir + "/dangling",
                                    file + std::string(1, '\0')}) {
        EXPECT_EQ(m_message.AddAttachments(path), 0) << path;
    }
    EXPECT_FALSE(m_message.m_multipart);
    ASSERT_EQ(m_message.AddAttachments(m_dir + "/link"), 1);
    EXPECT_EQ(Body(0), "cg==\r\n");
}

// A file that became a FIFO after it was attached must not block the rendering (and with it
// GetRaw or a send) for ever; like every entry without a length it renders empty.
TEST_F(AttachmentTest, FifoWithoutWriterDoesNotBlockTheRendering) {
    const std::string path = WriteFile("pipe", "was a file");
    ASSERT_EQ(m_message.AddAttachments(path), 1);
    ASSERT_EQ(unlink(path.c_str()), 0);
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    auto body = std::async(std::launch::async, [this] { return Body(0); });
    if (body.wait_for(std::chrono::seconds(5)) == std::future_status::timeout) {
        // Let the blocked reader go (it sees end of file) so that the test ends.
        const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
        ::close(writer);
        body.wait();
        FAIL() << "rendering blocked on the FIFO";
    }
    EXPECT_EQ(body.get(), "");
}

// A file whose rendering would not fit a 32-bit length fails instead of being cut. Sparse files
// make the sizes cheap.
TEST_F(AttachmentTest, FileTooLargeForThe32BitRenderingFails) {
    for (const off_t size : {off_t{3} << 30, (off_t{1} << 32) + 10}) {
        const std::string path = WriteFile("huge.bin", "");
        ASSERT_EQ(truncate(path.c_str(), size), 0);
        CMailMessage message;
        ASSERT_EQ(message.AddAttachments(path), 1);
        char* buffer = nullptr;
        DWORD length = 7;
        EXPECT_FALSE(message.LocateAttachment(0)->RenderBody(buffer, length));
        EXPECT_EQ(buffer, nullptr);
        EXPECT_EQ(length, 0u);
        EXPECT_EQ(GetLastError(), 223u);
    }
}

// The type comes from the file name through the system's MIME database; a type whose body may
// not be base64 (message/, multipart/) and a name the database does not know stay
// application/octet-stream.
TEST_F(AttachmentTest, TypesComeFromTheFileName) {
    const std::pair<const char*, const char*> cases[] = {
        {"report.PDF", "application/pdf"},
        {"photo.jpg", "image/jpeg"},
        {"notes.txt", "text/plain"},
        {"page.html", "text/html"},
        {"archive.tar.gz", "application/gzip"},
        {"forwarded.eml", "application/octet-stream"},
        {"unknown.zzzq", "application/octet-stream"},
        {"trailing.", "application/octet-stream"},
        {"README", "application/octet-stream"},
    };
    for (const auto& [name, type] : cases) {
        CMailBodyPart part;
        ASSERT_TRUE(part.SetAttachmentFile(WriteFile(name, "x"))) << name;
        EXPECT_EQ(part.GetContentType(), type) << name;
    }
}

// A text attachment says what its bytes are, so that a reader that shows it inline shows its
// text: 7-bit text keeps the part's label, well-formed UTF-8 is utf-8 (judged on the whole file,
// a character split between two read slices included) and other 8-bit text is in the message's
// charset. Other types keep their label, and a type given with its own charset keeps that one.
TEST_F(AttachmentTest, TextAttachmentsAreLabelledByTheirBytes) {
    const std::string slice(CAttachmentBytes::SLICE - 1, 'a');
    struct Row {
        const char* label;
        const char* name;
        std::string bytes;
        const char* messageCharset;
        const char* contentType;  // as AddAttachmentAs takes it; "" for the name's
        std::string expected;     // the part's Content-Type value
    };
    const Row rows[] = {
        {"7-bit", "n.txt", "plain\r\n", "utf-8", "", "text/plain; charset=iso-8859-1; name=n.txt"},
        {"UTF-8", "n.txt", "caf\xC3\xA9", "iso-8859-1", "",
         "text/plain; charset=utf-8; name=n.txt"},
        {"UTF-8 split between slices", "n.html", slice + "\xC3\xA9", "iso-8859-1", "",
         "text/html; charset=utf-8; name=n.html"},
        {"Latin-1 after a 7-bit slice", "n.txt", slice + "a\xE9", "windows-1252", "",
         "text/plain; charset=windows-1252; name=n.txt"},
        {"Latin-1 in a UTF-8 message", "n.txt", "caf\xE9", "utf-8", "",
         "text/plain; charset=iso-8859-1; name=n.txt"},
        {"no text", "n.pdf", "caf\xC3\xA9", "koi8-r", "",
         "application/pdf; charset=iso-8859-1; name=n.pdf"},
        {"charset given", "n.txt", "caf\xC3\xA9", "iso-8859-1", "text/plain; charset=utf-16le",
         "text/plain; charset=utf-16le; name=n.txt"},
    };
    for (const Row& row : rows) {
        CMailMessage message;
        message.m_body.m_charset = row.messageCharset;
        ASSERT_TRUE(message.AddAttachmentAs(WriteFile(row.name, row.bytes), "", row.contentType));
        const std::string header = message.LocateAttachment(0)->HeaderText();
        EXPECT_NE(header.find("\r\nContent-Type: " + row.expected + "\r\n"), std::string::npos)
            << row.label << ": " << header;
    }
}

// A received part keeps its sender's label; one without a label gets none written, never an
// empty "charset=", and a text is labelled by its bytes.
TEST_F(AttachmentTest, ReceivedPartsWithoutCharsetWriteNoEmptyOne) {
    const std::pair<const char*, const char*> rows[] = {
        {"application/octet-stream", "application/octet-stream; name=r"},
        {"text/plain", "text/plain; charset=utf-8; name=r"},
    };
    for (const auto& [type, expected] : rows) {
        CMailMessage message;
        auto part = std::make_unique<CMailBodyPart>();
        auto data = std::make_unique<BYTE[]>(2);
        data[0] = 0xC3;
        data[1] = 0xA9;
        part->SetData(std::move(data), 2);
        part->m_contentType = type;
        part->m_charset = "";
        part->m_name = "r";
        message.AddBodyPart(std::move(part));
        const std::string header = message.LocateAttachment(0)->HeaderText();
        EXPECT_NE(header.find(std::string("\r\nContent-Type: ") + expected + "\r\n"),
                  std::string::npos)
            << header;
    }
}

// An attached text or HTML file is an attachment, never the text the message sets or reads.
TEST_F(AttachmentTest, AttachedTextFilesAreNoTextOfTheMessage) {
    m_message.SetPlainText("body");
    ASSERT_EQ(m_message.AddAttachments(WriteFile("notes.txt", "file") + ";" +
                                       WriteFile("page.html", "<p/>")),
              2);
    m_message.SetHTML("<b>html</b>", "");
    m_message.SetPlainText("new body");
    EXPECT_EQ(m_message.CountAttachments(), 2);
    EXPECT_EQ(m_message.GetHTML(), "<b>html</b>");
    EXPECT_EQ(m_message.m_body.FindChild("text/plain")->GetText(), "new body");
    EXPECT_EQ(m_message.LocateAttachment(0)->GetName(), "notes.txt");
    EXPECT_EQ(m_message.LocateAttachment(1)->GetName(), "page.html");
}

TEST_F(AttachmentTest, PathListsAreSplitAtCommasAndSemicolons) {
    const std::string a = WriteFile("a.txt", "a");
    const std::string b = WriteFile("b.txt", "b");
    WriteFile("c", "c");
    // A file name with a comma cannot be given: the list splits there ("…/c" and "x.txt").
    WriteFile("c,x.txt", "cx");
    EXPECT_EQ(m_message.AddAttachments(" " + a + " ;; " + b + " , " + m_dir + "/missing.txt;" +
                                       m_dir + "/c,x.txt; "),
              3);
    ASSERT_EQ(m_message.CountAttachments(), 3);
    const char* names[] = {"a.txt", "b.txt", "c"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(m_message.LocateAttachment(i)->GetName(), names[i]);
    }
    EXPECT_EQ(m_message.LocateAttachment(0)->m_filePath, a);
    EXPECT_EQ(m_message.m_body.m_contentType, "multipart/mixed");
    EXPECT_TRUE(m_message.m_multipart);
}

TEST_F(AttachmentTest, NothingExistingAddsNothing) {
    EXPECT_EQ(m_message.AddAttachments(m_dir + "/missing.txt; ;"), 0);
    EXPECT_EQ(m_message.AddAttachments(""), 0);
    EXPECT_FALSE(m_message.m_multipart);
    EXPECT_EQ(m_message.m_body.GetChildCount(), 0);
}

// Attachments are numbered among the children, skipping text and HTML ones (in any letter case).
TEST_F(AttachmentTest, NumberingSkipsTextChildren) {
    m_message.SetPlainText("text");
    m_message.AddAttachments(WriteFile("one.txt", "1"));
    m_message.SetHTML("<p/>", "");
    m_message.AddAttachments(WriteFile("two.txt", "2"));
    CMailBodyPart upper;
    upper.SetText("still text");
    upper.m_contentType = "Text/Plain";
    m_message.AddBodyPart(upper);
    ASSERT_EQ(m_message.m_body.GetChildCount(), 5);
    EXPECT_EQ(m_message.CountAttachments(), 2);
    EXPECT_EQ(m_message.LocateAttachment(0)->GetName(), "one.txt");
    EXPECT_EQ(m_message.LocateAttachment(1)->GetName(), "two.txt");
    EXPECT_EQ(m_message.LocateAttachment(2), nullptr);
    EXPECT_EQ(m_message.LocateAttachment(-1), nullptr);
    m_message.RemoveAttachment(5);
    EXPECT_EQ(m_message.m_body.GetChildCount(), 5);
    m_message.RemoveAttachment(0);
    EXPECT_EQ(m_message.LocateAttachment(0)->GetName(), "two.txt");
    m_message.RemoveAllAttachments();
    EXPECT_EQ(m_message.m_body.GetChildCount(), 3);
    EXPECT_EQ(m_message.CountAttachments(), 0);
    EXPECT_TRUE(m_message.m_multipart);
    EXPECT_EQ(m_message.GetHTML(), "<p/>");
}

// Received attachments hold their bytes; they render from them and save them whole.
TEST_F(AttachmentTest, DataIsRenderedAndSaved) {
    CMailBodyPart part;
    part.m_contentType = "image/png";
    part.m_name = "pic.png";
    auto bytes = std::make_unique<BYTE[]>(4);
    std::memcpy(bytes.get(), "\x89PNG", 4);
    part.SetData(std::move(bytes), 4);
    m_message.AddBodyPart(part);
    EXPECT_EQ(m_message.LocateAttachment(0)->GetDataSize(), 4);
    EXPECT_EQ(Body(0), "iVBORw==\r\n");
    char* header = nullptr;
    DWORD length = 0;
    ASSERT_TRUE(m_message.LocateAttachment(0)->RenderHeader(header, length));
    EXPECT_EQ(std::string(header, length),
              "\r\n\r\n--b-1\r\nContent-Type: image/png; charset=iso-8859-1; name=pic.png\r\n"
              "Content-Transfer-Encoding: base64\r\n"
              "Content-Disposition: attachment; filename=\"pic.png\"\r\n\r\n");
    CMailBodyPart::FreeBuffer(header);

    using Outcome = CMailBodyPart::SaveOutcome;
    const std::string target = m_dir + "/saved.png";
    WriteFile("saved.png", "older and longer contents");
    EXPECT_EQ(m_message.LocateAttachment(0)->SaveData(target), Outcome::Saved);
    EXPECT_EQ(ReadFile(target), std::string("\x89PNG", 4));
    EXPECT_EQ(m_message.LocateAttachment(0)->SaveData(m_dir + "/no/such/dir/x.png"),
              Outcome::CannotWriteTarget);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

// A received attachment's contents are its data, also when they are empty: the file name its
// sender gave is never read from this machine's disk, neither for rendering nor for saving.
TEST_F(AttachmentTest, EmptyReceivedAttachmentNeverReadsItsFileName) {
    const std::string local = WriteFile("secret.txt", "local secret");
    CMailBodyPart part;
    part.m_contentType = "application/octet-stream";
    part.m_name = "secret.txt";
    part.m_filePath = local;
    part.SetData(nullptr, 0);
    m_message.AddBodyPart(part);
    EXPECT_EQ(Body(0), "");
    EXPECT_NE(m_message.ComposeText().find("filename=\"secret.txt\"\r\n\r\n\r\n--b-1--"),
              std::string::npos);
    const std::string target = WriteFile("empty.out", "old");
    EXPECT_EQ(m_message.LocateAttachment(0)->SaveData(target), CMailBodyPart::SaveOutcome::Saved);
    EXPECT_EQ(ReadFile(target), "");
}

// A composed attachment holds no data; saving it writes its file's contents as they are now.
TEST_F(AttachmentTest, ComposedAttachmentSavesItsFile) {
    using Outcome = CMailBodyPart::SaveOutcome;
    const std::string source = WriteFile("a.txt", "abc");
    m_message.AddAttachments(source);
    EXPECT_EQ(m_message.LocateAttachment(0)->GetDataSize(), 0);
    WriteFile("a.txt", "abcd");
    EXPECT_EQ(m_message.LocateAttachment(0)->SaveData(m_dir + "/out.txt"), Outcome::Saved);
    EXPECT_EQ(ReadFile(m_dir + "/out.txt"), "abcd");
    std::filesystem::remove(source);
    EXPECT_EQ(m_message.LocateAttachment(0)->SaveData(m_dir + "/other.txt"),
              Outcome::CannotReadFile);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(std::filesystem::exists(m_dir + "/other.txt"));
}

// A name too long for one header line folds at its white space; unfolded, the lines give the
// name back whole (RFC 5322 §2.2.3).
TEST_F(AttachmentTest, LongNamesFoldThePartHeader) {
    std::string name;
    while (name.size() < 3000) {
        name += "quarterly report ";
    }
    name += "final.pdf";
    CMailBodyPart part;
    part.m_contentType = "application/pdf";
    part.m_name = name;
    part.SetData(std::make_unique<BYTE[]>(1), 1);
    m_message.AddBodyPart(part);
    char* header = nullptr;
    DWORD length = 0;
    ASSERT_TRUE(m_message.LocateAttachment(0)->RenderHeader(header, length));
    std::string text(header, length);
    CMailBodyPart::FreeBuffer(header);
    for (std::size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos;
         start = end + 2) {
        EXPECT_LE(end - start, 78u);
    }
    std::string unfolded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool fold = text.compare(i, 2, "\r\n") == 0 && i + 2 < text.size() &&
                          (text[i + 2] == ' ' || text[i + 2] == '\t');
        i += fold ? 1 : 0;
        unfolded += fold ? "" : std::string(1, text[i]);
    }
    EXPECT_NE(unfolded.find("; name=\"" + name + "\"\r\n"), std::string::npos);
    EXPECT_NE(unfolded.find("filename=\"" + name + "\"\r\n"), std::string::npos);
}

TEST_F(AttachmentTest, OptionalPartHeaderLines) {
    CMailBodyPart part;
    part.SetText("x");
    part.m_contentType = "text/html";
    part.m_contentBase = "http://b/";
    part.m_contentId = "<id@x>";
    part.m_contentLocation = "loc";
    m_message.AddBodyPart(part);
    char* header = nullptr;
    DWORD length = 0;
    ASSERT_TRUE(m_message.m_body.GetChild(0)->RenderHeader(header, length));
    EXPECT_EQ(std::string(header, length),
              "\r\n--b-1\r\nContent-Type: text/html; charset=iso-8859-1\r\n"
              "Content-Transfer-Encoding: quoted-printable\r\n"
              "Content-Base: http://b/\r\nContent-ID: <id@x>\r\nContent-Location: loc\r\n\r\n");
    CMailBodyPart::FreeBuffer(header);
}

}  // namespace
