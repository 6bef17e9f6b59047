// The transport of one POP3 connection: a thin layer over the shared platform transport (plain
// TCP, or TLS once StartTls has run) that gives the client the operations its dialogue needs,
// and the reply reader its byte source.
//
// Failures leave a Windows Sockets error number in the thread's last error.
#pragma once

#include <cstddef>
#include <string>

#include "dialogue/ByteSource.h"
#include "platform/Transport.h"
#include "platform/Types.h"

class CPOP3Socket : public CByteSource {
public:
    CPOP3Socket() = default;
    // Closes an open socket.
    ~CPOP3Socket() override = default;
    CPOP3Socket(const CPOP3Socket&) = delete;
    CPOP3Socket& operator=(const CPOP3Socket&) = delete;

    // Opens a stream socket (an open one is closed first; Connect picks the family each address
    // needs); false when the system gives none.
    bool Create() { return m_socket.Create(); }
    // Connects to host (an IPv4 or IPv6 literal, or a host name whose addresses are tried in
    // the resolver's order) on the low 16 bits of port, all addresses together within timeoutMs
    // (above INT_MAX: no limit; 10060 when none answers in time). A name that does not resolve
    // fails with 10022 (WSAEINVAL) and sends nothing.
    bool Connect(const char* host, int port, DWORD timeoutMs);
    // Writes the whole buffer, looping over partial writes; a closed peer fails the call and
    // never raises SIGPIPE.
    bool Send(const void* data, std::size_t length) { return m_socket.SendAll(data, length); }
    // Bytes received (> 0), 0 when the peer closed, negative on error.
    long Receive(void* buffer, std::size_t capacity) override {
        return m_socket.Receive(buffer, capacity);
    }
    // TLS over the connection from here on (corvelin::CTlsSession::Handshake); false with
    // failure saying why, the connection then fit only for Close.
    bool StartTls(const corvelin::STlsOptions& options, DWORD timeoutMs, std::string& failure) {
        return m_socket.StartTls(options, timeoutMs, failure);
    }
    // Protocol version, cipher and the server certificate's subject; "" over plain TCP.
    std::string TlsInfo() const { return m_socket.TlsInfo(); }
    // Zero-wait poll: false when the poll fails (flag untouched), else sets the flag.
    bool IsReadable(bool& readable) { return m_socket.IsReadable(readable); }
    // As IsReadable, but waits up to timeoutMs for data or the peer's close.
    bool WaitReadable(DWORD timeoutMs, bool& readable) override {
        return m_socket.WaitReadable(timeoutMs, readable);
    }
    // Closes an open socket (saying goodbye to a TLS peer first): 0, or -1 when none was open.
    int Close();
    bool IsOpen() const { return m_socket.IsOpen(); }

private:
    corvelin::CTransport m_socket;
};
