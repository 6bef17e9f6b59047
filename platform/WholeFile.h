// Reading a whole file into memory.
#pragma once

#include <cstdint>
#include <string>

namespace corvelin {

// Reads the file at path into contents. False, with the thread's last error set, when it cannot
// be opened, its length or contents cannot be read (ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED,
// ...), or it holds more than maxSize bytes (ERROR_FILE_TOO_LARGE, nothing read). Opening never
// waits: a FIFO without a writer reads as empty. A file that shrinks while it is read gives what
// it holds by then. A path holding a zero byte names no file (ERROR_INVALID_NAME).
bool ReadWholeFile(const std::string& path, std::uint64_t maxSize, std::string& contents);

}  // namespace corvelin
