// Debian's dnsmasq run as a name server for a test: it listens on 127.0.0.1 on one port the
// kernel chose, UDP and TCP alike, reads no configuration, hosts file or upstream server of the
// machine, and answers only from the records the test gives it; every other name under .invalid
// gets NXDOMAIN. It logs each query it receives to a file in its own directory, so that a test can
// count the questions a client asked.
//
// Start waits (bounded) until the server answers a question; Stop ends it by its process id,
// waiting (bounded) before it kills it.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/TempDirectory.h"

namespace corvelin::test {

class CDnsServer {
public:
    CDnsServer() = default;
    // Stops the server if the test did not and removes its directory.
    ~CDnsServer();
    CDnsServer(const CDnsServer&) = delete;
    CDnsServer& operator=(const CDnsServer&) = delete;

    // Starts dnsmasq with the given record options ("--mx-host=...", "--host-record=...",
    // "--cname=...", "--dns-rr=..."). False (with the reason in Error) when it does not start or
    // does not answer in time.
    bool Start(const std::vector<std::string>& records);
    void Stop();

    int Port() const { return m_port; }
    // The server as CORVELIN_DNS_SERVER names it: "127.0.0.1:<port>".
    std::string Address() const { return "127.0.0.1:" + std::to_string(m_port); }
    // The questions the server has logged for name, of any type, the name compared ignoring
    // case (RFC 4343); with an empty name, every question, the start-up probe included.
    int Queries(const std::string& name = std::string()) const;
    const std::string& Error() const { return m_error; }

private:
    // A loopback port the kernel chose, held for UDP and TCP alike until dnsmasq has bound it.
    class CPortHold {
    public:
        CPortHold() = default;
        ~CPortHold() { Release(); }
        CPortHold(const CPortHold&) = delete;
        CPortHold& operator=(const CPortHold&) = delete;
        bool Take();
        void Release();
        int Port() const { return m_port; }

    private:
        int m_tcp = -1;
        int m_udp = -1;
        int m_port = 0;
    };

    // Runs dnsmasq on m_port, which the caller holds, and waits until it answers.
    bool Launch(const std::vector<std::string>& records);
    bool AwaitAnswer();

    pid_t m_pid = -1;
    int m_port = 0;
    std::unique_ptr<CTempDirectory> m_scratch;  // the log and stderr files, removed at the end
    std::string m_directory;
    std::string m_error;
};

}  // namespace corvelin::test
