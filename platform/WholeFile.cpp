#include "platform/WholeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/LastError.h"

namespace corvelin {

namespace {

bool FailWithErrno() {
    SetLastError(Win32ErrorFromErrno(errno));
    return false;
}

// Reads up to contents.size() bytes; a file that ends sooner leaves contents that long.
bool ReadAll(int fd, std::string& contents) {
    std::size_t done = 0;
    while (done < contents.size()) {
        const ssize_t got = ::read(fd, contents.data() + done, contents.size() - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return FailWithErrno();
        }
        if (got == 0) {
            contents.resize(done);  // the file shrank meanwhile: take what it holds now
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

bool ReadOpenFile(int fd, std::uint64_t maxSize, std::string& contents) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        return FailWithErrno();
    }
    if (static_cast<std::uint64_t>(status.st_size) > maxSize) {
        SetLastError(ERROR_FILE_TOO_LARGE);
        return false;
    }
    contents.resize(static_cast<std::size_t>(status.st_size));
    return ReadAll(fd, contents);
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::uint64_t maxSize, std::string& contents) {
    // The system takes a path up to its first zero byte: such a path would name another file.
    if (path.find('\0') != std::string::npos) {
        SetLastError(Win32ErrorFromErrno(EILSEQ));
        return false;
    }
    // Without O_NONBLOCK, opening a FIFO that has no writer waits for one without any limit; a
    // regular file reads the same either way.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return FailWithErrno();
    }
    const bool ok = ReadOpenFile(fd, maxSize, contents);
    ::close(fd);
    return ok;
}

}  // namespace corvelin
