// The transport of one protocol connection: a TCP socket (CSocket) with, once StartTls has
// run, a TLS session over it (CTlsSession). Sends, waits and receives take the same form
// either way, so the protocol code and its reply readers never know which they talk over.
//
// Failures leave a Windows Sockets error number in the thread's last error, as CSocket's do.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/Socket.h"
#include "platform/TlsSession.h"
#include "platform/Types.h"

namespace corvelin {

class CTransport {
public:
    CTransport();
    // Closes the connection (see Close).
    ~CTransport();
    CTransport(const CTransport&) = delete;
    CTransport& operator=(const CTransport&) = delete;

    // As CSocket: a new IPv4 socket, replaced by one of the right family when Connect needs it.
    // A connection still open is closed first (see Close), so that a TLS session of the old
    // one never carries the new one's bytes.
    bool Create() {
        Close();
        return m_socket.Create();
    }
    // As CSocket::Connect: every address of host in turn, within timeoutMs.
    bool Connect(const char* host, int port, const char* localAddress, DWORD timeoutMs) {
        return m_socket.Connect(host, port, localAddress, timeoutMs);
    }

    // Turns the connected socket into a TLS connection (CTlsSession::Handshake): false with
    // failure saying why; the connection is then fit only for Close.
    bool StartTls(const STlsOptions& options, DWORD timeoutMs, std::string& failure);
    bool IsSecure() const { return m_tls != nullptr; }
    // CTlsSession::Info of a secure connection, "" for a plain one.
    std::string TlsInfo() const;

    // Writes the whole buffer (over TLS once it stands). more lets a plain socket join this
    // piece with the next one.
    bool SendAll(const void* data, std::size_t length, bool more = false);
    // Bytes received (> 0), 0 when the peer closed, negative on error.
    long Receive(void* buffer, std::size_t capacity);
    // Waits at most timeoutMs for data or the peer's close; false when the wait fails.
    bool WaitReadable(DWORD timeoutMs, bool& readable);
    bool IsReadable(bool& readable) { return WaitReadable(0, readable); }
    // Says goodbye to a TLS peer (without waiting for its answer), then closes the socket.
    void Close();

    bool SetNoDelay(bool on) { return m_socket.SetNoDelay(on); }
    // Bounds every wait of a plain send; StartTls takes the bound of the TLS waits.
    void SetSendTimeout(DWORD timeoutMs) { m_socket.SetSendTimeout(timeoutMs); }
    bool IsOpen() const { return m_socket.IsOpen(); }
    int Handle() const { return m_socket.Handle(); }

private:
    CSocket m_socket;
    std::unique_ptr<CTlsSession> m_tls;
};

}  // namespace corvelin
