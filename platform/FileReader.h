// A file opened for reading in slices, for writers that encode a large file as they read it
// instead of holding all of it first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace corvelin {

class CFileReader {
public:
    CFileReader() = default;
    CFileReader(const CFileReader&) = delete;
    CFileReader& operator=(const CFileReader&) = delete;
    ~CFileReader();

    // Opens the file at path and takes its length. False, with the thread's last error set, when
    // it cannot be opened or its length read (ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ...),
    // when it holds more than maxSize bytes (ERROR_FILE_TOO_LARGE), or for a path holding a zero
    // byte, which names no file (ERROR_INVALID_NAME). Opening never waits: a FIFO without a
    // writer reads as empty. A reader already open is closed first.
    bool Open(const std::string& path, std::uint64_t maxSize);
    // The length the file had when it was opened; Read never gives more in all.
    std::uint64_t Size() const { return m_size; }

    // Reads the next bytes into buffer, up to capacity: fewer only when the file ends first (at
    // the length it had when opened, or sooner when it shrank meanwhile), 0 at the end. False,
    // with the thread's last error set, when reading fails.
    bool Read(char* buffer, std::size_t capacity, std::size_t& got);

private:
    int m_fd = -1;
    std::uint64_t m_size = 0;
    std::uint64_t m_done = 0;
};

}  // namespace corvelin
