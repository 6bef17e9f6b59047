#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/LastError.h"

namespace corvelin {

namespace {

constexpr mode_t DEFAULT_MODE = 0644;
// Stands for "an existing target that is no regular file" among the errno values below; no
// system call returns it.
constexpr int ENOT_REGULAR = -1;
// Keeps the temporary name within NAME_MAX however long the target's name is.
constexpr std::size_t MAX_NAME_IN_TEMPORARY = 200;

// The rename only lasts a crash once the directory entry is on disk too; this is best effort.
void SyncDirectory(const std::string& directory, FileSyncFunction sync) {
    const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        sync(fd);
        close(fd);
    }
}

// Where a write to path lands: path itself, or the file its chain of symbolic links ends at (a
// link that names no file yet gives the path where the file is to be made). 0 or an errno value.
int ResolveLinks(const std::string& path, std::string& target) {
    // The system's own limit on links followed in one lookup (MAXSYMLINKS).
    constexpr int MAX_LINKS = 40;
    target = path;
    for (int links = 0;; ++links) {
        struct stat info {};
        if (lstat(target.c_str(), &info) != 0) {
            return errno == ENOENT ? 0 : errno;
        }
        if (!S_ISLNK(info.st_mode)) {
            return 0;
        }
        if (links == MAX_LINKS) {
            return ELOOP;
        }
        // A link longer than PATH_MAX could not be followed by the system either.
        std::string link(PATH_MAX, '\0');
        const ssize_t length = readlink(target.c_str(), link.data(), link.size());
        if (length < 0) {
            return errno;
        }
        if (length == 0 || static_cast<std::size_t>(length) == link.size()) {
            return ENAMETOOLONG;
        }
        link.resize(static_cast<std::size_t>(length));
        const std::size_t slash = target.rfind('/');
        // A relative link is read from the folder that holds it.
        target = link.front() == '/' || slash == std::string::npos
                     ? link
                     : target.substr(0, slash + 1) + link;
    }
}

// What is at the target: 0 with its mode for a regular file or nothing (DEFAULT_MODE), else the
// errno value that refuses it. stat follows the links without opening anything, so a FIFO or a
// device is never opened (a FIFO would block until a reader came) and the magic links of /proc
// (/dev/stdout and the like) are judged by what they lead to.
int CheckTarget(const std::string& path, mode_t& mode) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        mode = DEFAULT_MODE;
        return errno == ENOENT ? 0 : errno;
    }
    if (S_ISDIR(info.st_mode)) {
        return EISDIR;
    }
    if (!S_ISREG(info.st_mode)) {
        return ENOT_REGULAR;
    }
    mode = info.st_mode & 07777;
    return 0;
}

bool Fail(int err) {
    SetLastError(err == ENOT_REGULAR ? ERROR_BAD_FILE_TYPE : Win32ErrorFromErrno(err));
    return false;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, std::string_view data, FileSyncFunction sync) {
    CAtomicFileWriter writer(path, sync);
    return writer.Open() && writer.Write(data) && writer.Commit();
}

CAtomicFileWriter::CAtomicFileWriter(std::string path, FileSyncFunction sync)
    : m_target(std::move(path)), m_sync(sync != nullptr ? sync : &fsync) {}

CAtomicFileWriter::~CAtomicFileWriter() {
    if (m_fd >= 0) {
        close(m_fd);
    }
    if (!m_path.empty()) {
        unlink(m_path.c_str());
    }
}

bool CAtomicFileWriter::Open() {
    // The system takes a path up to its first zero byte: such a path would name another file.
    if (m_target.find('\0') != std::string::npos) {
        return Fail(EILSEQ);
    }
    mode_t mode = DEFAULT_MODE;
    std::string target;
    int err = CheckTarget(m_target, mode);
    if (err == 0) {
        err = ResolveLinks(m_target, target);
    }
    if (err != 0) {
        return Fail(err);
    }
    m_target = target;
    const std::size_t slash = target.rfind('/');
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    if (name.empty()) {
        return Fail(target.empty() ? ENOENT : EISDIR);
    }
    m_directory = ".";
    if (slash != std::string::npos) {
        m_directory = slash == 0 ? "/" : target.substr(0, slash);
    }
    m_path = m_directory + "/." + name.substr(0, MAX_NAME_IN_TEMPORARY) + ".XXXXXX";
    m_fd = mkostemp(m_path.data(), O_CLOEXEC);
    if (m_fd < 0) {
        const int failure = errno;
        m_path.clear();
        // Only the directory can be missing here.
        return Fail(failure == ENOENT ? ENOTDIR : failure);
    }
    return fchmod(m_fd, mode) == 0 || Fail(errno);
}

bool CAtomicFileWriter::Write(std::string_view data) {
    while (!data.empty()) {
        const ssize_t written = write(m_fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Fail(errno);
        }
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool CAtomicFileWriter::Truncate(std::uint64_t size) {
    const auto offset = static_cast<off_t>(size);
    if (ftruncate(m_fd, offset) != 0 || lseek(m_fd, offset, SEEK_SET) != offset) {
        return Fail(errno);
    }
    return true;
}

// Flushes, closes and renames over the target; afterwards nothing is left to remove.
bool CAtomicFileWriter::Commit() {
    if (m_sync(m_fd) != 0) {
        return Fail(errno);
    }
    const int fd = m_fd;
    m_fd = -1;
    if (close(fd) != 0) {
        return Fail(errno);
    }
    if (rename(m_path.c_str(), m_target.c_str()) != 0) {
        return Fail(errno);
    }
    m_path.clear();
    SyncDirectory(m_directory, m_sync);
    return true;
}

}  // namespace corvelin
