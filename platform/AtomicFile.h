// Whole-file replacement that never leaves a half-written target behind.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace corvelin {

// The call that flushes an open file or folder to disk, as fsync does: 0, or -1 with errno set.
using FileSyncFunction = int (*)(int fd);

// Writes data to a temporary file in the target's directory, flushes it to disk and renames it
// over the target, so that the target is at every moment either the old file or the complete
// new one. The target is path, or, when path is a symbolic link, the file its chain of links
// ends at (created when it does not exist yet): the link stays a link and the file it names is
// replaced, in that file's own directory. The new file keeps the permission bits of an existing
// target, or gets 0644. A target that exists and is not a regular file (a FIFO, a device, a
// socket, a directory) is refused and left alone, without being opened, so the call never
// blocks on a FIFO. False on failure, with the thread's last error set (ERROR_PATH_NOT_FOUND
// for a missing directory or a loop of links, ERROR_ACCESS_DENIED when the target is a
// directory or not writable, ERROR_BAD_FILE_TYPE for a FIFO, device or socket,
// ERROR_DISK_FULL, ...); the temporary file is removed on every failure path and the old
// target is untouched. A path holding a zero byte names no file (ERROR_INVALID_NAME).
// sync flushes (null: fsync): the temporary file before the rename, its folder after it.
bool WriteFileAtomically(const std::string& path, std::string_view data,
                         FileSyncFunction sync = nullptr);

// The same for contents written in pieces: Open checks the target and creates the temporary
// file, Write and Truncate change it, Commit flushes it and renames it over the target. Each
// returns false on failure, with the thread's last error set as above; the temporary file is
// removed by the destructor unless Commit succeeded, so a writer given up leaves the target
// untouched.
class CAtomicFileWriter {
public:
    explicit CAtomicFileWriter(std::string path, FileSyncFunction sync = nullptr);
    CAtomicFileWriter(const CAtomicFileWriter&) = delete;
    CAtomicFileWriter& operator=(const CAtomicFileWriter&) = delete;
    ~CAtomicFileWriter();

    bool Open();
    bool Write(std::string_view data);
    // Cuts the contents back to their first size bytes; the next Write follows them.
    bool Truncate(std::uint64_t size);
    bool Commit();

private:
    std::string m_target;  // the path, then the file its links end at
    FileSyncFunction m_sync;
    std::string m_directory;
    std::string m_path;  // the temporary file, until it is renamed
    int m_fd = -1;
};

}  // namespace corvelin
