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

// A temporary file beside the target, removed unless it was renamed over the target.
class CTemporaryFile {
public:
    CTemporaryFile() = default;
    CTemporaryFile(const CTemporaryFile&) = delete;
    CTemporaryFile& operator=(const CTemporaryFile&) = delete;
    ~CTemporaryFile() {
        if (m_fd >= 0) {
            close(m_fd);
        }
        if (!m_path.empty()) {
            unlink(m_path.c_str());
        }
    }

    // Each step returns 0 or the errno value of its failure.
    int Create(const std::string& directory, const std::string& name, mode_t mode) {
        m_path = directory + "/." + name.substr(0, MAX_NAME_IN_TEMPORARY) + ".XXXXXX";
        m_fd = mkostemp(m_path.data(), O_CLOEXEC);
        if (m_fd < 0) {
            const int err = errno;
            m_path.clear();
            // Only the directory can be missing here.
            return err == ENOENT ? ENOTDIR : err;
        }
        return fchmod(m_fd, mode) == 0 ? 0 : errno;
    }

    int Write(std::string_view data) {
        while (!data.empty()) {
            const ssize_t written = write(m_fd, data.data(), data.size());
            if (written < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return errno;
            }
            data.remove_prefix(static_cast<std::size_t>(written));
        }
        return 0;
    }

    // Flushes, closes and renames over target; afterwards nothing is left to remove.
    int Commit(const std::string& target, FileSyncFunction sync) {
        if (sync(m_fd) != 0) {
            return errno;
        }
        const int fd = m_fd;
        m_fd = -1;
        if (close(fd) != 0) {
            return errno;
        }
        if (rename(m_path.c_str(), target.c_str()) != 0) {
            return errno;
        }
        m_path.clear();
        return 0;
    }

private:
    std::string m_path;
    int m_fd = -1;
};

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
    if (sync == nullptr) {
        sync = &fsync;
    }
    // The system takes a path up to its first zero byte: such a path would name another file.
    if (path.find('\0') != std::string::npos) {
        return Fail(EILSEQ);
    }
    mode_t mode = DEFAULT_MODE;
    std::string target;
    int err = CheckTarget(path, mode);
    if (err == 0) {
        err = ResolveLinks(path, target);
    }
    if (err != 0) {
        return Fail(err);
    }
    const std::size_t slash = target.rfind('/');
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    if (name.empty()) {
        return Fail(target.empty() ? ENOENT : EISDIR);
    }
    std::string directory = ".";
    if (slash != std::string::npos) {
        directory = slash == 0 ? "/" : target.substr(0, slash);
    }
    CTemporaryFile temporary;
    err = temporary.Create(directory, name, mode);
    if (err == 0) {
        err = temporary.Write(data);
    }
    if (err == 0) {
        err = temporary.Commit(target, sync);
    }
    if (err != 0) {
        return Fail(err);
    }
    SyncDirectory(directory, sync);
    return true;
}

}  // namespace corvelin
