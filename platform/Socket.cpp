#include "platform/Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>

#include "platform/LastError.h"

namespace corvelin {

namespace {

using Clock = std::chrono::steady_clock;

bool FailWithErrno() {
    SetLastErrorFromErrno(errno);
    return false;
}

// Polls fd for events until timeoutMs after from (above INT_MAX: no limit), going on after
// interrupted polls. False with 10060 when the time runs out, or with the poll's error.
bool PollWithin(int fd, short events, DWORD timeoutMs, Clock::time_point from) {
    const bool limited = timeoutMs <= static_cast<DWORD>(INT_MAX);
    const Clock::time_point deadline = from + std::chrono::milliseconds(timeoutMs);
    pollfd entry{fd, events, 0};
    for (;;) {
        int wait = -1;
        if (limited) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            wait = left.count() > 0 ? static_cast<int>(left.count()) : 0;
        }
        const int ready = poll(&entry, 1, wait);
        if (ready > 0) {
            return true;
        }
        if (ready == 0) {
            WSASetLastError(WSAETIMEDOUT);
            return false;
        }
        if (errno != EINTR) {
            return FailWithErrno();
        }
    }
}

// Builds an IPv4 socket address; the port keeps only its low 16 bits, as a 16-bit value in
// network byte order.
bool BuildAddress(const char* host, int port, sockaddr_in& out) {
    std::memset(&out, 0, sizeof out);
    out.sin_family = AF_INET;
    out.sin_port = htons(static_cast<std::uint16_t>(static_cast<unsigned>(port) & 0xFFFFu));
    std::uint32_t address = 0;
    if (!ResolveIPv4(host, address)) {
        return false;
    }
    out.sin_addr.s_addr = address;
    return true;
}

}  // namespace

bool ResolveIPv4(const char* host, std::uint32_t& address) {
    const char* text = host != nullptr ? host : "";
    // inet_addr reports failure as INADDR_NONE, which is also the limited-broadcast address:
    // that one therefore goes on to the name lookup, as it always has with this parser.
    in_addr_t dotted = inet_addr(text);
    if (dotted != INADDR_NONE) {
        address = dotted;
        return true;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(text, nullptr, &hints, &found) != 0 || found == nullptr) {
        WSASetLastError(WSAEINVAL);
        return false;
    }
    address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(found);
    return true;
}

std::string LocalHostName() {
    // The whole buffer goes to the call: a name of HOST_NAME_MAX bytes needs every byte of it
    // with its terminating zero, and a shorter size makes the call refuse that name.
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name) != 0) {
        return std::string();
    }
    return std::string(name);
}

CSocket::~CSocket() {
    Close();
}

bool CSocket::Create() {
    Close();
    m_handle = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    return m_handle >= 0 || FailWithErrno();
}

bool CSocket::Connect(const char* host, int port, const char* localAddress, DWORD timeoutMs) {
    if (localAddress != nullptr && localAddress[0] != '\0') {
        sockaddr_in local{};
        if (!BuildAddress(localAddress, 0, local)) {
            return false;
        }
        if (bind(m_handle, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
            return FailWithErrno();
        }
    }
    sockaddr_in remote{};
    if (!BuildAddress(host, port, remote)) {
        return false;
    }
    return ConnectWithin(remote, timeoutMs);
}

// A blocking connect waits as long as the system retries the handshake (minutes against a
// host that drops packets or a listener whose queue is full), so the connect runs without
// blocking and the wait for its outcome is bounded.
bool CSocket::ConnectWithin(const sockaddr_in& remote, DWORD timeoutMs) {
    const int flags = fcntl(m_handle, F_GETFL);
    if (flags < 0 || fcntl(m_handle, F_SETFL, flags | O_NONBLOCK) != 0) {
        return FailWithErrno();
    }
    bool connected =
        connect(m_handle, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) == 0;
    if (!connected) {
        connected =
            errno == EINPROGRESS || errno == EINTR ? FinishConnect(timeoutMs) : FailWithErrno();
    }
    // The last error already says why a connect failed; putting the mode back cannot fail on a
    // descriptor that fcntl just served.
    fcntl(m_handle, F_SETFL, flags);
    return connected;
}

// Waits for the outcome of a connect in progress, at most timeoutMs.
bool CSocket::FinishConnect(DWORD timeoutMs) {
    if (!PollWithin(m_handle, POLLOUT, timeoutMs, Clock::now())) {
        return false;
    }
    int error = 0;
    socklen_t size = sizeof error;
    if (getsockopt(m_handle, SOL_SOCKET, SO_ERROR, &error, &size) != 0) {
        return FailWithErrno();
    }
    if (error != 0) {
        SetLastErrorFromErrno(error);
        return false;
    }
    return true;
}

// Each send takes what the socket has room for without waiting; the waits for room in between
// are bounded from the last progress, so a peer that takes nothing for the send time-out fails
// the call however many partial sends came before.
bool CSocket::SendAll(const void* data, std::size_t length, bool more) {
    if (m_handle < 0) {
        WSASetLastError(WSAENOTSOCK);
        return false;
    }
    const char* next = static_cast<const char*>(data);
    const int flags = MSG_NOSIGNAL | MSG_DONTWAIT | (more ? MSG_MORE : 0);
    Clock::time_point progress = Clock::now();
    while (length > 0) {
        const ssize_t sent = send(m_handle, next, length, flags);
        if (sent >= 0) {
            next += sent;
            length -= static_cast<std::size_t>(sent);
            progress = Clock::now();
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // POLLERR and POLLHUP end the wait too: the next send reports them.
            if (!PollWithin(m_handle, POLLOUT, m_sendTimeoutMs, progress)) {
                return false;
            }
        } else if (errno != EINTR) {
            return FailWithErrno();
        }
    }
    return true;
}

void CSocket::SetSendTimeout(DWORD timeoutMs) {
    m_sendTimeoutMs = timeoutMs;
}

long CSocket::Receive(void* buffer, std::size_t capacity) {
    for (;;) {
        ssize_t count = recv(m_handle, buffer, capacity, 0);
        if (count >= 0) {
            return static_cast<long>(count);
        }
        if (errno != EINTR) {
            SetLastErrorFromErrno(errno);
            return -1;
        }
    }
}

bool CSocket::WaitReadable(DWORD timeoutMs, bool& readable) {
    if (m_handle < 0) {
        WSASetLastError(WSAENOTSOCK);
        return false;
    }
    int wait = timeoutMs > static_cast<DWORD>(INT_MAX) ? INT_MAX : static_cast<int>(timeoutMs);
    pollfd entry{m_handle, POLLIN, 0};
    int ready = poll(&entry, 1, wait);
    if (ready < 0) {
        if (errno != EINTR) {
            return FailWithErrno();
        }
        ready = 0;  // a signal cut the wait short: report nothing yet, the caller polls again
    }
    if (ready > 0 && (entry.revents & POLLNVAL) != 0) {
        WSASetLastError(WSAENOTSOCK);
        return false;
    }
    // POLLHUP and POLLERR count as readable: the following receive reports the close or error.
    readable = ready > 0;
    return true;
}

void CSocket::Close() {
    if (m_handle >= 0) {
        close(m_handle);
        m_handle = -1;
    }
}

bool CSocket::SetNoDelay(bool on) {
    int value = on ? 1 : 0;
    if (setsockopt(m_handle, IPPROTO_TCP, TCP_NODELAY, &value, sizeof value) != 0) {
        return FailWithErrno();
    }
    return true;
}

}  // namespace corvelin
