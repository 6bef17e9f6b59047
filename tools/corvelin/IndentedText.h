// --verbose's blocks on standard error: a label, then each line of a text indented by two spaces
// (CR LF or LF line ends).
#pragma once

#include <string>

namespace corvelin::cli {

void WriteIndented(const char* label, const std::string& text);

}  // namespace corvelin::cli
