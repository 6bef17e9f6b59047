/*
 * Starts a program in a forked child and collects its exit status and output under a deadline.
 * Both ways of running share Exec, which prepares the child and replaces it with the program, and
 * Wait, which reaps it. RunProgram connects the child to files and reads them after it has ended,
 * while RunProgramOnTerminal reads a pseudo-terminal as the child writes and answers its prompt.
 */
#include "tests/tools/ProgramRun.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <thread>

#include "tests/support/TempDirectory.h"
#include "tests/support/TestText.h"

namespace corvelin::test {

namespace {

using Clock = std::chrono::steady_clock;

// In the child: the environment and working directory of the run, then the program.
[[noreturn]] void Exec(const std::string& program, const std::vector<std::string>& args,
                       const SProgramOptions& options) {
    // Removed before the loop, so that a run which names this variable itself still gets its
    // value.
    unsetenv("CORVELIN_PASSWORD");
    for (const auto& [name, value] : options.environment) {
        setenv(name.c_str(), value.c_str(), 1);
    }
    if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0) {
        _exit(126);
    }
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Reached only when execv fails. _exit ends the child without running the exit handlers or
    // flushing the stream buffers it copied from the test process.
    _exit(127);
}

// Waits for the child until the deadline, then kills it.
int Wait(pid_t pid, Clock::time_point deadline) {
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child still runs, so the loop looks again about
    // every 5 ms.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            kill(pid, SIGKILL);
            // SIGKILL cannot be caught, so this blocking call soon returns; it reaps the child,
            // which would otherwise stay a zombie.
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

SProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                       const SProgramOptions& options) {
    CTempDirectory scratch("cli-run");
    // Files take output of any length while the parent just waits; an unread pipe would fill up
    // and block the child.
    const std::string outPath = scratch.PathOf("out");
    const std::string errPath = scratch.PathOf("err");
    std::string inPath = "/dev/null";
    if (!options.input.empty()) {
        inPath = scratch.PathOf("in");
        // The temporary stream is closed at the end of this statement, so the input is complete on
        // disk before the fork.
        std::ofstream(inPath, std::ios::binary) << options.input;
    }
    const Clock::time_point deadline = Clock::now() + options.deadline;
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        const int in = open(inPath.c_str(), O_RDONLY);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 ||
            dup2(err, 2) < 0) {
            _exit(126);
        }
        Exec(program, args, options);
    }
    SProgramRun run;
    if (pid < 0) {
        return run;
    }
    run.exitCode = Wait(pid, deadline);
    run.out = ReadFile(outPath);
    run.err = ReadFile(errPath);
    return run;
}

SProgramRun RunProgramOnTerminal(const std::string& program, const std::vector<std::string>& args,
                                 const std::string& prompt, const std::string& answer,
                                 const SProgramOptions& options) {
    const Clock::time_point deadline = Clock::now() + options.deadline;
    int terminal = -1;
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid == 0) {
        Exec(program, args, options);
    }
    SProgramRun run;
    if (pid < 0) {
        return run;
    }
    std::size_t answeredUpTo = 0;
    while (Clock::now() < deadline) {
        pollfd entry{terminal, POLLIN, 0};
        // Waits at most 50 ms, so that the deadline is checked even when the child prints nothing.
        if (poll(&entry, 1, 50) <= 0) {
            continue;
        }
        char buffer[4096];
        const ssize_t count = read(terminal, buffer, sizeof buffer);
        if (count <= 0) {
            break;  // the child closed the terminal (EIO once it has ended)
        }
        run.out.append(buffer, static_cast<std::size_t>(count));
        // Compares the end of the collected output, because a prompt can arrive in pieces: "Pass"
        // and then "word: " match after the second read. The length test must come first, or the
        // subtraction would wrap around.
        if (run.out.size() >= prompt.size() && run.out.size() > answeredUpTo &&
            run.out.compare(run.out.size() - prompt.size(), prompt.size(), prompt) == 0) {
            const std::string typed = answer + "\n";
            if (write(terminal, typed.data(), typed.size()) < 0) {
                break;
            }
            answeredUpTo = run.out.size();
        }
    }
    run.exitCode = Wait(pid, deadline);
    // Closed after Wait, since closing it earlier would hang up the terminal and could end the
    // child with SIGHUP.
    close(terminal);
    return run;
}

}  // namespace corvelin::test
