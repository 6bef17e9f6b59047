// The password of a login. It never comes from the command line, where other users of the
// machine could read it (ps, /proc/<pid>/cmdline).
#pragma once

#include <string>
#include <string_view>

namespace corvelin::cli {

// The environment variable that holds the password for scripts.
constexpr const char* PASSWORD_VARIABLE = "CORVELIN_PASSWORD";

// CORVELIN_PASSWORD when it is set (empty included); else the line typed on the controlling
// terminal after prompt, with echo off, the terminal restored afterwards (also when the program
// is interrupted meanwhile). Throws a usage error when the variable is unset and the process has
// no terminal, or the terminal ends before a line is typed.
std::string ReadPassword(std::string_view prompt);

}  // namespace corvelin::cli
