// Whole-file replacement that never leaves a half-written target behind.
#pragma once

#include <string>
#include <string_view>

namespace corvelin {

// Writes data to a temporary file in path's directory, flushes it to disk and renames it over
// path, so that path is at every moment either the old file or the complete new one. The new
// file keeps the permission bits of an existing target, or gets 0644. False on failure, with the
// thread's last error set (ERROR_PATH_NOT_FOUND for a missing directory, ERROR_ACCESS_DENIED
// when path is a directory or not writable, ERROR_DISK_FULL, ...); the temporary file is removed
// on every failure path and the old target is untouched. A path holding a zero byte names no
// file (ERROR_INVALID_NAME).
bool WriteFileAtomically(const std::string& path, std::string_view data);

}  // namespace corvelin
