// Reading a message file (as the Message object's SaveToFile writes it, or as any mail tool
// stores one message) into the raw text that the import takes.
#pragma once

#include <string>

namespace corvelin {

// Reads the whole file at path into text, replacing its contents: every byte of the file, zero
// bytes included (a binary part holds them), in order. A read error ends the reading
// with what was read until then (still true). False, text unchanged, with the thread's last
// error set, when the file cannot be opened (ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ...) or
// is a directory (ERROR_ACCESS_DENIED), and for a path holding a zero byte (ERROR_INVALID_NAME).
// A FIFO is read without waiting for a writer.
bool ReadMessageFile(const std::string& path, std::string& text);

}  // namespace corvelin
