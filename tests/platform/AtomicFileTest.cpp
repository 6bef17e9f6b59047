/*
 * Checks that WriteFileAtomically either puts the complete new content at the path or leaves what
 * stood there untouched, with no extra directory entry in either case. Each test works in its own
 * temporary directory, calls the function, then looks at content, mode bits and directory listing
 * by ordinary file system means. Failures are read from the return value together with the last
 * error, which is set to 0 beforehand so that a stale code cannot satisfy the check.
 */
#include "platform/AtomicFile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/LastError.h"
#include "tests/support/TempDirectory.h"

namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public ::testing::Test {
protected:
    std::string PathOf(const std::string& name) const { return (m_dir / name).string(); }

    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    static mode_t ModeOf(const std::string& path) {
        struct stat info {};
        EXPECT_EQ(stat(path.c_str(), &info), 0);
        // st_mode also holds the file type; the mask keeps the permission and special bits, so
        // 0100644 becomes 0644.
        return info.st_mode & 07777;
    }

    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        // Iteration order is unspecified, so comparing the list directly works only because the
        // tests expect a single name.
        for (const auto& entry : fs::directory_iterator(m_dir)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    corvelin::test::CTempDirectory m_temp{"atomic"};
    // Must stay below m_temp: members are initialised in declaration order, and this one calls
    // m_temp.Path().
    const fs::path m_dir = m_temp.Path();
};

TEST_F(AtomicFileTest, CreatesANewFileWithMode0644) {
    const std::string path = PathOf("new.eml");
    // The explicit length keeps the embedded zero: 6 + 1 + 4 + 2 = 13 bytes. Without it the string
    // would end after "binary".
    const std::string data("binary\0data\r\n", 13);
    ASSERT_TRUE(corvelin::WriteFileAtomically(path, data));
    EXPECT_EQ(Read(path), data);
    EXPECT_EQ(ModeOf(path), 0644u);
    EXPECT_EQ(Entries(), std::vector<std::string>{"new.eml"});
}

TEST_F(AtomicFileTest, ReplacesAnExistingFileKeepingItsMode) {
    const std::string path = PathOf("old.eml");
    ASSERT_TRUE(corvelin::WriteFileAtomically(path, "a much longer old content"));
    // 0600 differs from the 0644 of a new file, so a replacement that lost the old mode would
    // show.
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    ASSERT_TRUE(corvelin::WriteFileAtomically(path, ""));
    EXPECT_EQ(Read(path), "");
    EXPECT_EQ(ModeOf(path), 0600u);
    EXPECT_EQ(Entries(), std::vector<std::string>{"old.eml"});
}

TEST_F(AtomicFileTest, FailuresLeaveNoTemporaryAndSetTheLastError) {
    const std::string directory = PathOf("folder");
    fs::create_directory(directory);
    // The file inside proves at the end that the directory was not replaced. The unnamed stream
    // closes at the end of this statement, so "kept" is on disk before the cases run.
    std::ofstream(PathOf("folder/inside")) << "kept";
    const struct {
        std::string path;
        DWORD error;
    } cases[] = {
        {PathOf("missing/file.eml"), ERROR_PATH_NOT_FOUND},
        {directory, ERROR_ACCESS_DENIED},
        {directory + "/", ERROR_ACCESS_DENIED},
        // The system would see "folder" up to the zero byte and replace it.
        {directory + std::string(1, '\0') + "x", 123},  // ERROR_INVALID_NAME
    };
    for (const auto& c : cases) {
        SetLastError(0);
        EXPECT_FALSE(corvelin::WriteFileAtomically(c.path, "new")) << c.path;
        EXPECT_EQ(GetLastError(), c.error) << c.path;
    }
    EXPECT_EQ(Entries(), std::vector<std::string>{"folder"});
    EXPECT_EQ(Read(PathOf("folder/inside")), "kept");
}

// A write that fails half-way (here: the file-size limit) must leave the old file as it was.
TEST_F(AtomicFileTest, FailedWriteKeepsTheOldFile) {
    const std::string path = PathOf("target.eml");
    ASSERT_TRUE(corvelin::WriteFileAtomically(path, "old"));

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process; ignored, it lets the oversized write return an error
    // instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit drops, so the saved value can be set again without privileges. The 8192
    // bytes written below exceed 1024, so the write cannot complete.
    small.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    SetLastError(0);
    const bool written = corvelin::WriteFileAtomically(path, std::string(8192, 'x'));
    // Limit and handler apply to the whole process, so both are put back before any expectation
    // can print or leave the test.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(written);
    EXPECT_NE(GetLastError(), 0u);
    EXPECT_EQ(Read(path), "old");
    EXPECT_EQ(Entries(), std::vector<std::string>{"target.eml"});
}

}  // namespace
