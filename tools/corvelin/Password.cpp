/*
 * Finds the secret for a login. ReadAccountPassword goes through the sources in order and falls
 * back on ReadPassword, which asks on the terminal; ReadToken knows only an environment variable.
 * While echo is off, the terminal's descriptor and old settings sit in globals, because a signal
 * handler takes no other arguments.
 */
#include "tools/corvelin/Password.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <sys/wait.h>
#include <cstdio>
#include <cstdlib>

#include "tools/corvelin/Failure.h"

namespace corvelin::cli {

namespace {

// The terminal and its settings while echo is off, for the signal handler.
int g_terminal = -1;
termios g_saved{};

// Puts the terminal back, then raises the signal again under its default action, so that the
// parent process sees a program ended by that signal.
void RestoreAndRaise(int signal) {
    tcsetattr(g_terminal, TCSAFLUSH, &g_saved);
    ::signal(signal, SIG_DFL);
    raise(signal);
}

// write may take only part of the text, so the loop drops what was written and goes on with the
// rest.
void WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = write(fd, text.data(), text.size());
        if (written <= 0) {
            return;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

// Reads up to the line end; false when the terminal ends (or fails) first.
bool ReadLine(int fd, std::string& line) {
    char c = 0;
    ssize_t count = 0;
    // One byte at a time, so that nothing after the line end is consumed.
    while ((count = read(fd, &c, 1)) == 1 && c != '\n') {
        if (c != '\r') {
            line.push_back(c);
        }
    }
    // The count is still 1 only when a line end stopped the loop; it is 0 at the end of input and
    // -1 on an error. An empty line is therefore a complete one.
    return count == 1;
}

std::string PromptWithoutEcho(int terminal, std::string_view prompt) {
    termios quiet{};
    const bool isTerminal = tcgetattr(terminal, &g_saved) == 0;
    if (isTerminal) {
        g_terminal = terminal;
        quiet = g_saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // ICANON keeps line editing such as backspace; ECHONL still echoes the line end, so later
        // output starts on a new line.
        quiet.c_lflag |= ICANON | ECHONL;
        // The handlers come after g_terminal and g_saved are set, since they use both, and before
        // echo goes off.
        signal(SIGINT, RestoreAndRaise);
        signal(SIGTERM, RestoreAndRaise);
        signal(SIGHUP, RestoreAndRaise);
        tcsetattr(terminal, TCSAFLUSH, &quiet);
    }
    WriteAll(terminal, prompt);
    std::string password;
    const bool complete = ReadLine(terminal, password);
    if (isTerminal) {
        // Restored while the handlers are still in place: a signal arriving between the steps
        // cannot leave echo off.
        tcsetattr(terminal, TCSAFLUSH, &g_saved);
        signal(SIGINT, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
        signal(SIGHUP, SIG_DFL);
    }
    if (!complete) {
        throw UsageError("no password was typed");
    }
    return password;
}

}  // namespace

std::string ReadPassword(std::string_view prompt) {
    if (const char* value = std::getenv(PASSWORD_VARIABLE)) {
        return value;
    }
    // Opening /dev/tty reaches the user even when standard input or output is redirected.
    const int terminal = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0 || !isatty(terminal)) {
        if (terminal >= 0) {
            close(terminal);
        }
        throw UsageError(std::string("a password is needed: set ") + PASSWORD_VARIABLE +
                         " or run on a terminal");
    }
    try {
        std::string password = PromptWithoutEcho(terminal, prompt);
        close(terminal);
        return password;
    } catch (...) {
        close(terminal);
        throw;
    }
}

namespace {

// The first line that command prints; the command runs through /bin/sh, as a shell would run it.
std::string CommandOutput(const std::string& command) {
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        throw UsageError("cannot run the passwordcmd");
    }
    std::string line;
    for (int c = 0; (c = std::fgetc(pipe)) != EOF && c != '\n';) {
        line.push_back(static_cast<char>(c));
    }
    while (std::fgetc(pipe) != EOF) {
        // the rest is not the password; read it so that the command can end
    }
    // The status counts even when a line was read: a command that prints a password and then exits
    // with 1 is a failure.
    const int status = pclose(pipe);
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw UsageError("the passwordcmd failed (" +
                         (WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                            : std::string("killed")) +
                         ")");
    }
    // Output ending in CR LF leaves the CR on the line; one is removed.
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

// An empty variable counts as unset here, while ReadPassword accepts an empty PASSWORD_VARIABLE.
std::string Variable(const std::string& name, const char* what) {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr || *value == 0) {
        throw UsageError(std::string(what) + " variable " + name + " is not set");
    }
    return value;
}

}  // namespace

std::string ReadAccountPassword(const CAccount& account, std::string_view prompt) {
    if (std::getenv(PASSWORD_VARIABLE) == nullptr) {
        // The first source the account names is final: if it fails, the error is thrown and the
        // next one is not tried.
        if (account.Has("passwordenv")) {
            return Variable(account.Value("passwordenv"), "the password");
        }
        if (account.Has("passwordcmd")) {
            return CommandOutput(account.Value("passwordcmd"));
        }
        if (account.Has("password")) {
            return account.Value("password");
        }
    }
    return ReadPassword(prompt);
}

std::string ReadToken(const std::string& variable) {
    return Variable(variable, "the token");
}

}  // namespace corvelin::cli
