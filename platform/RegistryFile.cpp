/*
 * Finds the registry file, serialises its updates and moves trees between disk and memory. An
 * update runs as Lock, Read, a change to the tree by the caller, then Write on one object: Read
 * leaves the raw bytes and whether a file existed, and Write compares against both to decide if
 * anything needs writing. The static StatFile and ReadFile hold no state and take no lock, which
 * lets the cache use them for its lookups. An object that found no path keeps an empty one, and
 * the operations then fail instead of touching a file.
 */
#include "platform/RegistryFile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/RegistryCache.h"
#include "platform/RegistryText.h"

namespace corvelin::registry {

namespace {

constexpr const char* REGISTRY_ENV = "CORVELIN_REGISTRY";
constexpr const char* RELATIVE_PATH = "/corvelin/registry";
constexpr mode_t DIRECTORY_MODE = 0700;
constexpr mode_t LOCK_FILE_MODE = 0600;

// HOME counts only when absolute; otherwise the password database is asked. The entry's strings
// live in `buffer`, so the directory is copied into the returned string before the buffer goes.
// Empty when neither source gives an absolute path.
std::string HomeDirectory() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return home;
    }
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* result = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 &&
        result != nullptr && result->pw_dir != nullptr && result->pw_dir[0] == '/') {
        return result->pw_dir;
    }
    return {};
}

SRegistryStamp StampOf(const struct stat& info) {
    SRegistryStamp stamp;
    stamp.m_device = info.st_dev;
    stamp.m_inode = info.st_ino;
    stamp.m_size = info.st_size;
    stamp.m_modified = info.st_mtim;
    stamp.m_changed = info.st_ctim;
    return stamp;
}

}  // namespace

CRegistryFile::CRegistryFile() : m_path(LocatePath()) {}

CRegistryFile::~CRegistryFile() {
    if (m_lockFd >= 0) {
        close(m_lockFd);  // closing the only descriptor of the lock file releases the flock
    }
}

// The first usable source wins. The explicit path is taken as it stands, even a relative one,
// while XDG_DATA_HOME=/data gives /data/corvelin/registry.
std::string CRegistryFile::LocatePath() {
    const char* explicitPath = std::getenv(REGISTRY_ENV);
    if (explicitPath != nullptr && explicitPath[0] != '\0') {
        return explicitPath;
    }
    // The XDG base-directory rules ignore a relative XDG_DATA_HOME.
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome != nullptr && dataHome[0] == '/') {
        return std::string(dataHome) + RELATIVE_PATH;
    }
    const std::string home = HomeDirectory();
    if (home.empty()) {
        return {};
    }
    return home + "/.local/share" + RELATIVE_PATH;
}

// Works upwards until it meets a directory that exists, then creates on the way back: with only /a
// present, /a/b/c recurses to /a, makes /a/b and then /a/b/c. An empty name, as for a file
// directly under the root, needs no work.
bool CRegistryFile::CreateDirectories(const std::string& directory) {
    struct stat info {};
    if (directory.empty() || stat(directory.c_str(), &info) == 0) {
        return directory.empty() || S_ISDIR(info.st_mode);
    }
    const std::size_t slash = directory.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !CreateDirectories(directory.substr(0, slash))) {
        return false;
    }
    // Another process may create the same directory at the same moment.
    return mkdir(directory.c_str(), DIRECTORY_MODE) == 0 || errno == EEXIST;
}

// flock belongs to the open file description, so two objects in one process exclude each other
// just as two processes do; a thread that locks a second object while holding the first would wait
// for itself. Calling Lock again on the same object does nothing.
HRESULT CRegistryFile::Lock() {
    if (m_lockFd >= 0) {
        return S_OK;
    }
    if (m_path.empty()) {
        return REGDB_E_WRITEREGDB;
    }
    const std::size_t slash = m_path.find_last_of('/');
    if (slash != std::string::npos && !CreateDirectories(m_path.substr(0, slash))) {
        return REGDB_E_WRITEREGDB;
    }
    // The lock needs a file of its own: each write renames a new file over the registry, and a
    // lock on the replaced one would no longer hold anyone back.
    const std::string lockPath = m_path + ".lock";
    const int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, LOCK_FILE_MODE);
    if (fd < 0) {
        return REGDB_E_WRITEREGDB;
    }
    int rc = 0;
    do {
        rc = flock(fd, LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        close(fd);
        return REGDB_E_WRITEREGDB;
    }
    m_lockFd = fd;
    return S_OK;
}

HRESULT CRegistryFile::StatFile(const std::string& path, SRegistryStamp* stamp) {
    struct stat info {};
    if (path.empty()) {
        return REGDB_E_READREGDB;
    }
    // Only ENOENT means "no file". A path component that is no directory, or one without search
    // permission, is a read error and must not pass for an empty registry.
    if (stat(path.c_str(), &info) != 0) {
        return errno == ENOENT ? S_FALSE : REGDB_E_READREGDB;
    }
    *stamp = StampOf(info);
    return S_ISREG(info.st_mode) ? S_OK : REGDB_E_READREGDB;
}

HRESULT CRegistryFile::ReadFile(const std::string& path, std::string* text, SRegistryStamp* stamp) {
    text->clear();
    if (path.empty()) {
        return REGDB_E_READREGDB;
    }
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return errno == ENOENT ? S_FALSE : REGDB_E_READREGDB;
    }
    // Examining the open descriptor, not the path, ties the stamp to the file being read even when
    // a rename replaces it meanwhile. The type check is needed because open with O_RDONLY also
    // succeeds on a directory.
    struct stat info {};
    HRESULT hr = (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) ? S_OK : REGDB_E_READREGDB;
    *stamp = StampOf(info);
    char buffer[65536];
    while (SUCCEEDED(hr)) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got > 0) {
            text->append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0) {
            break;
        } else if (errno != EINTR) {
            hr = REGDB_E_READREGDB;
        }
    }
    close(fd);
    return hr;
}

HRESULT CRegistryFile::Read(CRegistryTree* tree) {
    SRegistryStamp stamp;
    const HRESULT hr = ReadFile(m_path, &m_readText, &stamp);
    // Still true when the bytes then fail to parse; S_FALSE, a missing file, leaves it false and
    // parses as empty text.
    m_existed = hr == S_OK;
    if (FAILED(hr)) {
        return hr;
    }
    if (!CRegistryText::Parse(m_readText, tree, nullptr)) {
        *tree = CRegistryTree();
        return REGDB_E_READREGDB;
    }
    return S_OK;
}

HRESULT CRegistryFile::Write(const CRegistryTree& tree) {
    if (!m_existed && tree.IsEmpty()) {
        return S_OK;
    }
    const std::string text = CRegistryText::Format(tree);
    // Compares with the raw bytes, so a hand-edited file whose layout differs from Format's is
    // rewritten even if the tree did not change. Skipping an equal text keeps the file's stamp,
    // and with it the parses other processes hold.
    if (m_existed && text == m_readText) {
        return S_OK;
    }
    const bool written = !m_path.empty() && WriteFileAtomically(m_path, text);
    // Even a failed write may have replaced the file, so the kept parse goes either way.
    CRegistryCache::Instance().Forget();
    if (!written) {
        return REGDB_E_WRITEREGDB;
    }
    // A second Write on this object must compare with what is on disk now.
    m_readText = text;
    m_existed = true;
    return S_OK;
}

}  // namespace corvelin::registry
