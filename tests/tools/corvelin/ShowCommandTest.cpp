// corvelin show: message files read back through Message.LoadFromFile.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/support/TestText.h"
#include "tests/tools/corvelin/CliTest.h"

namespace corvelin::test {
namespace {

using ::testing::HasSubstr;

// Writes a message with the send command, or by hand, and checks what the show command prints and
// extracts from it. SetUp saves the same message for each test, so send must work before show can
// be tested. These 11 bytes, with a NUL, a byte above 127 and a line with a lone period, are
// attached and must come back unchanged; the length is given because a literal would end at the
// NUL.
const std::string DATA(std::string("\0\x01\xff\r\n.\r\nend", 11));

class ShowCommandTest : public CCliTest {
protected:
    // A message file as `send --save` writes it: texts, two attachments, a
    // priority.
    void SaveMessage() {
        WriteFile(PathOf("data.bin"), DATA);
        WriteFile(PathOf("notes.txt"), "notes\n");
        // No --server is given: with --save alone the program only writes the message.
        const SProgramRun run = Run({"send",
                                     "--save",
                                     "saved.eml",
                                     "--from",
                                     "Sam <sam@x.test>",
                                     "--to",
                                     "ann@x.test; bob@x.test",
                                     "--cc",
                                     "carol@x.test",
                                     "--subject",
                                     "Gr\xC3\xBC\xC3\x9F"
                                     "e",
                                     "--text",
                                     "Hello,\nplain.\n",
                                     "--html-file",
                                     "data.html",
                                     "--attach",
                                     "data.bin",
                                     "--attach",
                                     "notes.txt",
                                     "--priority",
                                     "2"});
        // This ends only SaveMessage itself, but SetUp calls it last, and gtest skips the test's
        // body after a fatal failure anywhere in SetUp.
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }
    void SetUp() override {
        CCliTest::SetUp();
        // The HTML file has to exist before SaveMessage, which passes it to --html-file.
        WriteFile(PathOf("data.html"), "<p>Hello</p>\n");
        SaveMessage();
    }
};

TEST_F(ShowCommandTest, PrintsFieldsTextsAndAttachments) {
    const SProgramRun run = Run({"show", "saved.eml"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // The output is decoded: the subject is UTF-8 again, and the sizes are those of the attached
    // files, 11 and 6 bytes, not of their base64 text. The recipients are joined by a semicolon
    // without the space that was typed, and the text keeps the CR LF line ends it has in the
    // message.
    for (const char* line :
         {"From: \"Sam\" <sam@x.test>\n", "To: ann@x.test;bob@x.test\n", "Cc: carol@x.test\n",
          "Subject: Gr\xC3\xBC\xC3\x9F"
          "e\n",
          "Priority: 2\n", "--- text\nHello,\r\nplain.\r\n", "--- html\n<p>Hello</p>",
          "--- attachments\n", "\ndata.bin (11 bytes)\n", "\nnotes.txt (6 bytes)\n"}) {
        EXPECT_THAT(run.out, HasSubstr(line));
    }
}

// The bytes come back as they were attached; a second extraction keeps the
// first one's files.
TEST_F(ShowCommandTest, ExtractsTheAttachedBytes) {
    // The folder "out" does not exist yet, so the program has to create it.
    const SProgramRun first = Run({"show", "saved.eml", "--extract", "out"});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_THAT(first.out, HasSubstr("saved out/data.bin (11 bytes)\n"));
    EXPECT_THAT(first.out, HasSubstr("saved out/notes.txt (6 bytes)\n"));
    EXPECT_EQ(ReadFile(PathOf("out/data.bin")), DATA);
    EXPECT_EQ(ReadFile(PathOf("out/notes.txt")), "notes\n");
    const SProgramRun second = Run({"show", "saved.eml", "--extract", "out"});
    ASSERT_EQ(second.exitCode, 0) << second.err;
    // A taken name gets its number before the extension, so data.bin becomes data-2.bin.
    EXPECT_THAT(second.out, HasSubstr("saved out/data-2.bin (11 bytes)\n"));
    EXPECT_EQ(ReadFile(PathOf("out/data-2.bin")), DATA);
}

// Names a sender chose cannot place files outside the folder.
TEST_F(ShowCommandTest, HostileAttachmentNamesStayInTheFolder) {
    // Written by hand, as the file names below have to stand in the header exactly as chosen.
    std::string message =
        "From: mallory@x.test\r\nTo: ann@x.test\r\nSubject: "
        "names\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n"
        "Content-Type: text/plain\r\n\r\nsee attached\r\n";
    // A path that climbs up, an absolute path, and a name that is nothing but the parent folder.
    for (const char* name : {"../../escaped.sh", "/tmp/absolute.txt", ".."}) {
        // The body "aGk=" is base64 for "hi", which the loop over the extracted files looks for.
        message += std::string(
                       "--b\r\nContent-Type: application/octet-stream\r\n"
                       "Content-Transfer-Encoding: base64\r\n"
                       "Content-Disposition: attachment; filename=\"") +
                   name + "\"\r\n\r\naGk=\r\n";
    }
    message += "--b--\r\n";
    // The extra depth keeps a stray file within the test's folder: from deep/inside/out the name
    // "../../escaped.sh" would lead to deep/escaped.sh, which is checked at the end.
    std::filesystem::create_directories(PathOf("deep/inside"));
    WriteFile(PathOf("hostile.eml"), message);
    const SProgramRun run = Run({"show", "hostile.eml", "--extract", "deep/inside/out"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(PathOf("deep/inside/out"))) {
        names.push_back(entry.path().filename().string());
        EXPECT_EQ(ReadFile(entry.path().string()), "hi") << names.back();
    }
    // A directory iterator gives its entries in no fixed order, so the names are sorted before
    // they are compared.
    std::sort(names.begin(), names.end());
    // Exactly three files: two keep the last part of their path, and "..", which leaves no usable
    // name, gets one made up for it.
    EXPECT_THAT(names, ::testing::ElementsAre("absolute.txt", ::testing::StartsWith("attachment-"),
                                              "escaped.sh"));
    EXPECT_FALSE(std::filesystem::exists(PathOf("escaped.sh")));
    EXPECT_FALSE(std::filesystem::exists(PathOf("deep/escaped.sh")));
}

TEST_F(ShowCommandTest, FailuresSayWhy) {
    // A file that cannot be opened exits with 1, a wrong number of files with 2. Neither a.eml nor
    // b.eml exists, so the count must be checked before anything is opened.
    const std::vector<SFailingRun> rows = {
        {"missing file",
         {"show", "missing.eml"},
         1,
         "corvelin show: Corvelin.Message: Error in LoadFromFile while opening "
         "message file.\n",
         true},
        {"no file", {"show"}, 2, "corvelin show: give one FILE\n"},
        {"two files", {"show", "a.eml", "b.eml"}, 2, "corvelin show: give one FILE\n"},
    };
    ExpectFailures(rows);
}

}  // namespace
}  // namespace corvelin::test
