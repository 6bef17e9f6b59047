// One IPv4 TCP stream socket, the transport under both protocol clients. Its calls block, each
// for at most the time it is given: connect and send wait with a bound, receive follows a wait
// for data.
//
// Every failing call leaves a Windows Sockets error number (10022, 10054, 10060, ...) in the
// calling thread's last error, so callers can print it in their failure texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Types.h"

struct sockaddr_in;

namespace corvelin {

class CSocket {
public:
    // A time-out that means none.
    static constexpr DWORD NO_TIME_LIMIT = 0xFFFFFFFFu;

    CSocket() = default;
    // Closes the socket if one is still open.
    virtual ~CSocket();
    CSocket(const CSocket&) = delete;
    CSocket& operator=(const CSocket&) = delete;

    // Opens a new IPv4 stream socket. Callers open one only while none is open; an open one is
    // closed first so that no descriptor leaks. False (last error set) when the system refuses.
    bool Create();

    // Binds to localAddress when it is neither null nor empty, then connects to host:port,
    // waiting at most timeoutMs for the connection to stand (values above INT_MAX: no limit);
    // one that does not stand by then fails with 10060 (WSAETIMEDOUT). The socket stays blocking
    // for its other calls. Only the low 16 bits of port count. Names are resolved with
    // ResolveIPv4; a name that does not resolve fails with 10022 before any bind or connect.
    bool Connect(const char* host, int port, const char* localAddress,
                 DWORD timeoutMs = NO_TIME_LIMIT);

    // Writes the whole buffer, looping over partial writes and interrupted calls. A peer that
    // takes nothing for the send time-out (SetSendTimeout) fails the call with 10060, counted
    // from the last byte it took. A peer that has gone away makes this fail (10054) instead of
    // raising SIGPIPE. With more set the kernel may hold the bytes back to join them with the
    // next write (the last piece of a burst goes without it).
    bool SendAll(const void* data, std::size_t length, bool more = false);

    // One receive of at most capacity bytes: the count received, 0 when the peer closed, -1 on
    // error (last error set). Interrupted calls are retried.
    long Receive(void* buffer, std::size_t capacity);

    // Waits at most timeoutMs (0: a zero-wait poll) for data or the peer's close. Returns false
    // when the poll itself fails, leaving readable unchanged; otherwise sets readable.
    bool WaitReadable(DWORD timeoutMs, bool& readable);
    bool IsReadable(bool& readable) { return WaitReadable(0, readable); }

    // Closes an open socket; does nothing when none is open.
    void Close();

    // Turns Nagle's algorithm off (on = true), so small command lines leave at once.
    bool SetNoDelay(bool on);
    // Bounds how long SendAll may wait for the peer to take more data: a send that makes no
    // progress for timeoutMs fails with 10060. Values above INT_MAX milliseconds mean no limit,
    // which is also where a new socket starts.
    void SetSendTimeout(DWORD timeoutMs);

    bool IsOpen() const { return m_handle >= 0; }
    int Handle() const { return m_handle; }

private:
    bool ConnectWithin(const sockaddr_in& remote, DWORD timeoutMs);
    bool FinishConnect(DWORD timeoutMs);

    int m_handle = -1;
    DWORD m_sendTimeoutMs = NO_TIME_LIMIT;
};

// The first IPv4 address of a host text, in network byte order. A text that parses as a dotted
// address (inet_addr rules: "127.1" and hexadecimal parts count, "255.255.255.255" does not,
// since it equals the parser's failure value) is taken as it is; anything else is looked up as
// a name and the first answer taken. False with last error 10022 when the name does not resolve.
bool ResolveIPv4(const char* host, std::uint32_t& address);

// The local host name as the system reports it, or "" when it reports none.
std::string LocalHostName();

}  // namespace corvelin
