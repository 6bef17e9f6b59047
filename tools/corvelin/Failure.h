// What ends a subcommand early: the text for standard error and the exit status it gives.
#pragma once

#include <stdexcept>
#include <string>

namespace corvelin::cli {

// Exit statuses of the corvelin program, by the class of what went wrong (`corvelin --help`
// and the README list them).
constexpr int EXIT_OK = 0;
constexpr int EXIT_MAIL = 1;      // anything else: the component or a file failed
constexpr int EXIT_USAGE = 2;     // the command line or an input file is wrong
constexpr int EXIT_CONNECT = 3;   // the server's name does not resolve or it cannot be reached
constexpr int EXIT_TLS = 4;       // a secure connection could not be made
constexpr int EXIT_LOGIN = 5;     // the server refused the login, or offers none that fits
constexpr int EXIT_REFUSED = 6;   // the server refused a recipient or the message
constexpr int EXIT_TIME_OUT = 7;  // the server went silent for longer than the time-out

class CFailure : public std::runtime_error {
public:
    CFailure(int exitStatus, const std::string& text)
        : std::runtime_error(text), m_exitStatus(exitStatus) {}
    int ExitStatus() const { return m_exitStatus; }

private:
    int m_exitStatus = EXIT_MAIL;
};

// The usual two kinds.
inline CFailure UsageError(const std::string& text) {
    return CFailure(EXIT_USAGE, text);
}
inline CFailure MailFailure(const std::string& text) {
    return CFailure(EXIT_MAIL, text);
}

}  // namespace corvelin::cli
