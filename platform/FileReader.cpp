#include "platform/FileReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/LastError.h"

namespace corvelin {

namespace {

bool FailWithErrno() {
    SetLastError(Win32ErrorFromErrno(errno));
    return false;
}

}  // namespace

CFileReader::~CFileReader() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

bool CFileReader::Open(const std::string& path, std::uint64_t maxSize) {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    m_size = 0;
    m_done = 0;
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
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return FailWithErrno();
    }
    if (static_cast<std::uint64_t>(status.st_size) > maxSize) {
        ::close(fd);
        SetLastError(ERROR_FILE_TOO_LARGE);
        return false;
    }
    m_fd = fd;
    m_size = static_cast<std::uint64_t>(status.st_size);
    return true;
}

// A file that grows meanwhile is read only to the length it had when opened, so that callers
// can size what they write from Size.
bool CFileReader::Read(char* buffer, std::size_t capacity, std::size_t& got) {
    got = 0;
    const std::size_t wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(capacity, m_size - m_done));
    while (m_fd >= 0 && got < wanted) {
        const ssize_t n = ::read(m_fd, buffer + got, wanted - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return FailWithErrno();
        }
        if (n == 0) {
            m_done = m_size;  // the file shrank meanwhile: what it holds now is all
            break;
        }
        got += static_cast<std::size_t>(n);
        m_done += static_cast<std::uint64_t>(n);
    }
    return true;
}

}  // namespace corvelin
