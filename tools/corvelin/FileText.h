// Whole files read for the texts of a message.
#pragma once

#include <string>

namespace corvelin::cli {

// The bytes of the file at path. Throws a mail failure naming option and path when it cannot
// be read.
std::string ReadTextFile(const std::string& option, const std::string& path);

}  // namespace corvelin::cli
