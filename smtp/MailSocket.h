// The transport of one SMTP connection: a thin layer over the shared platform socket that gives
// the connection the operations its dialogue needs, and the reply reader its byte source.
//
// Failures leave a Windows Sockets error number in the thread's last error, which the
// connection prints in its failure texts.
#pragma once

#include <cstddef>

#include "dialogue/ByteSource.h"
#include "platform/Socket.h"
#include "platform/Types.h"

class CMailSocket : public CByteSource {
public:
    CMailSocket() = default;
    // Closes an open socket.
    ~CMailSocket() override = default;
    CMailSocket(const CMailSocket&) = delete;
    CMailSocket& operator=(const CMailSocket&) = delete;

    // Opens an IPv4 stream socket.
    bool Create() { return m_socket.Create(); }
    // Optional bind to localAddress (null or empty: none), then a connect that waits at most
    // timeoutMs (above INT_MAX: no limit) and fails with 10060 when the connection does not
    // stand by then; only the low 16 bits of port count; a name that does not resolve fails
    // with 10022.
    bool Connect(const char* host, int port, const char* localAddress, DWORD timeoutMs);
    // Writes the whole buffer; a peer that takes nothing for the send time-out fails the call
    // with 10060, a closed peer fails it too and never raises SIGPIPE. more lets the kernel join
    // this piece with the next one (the data phase sets it on every piece but the end-of-data
    // line).
    bool Send(const void* data, std::size_t length, bool more = false) {
        return m_socket.SendAll(data, length, more);
    }
    // Bytes received (> 0), 0 when the peer closed, negative on error.
    long Receive(void* buffer, std::size_t capacity) override {
        return m_socket.Receive(buffer, capacity);
    }
    void Close() { m_socket.Close(); }
    // Zero-wait poll: false when the poll fails (flag untouched), else sets the flag.
    bool IsReadable(bool& readable) { return m_socket.IsReadable(readable); }
    // As IsReadable, but waits up to timeoutMs for data to arrive.
    bool WaitReadable(DWORD timeoutMs, bool& readable) override {
        return m_socket.WaitReadable(timeoutMs, readable);
    }
    // A send that makes no progress for timeoutMs fails with 10060 (above INT_MAX: no limit).
    void SetSendTimeout(DWORD timeoutMs) { m_socket.SetSendTimeout(timeoutMs); }
    bool IsOpen() const { return m_socket.IsOpen(); }

private:
    corvelin::CSocket m_socket;
};
