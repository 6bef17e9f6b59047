#include "tests/support/DnsServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "tests/support/ServerProcess.h"
#include "tests/support/TestText.h"

extern char** environ;

namespace corvelin::test {

namespace {

using Clock = std::chrono::steady_clock;
// Both limits apply to each attempt, so a Start in which every try times out can take about 5 *
// (10 + 5) = 75 seconds.
constexpr std::chrono::seconds START_DEADLINE{10};
constexpr std::chrono::seconds STOP_DEADLINE{5};
// A UDP socket may already hold the number the kernel gave the TCP socket: a new number then.
constexpr int START_ATTEMPTS = 5;
constexpr const char* DNSMASQ = "/usr/sbin/dnsmasq";

// A question for the A record of "ready.invalid" (RFC 1035 section 4.1), recursion desired.
const unsigned char PROBE[] = {0x12, 0x34, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
                               0x00, 0x05, 'r',  'e',  'a',  'd',  'y',  0x07, 'i',  'n',  'v',
                               'a',  'l',  'i',  'd',  0x00, 0x00, 0x01, 0x00, 0x01};

sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    return address;
}

// Port 0 lets the kernel choose a free port, which getsockname then reveals.
bool Bind(int socket, int port) {
    sockaddr_in address = Loopback(port);
    return bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

bool ReuseAddress(int socket) {
    int on = 1;
    return setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0;
}

}  // namespace

// dnsmasq binds its own sockets and takes no descriptors, so the port is held for it instead:
// the kernel picks a TCP port (bound without SO_REUSEADDR, so no other socket has it, not even
// one in TIME_WAIT), a UDP socket takes the same number, and both then allow reuse and stay
// bound, never listening, until dnsmasq answers. dnsmasq sets SO_REUSEADDR and binds beside
// them; any other program's bind to the number fails meanwhile (RFC 1035 section 4.2: one port
// number for UDP and TCP).
bool CDnsServer::CPortHold::Take() {
    Release();
    m_tcp = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    m_udp = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    if (m_tcp >= 0 && m_udp >= 0 && Bind(m_tcp, 0) &&
        getsockname(m_tcp, reinterpret_cast<sockaddr*>(&bound), &length) == 0 &&
        ReuseAddress(m_tcp) && ReuseAddress(m_udp) && Bind(m_udp, ntohs(bound.sin_port))) {
        m_port = ntohs(bound.sin_port);
        return true;
    }
    Release();
    return false;
}

void CDnsServer::CPortHold::Release() {
    for (int* descriptor : {&m_tcp, &m_udp}) {
        if (*descriptor >= 0) {
            close(*descriptor);
        }
        *descriptor = -1;
    }
    m_port = 0;
}

// The body runs before the members are destroyed, so the child has ended by the time m_scratch
// removes its directory.
CDnsServer::~CDnsServer() {
    Stop();
}

bool CDnsServer::Start(const std::vector<std::string>& records) {
    try {
        m_scratch = std::make_unique<CTempDirectory>("dnsmasq");
    } catch (const std::exception&) {
        m_error = "cannot make a directory for the server's log";
        return false;
    }
    m_directory = m_scratch->Path();
    // Only the choice of the number is tried again. Once held, no other program can bind it,
    // so a dnsmasq that does not answer is a failure to report, not a race to run again.
    CPortHold hold;
    for (int attempt = 0; attempt < START_ATTEMPTS && !hold.Take(); ++attempt) {
    }
    if (hold.Port() == 0) {
        m_error = "no loopback port free for both UDP and TCP";
        return false;
    }
    m_port = hold.Port();
    if (!Launch(records)) {
        Stop();
        return false;
    }
    return true;
}

bool CDnsServer::Launch(const std::vector<std::string>& records) {
    std::vector<std::string> words = {DNSMASQ,
                                      "--conf-file=/dev/null",
                                      "--no-resolv",
                                      "--no-hosts",
                                      "--port=" + std::to_string(m_port),
                                      "--listen-address=127.0.0.1",
                                      "--bind-interfaces",
                                      "--keep-in-foreground",
                                      "--pid-file=",
                                      "--log-queries",
                                      "--log-facility=" + m_directory + "/log",
                                      "--local=/invalid/"};
    words.insert(words.end(), records.begin(), records.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    std::string errors = m_directory + "/stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    int spawned = posix_spawn(&m_pid, DNSMASQ, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        m_pid = -1;
        m_error = std::string("cannot run ") + DNSMASQ + " (scripts/packages lists dnsmasq-base)";
        return false;
    }
    return AwaitAnswer();
}

// Sends the probe until an answer comes back, the server ends, or the deadline passes.
bool CDnsServer::AwaitAnswer() {
    int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in server = Loopback(m_port);
    bool answered = false;
    auto deadline = Clock::now() + START_DEADLINE;
    while (!answered && Clock::now() < deadline) {
        int status = 0;
        // WNOHANG gives 0 while the child runs. A match means it has been reaped and its id may be
        // reused, hence the reset.
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            m_error = "dnsmasq ended: " + ReadFile(m_directory + "/stderr");
            break;
        }
        sendto(probe, PROBE, sizeof PROBE, 0, reinterpret_cast<const sockaddr*>(&server),
               sizeof server);
        // The 20 ms wait also paces the resending. Any reply carrying the probe's id counts, even
        // NXDOMAIN, since only responsiveness matters.
        pollfd entry{probe, POLLIN, 0};
        unsigned char reply[512];
        answered = poll(&entry, 1, 20) == 1 && recv(probe, reply, sizeof reply, 0) >= 2 &&
                   reply[0] == PROBE[0] && reply[1] == PROBE[1];
    }
    close(probe);
    // A child that ended has m_pid at -1, so its more precise message is kept.
    if (!answered && m_pid > 0) {
        m_error = "dnsmasq did not answer in time";
    }
    return answered;
}

void CDnsServer::Stop() {
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        auto deadline = Clock::now() + STOP_DEADLINE;
        int status = 0;
        pid_t done = 0;
        while ((done = waitpid(m_pid, &status, WNOHANG)) == 0 && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Zero here means the deadline passed with the child still running. SIGKILL cannot be
        // ignored, so the wait may block, and it reaps the child.
        if (done == 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, &status, 0);
        }
        m_pid = -1;
    }
}

int CDnsServer::Queries(const std::string& name) const {
    // dnsmasq logs each question as "query[TYPE] name from address".
    std::istringstream log(ReadFile(m_directory + "/log"));
    int count = 0;
    for (std::string line; std::getline(log, line);) {
        std::size_t start = line.find(": query[");
        // A failed search passes npos on, so the single check of end covers all three markers.
        std::size_t open = start == std::string::npos ? start : line.find("] ", start);
        std::size_t end = open == std::string::npos ? open : line.find(" from ", open);
        if (end == std::string::npos) {
            continue;
        }
        std::string asked = line.substr(open + 2, end - open - 2);
        count += name.empty() || strcasecmp(asked.c_str(), name.c_str()) == 0 ? 1 : 0;
    }
    return count;
}

}  // namespace corvelin::test
