// The password or token of a login. It never comes from the command line, where other users of
// the machine could read it (ps, /proc/<pid>/cmdline).
#pragma once

#include <string>
#include <string_view>

#include "tools/corvelin/Accounts.h"

namespace corvelin::cli {

// The environment variable that holds the password for scripts.
constexpr const char* PASSWORD_VARIABLE = "CORVELIN_PASSWORD";

// CORVELIN_PASSWORD when it is set (empty included); else the line typed on the controlling
// terminal after prompt, with echo off, the terminal restored afterwards (also when the program
// is interrupted meanwhile). Throws a usage error when the variable is unset and the process has
// no terminal, or the terminal ends before a line is typed.
std::string ReadPassword(std::string_view prompt);

// The password for account: CORVELIN_PASSWORD, else the account's passwordenv variable, its
// passwordcmd's first line of output, its password, else the prompt as ReadPassword. Throws a
// usage error when a named variable is unset or the command fails.
std::string ReadAccountPassword(const CAccount& account, std::string_view prompt);

// The value of the environment variable that holds a bearer token. Throws a usage error naming
// the variable when it is unset or empty.
std::string ReadToken(const std::string& variable);

}  // namespace corvelin::cli
