// Whole files: read for the texts and attachments of a message, written for a message as a
// server holds it.
#pragma once

#include <string>

namespace corvelin::cli {

// The bytes of the file at path, or of standard input for "-". Throws a usage error naming
// option and path, with the reason, for a folder or a file that cannot be read.
std::string ReadTextFile(const std::string& option, const std::string& path);

// Throws the usage error ReadTextFile would when path is a folder or cannot be opened for
// reading, without reading it.
void CheckReadable(const std::string& option, const std::string& path);

// Replaces the file at path with bytes; "-" writes them to standard output. Throws a mail
// failure naming path when it cannot be written whole.
void WriteFileBytes(const std::string& path, const std::string& bytes);

}  // namespace corvelin::cli
