#include "mime/MessageFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/HugePages.h"
#include "platform/LastError.h"

namespace corvelin {

namespace {

constexpr DWORD ERROR_ACCESS_DENIED_CODE = 5;
constexpr std::size_t CHUNK = 32768;

}  // namespace

bool ReadMessageFile(const std::string& path, std::string& text) {
    // The system takes a path up to its first zero byte: such a path would name another file.
    if (path.find('\0') != std::string::npos) {
        SetLastError(Win32ErrorFromErrno(EILSEQ));
        return false;
    }
    // Without O_NONBLOCK, opening a FIFO that has no writer would wait for one without limit.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        SetLastError(Win32ErrorFromErrno(errno));
        return false;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
        ::close(fd);
        SetLastError(ERROR_ACCESS_DENIED_CODE);
        return false;
    }
    std::string contents;
    if (S_ISREG(status.st_mode) && status.st_size > 0) {
        contents.reserve(static_cast<std::size_t>(status.st_size));
        AdviseLargeBuffer(contents.data(), contents.capacity());
    }
    char chunk[CHUNK];
    while (true) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        contents.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(fd);
    text.swap(contents);
    return true;
}

}  // namespace corvelin
