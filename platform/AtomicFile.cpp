#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/LastError.h"

namespace corvelin {

namespace {

constexpr mode_t DEFAULT_MODE = 0644;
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
    int Commit(const std::string& target) {
        if (fsync(m_fd) != 0) {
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
void SyncDirectory(const std::string& directory) {
    const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

mode_t ModeFor(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        return info.st_mode & 07777;
    }
    return DEFAULT_MODE;
}

bool Fail(int err) {
    SetLastError(Win32ErrorFromErrno(err));
    return false;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, std::string_view data) {
    // The system takes a path up to its first zero byte: such a path would name another file.
    if (path.find('\0') != std::string::npos) {
        return Fail(EILSEQ);
    }
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty()) {
        return Fail(path.empty() ? ENOENT : EISDIR);
    }
    std::string directory = ".";
    if (slash != std::string::npos) {
        directory = slash == 0 ? "/" : path.substr(0, slash);
    }
    CTemporaryFile temporary;
    int err = temporary.Create(directory, name, ModeFor(path));
    if (err == 0) {
        err = temporary.Write(data);
    }
    if (err == 0) {
        err = temporary.Commit(path);
    }
    if (err != 0) {
        return Fail(err);
    }
    SyncDirectory(directory);
    return true;
}

}  // namespace corvelin
