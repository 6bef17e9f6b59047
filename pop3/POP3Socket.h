// The transport of one POP3 connection: a thin layer over the shared platform socket that gives
// the client the operations its dialogue needs, and the reply reader its byte source.
//
// Failures leave a Windows Sockets error number in the thread's last error.
#pragma once

#include <cstddef>

#include "dialogue/ByteSource.h"
#include "platform/Socket.h"
#include "platform/Types.h"

class CPOP3Socket : public CByteSource {
public:
    CPOP3Socket() = default;
    // Closes an open socket.
    ~CPOP3Socket() override = default;
    CPOP3Socket(const CPOP3Socket&) = delete;
    CPOP3Socket& operator=(const CPOP3Socket&) = delete;

    // Opens an IPv4 stream socket (an open one is closed first); false when the system gives
    // none.
    bool Create() { return m_socket.Create(); }
    // Connects to host (a dotted IPv4 address or a host name) on the low 16 bits of port,
    // blocking until the system accepts or refuses the connection. A name that does not resolve
    // fails with 10022 (WSAEINVAL) and sends nothing.
    bool Connect(const char* host, int port);
    // Writes the whole buffer, looping over partial writes; a closed peer fails the call and
    // never raises SIGPIPE.
    bool Send(const void* data, std::size_t length) { return m_socket.SendAll(data, length); }
    // Bytes received (> 0), 0 when the peer closed, negative on error.
    long Receive(void* buffer, std::size_t capacity) override {
        return m_socket.Receive(buffer, capacity);
    }
    // Zero-wait poll: false when the poll fails (flag untouched), else sets the flag.
    bool IsReadable(bool& readable) { return m_socket.IsReadable(readable); }
    // As IsReadable, but waits up to timeoutMs for data or the peer's close.
    bool WaitReadable(DWORD timeoutMs, bool& readable) override {
        return m_socket.WaitReadable(timeoutMs, readable);
    }
    // Closes an open socket: 0, or -1 when none was open.
    int Close();
    bool IsOpen() const { return m_socket.IsOpen(); }

private:
    corvelin::CSocket m_socket;
};
