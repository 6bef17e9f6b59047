// Whole files: read for the texts of a message, written for a message as a server holds it.
#pragma once

#include <string>

namespace corvelin::cli {

// The bytes of the file at path. Throws a mail failure naming option and path when it cannot
// be read.
std::string ReadTextFile(const std::string& option, const std::string& path);

// Replaces the file at path with bytes. Throws a mail failure naming path when it cannot be
// written whole.
void WriteFileBytes(const std::string& path, const std::string& bytes);

}  // namespace corvelin::cli
