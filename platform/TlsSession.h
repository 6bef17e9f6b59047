// The client side of one TLS connection (OpenSSL 3) over a connected TCP socket: the handshake
// with the server's certificate checked, then the reads and writes of the protocol above it.
//
// TLS 1.2 is the oldest version offered; ciphers are OpenSSL's defaults. With verification on,
// the chain must lead to the system's trust store (or to the PEM bundle in caFile instead) and
// the certificate must name the server: its host name (RFC 6125, no partial wildcards) or, for
// an address literal, its IP address. The host name also travels as SNI (RFC 6066 §3; never an
// address). Every wait is bounded by the time-out the session was given: a wait that sees no
// progress for that long fails with 10060 (WSAETIMEDOUT). Other failures leave 10053
// (WSAECONNABORTED) for TLS errors, or the socket's own error.
#pragma once

#include <cstddef>
#include <string>

#include "platform/Types.h"

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

namespace corvelin {

struct STlsOptions {
    std::string serverName;  // the server as given: a host name, or an IPv4 or IPv6 literal
    bool verify = true;
    std::string caFile;  // PEM bundle to trust instead of the system's store; empty: the store
};

class CTlsSession {
public:
    CTlsSession() = default;
    // Frees the session without a word to the peer (Shutdown says goodbye).
    ~CTlsSession();
    CTlsSession(const CTlsSession&) = delete;
    CTlsSession& operator=(const CTlsSession&) = delete;

    // Runs the handshake over fd, which becomes non-blocking for good; timeoutMs (above
    // INT_MAX: none) bounds every wait from then on, and the handshake as a whole takes at most
    // ten of them. False with failure saying what went wrong, in OpenSSL's words where it has
    // them: "certificate verify failed: unable to get local issuer certificate", "timed out",
    // "the server closed the connection", "wrong version number", "cannot read the CA file X".
    bool Handshake(int fd, const STlsOptions& options, DWORD timeoutMs, std::string& failure);

    // Waits at most timeoutMs (0: no wait) for application data, the peer's close or an error;
    // bytes of an unfinished record do not count. False when the wait itself fails.
    bool WaitReadable(DWORD timeoutMs, bool& readable);
    // Decrypted bytes (> 0), 0 when the peer closed, -1 on an error or a time-out.
    long Receive(void* buffer, std::size_t capacity);
    // Writes the whole buffer; false (last error set) when it cannot.
    bool SendAll(const void* data, std::size_t length);
    // Sends the closing alert without waiting for the peer's.
    void Shutdown();

    // "TLSv1.3; TLS_AES_256_GCM_SHA384; CN=mail.example.test": protocol version, cipher and the
    // server certificate's subject (RFC 2253 form), after a successful handshake.
    std::string Info() const;

private:
    bool Configure(const STlsOptions& options, std::string& failure);
    bool NameTheServer(const STlsOptions& options, std::string& failure);
    bool WaitFor(int sslError, DWORD timeoutMs);
    long Fail(int result);

    SSL_CTX* m_context = nullptr;
    SSL* m_ssl = nullptr;
    int m_fd = -1;
    DWORD m_timeoutMs = 0xFFFFFFFFu;
};

}  // namespace corvelin
