#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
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

// Through a symbolic link the file the link names is written, atomically in its own folder;
// the links stay links. A link whose file does not exist yet makes it.
TEST_F(AtomicFileTest, WritesTheFileALinkNamesInThatFilesFolder) {
    fs::create_directory(m_dir / "store");
    fs::create_directory(m_dir / "links");
    std::ofstream(PathOf("store/mail.eml")) << "old";
    ASSERT_EQ(chmod(PathOf("store/mail.eml").c_str(), 0600), 0);
    fs::create_symlink("../store/mail.eml", m_dir / "links" / "relative");
    fs::create_symlink(m_dir / "links" / "relative", m_dir / "links" / "chain");
    fs::create_symlink("../store/new.eml", m_dir / "links" / "dangling");
    const struct {
        const char* link;
        const char* file;
    } cases[] = {
        {"links/relative", "store/mail.eml"},
        {"links/chain", "store/mail.eml"},
        {"links/dangling", "store/new.eml"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        const std::string data = std::string("through ") + c.link;
        ASSERT_TRUE(corvelin::WriteFileAtomically(PathOf(c.link), data));
        EXPECT_TRUE(fs::is_symlink(m_dir / c.link));
        EXPECT_EQ(Read(PathOf(c.file)), data);
    }
    EXPECT_EQ(ModeOf(PathOf("store/mail.eml")), 0600u);
    // No temporary left anywhere: it was made beside the file, not beside the link.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir / "store"), fs::directory_iterator()), 2);
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir / "links"), fs::directory_iterator()), 3);
}

// A target that is no regular file is refused and left as it is, directly or through a link;
// a FIFO is never opened (opening it for writing would wait for a reader for ever).
TEST_F(AtomicFileTest, RefusesAFifoASocketAndAFolderBehindALink) {
    const std::string fifo = PathOf("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string socketPath = PathOf("socket");
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    socketPath.copy(address.sun_path, socketPath.size());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    fs::create_directory(m_dir / "folder");
    fs::create_symlink(fifo, m_dir / "to-fifo");
    fs::create_symlink(m_dir / "folder", m_dir / "to-folder");
    const struct {
        std::string path;
        DWORD error;
    } cases[] = {
        {fifo, ERROR_BAD_FILE_TYPE},
        {PathOf("to-fifo"), ERROR_BAD_FILE_TYPE},
        {socketPath, ERROR_BAD_FILE_TYPE},
        {PathOf("to-folder"), ERROR_ACCESS_DENIED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto write = std::async(std::launch::async, [&] {
            SetLastError(0);
            const bool written = corvelin::WriteFileAtomically(c.path, "new");
            return std::make_pair(written, GetLastError());
        });
        if (write.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            // Blocked in an open of the FIFO: a reader lets it go, and the test fails.
            const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
            ADD_FAILURE() << "the write blocked";
            write.wait();
            close(reader);
            continue;
        }
        const auto [written, error] = write.get();
        EXPECT_FALSE(written);
        EXPECT_EQ(error, c.error);
    }
    close(listener);
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::is_socket(socketPath));
    EXPECT_TRUE(fs::is_symlink(m_dir / "to-fifo"));
    EXPECT_TRUE(fs::is_symlink(m_dir / "to-folder"));
    EXPECT_TRUE(fs::is_empty(m_dir / "folder"));
    EXPECT_EQ(Entries().size(), 5u);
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

// What a stand-in for fsync saw at each call: what the descriptor is, and what the target held.
struct SSyncCall {
    bool regularFile = false;
    bool folder = false;
    off_t size = 0;
    std::string target;
};

std::string g_syncTarget;
std::vector<SSyncCall> g_syncCalls;
int g_syncError = 0;  // 0: flush for real

int RecordingSync(int fd) {
    struct stat info {};
    fstat(fd, &info);
    std::ifstream in(g_syncTarget, std::ios::binary);
    g_syncCalls.push_back({S_ISREG(info.st_mode),
                           S_ISDIR(info.st_mode),
                           info.st_size,
                           {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()}});
    if (g_syncError != 0) {
        errno = g_syncError;
        return -1;
    }
    return fsync(fd);
}

// The new text is on disk before it takes the target's name, and the name before the call
// returns: the whole temporary file is flushed while the target still holds the old text, then
// the folder once the target holds the new one.
TEST_F(AtomicFileTest, FlushesTheWholeFileBeforeTheRenameAndItsFolderAfter) {
    g_syncTarget = PathOf("target.eml");
    ASSERT_TRUE(corvelin::WriteFileAtomically(g_syncTarget, "old"));
    g_syncCalls.clear();
    g_syncError = 0;
    const std::string data(5000, 'n');
    ASSERT_TRUE(corvelin::WriteFileAtomically(g_syncTarget, data, &RecordingSync));
    ASSERT_EQ(g_syncCalls.size(), 2u);
    EXPECT_TRUE(g_syncCalls[0].regularFile);
    EXPECT_EQ(g_syncCalls[0].size, static_cast<off_t>(data.size()));
    EXPECT_EQ(g_syncCalls[0].target, "old");
    EXPECT_TRUE(g_syncCalls[1].folder);
    EXPECT_EQ(g_syncCalls[1].target, data);
}

// A flush that fails (a disk error, a full quota on a network file system) fails the write
// before the rename: the old file stays and no temporary is left.
TEST_F(AtomicFileTest, FailedFlushKeepsTheOldFile) {
    g_syncTarget = PathOf("target.eml");
    ASSERT_TRUE(corvelin::WriteFileAtomically(g_syncTarget, "old"));
    g_syncCalls.clear();
    g_syncError = EIO;
    SetLastError(0);
    EXPECT_FALSE(corvelin::WriteFileAtomically(g_syncTarget, "new", &RecordingSync));
    g_syncError = 0;
    EXPECT_NE(GetLastError(), 0u);
    EXPECT_EQ(g_syncCalls.size(), 1u);
    EXPECT_EQ(Read(g_syncTarget), "old");
    EXPECT_EQ(Entries(), std::vector<std::string>{"target.eml"});
}

}  // namespace
