/*
 * Runs a Python script as a child process and talks to it through two pipes. Start spawns it and
 * waits for a first line of the form "PORT n". Stop closes the child's standard input, waits for
 * the exit, kills the child if the deadline passes, and then collects the rest of its output.
 */
#include "tests/support/ServerProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace corvelin::test {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::seconds START_DEADLINE{20};
constexpr std::chrono::seconds STOP_DEADLINE{10};

}  // namespace

CServerProcess::~CServerProcess() {
    Stop();
}

bool CServerProcess::Start(const std::string& script, const std::vector<std::string>& arguments) {
    int input[2];
    int output[2];
    // Close-on-exec keeps the original pipe ends out of the child; if it inherited the write end
    // of its own input, it would never see that input end. The copies made by dup2 do not carry
    // the flag.
    if (pipe2(input, O_CLOEXEC) != 0) {
        m_error = "pipe failed";
        return false;
    }
    if (pipe2(output, O_CLOEXEC) != 0) {
        close(input[0]);
        close(input[1]);
        m_error = "pipe failed";
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    std::string path = std::string(CORVELIN_TEST_SUPPORT_DIR) + "/" + script;
    // With -u Python does not buffer its output, so the port line reaches the pipe at once.
    std::vector<std::string> words = {"/usr/bin/python3", "-u", path};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        // argv points into the strings of words, which must stay unchanged until the spawn.
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    int spawned = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(input[0]);
    // While the parent held this write end, its reads from the child could never meet end of file.
    close(output[1]);
    m_input = input[1];
    m_outputFd = output[0];
    if (spawned != 0) {
        m_pid = -1;
        m_error = "cannot run /usr/bin/python3";
        return false;
    }
    return ReadPortLine();
}

bool CServerProcess::ReadPortLine() {
    auto deadline = Clock::now() + START_DEADLINE;
    std::string line;
    while (line.find('\n') == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd entry{m_outputFd, POLLIN, 0};
        if (left.count() <= 0 || poll(&entry, 1, static_cast<int>(left.count())) <= 0) {
            m_error = "the server printed no port in time";
            return false;
        }
        char buffer[256];
        ssize_t count = read(m_outputFd, buffer, sizeof buffer);
        if (count <= 0) {
            m_error = "the server ended before printing its port";
            return false;
        }
        line.append(buffer, static_cast<std::size_t>(count));
    }
    if (line.rfind("PORT ", 0) != 0) {
        m_error = "unexpected first line: " + line;
        return false;
    }
    m_port = std::atoi(line.c_str() + 5);
    // One read can bring more than the first line: "PORT 2525\nready\n" gives port 2525 and leaves
    // "ready\n" as output.
    m_output = line.substr(line.find('\n') + 1);
    return m_port > 0;
}

int CServerProcess::Stop() {
    if (m_input >= 0) {
        close(m_input);
        m_input = -1;
    }
    int status = -1;
    if (m_pid > 0) {
        auto deadline = Clock::now() + STOP_DEADLINE;
        pid_t done = 0;
        // waitpid has no time-out of its own, so it is asked without blocking every 20 ms.
        while ((done = waitpid(m_pid, &status, WNOHANG)) == 0 && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (done == 0) {
            kill(m_pid, SIGKILL);
            // The killed child still has to be reaped, or it would remain as a zombie; the result
            // is then -1.
            waitpid(m_pid, &status, 0);
            status = -1;
        } else if (done > 0 && WIFEXITED(status)) {
            status = WEXITSTATUS(status);
        }
        m_pid = -1;
    }
    if (m_outputFd >= 0) {
        char buffer[4096];
        ssize_t count = 0;
        while ((count = read(m_outputFd, buffer, sizeof buffer)) > 0) {
            m_output.append(buffer, static_cast<std::size_t>(count));
        }
        close(m_outputFd);
        m_outputFd = -1;
    }
    return status;
}

}  // namespace corvelin::test
