/*
 * Runs a program until it exits or a deadline passes, and hands back its exit code and standard
 * output. Input and output travel through files in a scratch directory that lasts for the call;
 * standard error is dropped. The parent polls for the exit and reads the output file only
 * afterwards.
 */
#include "tests/support/ChildProgram.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/TempDirectory.h"

namespace corvelin::test {

SChildRun RunChild(const std::vector<std::string>& argv, const std::string& input,
                   std::chrono::seconds deadline) {
    using Clock = std::chrono::steady_clock;
    // Files rather than pipes: neither side can block the other, whatever the sizes.
    CTempDirectory scratch("child");
    const std::string inPath = scratch.PathOf("in");
    const std::string outPath = scratch.PathOf("out");
    // The temporary stream closes at the end of this statement, so the input is on file before the
    // fork.
    std::ofstream(inPath, std::ios::binary) << input;
    const Clock::time_point end = Clock::now() + deadline;
    // Made before the fork: the child of a process with threads may not allocate.
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    SChildRun run;
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open(inPath.c_str(), O_RDONLY);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open("/dev/null", O_WRONLY);
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 ||
            dup2(err, 2) < 0) {
            // _exit skips the exit handlers and stdio buffers copied from the parent.
            _exit(126);
        }
        // No PATH search happens here; execv returns only on failure, which then shows as 127.
        execv(args[0], args.data());
        _exit(127);
    }
    if (pid < 0) {
        return run;
    }
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() > end) {
            kill(pid, SIGKILL);
            // Reaps the killed child, so no zombie stays behind.
            waitpid(pid, &status, 0);
            return run;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A child ended by a signal has no exit code and reports -1.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream out(outPath, std::ios::binary);
    std::ostringstream text;
    text << out.rdbuf();
    run.out = text.str();
    return run;
}

}  // namespace corvelin::test
