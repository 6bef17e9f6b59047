// What ends a subcommand early: the text for standard error and the exit status it gives.
#pragma once

#include <stdexcept>
#include <string>

namespace corvelin::cli {

// Exit statuses of the corvelin program.
constexpr int EXIT_OK = 0;
constexpr int EXIT_MAIL = 1;   // a mail failure: the component, a server or a file failed
constexpr int EXIT_USAGE = 2;  // bad usage: the command line itself is wrong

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
