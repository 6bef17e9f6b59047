// Starts a real server for a test as a child process of the system's Python
// (/usr/bin/python3, the interpreter the Debian server packages belong to).
//
// The script is expected to bind 127.0.0.1 at port 0 (the kernel picks the number; a number
// probed first could be taken meanwhile), print "PORT <n>" on its first line and stop when its
// standard input closes. Start waits (bounded) for that line; Stop closes the
// input, waits (bounded) for the process and kills it only if it has not gone by then.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace corvelin::test {

class CServerProcess {
public:
    CServerProcess() = default;
    ~CServerProcess();
    CServerProcess(const CServerProcess&) = delete;
    CServerProcess& operator=(const CServerProcess&) = delete;

    // Runs /usr/bin/python3 with the script from tests/support/ and the arguments. False (with
    // the reason in Error) when it cannot start or prints no port in time.
    bool Start(const std::string& script, const std::vector<std::string>& arguments);
    // Returns the process's exit status (-1 when it had to be killed).
    int Stop();

    int Port() const { return m_port; }
    const std::string& Error() const { return m_error; }
    // Lines the script printed after the port line, read when it stopped.
    const std::string& Output() const { return m_output; }

private:
    bool ReadPortLine();

    pid_t m_pid = -1;
    int m_input = -1;
    int m_outputFd = -1;
    int m_port = 0;
    std::string m_error;
    std::string m_output;
};

}  // namespace corvelin::test
