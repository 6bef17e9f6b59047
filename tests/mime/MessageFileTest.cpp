#include "mime/MessageFile.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/LastError.h"

namespace corvelin {
namespace {

using namespace std::string_literals;

class MessageFileTest : public testing::Test {
protected:
    MessageFileTest() {
        char pattern[] = "/tmp/corvelin-mime-XXXXXX";
        m_dir = mkdtemp(pattern);
    }
    ~MessageFileTest() override { std::filesystem::remove_all(m_dir); }

    std::string Write(const std::string& name, const std::string& contents) {
        const std::string path = m_dir + "/" + name;
        std::ofstream(path, std::ios::binary) << contents;
        return path;
    }

    std::string m_dir;
};

// Every byte arrives, zero bytes too: at the start, next to another, at the edge of a
// 32768-byte read.
TEST_F(MessageFileTest, KeepsEveryByteZeroBytesIncluded) {
    std::string contents = "\0Subject: a\0\0b\r\n\r\n"s;
    while (contents.size() < 100000) {
        const char c = static_cast<char>('a' + contents.size() % 26);
        contents += contents.size() % 32768 == 32767 || contents.size() % 1000 == 0 ? '\0' : c;
    }
    contents += '\0';
    std::string text = "old";
    ASSERT_TRUE(ReadMessageFile(Write("nul.eml", contents), text));
    EXPECT_TRUE(text == contents);
}

TEST_F(MessageFileTest, ReadsAnEmptyFile) {
    std::string text = "old";
    ASSERT_TRUE(ReadMessageFile(Write("empty.eml", ""), text));
    EXPECT_EQ(text, "");
}

TEST_F(MessageFileTest, FailsForWhatCannotBeOpened) {
    std::string text = "old";
    SetLastError(0);
    EXPECT_FALSE(ReadMessageFile(m_dir + "/missing.eml", text));
    EXPECT_EQ(GetLastError(), 2u);  // ERROR_FILE_NOT_FOUND
    SetLastError(0);
    EXPECT_FALSE(ReadMessageFile(m_dir, text));
    EXPECT_EQ(GetLastError(), 5u);  // ERROR_ACCESS_DENIED
    // A zero byte would end the path the system sees: here at an existing file.
    SetLastError(0);
    EXPECT_FALSE(ReadMessageFile(Write("real.eml", "x") + std::string(1, '\0') + "y", text));
    EXPECT_EQ(GetLastError(), 123u);  // ERROR_INVALID_NAME
    EXPECT_EQ(text, "old");
}

// A FIFO without a writer reads as empty instead of waiting for one.
TEST_F(MessageFileTest, DoesNotWaitForAFifoWriter) {
    const std::string path = m_dir + "/fifo";
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    std::string text = "old";
    EXPECT_TRUE(ReadMessageFile(path, text));
    EXPECT_EQ(text, "");
}

}  // namespace
}  // namespace corvelin
